#include "debugging/BreakpointModel.h"
#include "debugging/BreakpointsDock.h"
#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/MemoryDock.h"
#include "debugging/RegistersDock.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "running/QemuRun.h"
#include "running/RunPerspective.h"
#include "running/ScreenView.h"
#include "settings/Config.h"
#include "support/DebugStops.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>

#include <cerrno>
#include <memory>
#include <optional>
#include <signal.h>

namespace {

// Booting and stepping under a loaded machine; never a measure of speed.
constexpr int StopTimeout = 30000;

const QString StaleNote =
    QStringLiteral("源文件在调试开始后改过，清单已过时：运行 > 重新调试 按改后的源文件重新开始。");

bool GroupIsGone(qint64 leader) {
    return ::kill(-static_cast<pid_t>(leader), 0) != 0 && errno == ESRCH;
}

// Row name -> value as the register dock shows it, and whether it is highlighted.
QString Shown(const TForm1& form, const QString& name, bool* changed = nullptr) {
    const QAbstractItemModel* model =
        form.findChild<QTreeView*>(QStringLiteral("RegisterView"))->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            if (model->index(row, 0, parent).data().toString() != name)
                continue;
            const QModelIndex value = model->index(row, 1, parent);
            if (changed)
                *changed = value.data(Qt::FontRole).value<QFont>().bold();
            return value.data().toString();
        }
    }
    return {};
}

// The 0-based line carrying the marker in the editor, or -1.
int MarkedLine(SourceEditor* editor, int marker) {
    return editor->markerFindNext(0, 1 << marker);
}

QString MarginText(SourceEditor* editor, int line) {
    const long size =
        editor->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT,
                              static_cast<unsigned long>(line), static_cast<void*>(nullptr));
    QByteArray text(size, '\0');
    editor->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, static_cast<unsigned long>(line),
                          static_cast<void*>(text.data()));
    return QString::fromUtf8(text);
}

// The arrow's line once what follows an edit has had its turn: the expected one, or where it is
// when it does not come there.
int ArrowAfterEdit(SourceEditor* editor, int expected) {
    return QTest::qWaitFor(
               [&] { return MarkedLine(editor, DebugMargins::ArrowMarker) == expected; }, 5000)
               ? expected
               : MarkedLine(editor, DebugMargins::ArrowMarker);
}

int CaretLine(SourceEditor* editor) {
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    return line;
}

} // namespace

class TestDebugger : public QObject {
    Q_OBJECT
private slots:
    void layoutProgramWithoutAtIsFoundInMemory();
    void layoutIsDebuggedWhereItsProgramsAre();
    void initTestCase();
    void init();
    void cleanup();

    void marginClickThenDebugStopsOnTheLine();
    void stepsMoveTheArrowAndTheRegisters();
    void breakpointInIncludedFile();
    void stepIntoOpensTheIncludedFile();
    void runToCursor();
    void listedWatchIsToldInTheStatusBar();
    void stringGrowsOnTheScreen();
    void breakpointOnLineWithoutCodeMoves();
    void breakpointOnIncludeLineGoesIntoTheFile();
    void breakpointAfterAllCodeIsRefused();
    void editDuringASession();
    void breakpointsAfterAnEdit();
    void restartSavesAnEditedInclude();
    void stopLeavesNoProcessAndKeepsBreakpoints();
    void disabledLineBreakpointDoesNotStop();
    void pauseOutsideTheProgramHidesTheArrow();
    void emulatorDyingIsTold();
    void breakpointsFollowTheirLines();
    void undoingADeletionBringsItsBreakpointsBack_data();
    void undoingADeletionBringsItsBreakpointsBack();
    void machineCodeMargin();
    void menuItemsAndKeys();
    void debuggerKeysWhileTheProgramHoldsTheKeyboard();
    void panelsOpenShowingWhatTheyHold();
    void registersFoldWhatDoesNotFit();

private:
    QString open(TForm1& form, const QString& fixture);
    bool pausedOn(TForm1& form, int line);
    bool haveQemu() const { return !QStandardPaths::findExecutable("qemu-system-i386").isEmpty(); }

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

void TestDebugger::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

void TestDebugger::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

void TestDebugger::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

QString TestDebugger::open(TForm1& form, const QString& fixture) {
    // steps.asm includes it.
    m_workspace->write("project/shout.inc", ReadBytes(VEXLO_TEST_DATA "/debugging/shout.inc"));
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/") + fixture)));
    form.DoLoadFile(path, QString());
    return path;
}

// Paused, and let run on, until it stops on the line: a running program comes to it in its own
// time, later on a loaded machine.
bool TestDebugger::pausedOn(TForm1& form, int line) {
    const QDeadlineTimer deadline(StopTimeout);
    while (StopsAfter(form, &TForm1::RunPauseClick)) {
        if (MarkedLine(form.Tabs->activeEditor(), DebugMargins::ArrowMarker) == line)
            return true;
        if (deadline.hasExpired())
            return false;
        form.RunContinueClick();
        QTest::qWait(50);
    }
    return false;
}

#define REQUIRE_QEMU()                                                                             \
    if (!haveQemu())                                                                               \
    QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)")

// The 断点 dock's entries as the debugger honours them: a watch's stop on the line after the
// write, told in the status bar; a disabled breakpoint passed by; the list kept for the next
// session.
void TestDebugger::listedWatchIsToldInTheStatusBar() {
    REQUIRE_QEMU();
    TForm1 form;
    form.show();
    open(form, "watched.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 27); // done: jmp $
    BreakpointList& list = form.Debugging->debugger().breakpointList();
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::logical(0, 0x7E00);
    watch.length = 2;
    list.add(watch);
    Breakpoint passed;
    passed.address = Address::logical(0, 0x7C12); // mov di, 7E20h, right after the write
    passed.enabled = false;
    list.add(passed);

    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 10);
    QCOMPARE(form.StatusPanels[4]->text(),
             QStringLiteral("监视点 1：写入 0000:7E00（2 字节）00 00 → 34 12，由 watched.asm 第 10 "
                            "行（第 1 次）"));
    QCOMPARE(Shown(form, "IP"), QString("7C12"));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 27);
    QCOMPARE(form.StatusPanels[4]->text(), QString());
    QCOMPARE(list.find(1)->hits, 1);
    QCOMPARE(list.find(2)->hits, 0);
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return !form.Debugging->debugger().isActive(); }, StopTimeout));
    QCOMPARE(list.entries().size(), std::size_t(2));
}

// The student's way: a click in the breakpoint margin, then 调试.
void TestDebugger::marginClickThenDebugStopsOnTheLine() {
    REQUIRE_QEMU();
    TForm1 form;
    form.show();
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    // Line 5, "mov ax, 21": the point in the breakpoint margin beside it.
    int x = 0;
    for (int margin = 0; margin < DebugMargins::BreakpointMargin; ++margin)
        x += editor->marginWidth(margin);
    x += editor->marginWidth(DebugMargins::BreakpointMargin) / 2;
    const long position = editor->positionFromLineIndex(4, 0);
    const int y =
        int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) +
        editor->textHeight(4) / 2;
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{4});

    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 4);
    QCOMPARE(CaretLine(editor), 4);
    // IP = origin + the line's offset; AX after mov ax, 1234h and xor ax, ax; ZF set.
    QCOMPARE(Shown(form, "IP"), QString("7C05"));
    QCOMPARE(Shown(form, "AX"), QString("0000"));
    QCOMPARE(Shown(form, "ZF"), QString("1"));
    QVERIFY(form.Debugging->registersDock()->isVisibleTo(&form));
    QVERIFY(form.Debugging->memoryDock()->isVisibleTo(&form));
    QVERIFY(form.RunContinue->isEnabled());
    QVERIFY(form.RunStepOver->isEnabled());
    QVERIFY(!form.RunPause->isEnabled());
    QVERIFY(!form.RunDebug->isEnabled());
    QVERIFY(form.RunStop->isEnabled());
    QCOMPARE(form.StatusPanels[4]->text(), QString());

    // The memory dock: a label, then the stack one click away.
    form.Debugging->memoryDock()->addressField()->setText("start");
    QTest::keyClick(form.Debugging->memoryDock()->addressField(), Qt::Key_Return);
    QVERIFY2(
        form.Debugging->memoryDock()->view()->toPlainText().startsWith("07C00  B8 34 12 31 C0"),
        qPrintable(form.Debugging->memoryDock()->view()->toPlainText()));
    QTest::mouseClick(form.Debugging->memoryDock()->stackButton(), Qt::LeftButton);
    QCOMPARE(form.Debugging->memoryDock()->addressField()->text(), QString("ss:sp"));
    const QString stack = form.Debugging->memoryDock()->view()->toPlainText();
    const QString sp = Shown(form, "SP");
    QVERIFY2(stack.startsWith(sp.rightJustified(5, '0')), qPrintable(stack + " / SP " + sp));

    // Hidden, the dock reads nothing: the call below pushes, and it still shows the old stack;
    // shown again, it reads the stack as it is now.
    MemoryDock* memory = form.Debugging->memoryDock();
    memory->hide();
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick)); // mov ax, 21
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick)); // call double
    const QString pushed = Shown(form, "SP");
    QVERIFY(pushed != sp);
    QCOMPARE(memory->view()->toPlainText(), stack);
    memory->show();
    QVERIFY2(memory->view()->toPlainText().startsWith(pushed.rightJustified(5, '0')),
             qPrintable(memory->view()->toPlainText() + " / SP " + pushed));
}

// 单步跳过 and 单步进入 from line 5 of steps.asm: the arrow, the caret and the dock after each.
void TestDebugger::stepsMoveTheArrowAndTheRegisters() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 4);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));

    struct Row {
        void (TForm1::*command)();
        int line;       // 1-based, where the arrow is after the command
        const char* ax; // nullptr: not checked
        const char* cx;
        const char* zf;
        bool axChanged;
    };
    const Row rows[] = {
        {&TForm1::RunStepOverClick, 6, "0015", nullptr, "1", true},       // mov ax, 21 (flags kept)
        {&TForm1::RunStepIntoClick, 16, "0015", nullptr, nullptr, false}, // into double
        {&TForm1::RunStepOverClick, 17, "002A", nullptr, nullptr, true},  // add ax, ax
        {&TForm1::RunStepOverClick, 7, "002A", nullptr, nullptr, false},  // ret
        {&TForm1::RunStepOverClick, 9, nullptr, "0003", nullptr, false},  // mov cx, 3
        {&TForm1::RunStepOverClick, 10, nullptr, "0000", "0", false},     // loop, whole
        {&TForm1::RunStepOverClick, 11, "0056", nullptr, nullptr, true},  // mov al, 'V'
        {&TForm1::RunStepOverClick, 12, "0E56", nullptr, nullptr, true},  // mov ah, 0Eh
        {&TForm1::RunStepIntoClick, 13, nullptr, nullptr, nullptr, false}, // int 10h, whole
    };
    for (const Row& row : rows) {
        const int before = MarkedLine(editor, DebugMargins::ArrowMarker) + 1;
        QVERIFY2(StopsAfter(form, row.command), qPrintable(QString("from line %1").arg(before)));
        const QString where = QString("from line %1").arg(before);
        QVERIFY2(MarkedLine(editor, DebugMargins::ArrowMarker) == row.line - 1,
                 qPrintable(where + QString(": arrow on %1")
                                        .arg(MarkedLine(editor, DebugMargins::ArrowMarker) + 1)));
        QVERIFY2(CaretLine(editor) == row.line - 1, qPrintable(where));
        bool changed = false;
        if (row.ax) {
            QVERIFY2(Shown(form, "AX", &changed) == row.ax,
                     qPrintable(where + ": AX " + Shown(form, "AX")));
            QVERIFY2(changed == row.axChanged, qPrintable(where + ": AX highlighted"));
        }
        if (row.cx)
            QVERIFY2(Shown(form, "CX") == row.cx, qPrintable(where + ": CX " + Shown(form, "CX")));
        if (row.zf)
            QVERIFY2(Shown(form, "ZF") == row.zf, qPrintable(where + ": ZF " + Shown(form, "ZF")));
        QVERIFY2(Shown(form, "IP", &changed).size() == 4 && changed, qPrintable(where));
    }
    // The BIOS printed the character on the screen panel.
    QVERIFY(QTest::qWaitFor([&] { return form.Running->screenPanel()->screenText().contains('V'); },
                            StopTimeout));
}

void TestDebugger::breakpointInIncludedFile() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* main = form.Tabs->activeEditor();
    open(form, "shout.inc");
    SourceEditor* included = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(included, 1);
    form.PageControl1->setCurrentWidget(main);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(form.Tabs->activeEditor(), included);
    QCOMPARE(MarkedLine(included, DebugMargins::ArrowMarker), 1);
    QCOMPARE(MarkedLine(main, DebugMargins::ArrowMarker), -1);
    QCOMPARE(CaretLine(included), 1);
    QCOMPARE(Shown(form, "IP"), QString("7C1E"));
}

void TestDebugger::stepIntoOpensTheIncludedFile() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* main = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(main, 12); // call shout
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    const int tabs = form.PageControl1->count();
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(form.PageControl1->count(), tabs + 1);
    QCOMPARE(ActiveCaption(form), QString("shout.inc"));
    SourceEditor* included = form.Tabs->activeEditor();
    QCOMPARE(MarkedLine(included, DebugMargins::ArrowMarker), 1);
    QCOMPARE(MarkedLine(main, DebugMargins::ArrowMarker), -1);
}

void TestDebugger::runToCursor() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    // No breakpoint: the program's first instruction.
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 2);
    editor->setCursorPosition(9, 3);
    QVERIFY(StopsAfter(form, &TForm1::RunToCursorClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 9);
    QCOMPARE(Shown(form, "CX"), QString("0000"));
    QCOMPARE(Shown(form, "AX"), QString("002A"));
}

// The student's whole way through a boot sector that prints a string: SI and the flags change
// and the string grows on the screen panel, one character a round.
void TestDebugger::stringGrowsOnTheScreen() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "greet.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 10); // int 10h
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    const QString greeting = "Hi!";
    for (int i = 0; i < greeting.size(); ++i) {
        if (i > 0)
            QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
        QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 10);
        QCOMPARE(Shown(form, "SI"),
                 QString::number(0x7C14 + i + 1, 16).toUpper().rightJustified(4, '0'));
        QCOMPARE(Shown(form, "AX").right(2), QString::number(greeting[i].unicode(), 16).toUpper());
        QCOMPARE(Shown(form, "ZF"), QString("0"));
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
        QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 11);
        const QString shown = greeting.left(i + 1);
        QVERIFY2(QTest::qWaitFor(
                     [&] { return form.Running->screenPanel()->screenText().contains(shown); },
                     StopTimeout),
                 qPrintable(form.Running->screenPanel()->screenText().left(400)));
    }
    // The end of the string: test al, al sets ZF and the program waits in jmp $.
    form.RunContinueClick();
    QVERIFY(form.Debugging->debugger().isRunning());
    QVERIFY(pausedOn(form, 13));
    QCOMPARE(Shown(form, "ZF"), QString("1"));
}

void TestDebugger::breakpointOnLineWithoutCodeMoves() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 7); // "count:", a label alone
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{8});
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 8);
    QCOMPARE(form.StatusPanels[4]->text(), QString("第 8 行没有代码，断点移到了第 9 行。"));
}

// An %include line has no bytes of its own: its breakpoint goes to the first line with code
// that the file brings in, in that file's tab.
void TestDebugger::breakpointOnIncludeLineGoesIntoTheFile() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* main = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(main, 17); // %include "shout.inc"
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(ActiveCaption(form), QString("shout.inc"));
    SourceEditor* included = form.Tabs->activeEditor();
    QCOMPARE(DebugMargins::BreakpointLines(main), std::vector<int>{});
    QCOMPARE(DebugMargins::BreakpointLines(included), std::vector<int>{1});
    QCOMPARE(MarkedLine(included, DebugMargins::ArrowMarker), 1);
    QCOMPARE(Shown(form, "IP"), QString("7C1E"));
    QCOMPARE(form.StatusPanels[4]->text(),
             QString("第 18 行的 %include 没有代码，断点移到了 shout.inc 的第 2 行。"));
}

// A breakpoint after the last line with code could never stop: it is taken away and the status
// bar says so, when debugging starts and when one is set during the session.
void TestDebugger::breakpointAfterAllCodeIsRefused() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 4);
    DebugMargins::ToggleBreakpoint(editor, 20); // the comment after the signature
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 4);
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{4});
    QCOMPARE(form.StatusPanels[4]->text(), QString("第 21 行及其后没有代码，断点已取消。"));
    DebugMargins::ToggleBreakpoint(editor, 20);
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{4});
    QCOMPARE(form.StatusPanels[4]->text(), QString("第 21 行及其后没有代码，断点已取消。"));
}

// Edited under a session, the source no longer matches the listing the machine runs: each stop
// is placed through the edit, a line edited or deleted since shows no arrow, the status bar says
// the listing is stale, and 调试 becomes 重新调试, which starts again on the edited source.
void TestDebugger::editDuringASession() {
    REQUIRE_QEMU();
    TForm1 form;
    const QString path = open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 4);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(!form.RunDebug->isEnabled());
    editor->setCursorPosition(0, 0);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; one\r\n; two\r\n; three\r\n");
    QCOMPARE(ArrowAfterEdit(editor, 7), 7);

    const auto arrowText = [&] {
        return editor->text(MarkedLine(editor, DebugMargins::ArrowMarker)).trimmed();
    };
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 8);
    QCOMPARE(arrowText(), QString("call double"));
    QCOMPARE(CaretLine(editor), 8);
    QTRY_COMPARE(form.StatusPanels[4]->text(), StaleNote);
    QVERIFY(form.RunDebug->isEnabled());
    QCOMPARE(form.RunDebug->text(), QString("重新调试(&D)"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 18);
    QCOMPARE(arrowText(), QString("add ax, ax"));
    QCOMPARE(form.StatusPanels[4]->text(), StaleNote);

    // The line about to run changed: the machine still holds its old bytes, so no arrow.
    editor->setCursorPosition(18, 14);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, " ; doubled");
    QCOMPARE(ArrowAfterEdit(editor, -1), -1);
    QCOMPARE(CaretLine(editor), 18);
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(arrowText(), QString("ret"));
    QCOMPARE(Shown(form, "AX"), QString("002A"));
    // The line about to run deleted whole: the arrow goes with it, not onto the next line.
    editor->setSelection(19, 0, 20, 0);
    editor->removeSelectedText();
    QCOMPARE(ArrowAfterEdit(editor, -1), -1);
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick)); // ret, back after the call
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 9);
    QCOMPARE(arrowText(), QString("mov cx, 3"));
    // The next line to run deleted before the stop reaches it.
    editor->setSelection(11, 0, 12, 0);
    editor->removeSelectedText();
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), -1);
    QCOMPARE(form.StatusPanels[4]->text(),
             QString("将要执行的行在调试开始后改过或删去了。  ") + StaleNote);

    // 重新调试: saved, assembled and stopped again at the breakpoint, the edits in the listing.
    form.PageControl1->setCurrentIndex(form.PageControl1->count() - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 7);
    QCOMPARE(arrowText(), QString("mov ax, 21"));
    QVERIFY(ReadBytes(path).startsWith("; one\r\n; two\r\n; three\r\n"));
    QCOMPARE(form.StatusPanels[4]->text(), QString());
    QVERIFY(!form.RunDebug->isEnabled());
    QCOMPARE(form.RunDebug->text(), QString("调试(&D)"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(arrowText(), QString("add ax, ax ; doubled"));
}

// Breakpoints set after an edit stop on the line they were set on; undone, the edit leaves the
// session as it was.
void TestDebugger::breakpointsAfterAnEdit() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 2);
    editor->setCursorPosition(0, 0);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; one\r\n; two\r\n; three\r\n");
    QCOMPARE(ArrowAfterEdit(editor, 5), 5);
    QTRY_COMPARE(form.StatusPanels[4]->text(), StaleNote);
    DebugMargins::ToggleBreakpoint(editor, 12); // mov al, 'V'
    DebugMargins::ToggleBreakpoint(editor, 1);  // typed since: not in the machine
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 12);
    QCOMPARE(Shown(form, "AX"), QString("002A"));
    QCOMPARE(Shown(form, "CX"), QString("0000"));
    QCOMPARE(DebugMargins::BreakpointLines(editor), (std::vector<int>{1, 12}));
    // 运行到光标处 from the caret's line, through the edit; none from a line typed since.
    editor->setCursorPosition(2, 0);
    form.RunToCursorClick();
    QCOMPARE(form.StatusPanels[4]->text(),
             "光标所在行在调试开始后改过，运行中的程序里没有它。  " + StaleNote);
    editor->setCursorPosition(14, 0); // int 10h
    QVERIFY(StopsAfter(form, &TForm1::RunToCursorClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 14);
    QCOMPARE(Shown(form, "AX"), QString("0E56"));
    // Undone, nothing is stale: the note goes, and the arrow moves back with its line.
    editor->undo();
    QCOMPARE(ArrowAfterEdit(editor, 11), 11);
    QTRY_COMPARE(form.StatusPanels[4]->text(), QString());
    QVERIFY(!form.RunDebug->isEnabled());
    QCOMPARE(form.RunDebug->text(), QString("调试(&D)"));
}

// 重新调试 from the included file's tab: the file saved, the session's own source assembled.
void TestDebugger::restartSavesAnEditedInclude() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* main = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(main, 17); // %include "shout.inc"
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    SourceEditor* included = form.Tabs->activeEditor();
    QCOMPARE(ActiveCaption(form), QString("shout.inc"));
    included->setSelection(1, 13, 1, 17);
    included->replaceSelectedText("CAFE");
    QCOMPARE(included->text(1).trimmed(), QString("mov bx, 0CAFEh"));
    QTRY_VERIFY(form.StatusPanels[4]->text().endsWith(StaleNote));
    QVERIFY(form.RunDebug->isEnabled());
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(!included->isModified());
    QCOMPARE(ActiveCaption(form), QString("shout.inc"));
    QCOMPARE(MarkedLine(included, DebugMargins::ArrowMarker), 1);
    QCOMPARE(form.StatusPanels[4]->text(), QString());
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(Shown(form, "BX"), QString("CAFE"));
}

void TestDebugger::stopLeavesNoProcessAndKeepsBreakpoints() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 4);
    // The list's breakpoints too, on a change of mode that the program never makes.
    BreakpointList& list = form.Debugging->debugger().breakpointList();
    Breakpoint toProtected;
    toProtected.kind = Breakpoint::Kind::ModeChange;
    toProtected.mode = Breakpoint::Mode::Protected;
    list.add(toProtected);
    list.hit(1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 4);
    // A new session counts its own hits.
    QCOMPARE(list.entries().size(), std::size_t(1));
    QCOMPARE(list.entries().front().hits, 0);
    list.hit(1);
    auto* run = qobject_cast<QemuRun*>(form.Running->program());
    QVERIFY(run);
    const qint64 leader = run->processId();
    // Running, then stopped mid-session.
    form.RunContinueClick();
    QVERIFY(form.Debugging->debugger().isRunning());
    QVERIFY(form.RunPause->isEnabled());
    QVERIFY(!form.RunStepOver->isEnabled());
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));
    QVERIFY(QTest::qWaitFor([&] { return GroupIsGone(leader); }, StopTimeout));
    QVERIFY(!form.Debugging->debugger().isActive());
    QVERIFY(form.RunDebug->isEnabled());
    QVERIFY(!form.RunContinue->isEnabled());
    QVERIFY(!form.RunPause->isEnabled());
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), -1);
    QCOMPARE(form.Debugging->registersDock()->view()->model()->rowCount(), 0);
    QVERIFY(form.Memo1->toPlainText().endsWith("已停止。"));
    // The breakpoints outlive the session: the next one stops on it again.
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{4});
    QCOMPARE(list.entries().size(), std::size_t(1));
    QCOMPARE(list.entries().front().breakpoint, toProtected);
    QCOMPARE(list.entries().front().hits, 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 4);
    QCOMPARE(list.entries().size(), std::size_t(1));
    QCOMPARE(list.entries().front().hits, 0);
}

// Unchecked in the 断点 dock, a line's breakpoint stays in its margin, hollow, but is not set in
// the machine: 调试 runs past the first instruction (line 3, where it would stop) to line 5.
void TestDebugger::disabledLineBreakpointDoesNotStop() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 2);
    DebugMargins::ToggleBreakpoint(editor, 4);
    BreakpointModel& model = form.Debugging->breakpointModel();
    QTRY_COMPARE(model.rowCount(), 2);
    model.enable({0}, false);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 4);
    QCOMPARE(DebugMargins::MarkedBreakpoints(editor),
             (std::vector<std::pair<int, bool>>{{2, false}, {4, true}}));
    QVERIFY(form.Debugging->breakpointsDock()->isVisibleTo(&form));
}

// Paused while the BIOS waits for a key: the registers without an arrow, and where the machine
// is in the status bar.
void TestDebugger::pauseOutsideTheProgramHidesTheArrow() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "waitkey.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), 2);
    form.RunStepOverClick(); // int 16h waits for a key that never comes
    QVERIFY(form.Debugging->debugger().isRunning());
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), -1);
    // The step seems to hang: the status bar says on what.
    QVERIFY2(
        QTest::qWaitFor([&] { return form.StatusPanels[4]->text().contains("int 16h 还没有返回"); },
                        StopTimeout),
        qPrintable(form.StatusPanels[4]->text()));
    QVERIFY(form.Debugging->debugger().isRunning());
    QVERIFY(StopsAfter(form, &TForm1::RunPauseClick));
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), -1);
    const QString where =
        QString("当前位置不在程序中（CS:IP = %1:%2）").arg(Shown(form, "CS"), Shown(form, "IP"));
    QCOMPARE(form.StatusPanels[4]->text(), where);
    QVERIFY(Shown(form, "CS") != "0000");
    QVERIFY(form.RunStepInto->isEnabled());
}

// QEMU killed while the program runs: the session ends and the window says why, through the
// lost stub in the status bar or through the run's last line, whichever hears of it first.
void TestDebugger::emulatorDyingIsTold() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    auto* run = qobject_cast<QemuRun*>(form.Running->program());
    QVERIFY(run);
    const QString socket = run->gdbSocketPath();
    form.RunContinueClick();
    QVERIFY(form.Debugging->debugger().isRunning());
    QCOMPARE(::kill(static_cast<pid_t>(run->processId()), SIGKILL), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return form.RunStart->isEnabled() && !form.Debugging->debugger().isActive(); },
        StopTimeout));
    const QString status = form.StatusPanels[4]->text();
    const QString memo = form.Memo1->toPlainText();
    QVERIFY2((status.contains(socket) && status.contains("连接已断开")) ||
                 memo.endsWith("QEMU 被信号 9 终止。"),
             qPrintable(status + " / " + memo.right(80)));
    QVERIFY(form.RunDebug->isEnabled());
    QVERIFY(!form.RunPause->isEnabled());
    QCOMPARE(MarkedLine(editor, DebugMargins::ArrowMarker), -1);
    QCOMPARE(form.Debugging->registersDock()->view()->model()->rowCount(), 0);
}

// Breakpoints are the editor's markers: they move with their lines and go with them.
void TestDebugger::breakpointsFollowTheirLines() {
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 4);
    DebugMargins::ToggleBreakpoint(editor, 8);
    QCOMPARE(DebugMargins::BreakpointLines(editor), (std::vector<int>{4, 8}));
    // A line typed above moves both down.
    editor->setCursorPosition(0, 0);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; a comment\r\n");
    QCOMPARE(DebugMargins::BreakpointLines(editor), (std::vector<int>{5, 9}));
    // The whole first of them deleted: its breakpoint goes, not onto the next line.
    editor->setSelection(5, 0, 6, 0);
    editor->removeSelectedText();
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{8});
    // Part of a line deleted keeps it.
    editor->setSelection(8, 0, 8, 4);
    editor->removeSelectedText();
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{8});
    // 切换断点 on the caret's line, twice.
    editor->setCursorPosition(2, 0);
    form.RunToggleBreakpointClick();
    QCOMPARE(DebugMargins::BreakpointLines(editor), (std::vector<int>{2, 8}));
    form.RunToggleBreakpointClick();
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{8});
}

using Lines = std::vector<int>;

void TestDebugger::undoingADeletionBringsItsBreakpointsBack_data() {
    QTest::addColumn<Lines>("breakpoints"); // 0-based, set before the deletion
    QTest::addColumn<int>("from");          // the deletion: whole lines from..to-1
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("lineCommand"); // Scintilla's line delete instead of a selection
    QTest::addColumn<Lines>("afterDeletion");

    QTest::newRow("one line, selected") << Lines{4, 8} << 4 << 5 << false << Lines{7};
    QTest::newRow("two lines, selected") << Lines{4, 5, 8} << 4 << 6 << false << Lines{6};
    QTest::newRow("a line without one, above") << Lines{5} << 4 << 5 << false << Lines{4};
    QTest::newRow("line delete command") << Lines{4, 8} << 4 << 5 << true << Lines{7};
}

// A breakpoint belongs to its line: an undone deletion puts the line back with it, a redone
// one takes it again.
void TestDebugger::undoingADeletionBringsItsBreakpointsBack() {
    QFETCH(Lines, breakpoints);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, lineCommand);
    QFETCH(Lines, afterDeletion);
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    for (const int line : breakpoints)
        DebugMargins::ToggleBreakpoint(editor, line);
    const QString text = editor->text();
    // What follows an edit has had its turn in the event loop.
    const auto lines = [editor] {
        QCoreApplication::processEvents();
        return DebugMargins::BreakpointLines(editor);
    };
    if (lineCommand) {
        editor->setCursorPosition(from, 2);
        editor->SendScintilla(QsciScintillaBase::SCI_LINEDELETE);
    } else {
        editor->setSelection(from, 0, to, 0);
        editor->removeSelectedText();
    }
    QCOMPARE(lines(), afterDeletion);
    for (int round = 0; round < 2; ++round) {
        editor->undo();
        QCOMPARE(editor->text(), text);
        QCOMPARE(lines(), breakpoints);
        editor->redo();
        QCOMPARE(lines(), afterDeletion);
    }
}

void TestDebugger::machineCodeMargin() {
    TForm1 form;
    open(form, "steps.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    QVERIFY(!DebugMargins::ShowsCode(editor));
    form.RunShowCode->setChecked(true);
    form.MenuItem5Click();
    QVERIFY(DebugMargins::ShowsCode(editor));
    QVERIFY(editor->marginWidth(DebugMargins::CodeMargin) > 0);
    QCOMPARE(MarginText(editor, 2), QString("7C00 B83412"));
    QCOMPARE(MarginText(editor, 5), QString("7C08 E81000"));
    QCOMPARE(MarginText(editor, 7), QString()); // a label alone
    QCOMPARE(MarginText(editor, 18), QString("7C22 00000000…"));
    // Typing takes the margin away: its addresses no longer hold.
    Type(editor, "    nop\r\n");
    QVERIFY(QTest::qWaitFor([&] { return !DebugMargins::ShowsCode(editor); }, 5000));
    QCOMPARE(editor->marginWidth(DebugMargins::CodeMargin), 0);
    // Unchecked, an assembly shows none.
    form.RunShowCode->setChecked(false);
    form.RunShowCodeClick();
    form.MenuItem5Click();
    QVERIFY(!DebugMargins::ShowsCode(editor));
}

void TestDebugger::menuItemsAndKeys() {
    TForm1 form;
    const QList<QAction*> items = form.RunMenu->actions();
    QStringList captions;
    for (QAction* item : items)
        if (!item->isSeparator())
            captions << item->text() + QLatin1Char('\t') + item->shortcut().toString();
    QCOMPARE(captions, (QStringList{"运行(&R)\tCtrl+F9", "停止(&S)\tCtrl+F2", "调试(&D)\tShift+F9",
                                    "继续(&C)\tF6", "单步进入(&I)\tF7", "单步跳过(&O)\tF8",
                                    "单步后退(&A)\tShift+F7", "运行回到上一断点\tShift+F5",
                                    "运行到光标处\tF4", "暂停(&P)\tShift+F6", "切换断点(&B)\tF5",
                                    "在 xchg bx, bx 处停下\t", "显示机器码\t", "复制屏幕文字(&T)\t",
                                    "磁盘映像(&K)\t"}));
    QVERIFY(form.RunStopAtXchg->isCheckable() && form.RunStopAtXchg->isChecked());
    // No key of the window is taken twice.
    QHash<QString, QString> owner;
    for (QAction* action : form.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            QVERIFY2(!owner.contains(key.toString()) ||
                         owner[key.toString()] == action->objectName(),
                     qPrintable(key.toString() + " " + action->objectName() + " " +
                                owner[key.toString()]));
            owner[key.toString()] = action->objectName();
        }
    // 显示机器码 is one item in 视图 and in 运行: checked in one, checked in the other.
    QMenu* view = nullptr;
    for (QAction* menu : form.MainMenu1->actions())
        if (menu->text() == "视图(&V)")
            view = menu->menu();
    QVERIFY(view);
    QVERIFY(view->actions().contains(form.RunShowCode));
    QVERIFY(form.RunShowCode->isCheckable());
    open(form, "steps.asm");
    QVERIFY(form.RunDebug->isEnabled());
    QVERIFY(form.RunToggleBreakpoint->isEnabled());
    QVERIFY(!form.RunContinue->isEnabled());
    QVERIFY(!form.RunStepInto->isEnabled());
    QVERIFY(!form.RunStepOver->isEnabled());
    QVERIFY(!form.RunToCursor->isEnabled());
    QVERIFY(!form.RunPause->isEnabled());
}

// The screen panel holding the keyboard: the debugger's keys typed into it step and go on, keys
// typed while the program is stopped reach it when it runs on; at a stop and when the run ends
// the editor has the keyboard.
void TestDebugger::debuggerKeysWhileTheProgramHoldsTheKeyboard() {
    REQUIRE_QEMU();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    open(form, "keyloop.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 5); // out 0E9h, al
    form.RunDebugClick();
    QVERIFY(QTest::qWaitFor([&] { return form.Debugging->debugger().isRunning(); }, StopTimeout));
    ScreenView* panel = form.Running->screenPanel();
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    const auto stoppedOn = [&](int line) {
        return QTest::qWaitFor(
            [&] {
                return form.Debugging->debugger().isStopped() &&
                       MarkedLine(editor, DebugMargins::ArrowMarker) == line;
            },
            StopTimeout);
    };

    // The key reaches the program, which stops at the breakpoint, in the editor.
    QTest::keyClick(panel, Qt::Key_X);
    QVERIFY(stoppedOn(5));
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(Shown(form, "AX").endsWith("78"));
    // Typed into the panel while the program is stopped: kept, and said so.
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    QTest::keyClick(panel, Qt::Key_Y);
    QTRY_VERIFY(form.StatusPanels[4]->text().contains("程序已暂停"));
    // F7 steps (the out), F6 goes on: the kept key is read and the breakpoint stops it again.
    QTest::keyClick(panel, Qt::Key_F7);
    QVERIFY(stoppedOn(6));
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_F6);
    QVERIFY(stoppedOn(5));
    panel->setFocus();
    QVERIFY2(Shown(form, "AX").endsWith("79"), qPrintable(Shown(form, "AX")));
    // F5 takes the breakpoint away; q, typed while stopped, ends the run once it goes on.
    editor->setCursorPosition(5, 0);
    QTest::keyClick(panel, Qt::Key_F5);
    QVERIFY(DebugMargins::BreakpointLines(editor).empty());
    QTest::keyClick(panel, Qt::Key_Q);
    QTest::keyClick(panel, Qt::Key_F6);
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));
    QVERIFY2(form.Memo1->toPlainText().endsWith("[程序] xyq\n程序结束，退出码 0。"),
             qPrintable(form.Memo1->toPlainText()));
    QTRY_VERIFY(editor->hasFocus());
}

// At the window's first size: the registers and flags in view without scrolling (the groups
// that do not fit folded, the flags never), the screen whole beside the text, which keeps room;
// a size the user gives a panel is the one it opens at next time.
void TestDebugger::panelsOpenShowingWhatTheyHold() {
    REQUIRE_QEMU();
    QSize registers;
    QSize memory;
    QString source;
    {
        TForm1 form;
        // The first window on a 1280×800 screen (the suite's offscreen screen is smaller, and
        // the first window takes the screen it is given).
        form.resize(1280, 760);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        source = open(form, "steps.asm");
        QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
        QTreeView* view = form.Debugging->registersDock()->view();
        const QAbstractItemModel* model = view->model();
        const int groups = model->rowCount();
        QCOMPARE(groups, 3); // real mode: 通用, 段, 标志
        for (int group = 0; group < groups; ++group) {
            const QModelIndex parent = model->index(group, 0);
            QVERIFY(view->isExpanded(parent));
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 1, parent);
                QVERIFY2(view->viewport()->rect().contains(view->visualRect(index)),
                         qPrintable(model->index(row, 0, parent).data().toString()));
            }
        }
        // The screen whole, if smaller, and the text beside it at a third of the window.
        const ScreenView* screen = form.Running->screenPanel();
        QVERIFY(screen->width() >= screen->sizeHint().width() / 2);
        QVERIFY(screen->height() >= screen->sizeHint().height() / 2);
        QVERIFY(form.ActiveDoc()->Editor->width() >= form.width() / 4);

        QDockWidget* registersDock = form.Debugging->registersDock();
        QDockWidget* memoryDock = form.Debugging->memoryDock();
        registers = registersDock->size();
        memory = memoryDock->size();
        form.resizeDocks({registersDock}, {registers.width() + 40}, Qt::Horizontal);
        form.resizeDocks({memoryDock}, {memory.height() - 30}, Qt::Vertical);
        QTRY_VERIFY(registersDock->width() > registers.width());
        QTRY_VERIFY(memoryDock->height() < memory.height());
        registers = registersDock->size();
        memory = memoryDock->size();
        QVERIFY(form.close());
    }
    TForm1 form;
    form.resize(1280, 760);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DoLoadFile(source, QString());
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QTRY_COMPARE(form.Debugging->registersDock()->width(), registers.width());
    QTRY_COMPARE(form.Debugging->memoryDock()->height(), memory.height());
    form.RunStopClick();
}

// In a low window the groups that do not fit open folded, the last first; the flags never.
void TestDebugger::registersFoldWhatDoesNotFit() {
    REQUIRE_QEMU();
    TForm1 form;
    form.resize(1000, 420);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    open(form, "steps.asm");
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QTreeView* view = form.Debugging->registersDock()->view();
    const QAbstractItemModel* model = view->model();
    QCOMPARE(model->rowCount(), 3); // 通用, 段, 标志
    QVERIFY(!view->isExpanded(model->index(1, 0)));
    QVERIFY(view->isExpanded(model->index(2, 0)));
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(parent)));
        for (int row = 0; view->isExpanded(parent) && row < model->rowCount(parent); ++row)
            QVERIFY2(
                view->viewport()->rect().contains(view->visualRect(model->index(row, 1, parent))),
                qPrintable(model->index(row, 0, parent).data().toString()));
    }
    form.RunStopClick();
}

// 调试 on the user program of a disk layout: the machine boots the layout's hard disk, the MBR's
// lines are where the BIOS loads it, the user program's where the layout's `at` says the MBR
// puts it, so a breakpoint in each stops there, on its line, with CS as the program has it.
void TestDebugger::layoutIsDebuggedWhereItsProgramsAre() {
    REQUIRE_QEMU();
    for (const char* name : {"ata.disk", "mbr.asm", "user.asm"})
        m_workspace->write(QStringLiteral("hard/") + name,
                           ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/disks/hard/") + name));
    TForm1 form;
    form.DoLoadFile(m_workspace->path("hard/mbr.asm"), QString());
    SourceEditor* mbr = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(mbr, 15); // mov [boot_drive], dl
    form.DoLoadFile(m_workspace->path("hard/user.asm"), QString());
    SourceEditor* user = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(user, 12); // mov si, message
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(form.Tabs->activeEditor(), mbr);
    QCOMPARE(MarkedLine(mbr, DebugMargins::ArrowMarker), 15);
    QCOMPARE(Shown(form, "CS"), QString("0000"));
    QVERIFY2(form.Memo1->toPlainText().contains("mbr.asm") &&
                 form.Memo1->toPlainText().contains("user.asm"),
             qPrintable(form.Memo1->toPlainText()));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(form.Tabs->activeEditor(), user);
    QCOMPARE(MarkedLine(user, DebugMargins::ArrowMarker), 12);
    QCOMPARE(Shown(form, "CS"), QString("1000"));
    QCOMPARE(form.StatusPanels[4]->text(), QString());
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));
}

// A program the layout gives no `at`: found in memory at the first stop after the MBR loaded
// it, its breakpoint waiting until then, and the status bar saying so meanwhile.
void TestDebugger::layoutProgramWithoutAtIsFoundInMemory() {
    REQUIRE_QEMU();
    for (const char* name : {"mbr.asm", "user.asm"})
        m_workspace->write(QStringLiteral("hard/") + name,
                           ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/disks/hard/") + name));
    m_workspace->write("hard/ata.disk", "disk = hard 10M\r\nsector 0 = mbr.asm\r\n"
                                        "sector 100 = user.asm\r\n");
    TForm1 form;
    form.DoLoadFile(m_workspace->path("hard/mbr.asm"), QString());
    SourceEditor* mbr = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(mbr, 15); // mov [boot_drive], dl: before the program is read
    DebugMargins::ToggleBreakpoint(mbr, 34); // jmp far [entry]: after
    form.DoLoadFile(m_workspace->path("hard/user.asm"), QString());
    SourceEditor* user = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(user, 12); // mov si, message
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(MarkedLine(mbr, DebugMargins::ArrowMarker), 15);
    QVERIFY2(form.StatusPanels[4]->text().contains("user.asm 还没有在内存里找到"),
             qPrintable(form.StatusPanels[4]->text()));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(MarkedLine(mbr, DebugMargins::ArrowMarker), 34);
    QVERIFY2(!form.StatusPanels[4]->text().contains("user.asm"),
             qPrintable(form.StatusPanels[4]->text()));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(form.Tabs->activeEditor(), user);
    QCOMPARE(MarkedLine(user, DebugMargins::ArrowMarker), 12);
    QCOMPARE(Shown(form, "CS"), QString("1000"));
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));
}

QTEST_MAIN(TestDebugger)
#include "tst_debugger.moc"
