#include "debugging/DosBoxConsole.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace {

// The files DOSBox's LOGL and MEMDUMPBIN write, in its working folder.
const QString StateFileName = QStringLiteral("LOGCPU.TXT");
const QString DumpFileName = QStringLiteral("MEMDUMP.BIN");

// How often a file DOSBox is to write is looked at. DOSBox tells nobody when it has written
// it, and the file's name appears before its contents, so a watcher on the folder would still
// have to look again; a look costs a stat. Between looks DOSBox's end is awaited, which is
// seen at once.
constexpr int LookMilliseconds = 1;

} // namespace

DosBoxConsole::DosBoxConsole(QProcess& process, QString folder)
    : m_process(process), m_folder(std::move(folder)) {}

void DosBoxConsole::send(const QByteArray& bytes) {
    if (m_process.write(bytes) != bytes.size())
        throw DosBoxError(QStringLiteral("无法向 DOSBox 的调试器发送命令：%1")
                              .arg(m_process.errorString())
                              .toStdString());
    // Written now, not at the next turn of the event loop: the caller may wait for the answer.
    m_process.waitForBytesWritten(ReplyTimeoutMs);
}

void DosBoxConsole::command(const QByteArray& line) {
    send(line + '\n');
}

void DosBoxConsole::requestState() {
    QFile::remove(QDir(m_folder).filePath(StateFileName));
    command("LOGL 1");
}

std::optional<std::string> DosBoxConsole::takeState() {
    QFile file(QDir(m_folder).filePath(StateFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // DOSBox ends the line last.
    if (!line.endsWith('\n'))
        return std::nullopt;
    file.remove();
    return line.toStdString();
}

template <typename Ready>
void DosBoxConsole::waitFor(int timeoutMs, const QString& awaited, Ready ready) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (!isRunning())
            throw DosBoxError(
                QStringLiteral("DOSBox 已退出，没有写出 %1。").arg(awaited).toStdString());
        if (deadline.hasExpired())
            throw DosBoxError(QStringLiteral("DOSBox 的调试器在 %1 秒内没有写出 %2，不再应答。")
                                  .arg(timeoutMs / 1000)
                                  .arg(awaited)
                                  .toStdString());
        m_process.waitForFinished(LookMilliseconds);
    }
}

std::string DosBoxConsole::waitState(int timeoutMs) {
    std::optional<std::string> line;
    waitFor(timeoutMs, QDir(m_folder).filePath(StateFileName),
            [&] { return (line = takeState()).has_value(); });
    return *line;
}

std::string DosBoxConsole::readMemory(std::uint16_t segment, std::uint32_t offset,
                                      std::uint32_t size) {
    const QString path = QDir(m_folder).filePath(DumpFileName);
    QFile::remove(path);
    // The debugger takes a character at a time, a millisecond each: no leading zeros.
    command(QStringLiteral("MEMDUMPBIN %1:%2 %3")
                .arg(segment, 0, 16)
                .arg(offset, 0, 16)
                .arg(size, 0, 16)
                .toUpper()
                .toLatin1());
    QFile file(path);
    waitFor(ReplyTimeoutMs, path, [&] { return file.exists() && file.size() >= qint64(size); });
    if (!file.open(QIODevice::ReadOnly))
        throw DosBoxError(
            QStringLiteral("无法读取“%1”：%2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.read(size);
    file.close();
    file.remove();
    return bytes.toStdString();
}
