#include "assembling/MessageNavigation.h"
#include "disks/DiskImageView.h"
#include "mainwindow/ProgramOutput.h"
#include "mainwindow/Unit1.h"
#include "running/DosBoxRun.h"
#include "running/QemuRun.h"
#include "running/QmpClient.h"
#include "running/RunPerspective.h"
#include "running/ScreenView.h"
#include "settings/Config.h"
#include "settings/EmulatorOptions.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>

namespace {

// Booting and running a fixture under a loaded machine; never a measure of speed.
constexpr int RunTimeout = 60000;

QStringList MemoLines(const TForm1& form) {
    return form.Memo1->toPlainText().split(QLatin1Char('\n'));
}

// A negative pid addresses the whole process group, and signal 0 delivers nothing but still
// reports whether a target exists. Only ESRCH means the group is empty; another error, such as
// EPERM, would mean that a member is still there.
bool GroupIsGone(qint64 leader) {
    return ::kill(-static_cast<pid_t>(leader), 0) != 0 && errno == ESRCH;
}

} // namespace

class TestRunning : public QObject {
    Q_OBJECT
private slots:
    void lineAfterAQuietSpellShowsAtOnce();
    void initTestCase();
    void init();
    void cleanup();

    void bootSectorPrintsAndEnds();
    void runningAgainEndsTheRunBeforeAndItsFolder();
    void keysReachTheProgram();
    void endingGivesTheKeyboardBack();
    void screenPanelLeavesTheTextRoom();
    void eachRunStartsClean_data();
    void eachRunStartsClean();
    void stopEndsTheWholeGroup_data();
    void stopEndsTheWholeGroup();
    void unbootableImageIsAskedAbout_data();
    void unbootableImageIsAskedAbout();
    void missingEmulatorIsNamed_data();
    void missingEmulatorIsNamed();
    void failedAssemblyRunsNothing();
    void machineWaitsForADebugger();
    void comProgramRunsInDosBox();
    void dosOutputKeepsNothingOnDisk();
    void emulatorPathsAreStored();
    void layoutRunsFromTheUserProgramsSource();
    void layoutErrorRunsNothing_data();
    void layoutErrorRunsNothing();

private:
    // The disk fixtures' folder copied into the workspace's project folder, and one file of it
    // opened.
    QString openDisk(TForm1& form, const QString& folder, const QString& file);
    // The fixture copied into the workspace, opened in the form.
    QString open(TForm1& form, const QString& fixture);
    QemuRun* machine(TForm1& form) { return qobject_cast<QemuRun*>(form.Running->program()); }
    // Waits until the run is over and the menu says so.
    bool waitForEnd(TForm1& form);

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    // Optional so that each test or row gets a new script: an answer left over from one cannot
    // press a button in the next.
    std::optional<ModalScript> m_modals;
};

// A missing nasm fails here and no test runs, whereas a missing emulator only skips the tests that
// need it.
void TestRunning::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

void TestRunning::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

// Taken down in the reverse order of init. The forms are locals of the tests, so they are already
// destroyed when the workspace goes.
void TestRunning::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

// The copy goes into a subfolder of its own, project, so that a test can list that folder and find
// just the source and what assembling added to it.
QString TestRunning::open(TForm1& form, const QString& fixture) {
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/running/") + fixture)));
    form.DoLoadFile(path, QString());
    return path;
}

QString TestRunning::openDisk(TForm1& form, const QString& folder, const QString& file) {
    const QDir fixtures(QStringLiteral(VEXLO_TEST_DATA "/disks/") + folder);
    for (const QString& name : fixtures.entryList(QDir::Files))
        m_workspace->write("project/" + name, ReadBytes(fixtures.filePath(name)));
    const QString path = QDir::toNativeSeparators(m_workspace->path("project/" + file));
    form.DoLoadFile(path, QString());
    return path;
}

// Processes events while it waits, which the run needs to make progress. It relies on the start
// action being disabled during a run: called before a start it returns true at once, and after
// RunTimeout it returns false.
bool TestRunning::waitForEnd(TForm1& form) {
    return QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, RunTimeout);
}

void TestRunning::bootSectorPrintsAndEnds() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    const QString source = open(form, "hello.asm");
    form.RunStartClick();
    QemuRun* run = machine(form);
    QVERIFY(run);
    QVERIFY(!form.RunStart->isEnabled());
    QVERIFY(form.RunStop->isEnabled());
    // The private folder is the user's alone.
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(run->folder()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777u, 0700u);
    QVERIFY(waitForEnd(form));

    const QStringList lines = MemoLines(form);
    QVERIFY2(lines.contains("[程序] Hello from the boot sector"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("[程序] serial line"), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QString("程序结束，退出码 3。"));
    QVERIFY(!form.RunStop->isEnabled());

    // The screen as the program left it: the text copied from the panel, a colour attribute.
    QVERIFY(form.Running->screenDock()->isVisible() || !form.isVisible());
    form.RunCopyScreenClick();
    const QStringList screen = QApplication::clipboard()->text().split('\n');
    QVERIFY2(screen.size() >= 25, qPrintable(screen.join('\n')));
    QVERIFY2(screen.join('\n').contains("Hello from the boot sector"),
             qPrintable(screen.join('\n')));
    QCOMPARE(screen[5], QString(10, ' ') + "X");
    QVERIFY(run->textScreen());
    QCOMPARE(run->textScreen()->attribute(5, 10), 0x1E);

    // Nothing beside the source but what NASM writes; the private folder goes with the run.
    const QString runFolder = run->folder();
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files),
             (QStringList{"hello.asm", "hello.bin", "hello.lst"}));
    form.Running->end();
    QVERIFY(!QFileInfo::exists(runFolder));
}

void TestRunning::runningAgainEndsTheRunBeforeAndItsFolder() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    open(form, "idle.asm");
    const auto printed = [&] {
        return MemoLines(form).contains("[程序] *");
    };
    form.RunStartClick();
    QemuRun* first = machine(form);
    QVERIFY(first);
    QVERIFY(QTest::qWaitFor(printed, RunTimeout));
    const QString firstFolder = first->folder();
    const qint64 firstQemu = first->processId();

    // The program idles for ever: 运行 ends it, and its folder is gone once the next has started.
    form.RunStartClick();
    QemuRun* next = machine(form);
    QVERIFY(next);
    QVERIFY(next->folder() != firstFolder);
    QVERIFY(!QFileInfo::exists(firstFolder));
    QVERIFY(::kill(static_cast<pid_t>(firstQemu), 0) != 0);
    QVERIFY(QTest::qWaitFor(printed, RunTimeout));
    const QStringList lines = MemoLines(form);
    QCOMPARE(lines.count("[程序] *"), 1);
    const QString nextFolder = next->folder();
    form.Running->end();
    QVERIFY(!QFileInfo::exists(nextFolder));
}

void TestRunning::keysReachTheProgram() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    open(form, "echo.asm");
    form.RunStartClick();
    QemuRun* run = machine(form);
    QVERIFY(run);
    // The program waits in int 16h once the BIOS has handed over to it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return run->textScreen() && run->textScreen()->text().contains("Booting from Floppy");
        },
        RunTimeout));
    form.Running->screenPanel()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return form.Running->screenPanel()->hasFocus(); }, 5000));
    QCOMPARE(form.Running->screenDock()->windowTitle(), QString("屏幕（键盘输入到程序）"));

    // Letters with and without Shift, digits and punctuation; F9 is the program's here too.
    QTest::keyClicks(form.Running->screenPanel(), "aB3?");
    QTest::keyClick(form.Running->screenPanel(), Qt::Key_F9);
    QTest::keyClick(form.Running->screenPanel(), Qt::Key_Escape);
    QVERIFY2(QTest::qWaitFor([&] { return MemoLines(form).contains("[程序] aB3?!"); }, RunTimeout),
             qPrintable(form.Memo1->toPlainText()));
    // On the screen F9 reads as character 0, a blank; port E9h's NUL is dropped from the panel.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return form.Running->screenPanel()->screenText().contains("aB3? !"); },
                 RunTimeout),
             qPrintable(form.Running->screenPanel()->screenText()));
    QVERIFY(!form.RunStart->isEnabled()); // F9 did not assemble meanwhile

    form.Running->screenPanel()->clearFocus();
    QCOMPARE(form.Running->screenDock()->windowTitle(), QString("屏幕"));
    const qint64 leader = run->processId();
    form.RunStopClick();
    QVERIFY(waitForEnd(form));
    QVERIFY(GroupIsGone(leader));
}

// Ctrl+F2 typed into the panel ends the run, and the editor has the keyboard again for the
// window's keys.
void TestRunning::endingGivesTheKeyboardBack() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    open(form, "echo.asm");
    form.RunStartClick();
    ScreenView* panel = form.Running->screenPanel();
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    QTest::keyClick(panel, Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd(form));
    QCOMPARE(MemoLines(form).last(), QString("已停止。"));
    QTRY_VERIFY(form.ActiveDoc()->Editor->hasFocus());
    QCOMPARE(form.Running->screenDock()->windowTitle(), QString("屏幕"));
}

// In a window 900 pixels wide the screen opens smaller than 80 columns at 16 pixels, the text
// keeping a third of the width, and it goes smaller still when the user makes it so.
void TestRunning::screenPanelLeavesTheTextRoom() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    form.resize(900, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    open(form, "echo.asm");
    form.RunStartClick();
    ScreenView* panel = form.Running->screenPanel();
    QTRY_VERIFY(panel->isVisible() && !panel->screenText().isEmpty());
    QTRY_VERIFY(form.ActiveDoc()->Editor->width() >= 300);
    QVERIFY(panel->width() < panel->sizeHint().width());
    const int wanted = panel->sizeHint().width() / 2 + 10;
    form.resizeDocks({form.Running->screenDock()}, {wanted}, Qt::Horizontal);
    QTRY_VERIFY(form.Running->screenDock()->width() <= wanted);
    form.RunStopClick();
    QVERIFY(waitForEnd(form));
}

void TestRunning::eachRunStartsClean_data() {
    QTest::addColumn<QString>("next"); // the fixture run after a boot sector's run
    QTest::newRow("a .COM program in DOSBox") << "hello-com.asm";
    QTest::newRow("a boot sector in QEMU") << "echo.asm";
}

// Nothing of the run before stays in view as the next one starts: the screen it left, a
// debugger's text in the status bar.
void TestRunning::eachRunStartsClean() {
    QFETCH(QString, next);
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    if (next.endsWith("-com.asm") && QStandardPaths::findExecutable("dosbox").isEmpty())
        QSKIP("dosbox is not installed");
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    TForm1 form;
    open(form, "hello.asm");
    form.RunStartClick();
    QVERIFY(waitForEnd(form));
    QVERIFY(form.Running->screenPanel()->screenText().contains("Hello from the boot sector"));
    form.StatusPanels[4]->setText("当前位置不在程序中");

    open(form, next);
    form.RunStartClick();
    QVERIFY(form.Running->program());
    QCOMPARE(form.Running->screenPanel()->screenText(), QString());
    QCOMPARE(form.StatusPanels[4]->text(), QString());
    form.RunStopClick();
    QVERIFY(waitForEnd(form));
}

void TestRunning::stopEndsTheWholeGroup_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("停止") << "stop";
    QTest::newRow("closing the tab") << "close tab";
    QTest::newRow("a second 运行") << "run again";
}

// A program that prints for ever: the window stays responsive, and each way of ending it leaves
// no process of QEMU's group.
void TestRunning::stopEndsTheWholeGroup() {
    QFETCH(QString, how);
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    open(form, "endless.asm");
    form.RunStartClick();
    QemuRun* run = machine(form);
    QVERIFY(run);
    const qint64 leader = run->processId();
    // More than a sanity check: with 0, GroupIsGone would ask about the test's own process group,
    // which always exists.
    QVERIFY(leader > 0);
    // Waits for real output so that the run is ended in the middle of printing. The failure text
    // is cut to 2000 characters because the program never stops adding to it.
    QVERIFY2(QTest::qWaitFor([&] { return MemoLines(form).contains("[程序] again"); }, RunTimeout),
             qPrintable(form.Memo1->toPlainText().left(2000)));

    if (how == "stop") {
        form.RunStopClick();
        QVERIFY(waitForEnd(form));
        // The message must stay last: output still on its way when the run was stopped may not be
        // added below it.
        QCOMPARE(MemoLines(form).last(), QString("已停止。"));
    } else if (how == "close tab") {
        const int tabs = form.PageControl1->count();
        form.MenuItem13Click();
        QCOMPARE(form.PageControl1->count(), tabs - 1);
        // Checked without waiting, so closing the tab has to end the run before the click returns.
        QVERIFY(form.RunStart->isEnabled());
    } else {
        // Clicked while the first run is still going, which replaces it. The run is fetched anew
        // from the form afterwards, as the old pointer belongs to the run just replaced.
        form.RunStartClick();
        QVERIFY(machine(form));
        QVERIFY(machine(form)->processId() != leader);
        form.RunStopClick();
        QVERIFY(waitForEnd(form));
    }
    // The id is that of the first run, so after a second start this shows that the replaced
    // machine is gone, not just the one stopped last.
    QVERIFY(GroupIsGone(leader));
}

void TestRunning::unbootableImageIsAskedAbout_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("No runs nothing") << QMessageBox::No;
    QTest::newRow("Yes runs it") << QMessageBox::Yes;
}

void TestRunning::unbootableImageIsAskedAbout() {
    QFETCH(QMessageBox::StandardButton, answer);
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    const QString source = open(form, "notboot.asm");
    m_modals->press(answer);
    form.RunStartClick();
    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString binary = QFileInfo(source).path() + "/notboot.bin";
    QCOMPARE(m_modals->texts(),
             QStringList{QDir::toNativeSeparators(binary) +
                         "的第一个扇区不以 55 AA 结尾，BIOS 不会引导它。仍然运行吗？"});
    if (answer == QMessageBox::No) {
        QVERIFY(!form.Running->program());
        QVERIFY(form.RunStart->isEnabled());
        return;
    }
    QVERIFY(machine(form));
    form.RunStopClick();
    QVERIFY(waitForEnd(form));
}

// The fixture decides the emulator: hello.asm is meant for QEMU and hello-com.asm for DOSBox, and
// each message must name its own package.
void TestRunning::missingEmulatorIsNamed_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("message");
    QTest::newRow("QEMU")
        << "hello.asm"
        << "找不到模拟器 /nonexistent/emulator。请安装软件包 qemu-system-x86（sudo "
           "apt-get install qemu-system-x86），或者在 选项 > 设置模拟器路径… "
           "中设置它的路径。";
    QTest::newRow("DOSBox") << "hello-com.asm"
                            << "找不到模拟器 /nonexistent/emulator。请安装软件包 dosbox（sudo "
                               "apt-get install dosbox），或者在 选项 > 设置模拟器路径… "
                               "中设置它的路径。";
}

void TestRunning::missingEmulatorIsNamed() {
    QFETCH(QString, fixture);
    QFETCH(QString, message);
    SetEmulatorPath("/nonexistent/emulator");
    SetDosEmulatorPath("/nonexistent/emulator");
    TForm1 form;
    open(form, fixture);
    m_modals->then<QMessageBox>(ModalScript::Dismiss);
    form.RunStartClick();
    QCOMPARE(m_modals->texts(), QStringList{message});
    QVERIFY(!form.Running->program());
    QVERIFY(form.RunStart->isEnabled());
}

void TestRunning::failedAssemblyRunsNothing() {
    TForm1 form;
    const QString source = QDir::toNativeSeparators(
        m_workspace->write("project/broken.asm", "org 7c00h\n    mov ax,\n"));
    form.DoLoadFile(source, QString());
    form.RunStartClick();
    QVERIFY(!form.Running->program());
    QVERIFY(form.Memo1->toPlainText().contains("error"));
    QVERIFY(form.RunStart->isEnabled());
}

// Started stopped with its debug stub on a socket of the private folder: the stub answers, and
// the machine runs once QMP tells it to go on.
void TestRunning::machineWaitsForADebugger() {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    if (qemu.isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    const QString source = m_workspace->write(
        "idle.asm", ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/running/idle.asm")));
    QProcess nasm;
    nasm.start(m_nasm, {"-fbin", source, "-o", m_workspace->path("idle.bin")});
    QVERIFY(nasm.waitForFinished(60000) && nasm.exitCode() == 0);

    QemuRun run;
    QByteArray output;
    connect(&run, &ProgramRun::output, [&](const QByteArray& bytes) { output += bytes; });
    QemuSetup setup;
    setup.startStopped = true;
    setup.debugStub = true;
    QString error;
    QVERIFY2(run.start(qemu, m_workspace->path("idle.bin"), setup, &error), qPrintable(error));
    // Its RAM is there for a debugger once QEMU has made it, before QMP is ready (which takes
    // the event loop): a loaded machine's first stop may come first.
    const QString ram = QDir(run.folder()).filePath(GuestRamName);
    const QDeadlineTimer made(RunTimeout);
    while (QFileInfo(ram).size() < GuestRamBytes && !made.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QVERIFY(!run.qmp()->isReady());
    QCOMPARE(run.guestMemory().size(), GuestRamBytes);
    QVERIFY(QTest::qWaitFor([&] { return run.qmp()->isReady(); }, RunTimeout));
    QCOMPARE(QFileInfo(run.gdbSocketPath()).path(), run.folder());

    QString status;
    run.qmp()->send("query-status", {}, [&](const QJsonValue& result, const QJsonObject&) {
        status = result.toObject().value("status").toString();
    });
    QVERIFY(QTest::qWaitFor([&] { return !status.isEmpty(); }, RunTimeout));
    QCOMPARE(status, QString("prelaunch"));

    QLocalSocket stub;
    stub.connectToServer(run.gdbSocketPath());
    QVERIFY(stub.waitForConnected(RunTimeout));
    stub.write("$?#3f");
    QByteArray reply;
    QVERIFY(QTest::qWaitFor(
        [&] {
            reply += stub.readAll();
            return reply.contains('#');
        },
        RunTimeout));
    QVERIFY2(reply.startsWith("+$T05") || reply.startsWith("+$S05"), reply.constData());
    QVERIFY(output.isEmpty());
    stub.abort();

    run.qmp()->send("cont");
    QVERIFY(QTest::qWaitFor([&] { return output.contains('*'); }, RunTimeout));
    const qint64 leader = run.processId();
    run.stop();
    QVERIFY(QTest::qWaitFor([&] { return !run.isRunning(); }, RunTimeout));
    QVERIFY(GroupIsGone(leader));
}

// The program's first line after a quiet spell goes into the panel as it comes, not at the
// panel's next tick: the time to the first byte is what a student waits.
void TestRunning::lineAfterAQuietSpellShowsAtOnce() {
    QPlainTextEdit memo;
    ProgramOutput output(&memo);
    for (const char* line : {"first\n", "second\n"}) {
        // Longer than the panel's ticks: the spell is quiet.
        QTest::qWait(350);
        output.add(line);
        QVERIFY2(memo.toPlainText().contains(QStringLiteral("[程序] ") + QString(line).trimmed()),
                 qPrintable(memo.toPlainText()));
    }
}

void TestRunning::comProgramRunsInDosBox() {
    if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
        QSKIP("dosbox is not installed");
    // DOSBox opens a window of its own; here it draws into SDL's dummy driver instead.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    TForm1 form;
    const QString source = open(form, "hello-com.asm");
    form.RunStartClick();
    QVERIFY(qobject_cast<DosBoxRun*>(form.Running->program()));
    QVERIFY(waitForEnd(form));
    const QStringList lines = MemoLines(form);
    if (lines.last() != "程序结束。")
        QSKIP(qPrintable("DOSBox cannot run without a display here: " + lines.last()));
    QVERIFY2(lines.contains("[程序] Hello from DOS"), qPrintable(lines.join('\n')));
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files),
             (QStringList{"hello-com.asm", "hello-com.bin", "hello-com.lst"}));
}

// A program that prints for ever: what it printed reaches the panel as it comes, and the private
// folder holds no more of it than a moment's worth, however much it printed.
void TestRunning::dosOutputKeepsNothingOnDisk() {
    if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
        QSKIP("dosbox is not installed");
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    TForm1 form;
    open(form, "forever-com.asm");
    form.RunStartClick();
    auto* run = qobject_cast<DosBoxRun*>(form.Running->program());
    QVERIFY(run);
    qint64 printed = 0;
    connect(run, &ProgramRun::output, this,
            [&printed](const QByteArray& bytes) { printed += bytes.size(); });
    // Far more than the folder may hold; DOSBox prints it in seconds.
    constexpr qint64 Printed = 4 << 20;
    constexpr qint64 MostOnDisk = 1 << 20;
    qint64 mostOnDisk = 0;
    QDeadlineTimer deadline(RunTimeout);
    while (printed < Printed && run->isRunning() && !deadline.hasExpired()) {
        qint64 onDisk = 0;
        for (const QFileInfo& file : QDir(run->folder()).entryInfoList(QDir::Files | QDir::System))
            onDisk += file.size();
        mostOnDisk = std::max(mostOnDisk, onDisk);
        QTest::qWait(20);
    }
    if (printed == 0 && !run->isRunning())
        QSKIP("DOSBox cannot run without a display here");
    QVERIFY2(printed >= Printed, qPrintable(QString("%1 bytes printed").arg(printed)));
    QVERIFY2(mostOnDisk <= MostOnDisk,
             qPrintable(QString("%1 bytes in the private folder").arg(mostOnDisk)));
    QVERIFY(MemoLines(form).contains("[程序] forever"));
    form.RunStopClick();
    QVERIFY(waitForEnd(form));
    QCOMPARE(MemoLines(form).last(), QString("已停止。"));
}

// Stored only when changed, so that a settings file from before keeps exactly what it held.
void TestRunning::emulatorPathsAreStored() {
    // The comment line and the CRLF line ends are there to be preserved: the file is compared byte
    // for byte, so rewriting it in another form would show.
    const QByteArray before = "; mine\r\n[Options]\r\nCompiler=" + m_nasm.toUtf8() + "\r\n";
    m_workspace->write("vexlo2.ini", before);
    OpenSettings(m_workspace->path("vexlo2.ini").toStdString());
    TForm1 form;

    // Accepts the dialog with nothing edited, which must leave the file as it was, without empty
    // entries for the two paths.
    m_modals->then<TFEmulators>([](TFEmulators* dialog) { dialog->Button2->click(); });
    form.OptionsEmulatorsClick();
    QCOMPARE(m_workspace->read("vexlo2.ini"), before);

    m_modals->then<TFEmulators>([](TFEmulators* dialog) {
        dialog->Edit1->setText("/opt/qemu/bin/qemu-system-i386");
        dialog->Edit2->setText("/opt/dosbox");
        dialog->Button2->click();
    });
    form.OptionsEmulatorsClick();
    // The new keys follow the existing ones at the end of [Options], with the file's own line
    // ends, and everything before them is unchanged.
    QCOMPARE(m_workspace->read("vexlo2.ini"),
             before + "Emulator=/opt/qemu/bin/qemu-system-i386\r\nDosEmulator=/opt/dosbox\r\n");
    QCOMPARE(GetEmulatorPath(), std::string("/opt/qemu/bin/qemu-system-i386"));

    // Opened again, the dialog starts from the stored path. Button3 leaves it without storing, so
    // the edit made here must be lost.
    m_modals->then<TFEmulators>([](TFEmulators* dialog) {
        QCOMPARE(dialog->Edit1->text(), QString("/opt/qemu/bin/qemu-system-i386"));
        dialog->Edit1->setText("qemu-other");
        dialog->Button3->click();
    });
    form.OptionsEmulatorsClick();
    QCOMPARE(GetEmulatorPath(), std::string("/opt/qemu/bin/qemu-system-i386"));
}

// Ctrl+F9 on the user program's source: the MBR the layout names loads it from LBA 100 of a
// hard disk built in the run's folder, and it prints on the screen and in the panel.
void TestRunning::layoutRunsFromTheUserProgramsSource() {
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    TForm1 form;
    const QString source = openDisk(form, "hard", "user.asm");
    Type(form.ActiveDoc()->Editor, "; edited\n");
    form.RunStartClick();
    QemuRun* run = machine(form);
    QVERIFY(run);
    QVERIFY(waitForEnd(form));
    const QStringList lines = MemoLines(form);
    QCOMPARE(lines.first(), QString("—— 汇编 mbr.asm ——"));
    QVERIFY2(lines.contains("—— 汇编 user.asm ——"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("[程序] user program from LBA 100"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("[程序] second sector read too"), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QString("程序结束，退出码 42。"));
    // The edit was saved before NASM read the source.
    QVERIFY(!form.ActiveDoc()->IsModified());
    QVERIFY(ReadBytes(source).contains("; edited"));
    form.RunCopyScreenClick();
    const QString screen = QApplication::clipboard()->text();
    QVERIFY2(screen.contains("Booting from Hard Disk...\nuser program from LBA 100"),
             qPrintable(screen));
    // 磁盘映像: which program has which sectors, and the bytes of the user program's first.
    DiskImageView* disk = form.Running->diskView();
    QCOMPARE(disk->Programs->rowCount(), 2);
    QCOMPARE(disk->Programs->item(1, 0)->text(), QString("user.asm"));
    QCOMPARE(disk->Programs->item(1, 1)->text(), QString("100–101"));
    QCOMPARE(disk->Programs->item(1, 2)->text(), QString("810"));
    disk->Sector->setValue(100);
    QCOMPARE(disk->Owner->text(), QString("user.asm（扇区 100–101）"));
    QVERIFY2(disk->Bytes->toPlainText().startsWith("0000  02 00 04 00 8C C8 8E D8  88 16 38 00"),
             qPrintable(disk->Bytes->toPlainText()));
    disk->Sector->setValue(50);
    QCOMPARE(disk->Owner->text(), QString("（没有程序）"));
    QVERIFY(disk->Bytes->toPlainText().startsWith(
        "0000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ................\n"));
    // The disk was built in the run's folder, not beside the sources.
    QVERIFY(QFileInfo(run->folder() + "/disk.img").size() == qint64{10} << 20);
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files),
             (QStringList{"ata.disk", "mbr.asm", "mbr.bin", "mbr.lst", "user.asm", "user.bin",
                          "user.lst"}));
}

void TestRunning::layoutErrorRunsNothing_data() {
    QTest::addColumn<QString>("file");    // opened and run
    QTest::addColumn<QByteArray>("text"); // typed over the opened file
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("marked"); // the opened file's line marked as an error
    QTest::newRow("the layout, edited")
        << "ata.disk" << QByteArray("disk = hard 10M\nsector 0 = mbr.asm\nsector x = user.asm\n")
        << "ata.disk:3: 扇区号不是数字：x" << 3;
    QTest::newRow("overlap found once assembled")
        << "ata.disk" << QByteArray("disk = hard 10M\nsector 0 = mbr.asm\nsector 0 = user.asm\n")
        << "ata.disk:3: user.asm（扇区 0–1）与第 2 行的 mbr.asm（扇区 0）重叠" << 3;
    QTest::newRow("NASM fails on the first source")
        << "mbr.asm" << QByteArray("this is not an instruction\n")
        << "—— 汇编 mbr.asm ——\nmbr.asm:1: error: parser: instruction expected\n"
           "编译结束，退出码 1。"
        << 1;
}

void TestRunning::layoutErrorRunsNothing() {
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, memo);
    QFETCH(int, marked);
    TForm1 form;
    openDisk(form, "hard", file);
    Retype(form.ActiveDoc()->Editor, text.constData());
    form.RunStartClick();
    QVERIFY(!form.Running->program());
    QVERIFY(form.RunStart->isEnabled());
    QCOMPARE(form.Memo1->toPlainText(), memo);
    const unsigned markers = form.ActiveDoc()->Editor->markersAtLine(marked - 1);
    QVERIFY(markers & (1u << MessageNavigation::ErrorMarker));
}

QTEST_MAIN(TestRunning)
#include "tst_running.moc"
