/*
 * Prepares a private folder, starts DOSBox on it and reports what the program prints until DOSBox
 * ends. start() puts the program copy and the configuration in place before launching, then starts
 * the timer whose ticks make takeOutput() forward new output. stop() merely ends the process
 * group; the closing line comes from onFinished(), once the process is gone.
 */
#include "running/DosBoxRun.h"

#include "running/DosBoxCommand.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int PollMilliseconds = 100;

} // namespace

DosBoxRun::DosBoxRun(QObject* parent)
    : ProgramRun(parent), m_folder(QDir::tempPath() + QStringLiteral("/vexlo-dos-XXXXXX")) {
    m_poll.setInterval(PollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &DosBoxRun::takeOutput);
    // DOSBox's own messages go to its stdout; only its errors are kept, for a failure's line.
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { keepErrors(m_errors, m_process.readAllStandardError()); });
    connect(&m_process, &QProcess::finished, this, &DosBoxRun::onFinished);
}

// Disconnecting first keeps the finished signal from reaching onFinished() during destruction.
// m_folder is declared before m_process and so outlives it.
DosBoxRun::~DosBoxRun() {
    disconnect(&m_process, nullptr, this, nullptr);
    m_group.end();
    m_process.waitForFinished(1000);
}

bool DosBoxRun::start(const QString& emulator, const QString& programFile,
                      const QString& sourceFolder, QString* error) {
    if (!m_folder.isValid()) {
        *error = QStringLiteral("无法创建临时文件夹：%1").arg(m_folder.errorString());
        return false;
    }
    const QString copy = m_folder.filePath(DosProgramName);
    if (!QFile::copy(programFile, copy)) {
        *error = QStringLiteral("无法复制程序“%1”到“%2”。").arg(programFile, copy);
        return false;
    }
    QFile config(m_folder.filePath(DosConfigName));
    if (!config.open(QIODevice::WriteOnly) || config.write(DosBoxConfigText()) < 0) {
        *error = QStringLiteral("无法写入“%1”：%2").arg(config.fileName(), config.errorString());
        return false;
    }
    // Flushes the text, since DOSBox opens the file by name.
    config.close();
    m_process.setProgram(emulator);
    m_process.setArguments(DosBoxArguments({sourceFolder, m_folder.path()}));
    m_process.setWorkingDirectory(m_folder.path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    ProcessGroup::prepare(m_process);
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(-1)) {
        *error = QStringLiteral("无法启动 %1：%2").arg(emulator, m_process.errorString());
        return false;
    }
    m_group.adopt(m_process.processId());
    m_poll.start();
    return true;
}

bool DosBoxRun::isRunning() const {
    return m_process.state() != QProcess::NotRunning;
}

void DosBoxRun::stop() {
    if (!isRunning())
        return;
    // Set before the group is ended, so that onFinished() reports a stop and not a crash.
    m_stopped = true;
    m_group.end();
}

void DosBoxRun::takeOutput() {
    // m_outputRead counts the bytes already emitted: at 300, a file of 420 bytes yields its last
    // 120. A file that does not exist yet is tried again at the next tick.
    QFile file(m_folder.filePath(DosOutputName));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= m_outputRead || !file.seek(m_outputRead))
        return;
    const QByteArray bytes = file.readAll();
    m_outputRead += bytes.size();
    emit output(bytes);
}

void DosBoxRun::onFinished() {
    m_poll.stop();
    m_group.forgetIfGone();
    // Fetches what was written after the last tick; it must come before ended(), which closes the
    // run.
    takeOutput();
    if (m_stopped) {
        emit ended(QStringLiteral("已停止。"));
        return;
    }
    const QString errors = QString::fromLocal8Bit(m_errors).trimmed();
    // After a crash exitCode() holds the signal number on Unix, so this case is tested before
    // nonzero exit codes.
    if (m_process.exitStatus() == QProcess::CrashExit)
        emit ended(
            QStringLiteral("DOSBox 被信号 %1 终止。%2").arg(m_process.exitCode()).arg(errors));
    else if (m_process.exitCode() != 0)
        emit ended(
            QStringLiteral("DOSBox 出错（退出码 %1）：%2").arg(m_process.exitCode()).arg(errors));
    else
        emit ended(QStringLiteral("程序结束。"));
}
