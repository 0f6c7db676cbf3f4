/*
 * Turns a configured emulator setting into a path that can be started, or into a message telling
 * what to install.
 */
#include "running/EmulatorPath.h"

#include "platform/AsciiText.h"

#include <QFileInfo>
#include <QStandardPaths>

QString FindEmulator(const std::string& configured, const QString& defaultProgram,
                     const std::filesystem::path& startupFolder) {
    std::string_view path = TrimControlBytes(configured);
    // The length test keeps a lone quote from counting as a pair. An empty pair leaves nothing,
    // which selects the default program.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    if (path.empty())
        return QStandardPaths::findExecutable(defaultProgram);
    std::filesystem::path program(path);
    // With startupFolder /opt/app, "../bin/dosbox" becomes /opt/bin/dosbox, while a bare "dosbox"
    // is searched on PATH. An absolute path is kept.
    if (!program.is_absolute() && program.has_parent_path())
        program = (startupFolder / program).lexically_normal();
    else if (!program.has_parent_path())
        return QStandardPaths::findExecutable(QString::fromStdString(program.string()));
    const QFileInfo file(QString::fromStdString(program.string()));
    return file.isFile() && file.isExecutable() ? file.filePath() : QString();
}

QString MissingEmulatorText(const std::string& configured, const QString& defaultProgram,
                            const QString& package) {
    const std::string_view path = TrimControlBytes(configured);
    const QString program =
        path.empty() ? defaultProgram : QString::fromUtf8(path.data(), qsizetype(path.size()));
    // One arg() call fills in both values, so a %2 inside the path stays as it is.
    return QStringLiteral("找不到模拟器 %1。请安装软件包 %2（sudo apt-get install %2），"
                          "或者在 选项 > 设置模拟器路径… 中设置它的路径。")
        .arg(program, package);
}
