#include "assembling/NasmRun.h"

#include "assembling/CompilerGroup.h"
#include "assembling/MessageSources.h"
#include "assembling/NasmHints.h"
#include "assembling/NasmMessage.h"
#include "assembling/NasmOutputMemo.h"
#include "platform/files/FileStamp.h"

#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <iterator>
#include <optional>
#include <vector>

namespace {

// A request to close the window is not user input to Qt, so the event loop below would
// deliver it and start the close command in the middle of the run.
class CloseRefuser : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One run of NASM, step by step: start it, take its output into the memo as it arrives while
// waiting for its end, offer to stop it when it runs long, and finish the memo's text.
class NasmRunner {
public:
    NasmRunner(const NasmInvocation& invocation, QPlainTextEdit* memo, CompilerGroup& group,
               const NasmHints& hints, unsigned codePage, NasmOutputMemo::Start start)
        : m_invocation(invocation), m_memo(memo), m_group(group), m_hints(hints),
          m_sources(invocation.workingFolder), m_decoder(codePage), m_start(start) {}

    // False when NASM cannot be started; the memo then holds only the reason.
    bool start();
    // Takes the output until NASM ends. The window repaints but takes no input meanwhile.
    void waitForEnd();
    // The rest of the output, and the closing line.
    void finish();
    // NASM ended by itself with exit code 0.
    bool succeeded() const;
    // Removes what a failed run wrote of NASM's outputs (NASM removes its binary itself on an
    // error it reports, but not a listing it was writing when the disk filled, nor anything when
    // it was killed). An output the run did not touch, from an earlier run say, stays.
    void removeFailedOutputs() const;

private:
    // Starts the process, trying again while the system is short of what a start takes.
    bool startProcess(QString* reason);
    // Reads what NASM printed into the waiting lines.
    void takeOutput();
    // A modal box whose 停止 ends NASM and all it started; NASM's end closes it.
    void offerToStop();
    // The last line of a run that the output does not tell by itself.
    QString closingLine() const;
    // The hint line under a line of NASM's output, if the table explains it.
    std::optional<QString> hintFor(const QString& line);

    // The last message explained and its hint: a long output mostly repeats one message for
    // one line (a %rep, a macro), which then costs a comparison.
    struct LastHint {
        QString message;
        std::optional<QString> hint;
    };

    const NasmInvocation& m_invocation;
    QPlainTextEdit* m_memo;
    CompilerGroup& m_group;
    const NasmHints& m_hints;
    MessageSources m_sources;
    LastHint m_lastHint;
    NasmOutputDecoder m_decoder;
    NasmOutputMemo::Start m_start;
    QProcess m_nasm;
    QEventLoop m_loop;
    // The memo once NASM runs. Output arrives a few kilobytes at a time, and each append lays
    // out and repaints the memo: for a run that prints much, appending each arrival costs more
    // than NASM itself. The lines wait there and go in together a few times a second, and once
    // more at the end.
    std::optional<NasmOutputMemo> m_output;
    QPointer<QMessageBox> m_progress;
    bool m_stopped = false;
    // The outputs as they were before NASM started.
    std::vector<FileStamp> m_outputsBefore;
};

bool NasmRunner::start() {
    m_nasm.setProgram(m_invocation.program);
    m_nasm.setArguments(m_invocation.arguments);
    m_nasm.setWorkingDirectory(m_invocation.workingFolder);
    m_nasm.setProcessChannelMode(QProcess::MergedChannels);
    m_nasm.setStandardInputFile(QProcess::nullDevice());
    CompilerGroup::prepare(m_nasm);
    for (const QString& output : m_invocation.outputs)
        m_outputsBefore.push_back(StampFile(output));
    QString reason;
    if (!startProcess(&reason)) {
        m_memo->setPlainText(
            QStringLiteral("无法启动编译器：%1：%2").arg(m_invocation.program, reason));
        return false;
    }
    m_group.adopt(m_nasm.processId());
    m_output.emplace(m_memo, m_start, [this](const QString& line) { return hintFor(line); });
    return true;
}

std::optional<QString> NasmRunner::hintFor(const QString& line) {
    if (m_hints.size() == 0)
        return std::nullopt;
    if (line == m_lastHint.message)
        return m_lastHint.hint;
    const std::optional<NasmMessage> message = ParseNasmMessage(line);
    if (!message)
        return std::nullopt;
    std::optional<QString> hint =
        m_hints.hintFor(*message, m_sources.line(message->file, message->line));
    if (hint)
        hint->prepend(NasmHints::LinePrefix);
    m_lastHint = {line, hint};
    return hint;
}

// A start that fails before the compiler's own process exists is a shortage of the system's
// (no descriptor left for a pipe, no process), which passes, so it is tried again a few times;
// Qt's reason for it may then be a stale errno ("No such file or directory"), so it is not
// shown. A failure in the new process (a missing program, a folder gone) is the compiler's,
// told with Qt's reason.
bool NasmRunner::startProcess(QString* reason) {
    constexpr unsigned long Pauses[] = {50, 100, 200, 400, 800}; // milliseconds
    for (std::size_t attempt = 0;; ++attempt) {
        qint64 processAtError = 0;
        const QMetaObject::Connection watch = QObject::connect(
            &m_nasm, &QProcess::errorOccurred, [&] { processAtError = m_nasm.processId(); });
        m_nasm.start(QIODevice::ReadOnly);
        const bool started = m_nasm.waitForStarted(-1);
        QObject::disconnect(watch);
        if (started)
            return true;
        if (processAtError != 0) {
            *reason = m_nasm.errorString();
            return false;
        }
        if (attempt == std::size(Pauses)) {
            *reason = QStringLiteral("系统资源暂时不足，无法为它创建管道或进程");
            return false;
        }
        QThread::msleep(Pauses[attempt]);
    }
}

void NasmRunner::takeOutput() {
    const QByteArray bytes = m_nasm.readAllStandardOutput();
    m_output->add(m_decoder.take(std::string_view(bytes.constData(), bytes.size())));
}

void NasmRunner::offerToStop() {
    if (m_nasm.state() == QProcess::NotRunning)
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("正在编译…"), QStringLiteral("正在编译…"),
                    QMessageBox::NoButton, m_memo->window());
    box.setObjectName(QStringLiteral("AssembleProgress"));
    QPushButton* stop = box.addButton(QStringLiteral("停止"), QMessageBox::RejectRole);
    box.setEscapeButton(stop);
    m_progress = &box;
    box.exec();
    // The box also closes when NASM ends; only a box closed by the user stops NASM.
    if (m_nasm.state() != QProcess::NotRunning) {
        m_stopped = true;
        m_group.end();
    }
}

void NasmRunner::waitForEnd() {
    QTimer showTimer;
    QObject::connect(&showTimer, &QTimer::timeout, [this] { m_output->show(); });
    showTimer.start(100);

    QObject::connect(&m_nasm, &QProcess::readyReadStandardOutput, &m_loop,
                     [this] { takeOutput(); });
    QObject::connect(&m_nasm, &QProcess::finished, &m_loop, [this] {
        if (m_progress)
            m_progress->done(0);
        m_loop.quit();
    });

    QTimer slowRun;
    slowRun.setSingleShot(true);
    QObject::connect(&slowRun, &QTimer::timeout, &m_loop, [this] { offerToStop(); });
    slowRun.start(1000);

    CloseRefuser refuser;
    m_memo->window()->installEventFilter(&refuser);
    m_loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_memo->window()->removeEventFilter(&refuser);
}

QString NasmRunner::closingLine() const {
    if (m_stopped)
        return QStringLiteral("编译已中止。");
    // For a crash Qt gives the signal's number as the exit code.
    if (m_nasm.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("编译器被信号 %1 终止。").arg(m_nasm.exitCode());
    if (m_nasm.exitCode() != 0)
        return QStringLiteral("编译结束，退出码 %1。").arg(m_nasm.exitCode());
    return m_output->printed() ? QString() : QStringLiteral("编译完成。");
}

bool NasmRunner::succeeded() const {
    return !m_stopped && m_nasm.exitStatus() == QProcess::NormalExit && m_nasm.exitCode() == 0;
}

void NasmRunner::removeFailedOutputs() const {
    for (std::size_t i = 0; i < m_outputsBefore.size(); ++i) {
        const QString& output = m_invocation.outputs[static_cast<qsizetype>(i)];
        const FileStamp now = StampFile(output);
        if (now.exists && now != m_outputsBefore[i])
            QFile::remove(output);
    }
}

void NasmRunner::finish() {
    takeOutput();
    m_output->add(m_decoder.finish());
    m_output->finish(closingLine());
    m_group.forgetIfGone();
    if (!succeeded())
        removeFailedOutputs();
}

} // namespace

bool RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo, CompilerGroup& group,
             const NasmHints& hints, unsigned codePage, NasmOutputMemo::Start start) {
    NasmRunner run(invocation, memo, group, hints, codePage, start);
    if (!run.start())
        return false;
    run.waitForEnd();
    run.finish();
    return run.succeeded();
}
