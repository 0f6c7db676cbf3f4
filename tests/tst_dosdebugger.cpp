#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DosBoxLog.h"
#include "debugging/MemoryDock.h"
#include "debugging/RegistersDock.h"
#include "debugging/Translation.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "running/DosBoxRun.h"
#include "running/RunPerspective.h"
#include "settings/Config.h"
#include "support/DebugStops.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Workspace.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeView>

#include <memory>
#include <optional>
#include <signal.h>

namespace {

// Starting DOSBox and stepping under a loaded machine; never a measure of speed.
constexpr int StopTimeout = 30000;

// Row name -> value as the register dock shows it.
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

int ArrowLine(SourceEditor* editor) {
    return editor->markerFindNext(0, 1 << DebugMargins::ArrowMarker);
}

// A line as DOSBox 0.74's LOGL 1 writes it: CS:EIP, the disassembly in 30 columns, DOSBox's
// analysis in 22, the instruction's bytes and the registers.
QByteArray LogLine(const char* disassembly, const char* analysis, const char* bytes,
                   const char* registers) {
    return QByteArray("01DD:00000108  ") + QByteArray(disassembly).leftJustified(30) + "  " +
           QByteArray(analysis).leftJustified(22) + "  " + QByteArray(bytes).leftJustified(22) +
           registers + '\n';
}

constexpr const char* Registers =
    "EAX:00001234 EBX:00000005 ECX:00000003 EDX:000001DD ESI:00000100 EDI:0000FFFE "
    "EBP:0000091C ESP:0000FFFC DS:01DD ES:01DE FS:0000 GS:0000 SS:01DF CF:0 ZF:1 SF:0 OF:0 "
    "AF:0 PF:1 IF:1 TF:0 VM:0 FLG:00007246 CR0:00000000";

} // namespace

class TestDosDebugger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logLines_data();
    void logLines();
    void breakpointStopsOnTheLine();
    void writesAtAStop();
    void listedBreakpointWithAConditionAndNoWatch();
    void stepsOverTheLoopTheCallAndThePrint();
    void continueAndRunToCursorFromABreakpoint();
    void timerInterruptsRunWholeUnderSteps();
    void dosBoxKilledEndsTheSession();
    void dosBoxThatStopsAnsweringEndsTheSession();

private:
    SourceEditor* open(TForm1& form, const QString& fixture = QStringLiteral("dos-steps.asm"));

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

void TestDosDebugger::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
    // DOSBox draws into SDL's dummy drivers instead of a window of its own.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
}

void TestDosDebugger::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

void TestDosDebugger::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

#define REQUIRE_DOSBOX_DEBUG()                                                                     \
    if (QStandardPaths::findExecutable(QStringLiteral("dosbox-debug")).isEmpty())                  \
    QSKIP("dosbox-debug is not installed (package dosbox-debug)")

SourceEditor* TestDosDebugger::open(TForm1& form, const QString& fixture) {
    const QString path = m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/") + fixture));
    form.DoLoadFile(QDir::toNativeSeparators(path), QString());
    return form.Tabs->activeEditor();
}

void TestDosDebugger::logLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("instruction");
    QTest::addColumn<QString>("text");

    QTest::newRow("mov") << LogLine("mov  ax,1234", "", "B8 34 12", Registers) << true
                         << QByteArray("\xB8\x34\x12") << "mov  ax,1234";
    // The operand 21 is not a byte of the instruction, nor DOSBox's analysis of it.
    QTest::newRow("int 21h") << LogLine("int  21", "", "CD 21", Registers) << true
                             << QByteArray("\xCD\x21") << "int  21";
    QTest::newRow("with analysis")
        << LogLine("mov  al,[bx+0010]", "ds:[0015]=4C", "8A 47 10", Registers) << true
        << QByteArray("\x8A\x47\x10") << "mov  al,[bx+0010]";
    QTest::newRow("cut short") << LogLine("inc  ax", "", "40", Registers).left(150) << false
                               << QByteArray() << "";
    QTest::newRow("no registers") << LogLine("inc  ax", "", "40", "") << false << QByteArray()
                                  << "";
    QTest::newRow("other format") << QByteArray("01DD:0108 inc ax EAX:0\n") << false << QByteArray()
                                  << "";
}

// LOGCPU.TXT's line as the engine reads it: the instruction's bytes and the registers.
void TestDosDebugger::logLines() {
    QFETCH(QByteArray, line);
    QFETCH(bool, read);
    QFETCH(QByteArray, instruction);
    QFETCH(QString, text);
    const auto stop = ParseDosBoxLog(line.toStdString());
    QCOMPARE(stop.has_value(), read);
    if (!read)
        return;
    QCOMPARE(QByteArray::fromStdString(stop->instruction), instruction);
    QCOMPARE(QString::fromStdString(stop->text), text);
    const MachineState& machine = stop->machine;
    QCOMPARE(machine[Register::EAX], 0x1234u);
    QCOMPARE(machine[Register::EBX], 5u);
    QCOMPARE(machine[Register::ECX], 3u);
    QCOMPARE(machine[Register::ESP], 0xFFFCu);
    QCOMPARE(machine[Register::EIP], 0x108u);
    QCOMPARE(machine[Register::EFLAGS], 0x7246u);
    QCOMPARE(machine[Register::CS], 0x1DDu);
    QCOMPARE(machine[Register::ES], 0x1DEu);
    QCOMPARE(machine[Register::SS], 0x1DFu);
    QCOMPARE(machine.mode(), CpuMode::Real);
    QCOMPARE(machine.segment(Segment::SS).cache.base, 0x1DF0u);
    QCOMPARE(InstructionAddress(machine), std::optional<std::uint32_t>(0x1DD0 + 0x108));
}

// A breakpoint on a line of a .COM program: 调试 stops there, where DOS loaded the program.
// The list's address breakpoint with a condition stops only where it holds; a watchpoint, which
// DOSBox cannot set, is said so in the status bar instead of being passed over in silence.
void TestDosDebugger::listedBreakpointWithAConditionAndNoWatch() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    const auto segment = static_cast<std::uint16_t>(Shown(form, "CS").toUInt(nullptr, 16));
    BreakpointList& list = form.Debugging->debugger().breakpointList();
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::logical(segment, 0x200);
    list.add(watch);
    Breakpoint loop;
    loop.address = Address::logical(segment, 0x108); // inc ax, three rounds
    loop.condition = QStringLiteral("ax == 2 && cx == 1");
    list.add(loop);
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(ArrowLine(editor), 8);
    QCOMPARE(Shown(form, "AX"), QString("0002"));
    QCOMPARE(list.find(2)->hits, 1);
    QCOMPARE(form.StatusPanels[4]->text(),
             QStringLiteral("断点 2：%1:0108（第 1 次） DOSBox 中不支持监视点：监视点 1 不会停下。")
                 .arg(Shown(form, "CS")));
}

void TestDosDebugger::breakpointStopsOnTheLine() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    DebugMargins::ToggleBreakpoint(editor, 5); // xor ax, ax
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(qobject_cast<DosBoxRun*>(form.Running->program()));
    QCOMPARE(ArrowLine(editor), 5);
    // IP = 0100h + the line's offset in the image; CS the program's segment.
    QCOMPARE(Shown(form, "IP"), QString("0103"));
    QCOMPARE(Shown(form, "AX"), QString("1234"));
    const QString segment = Shown(form, "CS");
    QVERIFY(segment != "0000");
    QCOMPARE(Shown(form, "DS"), segment);
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(ArrowLine(editor), 6);
    QCOMPARE(Shown(form, "AX"), QString("0000"));
    QCOMPARE(Shown(form, "ZF"), QString("1"));
    QVERIFY(form.Debugging->registersDock()->isVisibleTo(&form));

    // Memory where the program's bytes are.
    form.Debugging->memoryDock()->addressField()->setText("start");
    QTest::keyClick(form.Debugging->memoryDock()->addressField(), Qt::Key_Return);
    const QString linear = QString::number(segment.toUInt(nullptr, 16) * 16 + 0x100, 16)
                               .toUpper()
                               .rightJustified(5, '0');
    QVERIFY2(
        form.Debugging->memoryDock()->view()->toPlainText().startsWith(linear + "  B8 34 12 31 C0"),
        qPrintable(form.Debugging->memoryDock()->view()->toPlainText()));

    // DOSBox's debugger cannot be paused from here, and says so.
    form.RunContinueClick();
    QVERIFY(!form.RunPause->isEnabled());
    QVERIFY(!form.RunPause->toolTip().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !form.Debugging->debugger().isActive(); }, StopTimeout));
}

// Registers and memory written at a stop are the program's from there on: AX counts on from
// the value written; the flags DOSBox's debugger cannot set are refused, not dropped.
void TestDosDebugger::writesAtAStop() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    DebugMargins::ToggleBreakpoint(editor, 6); // mov cx, 3
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    DebugEngine& engine = *form.Debugging->debugger().engine();
    engine.writeRegister(Register::EAX, 0x0010);
    QCOMPARE(engine.machine().general[0] & 0xFFFF, 0x0010u);
    const std::uint32_t eflags = engine.machine().eflags;
    engine.writeRegister(Register::EFLAGS, eflags ^ 1u); // CF
    QCOMPARE(engine.machine().eflags, eflags ^ 1u);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             engine.writeRegister(Register::EFLAGS, eflags ^ (1u << 8)));
    const std::uint16_t segment = engine.machine().segment(Segment::CS).selector;
    engine.writeMemory(Address::logical(segment, 0x80), "\x03"
                                                        "abc");
    QCOMPARE(engine.readMemory(Address::linear(segment * 16u + 0x80), 4), std::string("\x03"
                                                                                      "abc"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QCOMPARE(ArrowLine(editor), 10); // call triple
    QCOMPARE(Shown(form, "AX"), QString("0013"));
}

// 单步跳过 line by line: a loop and a call run whole, int 21h's text in the output panel, and
// the end of the program told.
void TestDosDebugger::stepsOverTheLoopTheCallAndThePrint() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QCOMPARE(ArrowLine(editor), 4); // the first instruction
    for (int line : {5, 6, 8, 9}) {
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
        QCOMPARE(ArrowLine(editor), line);
    }
    QCOMPARE(Shown(form, "AX"), QString("0001"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick)); // loop again, to its end
    QCOMPARE(ArrowLine(editor), 10);
    QCOMPARE(Shown(form, "AX"), QString("0003"));
    QCOMPARE(Shown(form, "CX"), QString("0000"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick)); // call triple
    QCOMPARE(ArrowLine(editor), 11);
    QCOMPARE(Shown(form, "AX"), QString("0009"));
    QCOMPARE(Shown(form, "BX"), QString("0003"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QCOMPARE(ArrowLine(editor), 13);
    QVERIFY(!form.Memo1->toPlainText().contains("Hello from DOS"));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick)); // int 21h, AH = 09h
    QCOMPARE(ArrowLine(editor), 14);
    QTRY_VERIFY_WITH_TIMEOUT(form.Memo1->toPlainText().contains("Hello from DOS"), StopTimeout);
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QCOMPARE(ArrowLine(editor), 15);
    // The exit call ends the program; the window tells it and the session is over.
    form.RunStepOverClick();
    QVERIFY(QTest::qWaitFor(
        [&] { return !form.Debugging->debugger().isActive() && form.RunStart->isEnabled(); },
        StopTimeout));
    QVERIFY2(form.Memo1->toPlainText().endsWith("程序结束。"),
             qPrintable(form.Memo1->toPlainText()));
    QCOMPARE(ArrowLine(editor), -1);
    QCOMPARE(form.StatusPanels[4]->text(), QString());
}

// 继续 from a breakpoint leaves it and comes back to it in the loop's next round; 运行到光标处
// goes on from there.
void TestDosDebugger::continueAndRunToCursorFromABreakpoint() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    DebugMargins::ToggleBreakpoint(editor, 8); // inc ax
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    for (const char* ax : {"0000", "0001", "0002"}) {
        QCOMPARE(ArrowLine(editor), 8);
        QCOMPARE(Shown(form, "AX"), QString(ax));
        if (QString(ax) != "0002")
            QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    }
    QCOMPARE(Shown(form, "CX"), QString("0001"));
    // 运行到光标处 past the rest of the loop and the call.
    editor->setCursorPosition(13, 0); // int 21h
    QVERIFY(StopsAfter(form, &TForm1::RunToCursorClick));
    QCOMPARE(ArrowLine(editor), 13);
    QCOMPARE(Shown(form, "AX"), QString("0909"));
}

// DOSBox lets the timer's interrupt in during a step; 单步进入 runs its handler whole and stays
// in the program, however long it is stepped.
void TestDosDebugger::timerInterruptsRunWholeUnderSteps() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    form.show();
    SourceEditor* editor = open(form, QStringLiteral("dos-spin.asm"));
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    // The BIOS's count of timer ticks tells that interrupts came while the steps ran.
    MemoryDock* memory = form.Debugging->memoryDock();
    const auto ticks = [&] {
        memory->addressField()->setText(QStringLiteral("0040:006C"));
        QTest::keyClick(memory->addressField(), Qt::Key_Return);
        return memory->view()->toPlainText().section(QLatin1Char('\n'), 0, 0);
    };
    const QString before = ticks();
    QVERIFY2(before.startsWith("0046C"), qPrintable(before));
    constexpr int MostSteps = 5000;
    constexpr int StepsBetweenLooks = 100;
    int steps = 0;
    while (ticks() == before && steps < MostSteps) {
        for (int i = 0; i < StepsBetweenLooks; ++i, ++steps) {
            QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
            const int line = ArrowLine(editor);
            QVERIFY2(line >= 3 && line <= 5,
                     qPrintable(QString::number(steps) + ": " + form.StatusPanels[4]->text()));
        }
    }
    QVERIFY2(ticks() != before, "no timer tick in all the steps");
}

// DOSBox killed while it holds the program: the session ends and the window says why.
void TestDosDebugger::dosBoxKilledEndsTheSession() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    SourceEditor* editor = open(form);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    auto* run = qobject_cast<DosBoxRun*>(form.Running->program());
    QVERIFY(run);
    QCOMPARE(::kill(static_cast<pid_t>(run->processId()), SIGKILL), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return !form.Debugging->debugger().isActive() && form.RunStart->isEnabled(); },
        StopTimeout));
    QVERIFY2(form.Memo1->toPlainText().contains("DOSBox 被信号 9 终止。"),
             qPrintable(form.Memo1->toPlainText()));
    QCOMPARE(ArrowLine(editor), -1);
    QCOMPARE(form.Debugging->registersDock()->view()->model()->rowCount(), 0);
    QVERIFY(form.RunDebug->isEnabled());
}

// DOSBox that no longer answers (stopped by a signal): the step waits its bound, then the
// session ends and the status bar says why.
void TestDosDebugger::dosBoxThatStopsAnsweringEndsTheSession() {
    REQUIRE_DOSBOX_DEBUG();
    TForm1 form;
    open(form);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    auto* run = qobject_cast<DosBoxRun*>(form.Running->program());
    QVERIFY(run);
    const auto dosbox = static_cast<pid_t>(run->processId());
    QCOMPARE(::kill(dosbox, SIGSTOP), 0);
    form.RunStepIntoClick();
    // Let go again, so that the run's end can end it.
    ::kill(dosbox, SIGCONT);
    QVERIFY(QTest::qWaitFor(
        [&] { return !form.Debugging->debugger().isActive() && form.RunStart->isEnabled(); },
        StopTimeout));
    const QString status = form.StatusPanels[4]->text();
    QVERIFY2(status.contains("LOGCPU.TXT") && status.contains("不再应答"), qPrintable(status));
}

QTEST_MAIN(TestDosDebugger)
#include "tst_dosdebugger.moc"
