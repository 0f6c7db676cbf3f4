/*
 * Assembles the active source, runs the result in DOSBox or QEMU and keeps the run menu, screen
 * dock and output panel in step with it. RunStartClick ends the former run, chooses the emulator
 * and hands the started run to adoptProgram, which connects its signals and takes ownership. The
 * end comes back as a signal to ProgramEnded, which restores the menu but leaves Program standing.
 * Only endProgram here destroys it, after waiting for that signal.
 */
#include "mainwindow/Unit1.h"

#include "assembling/NasmInvocation.h"
#include "debugging/Debugger.h"
#include "mainwindow/ProgramOutput.h"
#include "platform/ErrorReport.h"
#include "running/BootImage.h"
#include "running/DosBoxRun.h"
#include "running/EmulatorPath.h"
#include "running/OriginProbe.h"
#include "running/QemuRun.h"
#include "running/ScreenView.h"
#include "settings/Config.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>

namespace {

const QString ScreenTitle = QStringLiteral("屏幕");
const QString ScreenHeldTitle = QStringLiteral("屏幕（键盘输入到程序）");

// How long a stopped emulator has to tell its end.
constexpr int EndMilliseconds = 3000;

} // namespace

void TForm1::buildRunMenu() {
    RunMenu = MainMenu1->addMenu(QStringLiteral("运行(&R)"));
    RunMenu->setObjectName(QStringLiteral("RunMenu"));
    RunStart = addMenuItem(RunMenu, "RunStart", QStringLiteral("运行(&R)"), &TForm1::RunStartClick);
    RunStop = addMenuItem(RunMenu, "RunStop", QStringLiteral("停止(&S)"), &TForm1::RunStopClick);
    RunStop->setEnabled(false);
    buildDebugItems();
    RunMenu->addSeparator();
    // Its mnemonic is not C, which 继续(&C) has.
    RunCopyScreen = addMenuItem(RunMenu, "RunCopyScreen", QStringLiteral("复制屏幕文字(&T)"),
                                &TForm1::RunCopyScreenClick);
}

void TForm1::buildScreenDock() {
    ScreenDock = new QDockWidget(ScreenTitle, this);
    ScreenDock->setObjectName(QStringLiteral("ScreenDock"));
    ScreenPanel = new ScreenView(ScreenDock);
    ScreenPanel->setObjectName(QStringLiteral("ScreenPanel"));
    // The key sequences are copied at this moment: shortcuts given to the two actions later would
    // not reach the panel.
    ScreenPanel->keepShortcuts({RunStart->shortcut(), RunStop->shortcut()});
    ScreenPanel->contextMenu()->addAction(RunCopyScreen);
    ScreenDock->setWidget(ScreenPanel);
    addDockWidget(Qt::RightDockWidgetArea, ScreenDock);
    ScreenDock->hide();
    connect(ScreenPanel, &ScreenView::keyboardHeld, this, [this](bool held) {
        ScreenDock->setWindowTitle(held ? ScreenHeldTitle : ScreenTitle);
    });
}

void TForm1::RunStartClick() {
    // The former run goes before assembling starts, so it is gone even when the assembly then
    // fails.
    endProgram();
    OriginProbe origin;
    // The probe adds its own arguments to this assembly; its map and origin are asked for only
    // afterwards.
    const QString source = assembleActive(origin.nasmArguments());
    if (source.isEmpty())
        return;
    showMachineCode(source, origin.mapText());
    const QString binary = AssembledBinaryPath(source);
    if (!QFileInfo(binary).isFile())
        return;
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };

    // DosProgram goes to DOSBox and every other engine to startQemu; BootImage alone is checked
    // for its signature first.
    const RunEngine engine = EngineForOrigin(origin.origin());
    if (engine == RunEngine::BootImage) {
        QFile program(binary);
        // At most the first 512 bytes are read, so in a full sector the signature is at offsets
        // 510 and 511. A file that cannot be opened skips the question and goes on to the
        // emulator.
        if (program.open(QIODevice::ReadOnly) && !EndsWithBootSignature(program.read(512))) {
            QMessageBox box(
                QMessageBox::Question, windowTitle(),
                QStringLiteral("%1的第一个扇区不以 55 AA 结尾，BIOS 不会引导它。仍然运行吗？")
                    .arg(binary),
                QMessageBox::Yes | QMessageBox::No, this);
            box.setDefaultButton(QMessageBox::No);
            if (box.exec() != QMessageBox::Yes)
                return;
        }
    }

    QString error;
    std::unique_ptr<ProgramRun> run;
    if (engine == RunEngine::DosProgram) {
        const std::string configured = GetDosEmulatorPath();
        const QString dosbox = FindEmulator(configured, DosBoxProgram, StartupFolder());
        if (dosbox.isEmpty())
            return notice(MissingEmulatorText(configured, DosBoxProgram, DosBoxPackage));
        auto dos = std::make_unique<DosBoxRun>();
        if (!dos->start(dosbox, binary, QFileInfo(source).absolutePath(), &error))
            return notice(error);
        run = std::move(dos);
    } else {
        // Null means startQemu has already told the user why, so nothing more is shown here.
        auto machine = startQemu(binary, {});
        if (!machine)
            return;
        run = std::move(machine);
    }
    adoptProgram(std::move(run));
}

// Returns a started machine with its screen and keys connected, or null after showing the reason.
// Output and end are not heard until the caller passes it to adoptProgram.
std::unique_ptr<QemuRun> TForm1::startQemu(const QString& binary, const QemuSetup& setup) {
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    const std::string configured = GetEmulatorPath();
    const QString qemu = FindEmulator(configured, QemuProgram, StartupFolder());
    if (qemu.isEmpty()) {
        notice(MissingEmulatorText(configured, QemuProgram, QemuPackage));
        return nullptr;
    }
    auto machine = std::make_unique<QemuRun>();
    // The raw pointer stays valid when the unique_ptr is moved, and the connection ends with the
    // machine, its sender.
    connect(machine.get(), &QemuRun::screenChanged, this, [this, view = machine.get()] {
        if (view->textScreen())
            ScreenPanel->showText(*view->textScreen());
        else
            ScreenPanel->showPicture(view->graphicsScreen());
    });
    // With the machine as receiver, the connection goes when it is destroyed, so keys never reach
    // a former run.
    connect(ScreenPanel, &ScreenView::keysTyped, machine.get(), &QemuRun::sendKeys);
    QString error;
    if (!machine->start(qemu, binary, setup, &error)) {
        notice(error);
        return nullptr;
    }
    ScreenDock->show();
    return machine;
}

void TForm1::adoptProgram(std::unique_ptr<ProgramRun> run) {
    // Made before the connections, because the output handler uses it without a check.
    ProgramLines = std::make_unique<ProgramOutput>(Memo1);
    connect(run.get(), &ProgramRun::output, this,
            [this](const QByteArray& bytes) { ProgramLines->add(bytes); });
    connect(run.get(), &ProgramRun::ended, this, [this](const QString& line) {
        RunCommand(this, QStringLiteral("结束运行"), [this, line] { ProgramEnded(line); });
    });
    Program = std::move(run);
    // closePage compares against this page and ends the program when its tab is closed.
    ProgramPage = PageControl1->currentWidget();
    RunStart->setEnabled(false);
    RunStop->setEnabled(true);
    showDebugState();
}

// Runs on the ended signal and again from endProgram, so it must bear a second call; ProgramLines
// is null by then. Program is not reset here, since this may be running inside that object's own
// signal.
void TForm1::ProgramEnded(const QString& closingLine) {
    Debug->end();
    if (ProgramLines)
        ProgramLines->finish(closingLine);
    ProgramLines.reset();
    ProgramPage = nullptr;
    RunStart->setEnabled(true);
    RunStop->setEnabled(false);
    showDebugState();
}

void TForm1::RunStopClick() {
    if (Program)
        Program->stop();
}

void TForm1::endProgram() {
    if (!Program)
        return;
    if (Program->isRunning()) {
        Program->stop();
        // The end arrives through the event loop; it is told before anything else starts.
        const QDeadlineTimer deadline(EndMilliseconds);
        // ProgramEnded resets ProgramLines, which is what ends the wait early; otherwise it gives
        // up after 3000 ms. User input is held back so that no command starts meanwhile.
        while (ProgramLines && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    // After a timeout this closes the output with an empty line; after a normal end it only
    // repeats the resets.
    ProgramEnded(QString());
    Program.reset();
}

void TForm1::RunCopyScreenClick() {
    QApplication::clipboard()->setText(ScreenPanel->screenText());
}
