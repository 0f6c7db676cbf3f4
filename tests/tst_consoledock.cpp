#include "debugging/DebugConsoleDock.h"
#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/MemoryDock.h"
#include "debugging/Debugger.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Workspace.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <optional>

namespace {

// Booting and stepping under a loaded machine; never a measure of speed.
constexpr int StopTimeout = 30000;

QString Shown(const TForm1& form, const QString& name) {
    const QAbstractItemModel* model =
        form.findChild<QTreeView*>(QStringLiteral("RegisterView"))->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name)
                return model->index(row, 1, parent).data().toString();
    }
    return {};
}

} // namespace

class TestConsoleDock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placedAndOpenedFromTheViewMenu();
    void enterRunsAndRepeatsAndUpDownBrowse();
    void commandWhileRunningIsToldToWait();
    void breakpointsAndWritesReachTheDebugger();

private:
    QString open(TForm1& form, const QString& fixture);
    // Types the line into the console and presses Enter.
    void type(TForm1& form, const QString& line);
    // The output panel's text once it has grown by `lines` lines, or as it is after the wait.
    QString outputAfter(TForm1& form, int lines);
    bool haveQemu() const { return !QStandardPaths::findExecutable("qemu-system-i386").isEmpty(); }

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

#define REQUIRE_QEMU()                                                                             \
    if (!haveQemu())                                                                               \
    QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)")

void TestConsoleDock::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

void TestConsoleDock::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

void TestConsoleDock::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

QString TestConsoleDock::open(TForm1& form, const QString& fixture) {
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/") + fixture)));
    form.DoLoadFile(path, QString());
    return path;
}

void TestConsoleDock::type(TForm1& form, const QString& line) {
    QLineEdit* input = form.Debugging->consoleDock()->input();
    input->setText(line);
    QTest::keyClick(input, Qt::Key_Return);
}

QString TestConsoleDock::outputAfter(TForm1& form, int lines) {
    QPlainTextEdit* output = form.Debugging->consoleDock()->output();
    (void)QTest::qWaitFor([&] { return output->blockCount() >= lines; }, StopTimeout);
    return output->toPlainText();
}

// The dock is the window's, under the memory, made when 视图 > 调试命令 first shows it; without
// a session it says so.
void TestConsoleDock::placedAndOpenedFromTheViewMenu() {
    TForm1 form;
    form.show();
    QVERIFY(!form.findChild<DebugConsoleDock*>());
    QMenu* view = form.menuBar()->findChild<QMenu*>(QStringLiteral("ViewMenu"));
    QAction* item = form.findChild<QAction*>(QStringLiteral("ViewDebugConsole"));
    QVERIFY(item);
    QVERIFY(view->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("调试命令"));
    item->trigger();
    DebugConsoleDock* dock = form.findChild<DebugConsoleDock*>(QStringLiteral("DebugConsoleDock"));
    QVERIFY(dock);
    QCOMPARE(dock, form.Debugging->consoleDock());
    QCOMPARE(dock->windowTitle(), QStringLiteral("调试命令"));
    QCOMPARE(form.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QVERIFY(dock->isVisible());
    QVERIFY(dock->output()->isReadOnly());
    // Beside the memory, not one more of the tabs that share its place.
    auto* memory = form.Debugging->memoryDock();
    memory->show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.tabifiedDockWidgets(memory).contains(dock));
    QVERIFY(dock->geometry().top() >= memory->geometry().bottom());

    type(form, QStringLiteral("r"));
    QCOMPARE(outputAfter(form, 2),
             QStringLiteral("<vexlo:1> r\n没有调试会话：先用 运行 > 调试 开始。"));
    QVERIFY(dock->input()->text().isEmpty());
}

// Enter runs the line through the window's debugger, an empty Enter repeats it as the books'
// debugger does, and Up and Down go through what was typed; the command line keeps the keyboard
// after the stop.
void TestConsoleDock::enterRunsAndRepeatsAndUpDownBrowse() {
    REQUIRE_QEMU();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    open(form, "console-real.asm");
    QSignalSpy changes(&form.Debugging->debugger(), &Debugger::stateChanged);
    form.RunDebugClick();
    QVERIFY(QTest::qWaitFor([&] { return form.Debugging->debugger().isStopped(); }, StopTimeout));
    DebugConsoleDock* dock = form.Debugging->consoleDock();
    dock->show();
    QLineEdit* input = dock->input();
    input->setFocus();

    type(form, QStringLiteral("s"));
    QCOMPARE(
        outputAfter(form, 3),
        QStringLiteral(
            "<vexlo:1> s\n"
            "(0) [0x000000007c01] 0000:7c01 (unk. ctxt): xor ax, ax                     ; 31c0\n"
            "console-real.asm 第 5 行：xor ax, ax"));
    // The arrow moved in the editor, as with 单步进入, and the keys are still the console's.
    QCOMPARE(form.Tabs->activeEditor()->markerFindNext(0, 1 << DebugMargins::ArrowMarker), 4);
    QTRY_VERIFY(input->hasFocus());
    type(form, QString());
    QVERIFY(outputAfter(form, 6).endsWith(QStringLiteral(
        "<vexlo:2> s\n"
        "(0) [0x000000007c03] 0000:7c03 (unk. ctxt): mov ds, ax                     ; 8ed8\n"
        "console-real.asm 第 6 行：mov ds, ax")));
    type(form, QStringLiteral("xp /2bx 0x7c00"));
    QVERIFY(outputAfter(form, 8).endsWith(
        QStringLiteral("<vexlo:3> xp /2bx 0x7c00\n0x00007c00 <start+       0>:\t0xfa\t0x31")));
    // The repeat is not a line of its own in the history.
    QCOMPARE(dock->history(), (QStringList{"s", "xp /2bx 0x7c00"}));

    input->setText(QStringLiteral("sre"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), QStringLiteral("xp /2bx 0x7c00"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), QStringLiteral("s"));
    QTest::keyClick(input, Qt::Key_Up); // the first stays
    QCOMPARE(input->text(), QStringLiteral("s"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->text(), QStringLiteral("xp /2bx 0x7c00"));
    QTest::keyClick(input, Qt::Key_Down); // back to what was being typed
    QCOMPARE(input->text(), QStringLiteral("sre"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->text(), QStringLiteral("sre"));
    form.RunStopClick();
}

// A command for the machine while a c of the console runs is told to wait; a pause from the menu
// ends the c, told in the console.
void TestConsoleDock::commandWhileRunningIsToldToWait() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "console-real.asm");
    form.RunDebugClick();
    QVERIFY(QTest::qWaitFor([&] { return form.Debugging->debugger().isStopped(); }, StopTimeout));
    form.Debugging->consoleDock()->show();
    type(form, QStringLiteral("c")); // the program ends in jmp $
    QVERIFY(form.Debugging->debugger().isRunning());
    type(form, QStringLiteral("sreg"));
    type(form, QStringLiteral("help c"));
    QCOMPARE(outputAfter(form, 5),
             QStringLiteral("<vexlo:1> c\n"
                            "<vexlo:2> sreg\n"
                            "程序正在运行：等它停下（或用 运行 > 暂停）再试。\n"
                            "<vexlo:3> help c\n"
                            "用法：c    继续运行，到下一个断点停下"));
    // On a loaded machine the pause may land before the program has come to its end: it is
    // told all the same, and the console's c goes on until the pause finds it there.
    const QString atEnd = QStringLiteral("jmp 0x7c20                     ; ebfe\n"
                                         "console-real.asm 第 19 行：jmp $");
    QString stopped;
    const QDeadlineTimer deadline(StopTimeout);
    for (int lines = 7;; lines += 3) {
        form.RunPauseClick();
        stopped = outputAfter(form, lines);
        if (stopped.endsWith(atEnd) || deadline.hasExpired())
            break;
        QVERIFY2(stopped.contains(QStringLiteral("(0) [0x00000000")), qPrintable(stopped));
        type(form, QStringLiteral("c"));
    }
    QVERIFY2(stopped.endsWith(atEnd), qPrintable(stopped));
    form.RunStopClick();
}

// The console's breakpoints are the debugger's shared list, info break shows the margins' with
// them, and a register written shows in the 寄存器 panel at once.
void TestConsoleDock::breakpointsAndWritesReachTheDebugger() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "console-real.asm");
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), 9); // mov ax, 0x07c0
    form.RunDebugClick();
    QVERIFY(QTest::qWaitFor([&] { return form.Debugging->debugger().isStopped(); }, StopTimeout));
    form.Debugging->consoleDock()->show();
    type(form, QStringLiteral("lb 0x7c11"));
    type(form, QStringLiteral("info break"));
    QCOMPARE(outputAfter(form, 6),
             QStringLiteral("<vexlo:1> lb 0x7c11\n"
                            "1 号断点：lbreakpoint 0x000000007c11\n"
                            "<vexlo:2> info break\n"
                            "Num Type           Disp Enb Address\n"
                            "  - source line    keep y   0x000000007c0b console-real.asm 第 10 行\n"
                            "  1 lbreakpoint    keep y   0x000000007c11"));
    const std::vector<BreakpointList::Entry>& entries =
        form.Debugging->debugger().breakpointList().entries();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries.front().breakpoint.address, Address::linear(0x7C11));

    QCOMPARE(Shown(form, "AX"), QString("0000"));
    type(form, QStringLiteral("set ax = 0x1234"));
    QVERIFY(
        outputAfter(form, 8).endsWith(QStringLiteral("<vexlo:3> set ax = 0x1234\nax = 0x1234")));
    QCOMPARE(Shown(form, "AX"), QString("1234"));

    // c runs to the console's own breakpoint first and says where, as 继续 would stop there;
    // deleted, the next c runs on to the margin's.
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), 15); // mov bx, message
    type(form, QStringLiteral("c"));
    const QString first = outputAfter(form, 11);
    QVERIFY2(
        first.contains(QStringLiteral("<vexlo:4> c\n"
                                      "(0) [0x000000007c11] 0000:7c11 (unk. ctxt): add ax, cx")),
        qPrintable(first));
    QVERIFY2(first.endsWith(QStringLiteral("console-real.asm 第 13 行：add ax, cx")),
             qPrintable(first));
    QCOMPARE(Shown(form, "IP"), QString("7C11"));
    type(form, QStringLiteral("d 1"));
    type(form, QStringLiteral("c"));
    const QString second = outputAfter(form, 16);
    QVERIFY2(
        second.endsWith(QStringLiteral(
            "<vexlo:6> c\n"
            "(0) [0x000000007c1a] 0000:7c1a (unk. ctxt): mov bx, 0x7c22                 ; bb227c\n"
            "console-real.asm 第 16 行：mov bx, message")),
        qPrintable(second));
    QCOMPARE(Shown(form, "IP"), QString("7C1A"));
    form.RunStopClick();
}

QTEST_MAIN(TestConsoleDock)
#include "tst_consoledock.moc"
