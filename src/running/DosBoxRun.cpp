#include "running/DosBoxRun.h"

#include "platform/files/RegularFile.h"
#include "running/DosBoxCommand.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The most taken from the pipe at a time, so that the window stays responsive.
constexpr qsizetype ReadBytes = 64 * 1024;

} // namespace

DosBoxRun::DosBoxRun(QObject* parent) : ProgramRun(parent), m_folder(DosFolderPrefix) {
    // DOSBox's own messages go to its stdout; only its errors are kept, for a failure's line.
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { keepErrors(m_errors, m_process.readAllStandardError()); });
    connect(&m_process, &QProcess::finished, this, &DosBoxRun::onFinished);
}

DosBoxRun::~DosBoxRun() {
    disconnect(&m_process, nullptr, this, nullptr);
    m_group.end();
    m_process.waitForFinished(1000);
    m_outputReady.reset();
    if (m_output >= 0)
        ::close(m_output);
    if (m_terminal >= 0)
        ::close(m_terminal);
}

// The output is a named pipe, which DOSBox opens as it would a file. The run holds it open for
// reading and writing: DOSBox's open finds a reader at once, and the run never reads an end of
// the output before DOSBox has opened it or after it closed it; DOSBox's own end tells that.
bool DosBoxRun::openOutput(QString* error) {
    const QByteArray name = QFile::encodeName(m_folder.filePath(DosOutputName));
    if (::mkfifo(name.constData(), 0600) != 0 ||
        (m_output = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        *error =
            QStringLiteral("无法创建“%1”：%2").arg(QFile::decodeName(name), SystemReason(errno));
        return false;
    }
    m_outputReady.emplace(m_output, QSocketNotifier::Read);
    connect(&*m_outputReady, &QSocketNotifier::activated, this, &DosBoxRun::takeOutput);
    return true;
}

// A debugged program stops between its lines, and the C library under DOSBox would keep what
// it printed into a pipe until the program ends, a buffer at a time. Into a terminal it writes
// at every line's end: the output is a link to a pseudo-terminal, raw, whose other end the
// run reads. Like the pipe, the terminal end is held open by the run, so that no end of the
// output is read while DOSBox has it closed.
bool DosBoxRun::openTerminalOutput(QString* error) {
    const QString name = m_folder.filePath(DosOutputName);
    const auto failed = [&](const QString& what) {
        *error = QStringLiteral("无法创建“%1”（%2）：%3").arg(name, what, SystemReason(errno));
        return false;
    };
    m_output = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_output < 0 || ::grantpt(m_output) != 0 || ::unlockpt(m_output) != 0)
        return failed(QStringLiteral("伪终端"));
    const char* terminal = ::ptsname(m_output);
    if (!terminal || (m_terminal = ::open(terminal, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        return failed(QStringLiteral("伪终端"));
    termios raw{};
    if (::tcgetattr(m_terminal, &raw) != 0)
        return failed(QStringLiteral("伪终端"));
    ::cfmakeraw(&raw);
    if (::tcsetattr(m_terminal, TCSANOW, &raw) != 0 ||
        ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK) != 0)
        return failed(QStringLiteral("伪终端"));
    if (::symlink(terminal, QFile::encodeName(name).constData()) != 0)
        return failed(QStringLiteral("链接"));
    m_outputReady.emplace(m_output, QSocketNotifier::Read);
    connect(&*m_outputReady, &QSocketNotifier::activated, this, &DosBoxRun::takeOutput);
    return true;
}

bool DosBoxRun::start(const QString& emulator, const QString& programFile,
                      const QString& sourceFolder, QString* error, bool debugged) {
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
    config.close();
    if (!(debugged ? openTerminalOutput(error) : openOutput(error)))
        return false;
    m_process.setProgram(emulator);
    m_process.setArguments(DosBoxArguments({sourceFolder, m_folder.path(), debugged}));
    // The folder is the debugger's working folder too, where it writes its logs and dumps.
    m_process.setWorkingDirectory(m_folder.path());
    if (debugged) {
        // The debugger draws its console with curses, which does not start without a terminal
        // type; what it draws goes nowhere.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        m_process.setProcessEnvironment(environment);
    } else {
        m_process.setStandardInputFile(QProcess::nullDevice());
    }
    m_process.setStandardOutputFile(QProcess::nullDevice());
    ProcessGroup::prepare(m_process);
    m_process.start(debugged ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!m_process.waitForStarted(-1)) {
        *error = QStringLiteral("无法启动 %1：%2").arg(emulator, m_process.errorString());
        return false;
    }
    m_group.adopt(m_process.processId());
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

QByteArray DosBoxRun::readOutput() {
    QByteArray bytes(ReadBytes, Qt::Uninitialized);
    const ssize_t got = ::read(m_output, bytes.data(), static_cast<std::size_t>(ReadBytes));
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
}

void DosBoxRun::takeOutput() {
    if (const QByteArray bytes = readOutput(); !bytes.isEmpty())
        emit output(bytes);
}

void DosBoxRun::onFinished() {
    m_outputReady.reset();
    m_group.forgetIfGone();
    // What DOSBox wrote last, whole: nothing writes into the pipe any more.
    QByteArray rest;
    for (QByteArray bytes = readOutput(); !bytes.isEmpty(); bytes = readOutput())
        rest += bytes;
    if (!rest.isEmpty())
        emit output(rest);
    if (m_stopped) {
        emit ended(QStringLiteral("已停止。"));
        return;
    }
    const QString errors = QString::fromLocal8Bit(m_errors).trimmed();
    if (m_process.exitStatus() == QProcess::CrashExit)
        emit ended(
            QStringLiteral("DOSBox 被信号 %1 终止。%2").arg(m_process.exitCode()).arg(errors));
    else if (m_process.exitCode() != 0)
        emit ended(
            QStringLiteral("DOSBox 出错（退出码 %1）：%2").arg(m_process.exitCode()).arg(errors));
    else
        emit ended(QStringLiteral("程序结束。"));
}
