#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/MemorySource.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/DebugStops.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Workspace.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Booting and stepping under a loaded machine; never a measure of speed.
constexpr int StopTimeout = 30000;

// backsteps.asm's 1-based lines.
constexpr int FirstCall = 11;
constexpr int ToScreen = 18;
constexpr int PrintsA = 26; // int 10h, before mov al, 1, which the program makes mov al, 5

// The 0-based line carrying the marker in the editor, or -1.
int MarkedLine(SourceEditor* editor, int marker) {
    return editor->markerFindNext(0, 1 << marker);
}

// A stop as the test saw it: the machine, the guest's whole RAM as the run maps it, and what the
// program writes as the stub reads it (its variables, its buffer, the stack, the screen).
struct Seen {
    int line = 0; // 1-based, the arrow's
    MachineState machine;
    QByteArray ram;
    std::string program;
    std::string stack;
    std::string screen;
};

// Where two copies of the RAM first differ, for the failure's message.
QString FirstDifference(const QByteArray& now, const QByteArray& then) {
    for (qsizetype i = 0; i < std::min(now.size(), then.size()); ++i)
        if (now[i] != then[i])
            return QStringLiteral("RAM differs from %1h: %2, was %3")
                .arg(i, 0, 16)
                .arg(QString::fromLatin1(now.mid(i, 16).toHex(' ')),
                     QString::fromLatin1(then.mid(i, 16).toHex(' ')));
    return QStringLiteral("RAM of %1 bytes, was %2").arg(now.size()).arg(then.size());
}

// A machine that goes at its n-th read of memory (0: never) or at its first write: QEMU dying
// just then, which the stub tells as the connection lost in the middle of the packet. The real
// emulator does it only by chance.
class VanishingEngine : public DebugEngine {
public:
    explicit VanishingEngine(int lostAtRead) : m_lostAtRead(lostAtRead) {}
    Capabilities capabilities() const override { return {false, true, {}, false}; }
    State state() const override { return m_state; }
    const ProgramSet& programs() const override { return m_programs; }
    void addProgram(LoadedProgram) override {}
    void setBreakpoints(std::set<std::uint32_t> linear) override { m_breakpoints = linear; }
    const std::set<std::uint32_t>& breakpoints() const override { return m_breakpoints; }
    void setWatchpoints(std::vector<Watchpoint>) override {}
    StopCause stopCause() const override { return {}; }
    void start() override { stop(); }
    void resume() override { stop(); }
    void stepInto() override { stop(); }
    void stepOver() override { stop(); }
    void runTo(std::uint32_t) override { stop(); }
    void pause() override {}
    const MachineState& machine() const override { return m_machine; }
    const MachineState& previousMachine() const override { return m_machine; }
    std::string readMemory(const Address&, std::uint32_t size) override {
        if (m_lostAtRead == 0 || ++m_reads < m_lostAtRead)
            return std::string(size, '\0');
        lose();
    }
    std::string instructionBytes() override { return {}; }
    void writeRegister(Register, std::uint32_t) override {}
    void writeMemory(const Address&, const std::string&) override { lose(); }

private:
    [[noreturn]] void lose() {
        m_state = State::Ended;
        emit failed(QStringLiteral("调试桩 gdb.sock：连接已断开"));
        throw DebugStubError("调试桩 gdb.sock：连接已断开");
    }

    // Stops as the stub tells it: after the command has returned.
    void stop() {
        m_state = State::Running;
        QTimer::singleShot(0, this, [this] {
            m_state = State::Stopped;
            emit stopped();
        });
    }

    int m_lostAtRead;
    int m_reads = 0;
    State m_state = State::Stopped;
    ProgramSet m_programs;
    std::set<std::uint32_t> m_breakpoints;
    MachineState m_machine;
};

} // namespace

class TestStepBack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stepsBackOverCallsAndRepsAndForwardAgain();
    void stepsIntoScreenWritesBackAndForwardAgain();
    void backToTheBreakpointStops();
    void backInProtectedModeAndNotAcrossTheSwitch();
    void backOverWritesFarAboveTheFirstMegabyte();
    void rewrittenCodeRunsAsItWasWrittenBack();
    void aWriteAtAStopIsUndoneGoingBack();
    void dosProgramKeepsNoStops();
    void menuItemsAndKeys();
    void aMachineLostAtAStopEndsTheSession_data();
    void aMachineLostAtAStopEndsTheSession();

private:
    void open(TForm1& form, const QString& fixture = QStringLiteral("backsteps.asm"));
    Seen seen(TForm1& form);
    bool haveQemu() const { return !QStandardPaths::findExecutable("qemu-system-i386").isEmpty(); }

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

void TestStepBack::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
    // DOSBox draws into SDL's dummy drivers instead of a window of its own.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
}

void TestStepBack::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

void TestStepBack::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

void TestStepBack::open(TForm1& form, const QString& fixture) {
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/") + fixture)));
    form.DoLoadFile(path, QString());
}

Seen TestStepBack::seen(TForm1& form) {
    Debugger& debugger = form.Debugging->debugger();
    DebugEngine& engine = *debugger.engine();
    Seen stop;
    stop.line = MarkedLine(form.Tabs->activeEditor(), DebugMargins::ArrowMarker) + 1;
    stop.machine = engine.machine();
    stop.ram = debugger.memory().guestRam().toByteArray();
    // The buffer from 0FF0h, and the sector with its count and saved.
    stop.program = engine.readMemory(Address::linear(0x0FF0), 0x40) +
                   engine.readMemory(Address::linear(0x7C00), 0x200);
    stop.stack = engine.readMemory(Address::linear(0x7BE0), 0x20);
    stop.screen = engine.readMemory(Address::physical(0xB8000), 80 * 25 * 2);
    return stop;
}

#define REQUIRE_QEMU()                                                                             \
    if (!haveQemu())                                                                               \
    QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)")

// Forward over calls (whole and into), the stack and memory they write, a rep movsb across a
// page's end and one into the screen's memory; then back one stop at a time to the first, each
// stop's machine, RAM and the bytes the stub reads as they were; then forward again the same way
// to the same machine and the same bytes.
void TestStepBack::stepsBackOverCallsAndRepsAndForwardAgain() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form);
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, FirstCall - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(!form.RunStepBack->isEnabled());

    using Command = void (TForm1::*)();
    const Command over = &TForm1::RunStepOverClick;
    const Command into = &TForm1::RunStepIntoClick;
    // To: 12, 34 (into bump), 35, 36, 13, 14, 15, 16, 17, 18 (rep movsb whole), 19, 20, 21, 22,
    // 23, 24 (onto the screen), 25, 26, 28 (int 10h whole).
    const std::vector<Command> commands{over, into, over, over, over, over, over, over, over, over,
                                        over, over, over, over, over, over, over, over, over};
    std::vector<Seen> forward{seen(form)};
    for (const Command command : commands) {
        QVERIFY(StopsAfter(form, command));
        forward.push_back(seen(form));
    }
    const std::vector<int> lines{11, 12, 34, 35, 36, 13, 14, 15, 16, 17,
                                 18, 19, 20, 21, 22, 23, 24, 25, 26, 28};
    std::vector<int> arrows;
    for (const Seen& stop : forward)
        arrows.push_back(stop.line);
    QCOMPARE(arrows, lines);
    // What the program wrote is there to be undone.
    QVERIFY(forward.back().screen != forward.front().screen);
    QVERIFY(forward.back().program != forward.front().program);
    QVERIFY(forward[2].stack != forward[1].stack); // the call into bump pushed
    // The BIOS's handler of int 10h wrote in the shadowed ROM's RAM, which comes back too.
    QVERIFY(forward.back().ram.mid(0xC0000, 0x40000) !=
            forward[forward.size() - 2].ram.mid(0xC0000, 0x40000));

    for (int back = 1; back < int(forward.size()); ++back) {
        QVERIFY(form.RunStepBack->isEnabled());
        form.RunStepBackClick();
        QVERIFY(form.Debugging->debugger().isStopped());
        const Seen& then = forward[forward.size() - 1 - std::size_t(back)];
        const Seen now = seen(form);
        const QString where = QString("%1 back, line %2").arg(back).arg(then.line);
        QVERIFY2(now.line == then.line, qPrintable(where + QString(": arrow on %1").arg(now.line)));
        QVERIFY2(now.machine == then.machine, qPrintable(where));
        QVERIFY2(now.ram == then.ram,
                 qPrintable(where + ": " + FirstDifference(now.ram, then.ram)));
        QVERIFY2(now.program == then.program, qPrintable(where));
        QVERIFY2(now.stack == then.stack, qPrintable(where));
        QVERIFY2(now.screen == then.screen, qPrintable(where));
        QVERIFY2(form.StatusPanels[4]->text().startsWith(QString("回到 %1 步之前").arg(back)),
                 qPrintable(form.StatusPanels[4]->text()));
    }
    QVERIFY(!form.RunStepBack->isEnabled());
    QVERIFY(form.StatusPanels[4]->text().contains("本次调试最早的停点"));

    // The way forward again: the machine runs for real from the first stop, to the same states.
    // Only the program's own bytes are compared: the timer's interrupts, let in while a call
    // runs whole, write the BIOS's tick and below the stack in their own time.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        QVERIFY(StopsAfter(form, commands[i]));
        const Seen again = seen(form);
        const Seen& first = forward[i + 1];
        QCOMPARE(again.line, first.line);
        QVERIFY2(again.machine == first.machine, qPrintable(QString("line %1").arg(first.line)));
        QVERIFY2(again.program == first.program, qPrintable(QString("line %1").arg(first.line)));
        QVERIFY2(again.screen == first.screen, qPrintable(QString("line %1").arg(first.line)));
    }
    // Those stops are kept anew: back one is the stop before the last.
    form.RunStepBackClick();
    QCOMPARE(seen(form).machine, forward[forward.size() - 2].machine);
}

// 单步进入 over each instruction of screensteps.asm, writes of the screen between steps that
// write nothing; back one stop at a time to the first, forward again and back again: each stop's
// machine, RAM and screen as they were. Going forward again from the first stop, the screen is
// the one written back, not the one the debugger read last.
void TestStepBack::stepsIntoScreenWritesBackAndForwardAgain() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, QStringLiteral("screensteps.asm"));
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    constexpr int Steps = 10; // to jmp $
    std::vector<Seen> forward{seen(form)};
    for (int i = 0; i < Steps; ++i) {
        QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
        forward.push_back(seen(form));
    }
    QCOMPARE(forward.back().line, 14);
    // A, B and C, yellow on blue.
    QCOMPARE(forward.back().screen.substr(0, 5), std::string("\x41\x1e\x42\x1e\x43"));
    // Back to the first stop; then forward again the same way and back again.
    for (int round = 1; round <= 2; ++round) {
        for (int i = 1; round == 2 && i <= Steps; ++i) {
            QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
            const Seen again = seen(form);
            const QString where = QString("forward again to stop %1").arg(i);
            QVERIFY2(again.machine == forward[std::size_t(i)].machine, qPrintable(where));
            QVERIFY2(again.screen == forward[std::size_t(i)].screen, qPrintable(where));
        }
        for (int back = 1; back <= Steps; ++back) {
            form.RunStepBackClick();
            const Seen& then = forward[std::size_t(Steps - back)];
            const Seen now = seen(form);
            const QString where = QString("round %1, %2 back").arg(round).arg(back);
            QVERIFY2(now.line == then.line, qPrintable(where));
            QVERIFY2(now.machine == then.machine, qPrintable(where));
            QVERIFY2(now.ram == then.ram,
                     qPrintable(where + ": " + FirstDifference(now.ram, then.ram)));
            QVERIFY2(now.screen == then.screen, qPrintable(where));
        }
    }
}

// Breakpoints on the first call and on the line after the buffer's copy: 运行回到上一断点 from
// past the second lands on it, then on the first; with no breakpoint before, on the first stop.
void TestStepBack::backToTheBreakpointStops() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form);
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, FirstCall - 1);
    DebugMargins::ToggleBreakpoint(editor, ToScreen - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    const Seen first = seen(form);
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    const Seen second = seen(form);
    QCOMPARE(second.line, ToScreen);
    for (int i = 0; i < 5; ++i)
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QCOMPARE(seen(form).line, 23);

    QVERIFY(form.RunBackToBreakpoint->isEnabled());
    form.RunBackToBreakpointClick();
    Seen now = seen(form);
    QCOMPARE(now.line, ToScreen);
    QVERIFY(now.machine == second.machine);
    QVERIFY(now.ram == second.ram);
    QVERIFY(now.screen == second.screen);
    QVERIFY2(form.StatusPanels[4]->text().startsWith("回到 5 步之前"),
             qPrintable(form.StatusPanels[4]->text()));

    form.RunBackToBreakpointClick();
    now = seen(form);
    QCOMPARE(now.line, FirstCall);
    QVERIFY(now.machine == first.machine);
    QVERIFY(now.ram == first.ram);
    QVERIFY(!form.RunBackToBreakpoint->isEnabled());

    // No breakpoint among the stops before: back to the first kept.
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    DebugMargins::ToggleBreakpoint(editor, FirstCall - 1);
    form.RunBackToBreakpointClick();
    now = seen(form);
    QCOMPARE(now.line, FirstCall);
    QVERIFY(now.machine == first.machine);
    QVERIFY(now.ram == first.ram);
}

// flat32.asm from before its switch: back within 32-bit code gives the machine exactly, the
// segment caches as the monitor reads them too; back over a far jump's selector loads its cache
// from the GDT as it is now, and says so; back over the write to CR0 is refused, since the stub
// does not write control registers, and leaves the machine as it is.
void TestStepBack::backInProtectedModeAndNotAcrossTheSwitch() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "flat32.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 8); // mov cr0, eax
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    // To 10 (jmp 08h:protected), 13, 14, 15, 16, 17, 18 (call twice), 22 (inside it).
    std::vector<Seen> forward{seen(form)};
    for (int i = 0; i < 7; ++i) {
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
        forward.push_back(seen(form));
    }
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    forward.push_back(seen(form));
    QCOMPARE(forward.back().line, 22);
    QCOMPARE(forward.back().machine.mode(), CpuMode::Protected32);

    for (const std::size_t to : {std::size_t{7}, std::size_t{6}, std::size_t{5}}) {
        form.RunStepBackClick();
        const Seen now = seen(form);
        QCOMPARE(now.line, forward[to].line);
        QVERIFY2(now.machine == forward[to].machine, qPrintable(QString("line %1").arg(now.line)));
        QVERIFY(now.ram == forward[to].ram);
    }
    // Back to 13, where DS still holds the real mode's 0: loaded now, it takes the GDT's null
    // descriptor.
    form.RunStepBackClick();
    form.RunStepBackClick();
    form.RunStepBackClick();
    QCOMPARE(seen(form).line, 13);
    QVERIFY2(form.StatusPanels[4]->text().contains("段寄存器的描述符缓存按现在的描述符表重新装入"),
             qPrintable(form.StatusPanels[4]->text()));
    form.RunStepBackClick();
    const Seen atJump = seen(form);
    QCOMPARE(atJump.line, 10);
    QCOMPARE(atJump.machine.general, forward[1].machine.general);
    QCOMPARE(atJump.machine.eip, forward[1].machine.eip);

    QVERIFY(form.RunStepBack->isEnabled());
    form.RunStepBackClick();
    const Seen refused = seen(form);
    QCOMPARE(refused.line, 10);
    QVERIFY(refused.machine == atJump.machine);
    QVERIFY(refused.ram == atJump.ram);
    QVERIFY2(form.StatusPanels[4]->text().startsWith("回不到 8 步之前"),
             qPrintable(form.StatusPanels[4]->text()));
}

// backsteps32.asm writes at 5 MiB and with rep stosd across a page's end at 9 MiB, pages of the
// RAM's file that held no data before (holes, where the file system has them): back over the
// writes the RAM is as it was, byte for byte, and forward again the same bytes come.
void TestStepBack::backOverWritesFarAboveTheFirstMegabyte() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form, "backsteps32.asm");
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), 18); // mov dword [500000h], …
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    // To 20, 21, 22, 23, 24 (rep stosd whole).
    std::vector<Seen> forward{seen(form)};
    for (int i = 0; i < 5; ++i) {
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
        forward.push_back(seen(form));
    }
    QCOMPARE(forward.back().line, 24);
    const QByteArray coffee = QByteArray::fromHex("11eeffc0");
    const QByteArray filled = QByteArray::fromHex("78563412").repeated(8);
    QCOMPARE(forward.back().ram.mid(0x500000, 4), coffee);
    QCOMPARE(forward.back().ram.mid(0x900FF0, 32), filled);
    QCOMPARE(forward.front().ram.mid(0x900FF0, 32), QByteArray(32, '\0'));

    for (int back = 1; back < int(forward.size()); ++back) {
        form.RunStepBackClick();
        const Seen& then = forward[forward.size() - 1 - std::size_t(back)];
        const Seen now = seen(form);
        QCOMPARE(now.line, then.line);
        QVERIFY(now.machine == then.machine);
        QVERIFY2(now.ram == then.ram, qPrintable(FirstDifference(now.ram, then.ram)));
    }
    for (int i = 0; i < 5; ++i)
        QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    const Seen again = seen(form);
    QVERIFY(again.machine == forward.back().machine);
    QCOMPARE(again.ram.mid(0x500000, 4), coffee);
    QCOMPARE(again.ram.mid(0x900FF0, 32), filled);
}

// The program rewrites mov al, 1 into mov al, 5 and steps it again; back to before the rewrite,
// one step runs the old instruction, not the new one QEMU has run and translated. Single steps
// away from the breakpoint, so that no breakpoint set or taken away has QEMU drop its
// translations on its own.
void TestStepBack::rewrittenCodeRunsAsItWasWrittenBack() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form);
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), PrintsA - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    // To 28 (the line to be rewritten), 29, 30, 31, 28, 29 (after mov al, 5).
    std::vector<Seen> forward{seen(form)};
    for (int i = 0; i < 6; ++i) {
        QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
        forward.push_back(seen(form));
    }
    QCOMPARE(forward[1].line, 28);
    QCOMPARE(forward[5].line, 28);
    QCOMPARE(forward[2].machine.general[0] & 0xFF, 1u);
    QCOMPARE(forward[6].machine.general[0] & 0xFF, 5u);
    for (int i = 0; i < 5; ++i)
        form.RunStepBackClick();
    QCOMPARE(seen(form).line, 28);
    QVERIFY(seen(form).program == forward[1].program);
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    const Seen again = seen(form);
    QCOMPARE(again.machine.general[0] & 0xFF, 1u);
    QVERIFY(again.machine == forward[2].machine);
}

// DOSBox's engine has no guest RAM to keep: after a session in QEMU, whose RAM went with it, a DOS
// program's stops are not kept and 单步后退 stays off.
void TestStepBack::dosProgramKeepsNoStops() {
    REQUIRE_QEMU();
    if (QStandardPaths::findExecutable(QStringLiteral("dosbox-debug")).isEmpty())
        QSKIP("dosbox-debug is not installed (package dosbox-debug)");
    TForm1 form;
    open(form);
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), FirstCall - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    QVERIFY(form.RunStepBack->isEnabled());
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));

    open(form, "dos-steps.asm");
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), 5); // xor ax, ax
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(MarkedLine(form.Tabs->activeEditor(), DebugMargins::ArrowMarker), 6);
    QVERIFY(!form.RunStepBack->isEnabled());
    QVERIFY(!form.RunBackToBreakpoint->isEnabled());
}

// Memory and a register written at a stop, as the 调试命令 console writes them (through the
// engine, then telling the debugger): going back from that stop undoes them with the step.
void TestStepBack::aWriteAtAStopIsUndoneGoingBack() {
    REQUIRE_QEMU();
    TForm1 form;
    open(form);
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), FirstCall - 1);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    const Seen first = seen(form);
    QVERIFY(StopsAfter(form, &TForm1::RunStepOverClick));
    Debugger& debugger = form.Debugging->debugger();
    debugger.engine()->writeMemory(Address::linear(0x0FF0), "written");
    debugger.engine()->writeRegister(Register::EBX, 0xBEEF);
    debugger.machineChanged();
    QCOMPARE(seen(form).program.substr(0, 7), std::string("written"));
    form.RunStepBackClick();
    const Seen now = seen(form);
    QCOMPARE(now.line, FirstCall);
    QVERIFY(now.machine == first.machine);
    QVERIFY2(now.ram == first.ram, qPrintable(FirstDifference(now.ram, first.ram)));
}

void TestStepBack::menuItemsAndKeys() {
    TForm1 form;
    const QList<QAction*> items = form.RunMenu->actions();
    const qsizetype over = items.indexOf(form.RunStepOver);
    QVERIFY(over >= 0 && over + 2 < items.size());
    QCOMPARE(items[over + 1], form.RunStepBack);
    QCOMPARE(items[over + 2], form.RunBackToBreakpoint);
    QCOMPARE(form.RunStepBack->text(), QString("单步后退(&A)"));
    QCOMPARE(form.RunStepBack->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F7));
    QCOMPARE(form.RunBackToBreakpoint->text(), QString("运行回到上一断点"));
    QCOMPARE(form.RunBackToBreakpoint->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    open(form);
    QVERIFY(!form.RunStepBack->isEnabled());
    QVERIFY(!form.RunBackToBreakpoint->isEnabled());
}

// A stop is kept and shown by reading the machine; the machine going in the middle ends the
// session there, and nothing after reads the engine that went with it.
void TestStepBack::aMachineLostAtAStopEndsTheSession_data() {
    QTest::addColumn<int>("lostAtRead");
    QTest::addColumn<QString>("then");
    QTest::newRow("keeping the stop's screen") << 1 << QString();
    QTest::newRow("a view reading the stop") << 2 << QString();
    QTest::newRow("writing an earlier stop's memory back") << 0 << QStringLiteral("step back");
    // The stop read twice (its screen and the view), then again as the console changed it.
    QTest::newRow("a change made at the stop") << 3 << QStringLiteral("change");
}

void TestStepBack::aMachineLostAtAStopEndsTheSession() {
    QFETCH(int, lostAtRead);
    QFETCH(QString, then);
    QTabWidget tabs;
    DocumentList documents(tabs, nullptr);
    Debugger debugger(documents);
    QByteArray ram(64 * 1024, '\0');
    debugger.memory().setGuestRam([&ram] { return QByteArrayView(ram); });
    // A view shown reads at each stop it is told of, as the 内存 dock does.
    connect(&debugger.memory(), &MemorySource::changed, &debugger, [&debugger] {
        if (debugger.memory().available()) {
            try {
                debugger.memory().read(Address::linear(0x7C00), 16);
            } catch (const std::runtime_error&) {
            }
        }
    });
    QSignalSpy failures(&debugger, &Debugger::failed);
    debugger.begin(std::make_unique<VanishingEngine>(lostAtRead));
    if (then == QLatin1String("step back")) {
        QVERIFY(QTest::qWaitFor([&] { return debugger.isStopped(); }, StopTimeout));
        ram[0x500] = 1;
        debugger.stepInto();
        QVERIFY(QTest::qWaitFor([&] { return debugger.stopsBehind() == 1; }, StopTimeout));
        debugger.stepBack();
    } else if (then == QLatin1String("change")) {
        QVERIFY(QTest::qWaitFor([&] { return debugger.isStopped(); }, StopTimeout));
        debugger.machineChanged();
    }
    QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, StopTimeout));
    QCOMPARE(failures.first().first().toString(), QStringLiteral("调试桩 gdb.sock：连接已断开"));
    QVERIFY(!debugger.isActive());
    QCOMPARE(debugger.stopsBehind(), 0);
}

QTEST_MAIN(TestStepBack)
#include "tst_stepback.moc"
