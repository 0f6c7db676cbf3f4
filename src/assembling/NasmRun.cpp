#include "assembling/NasmRun.h"

#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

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
    NasmRunner(const NasmInvocation& invocation, QPlainTextEdit* memo, unsigned codePage)
        : m_invocation(invocation), m_memo(memo), m_decoder(codePage) {}

    // False when NASM cannot be started; the memo then holds only the reason.
    bool start();
    // Takes the output until NASM ends. The window repaints but takes no input meanwhile.
    void waitForEnd();
    // The rest of the output, and the closing line.
    void finish();

private:
    // Reads what NASM printed into the waiting lines.
    void takeOutput();
    // Appends the waiting lines to the memo at once.
    void showWaiting();
    // A modal box whose 停止 kills NASM; NASM's end closes it.
    void offerToStop();

    const NasmInvocation& m_invocation;
    QPlainTextEdit* m_memo;
    NasmOutputDecoder m_decoder;
    QProcess m_nasm;
    QEventLoop m_loop;
    // Output arrives a few kilobytes at a time, and each append lays out and repaints the memo:
    // for a run that prints much, appending each arrival costs more than NASM itself. The lines
    // wait and go in together a few times a second, and once more at the end.
    QStringList m_waiting;
    QPointer<QMessageBox> m_progress;
    bool m_printed = false;
    bool m_stopped = false;
};

bool NasmRunner::start() {
    m_nasm.setProgram(m_invocation.program);
    m_nasm.setArguments(m_invocation.arguments);
    m_nasm.setWorkingDirectory(m_invocation.workingFolder);
    m_nasm.setProcessChannelMode(QProcess::MergedChannels);
    m_nasm.setStandardInputFile(QProcess::nullDevice());
#ifdef F_SETPIPE_SZ
    // NASM stops once the pipe is full, after 64 KiB on Linux: while the memo takes in a batch
    // of lines, a larger pipe lets it go on. A smaller limit on the machine leaves it as it was.
    m_nasm.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); });
#endif
    m_nasm.start(QIODevice::ReadOnly);
    if (!m_nasm.waitForStarted(-1)) {
        m_memo->setPlainText(QStringLiteral("无法启动编译器：%1：%2")
                                 .arg(m_invocation.program, m_nasm.errorString()));
        return false;
    }
    m_memo->clear();
    return true;
}

void NasmRunner::takeOutput() {
    const QByteArray bytes = m_nasm.readAllStandardOutput();
    m_waiting += m_decoder.take(std::string_view(bytes.constData(), bytes.size()));
}

void NasmRunner::showWaiting() {
    if (m_waiting.isEmpty())
        return;
    m_memo->appendPlainText(m_waiting.join(QLatin1Char('\n')));
    m_waiting.clear();
    m_printed = true;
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
        m_nasm.kill();
    }
}

void NasmRunner::waitForEnd() {
    QTimer showTimer;
    QObject::connect(&showTimer, &QTimer::timeout, [this] { showWaiting(); });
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

void NasmRunner::finish() {
    takeOutput();
    m_waiting += m_decoder.finish();
    showWaiting();
    if (m_stopped)
        m_memo->appendPlainText(QStringLiteral("编译已中止。"));
    else if (!m_printed)
        m_memo->appendPlainText(QStringLiteral("编译完成。"));
}

} // namespace

void RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo, unsigned codePage) {
    NasmRunner run(invocation, memo, codePage);
    if (!run.start())
        return;
    run.waitForEnd();
    run.finish();
}
