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

} // namespace

void RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo, unsigned codePage) {
    QProcess nasm;
    nasm.setProgram(invocation.program);
    nasm.setArguments(invocation.arguments);
    nasm.setWorkingDirectory(invocation.workingFolder);
    nasm.setProcessChannelMode(QProcess::MergedChannels);
    nasm.setStandardInputFile(QProcess::nullDevice());
#ifdef F_SETPIPE_SZ
    // NASM stops once the pipe is full, after 64 KiB on Linux: while the memo takes in a batch
    // of lines, a larger pipe lets it go on. A smaller limit on the machine leaves it as it was.
    nasm.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); });
#endif
    nasm.start(QIODevice::ReadOnly);
    if (!nasm.waitForStarted(-1)) {
        memo->setPlainText(
            QStringLiteral("无法启动编译器：%1：%2").arg(invocation.program, nasm.errorString()));
        return;
    }
    memo->clear();

    NasmOutputDecoder decoder(codePage);
    bool printed = false;
    // Output arrives a few kilobytes at a time, and each append lays out and repaints the memo:
    // for a run that prints much, appending each arrival costs more than NASM itself. The lines
    // wait and go in together a few times a second, and once more at the end.
    QStringList waiting;
    const auto show = [&] {
        if (waiting.isEmpty())
            return;
        memo->appendPlainText(waiting.join(QLatin1Char('\n')));
        waiting.clear();
        printed = true;
    };
    const auto readArrived = [&] {
        const QByteArray bytes = nasm.readAllStandardOutput();
        waiting += decoder.take(std::string_view(bytes.constData(), bytes.size()));
    };
    QTimer showTimer;
    QObject::connect(&showTimer, &QTimer::timeout, show);
    showTimer.start(100);

    QEventLoop loop;
    QPointer<QMessageBox> progress;
    bool stopped = false;
    QObject::connect(&nasm, &QProcess::readyReadStandardOutput, &loop, readArrived);
    QObject::connect(&nasm, &QProcess::finished, &loop, [&] {
        if (progress)
            progress->done(0);
        loop.quit();
    });

    QTimer slowRun;
    slowRun.setSingleShot(true);
    QObject::connect(&slowRun, &QTimer::timeout, &loop, [&] {
        if (nasm.state() == QProcess::NotRunning)
            return;
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("正在编译…"),
                        QStringLiteral("正在编译…"), QMessageBox::NoButton, memo->window());
        box.setObjectName(QStringLiteral("AssembleProgress"));
        QPushButton* stop = box.addButton(QStringLiteral("停止"), QMessageBox::RejectRole);
        box.setEscapeButton(stop);
        progress = &box;
        box.exec();
        // The box also closes when NASM ends; only a box closed by the user stops NASM.
        if (nasm.state() != QProcess::NotRunning) {
            stopped = true;
            nasm.kill();
        }
    });
    slowRun.start(1000);

    CloseRefuser refuser;
    memo->window()->installEventFilter(&refuser);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    memo->window()->removeEventFilter(&refuser);

    showTimer.stop();
    readArrived();
    waiting += decoder.finish();
    show();
    if (stopped)
        memo->appendPlainText(QStringLiteral("编译已中止。"));
    else if (!printed)
        memo->appendPlainText(QStringLiteral("编译完成。"));
}
