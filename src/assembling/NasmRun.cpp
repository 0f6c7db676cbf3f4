#include "assembling/NasmRun.h"

#include "assembling/CompilerGroup.h"
#include "assembling/NasmOutputMemo.h"

#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <iterator>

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

// Starts the compiler. A start that fails before the compiler's own process exists is a
// shortage of the system's (no descriptor left for a pipe, no process), which passes, so it is
// tried again a few times; Qt's reason for it may then be a stale errno ("No such file or
// directory"), so it is not shown. A failure in the new process (a missing program, a folder
// gone) is the compiler's, told with Qt's reason.
bool StartCompiler(QProcess& nasm, QString* reason) {
    constexpr unsigned long Pauses[] = {50, 100, 200, 400, 800}; // milliseconds
    for (std::size_t attempt = 0;; ++attempt) {
        qint64 processAtError = 0;
        const QMetaObject::Connection watch = QObject::connect(
            &nasm, &QProcess::errorOccurred, [&] { processAtError = nasm.processId(); });
        nasm.start(QIODevice::ReadOnly);
        const bool started = nasm.waitForStarted(-1);
        QObject::disconnect(watch);
        if (started)
            return true;
        if (processAtError != 0) {
            *reason = nasm.errorString();
            return false;
        }
        if (attempt == std::size(Pauses)) {
            *reason = QStringLiteral("系统资源暂时不足，无法为它创建管道或进程");
            return false;
        }
        QThread::msleep(Pauses[attempt]);
    }
}

// The last line of a run that the output does not tell by itself.
QString ClosingLine(const QProcess& nasm, bool stopped, bool printed) {
    if (stopped)
        return QStringLiteral("编译已中止。");
    // For a crash Qt gives the signal's number as the exit code.
    if (nasm.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("编译器被信号 %1 终止。").arg(nasm.exitCode());
    if (nasm.exitCode() != 0)
        return QStringLiteral("编译结束，退出码 %1。").arg(nasm.exitCode());
    return printed ? QString() : QStringLiteral("编译完成。");
}

} // namespace

void RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo, CompilerGroup& group,
             unsigned codePage) {
    QProcess nasm;
    nasm.setProgram(invocation.program);
    nasm.setArguments(invocation.arguments);
    nasm.setWorkingDirectory(invocation.workingFolder);
    nasm.setProcessChannelMode(QProcess::MergedChannels);
    nasm.setStandardInputFile(QProcess::nullDevice());
    CompilerGroup::prepare(nasm);
    QString reason;
    if (!StartCompiler(nasm, &reason)) {
        memo->setPlainText(
            QStringLiteral("无法启动编译器：%1：%2").arg(invocation.program, reason));
        return;
    }
    group.adopt(nasm.processId());

    NasmOutputMemo output(memo);
    NasmOutputDecoder decoder(codePage);
    // Output arrives a few kilobytes at a time, and each append lays out and repaints the memo:
    // for a run that prints much, appending each arrival costs more than NASM itself. The lines
    // wait and go in together a few times a second, and once more at the end.
    const auto readArrived = [&] {
        const QByteArray bytes = nasm.readAllStandardOutput();
        output.add(decoder.take(std::string_view(bytes.constData(), bytes.size())));
    };
    QTimer showTimer;
    QObject::connect(&showTimer, &QTimer::timeout, [&] { output.show(); });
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
            group.end();
        }
    });
    slowRun.start(1000);

    CloseRefuser refuser;
    memo->window()->installEventFilter(&refuser);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    memo->window()->removeEventFilter(&refuser);

    showTimer.stop();
    readArrived();
    output.add(decoder.finish());
    output.finish(ClosingLine(nasm, stopped, output.printed()));
}
