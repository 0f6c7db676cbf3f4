#include "BareQemu.h"
#include "Bench.h"
#include "Inputs.h"

#include "assembling/NasmInvocation.h"
#include "debugging/BreakpointList.h"
#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/MemoryDock.h"
#include "debugging/QemuMonitor.h"
#include "debugging/RegistersDock.h"
#include "debugging/StubRegisters.h"
#include "debugging/Translation.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// A boot sector that can be stepped for ever: three plain instructions round and round.
constexpr const char* LoopSource = "    org 7C00h\r\n"
                                   "again:\r\n"
                                   "    inc ax\r\n"
                                   "    add bx, ax\r\n"
                                   "    jmp again\r\n"
                                   "    times 510-($-$$) db 0\r\n"
                                   "    dw 0AA55h\r\n";

// The same loop in 32-bit protected mode, at 7C40h (line 18), after a switch with flat segments.
constexpr const char* ProtectedLoopSource = "    org 7C00h\r\n"
                                            "    cli\r\n"
                                            "    xor ax, ax\r\n"
                                            "    mov ds, ax\r\n"
                                            "    lgdt [gdt_pointer]\r\n"
                                            "    mov eax, cr0\r\n"
                                            "    or al, 1\r\n"
                                            "    mov cr0, eax\r\n"
                                            "    jmp 08h:protected\r\n"
                                            "    bits 32\r\n"
                                            "protected:\r\n"
                                            "    mov ax, 10h\r\n"
                                            "    mov ds, ax\r\n"
                                            "    mov ss, ax\r\n"
                                            "    mov esp, 90000h\r\n"
                                            "    times 40h-($-$$) nop\r\n"
                                            "again:\r\n"
                                            "    inc eax\r\n"
                                            "    add ebx, eax\r\n"
                                            "    jmp again\r\n"
                                            "gdt: dq 0\r\n"
                                            "    dq 00CF9A000000FFFFh\r\n"
                                            "    dq 00CF92000000FFFFh\r\n"
                                            "gdt_pointer: dw $ - gdt - 1\r\n"
                                            "    dd gdt\r\n"
                                            "    times 510-($-$$) db 0\r\n"
                                            "    dw 0AA55h\r\n";

// One word written once, then 10⁷ instructions that touch no memory, round and round: a
// watchpoint on the word must not slow the rest.
constexpr const char* WatchedOnceSource = "    org 7C00h\r\n"
                                          "again:\r\n"
                                          "    mov word [7E00h], 1\r\n"
                                          "    mov ecx, 5000000\r\n"
                                          "spin:\r\n"
                                          "    dec ecx\r\n"
                                          "    jnz spin\r\n"
                                          "    jmp again\r\n"
                                          "    times 510-($-$$) db 0\r\n"
                                          "    dw 0AA55h\r\n";
constexpr int WatchedWriteEnd = 3; // 0-based: the line after the write, where its stop is
constexpr int WatchedRoundEnd = 7; // jmp again

// One stepping row: the program, where the steps begin, and the rows' names.
struct SteppedProgram {
    const char* file;
    const char* source;
    std::uint32_t loop; // the linear address the steps begin at
    int loopLine;       // its 0-based line, for the breakpoint in the margin; -1: the first stop
    bool monitor;       // a step there reads the segment caches from the monitor too
    bool tables;        // the 描述符表 dock in view: each stop reads the GDT too
    const char* name;
    const char* boundName;
};

// A step takes about a millisecond, too short to time alone: a sample is the mean of this many.
constexpr int StepsPerSample = 20;

QString ShownIP(const TForm1& form) {
    const QAbstractItemModel* model = form.Debugging->registersDock()->view()->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            // EIP in 32-bit code.
            if (model->index(row, 0, parent).data().toString().endsWith(QLatin1String("IP")))
                return model->index(row, 1, parent).data().toString();
    }
    return {};
}

// Where the bare client's stub stands: CS:IP and SS:SP as linear addresses.
std::uint32_t LinearIP(const StubRegisters& registers) {
    return InstructionAddress(StateOfStub(registers)).value_or(0);
}

std::uint32_t LinearSP(const StubRegisters& registers) {
    return StackAddress(StateOfStub(registers)).value_or(0);
}

void MeasureStep(const BenchSetup& setup, TForm1& form, const SteppedProgram& program,
                 std::vector<Row>& rows) {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    if (qemu.isEmpty())
        Fail("qemu-system-i386 is not on the PATH");
    const QString source = setup.path(QString::fromLatin1(program.file));
    WriteFile(source, program.source);
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());
    SourceEditor* editor = form.Tabs->activeEditor();
    if (program.loopLine >= 0)
        DebugMargins::ToggleBreakpoint(editor, program.loopLine);

    // Ours: 调试 stops at the first instruction; the memory dock shows the stack, as one click
    // on 栈 makes it, so that every stop reads memory as a student's does.
    form.RunDebugClick();
    WaitFor([&] { return form.Debugging->debugger().isStopped(); }, "the first stop of 调试");
    for (const int line : DebugMargins::BreakpointLines(editor))
        DebugMargins::ToggleBreakpoint(editor, line);
    form.Debugging->memoryDock()->stackButton()->click();
    form.Debugging->memoryDock()->raise();
    std::optional<std::uint32_t> gdt;
    if (program.tables) {
        gdt = form.Debugging->debugger().engine()->programs().labelAddress("gdt");
        if (!gdt)
            Fail("the protected-mode loop has no label gdt");
        form.Debugging->tablesDock()->raise();
        WaitFor([&] { return form.Debugging->tablesDock()->table(0)->topLevelItemCount() == 3; },
                "the GDT in the 描述符表 dock");
    }
    // Where the 描述符表 dock takes the 内存 dock's place, the stack is not read at a stop, and
    // the floor reads it only where ours does.
    const QPlainTextEdit* stack = form.Debugging->memoryDock()->view();
    const bool stackShown = stack->isVisible();
    if (!stackShown && !program.tables)
        Fail("the 内存 dock is not in view");
    if (stackShown)
        WaitFor([&] { return !stack->toPlainText().isEmpty(); }, "the stack in the 内存 dock");

    // The floor: the same round trips by a bare client on QEMU started alone with the same
    // options, brought to the same instruction: the instruction's bytes, the step, the registers
    // (in protected mode the monitor's too) and the stack's 128 bytes.
    QemuSetup stubbed;
    stubbed.startStopped = true;
    stubbed.debugStub = true;
    BareQemu bare(qemu, AssembledBinaryPath(source), stubbed);
    GdbRemoteClient client;
    client.connectTo(bare.gdbSocketPath(), BootTimeoutMilliseconds);
    bool arrived = false;
    QObject::connect(&client, &GdbRemoteClient::stopped, [&] { arrived = true; });
    QemuMonitor monitor;
    if (program.monitor)
        monitor.connectTo(bare.monitorSocketPath(), BootTimeoutMilliseconds);
    client.insertBreakpoint(program.loop);
    client.resume();
    WaitFor([&] { return arrived; }, "the bare client's stop where the steps begin");
    client.removeBreakpoint(program.loop);
    // Like the session, the client keeps the registers of the last stop.
    StubRegisters registers = client.readRegisters();
    const auto where = [&program](const StubRegisters& at) {
        return program.monitor ? at[Register::EIP] : LinearIP(at);
    };
    if (where(registers) != program.loop)
        Fail("the bare client did not stop where the steps begin");

    Row step{program.name, "ms", 2.0};
    RunPair(
        setup.runs,
        [&] {
            double total = 0;
            for (int i = 0; i < StepsPerSample; ++i) {
                const QString before = ShownIP(form);
                QElapsedTimer timer;
                timer.start();
                form.RunStepIntoClick();
                total += Milliseconds(timer);
                if (!form.Debugging->debugger().isStopped() || ShownIP(form) == before)
                    Fail("单步进入 did not stop on the next instruction");
            }
            return total / StepsPerSample;
        },
        [&] {
            double total = 0;
            for (int i = 0; i < StepsPerSample; ++i) {
                QElapsedTimer timer;
                timer.start();
                (void)client.readMemory(where(registers), 15);
                client.step();
                const StubRegisters after = client.readRegisters();
                if (program.monitor)
                    (void)monitor.human(QStringLiteral("info registers"));
                if (gdt)
                    (void)client.readMemory(*gdt, 24);
                if (stackShown)
                    (void)client.readMemory(program.monitor ? after[Register::ESP]
                                                            : LinearSP(after),
                                            MemoryDock::ShownBytes);
                total += Milliseconds(timer);
                if (where(after) == where(registers))
                    Fail("the bare client's step did not move");
                registers = after;
            }
            return total / StepsPerSample;
        },
        step);
    rows.push_back(step);
    // The same samples against the step's own bound.
    Row bound = step;
    bound.name = program.boundName;
    bound.goalOnRatio = false;
    bound.goal = 50;
    rows.push_back(bound);
    form.RunStopClick();
    WaitFor([&] { return form.RunStart->isEnabled(); }, "the end of the session");
    form.MenuItem13Click();
}

int MarkedLine(SourceEditor* editor, int marker) {
    return editor->markerFindNext(0, 1 << marker);
}

// 继续 from the end of one round to the end of the next under the debugger, with a watchpoint
// on the word the round writes, its stop told and 继续 again, beside the same round without the
// watchpoint.
void MeasureWatchedRun(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString source = setup.path(QStringLiteral("watched.asm"));
    WriteFile(source, WatchedOnceSource);
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, WatchedRoundEnd);
    Debugger& debugger = form.Debugging->debugger();
    BreakpointList& list = debugger.breakpointList();
    list.clear();
    // 调试 runs the first round to its end.
    form.RunDebugClick();
    WaitFor([&] { return debugger.isStopped(); }, "the first stop of 调试");
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::linear(0x7E00);
    watch.length = 2;
    const int number = list.add(watch);
    const auto proceed = [&] {
        form.RunContinueClick();
        WaitFor([&] { return debugger.isStopped(); }, "a stop of 继续");
    };
    const auto round = [&](bool watched) {
        list.setEnabled(number, watched);
        const int before = list.find(number)->hits;
        QElapsedTimer timer;
        timer.start();
        proceed();
        if (watched) {
            if (list.find(number)->hits != before + 1 ||
                MarkedLine(editor, DebugMargins::ArrowMarker) != WatchedWriteEnd)
                Fail("the watched word's write did not stop after it");
            proceed();
        }
        const double ms = Milliseconds(timer);
        if (MarkedLine(editor, DebugMargins::ArrowMarker) != WatchedRoundEnd)
            Fail("继续 did not run one round to its end");
        return ms;
    };
    if (MarkedLine(editor, DebugMargins::ArrowMarker) != WatchedRoundEnd)
        Fail("调试 did not stop at the end of the first round");
    Row row{"debug: a round writing a watched word once, then 10^7 instructions elsewhere, "
            "from 继续 to its end, the watch's stop and 继续 included (floor: the same round "
            "without the watchpoint)",
            "ms", 2.0};
    RunPair(
        setup.runs, [&] { return round(true); }, [&] { return round(false); }, row);
    rows.push_back(row);
    list.clear();
    form.RunStopClick();
    WaitFor([&] { return form.RunStart->isEnabled(); }, "the end of the session");
    form.MenuItem13Click();
}

} // namespace

void RunDebugCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const SteppedProgram programs[] = {
        {"loop.asm", LoopSource, 0x7C00, -1, false, false,
         "debug: 单步进入, the command to the registers dock updated, per step (floor: the same "
         "stub round trips by a bare client)",
         "debug: 单步进入 per step, the same samples against a bound of its own"},
        {"loop32.asm", ProtectedLoopSource, 0x7C40, 17, true, false,
         "debug: 单步进入 in 32-bit protected mode, the registers dock updated, per step (floor: "
         "the same stub and monitor round trips by a bare client)",
         "debug: 单步进入 in 32-bit protected mode per step, against a bound of its own"},
        {"tables32.asm", ProtectedLoopSource, 0x7C40, 17, true, true,
         "debug: 单步进入 in 32-bit code, the 描述符表 dock read at each stop, per step (floor: "
         "the "
         "same stub and monitor round trips and the GDT's 24 bytes by a bare client)",
         "debug: 单步进入 in 32-bit code with the 描述符表 dock, against a bound of its own"},
    };
    try {
        for (const SteppedProgram& program : programs)
            MeasureStep(setup, form, program, rows);
        MeasureWatchedRun(setup, form, rows);
    } catch (const std::runtime_error& error) {
        Fail(error.what());
    }
}
