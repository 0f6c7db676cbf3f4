#include "BareQemu.h"
#include "Bench.h"
#include "Inputs.h"

#include "assembling/NasmInvocation.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/MemoryDock.h"
#include "debugging/QemuMonitor.h"
#include "debugging/RegistersDock.h"
#include "debugging/StubRegisters.h"
#include "debugging/Translation.h"
#include "mainwindow/Unit1.h"
#include "settings/Config.h"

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

// The same in 32-bit code, after the switch into protected mode with a flat GDT.
constexpr const char* ProtectedLoopSource = "    org 7C00h\r\n"
                                            "    cli\r\n"
                                            "    xor ax, ax\r\n"
                                            "    mov ds, ax\r\n"
                                            "    lgdt [gdt_pointer]\r\n"
                                            "    mov eax, cr0\r\n"
                                            "    or eax, 1\r\n"
                                            "    mov cr0, eax\r\n"
                                            "    jmp 08h:again\r\n"
                                            "    bits 32\r\n"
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

// A step takes about a millisecond, too short to time alone: a sample is the mean of this many.
constexpr int StepsPerSample = 20;

QString ShownIP(const TForm1& form) {
    const QAbstractItemModel* model = form.Debugging->registersDock()->view()->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == QLatin1String("IP"))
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

void MeasureStep(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    if (qemu.isEmpty())
        Fail("qemu-system-i386 is not on the PATH");
    const QString source = setup.path(QStringLiteral("loop.asm"));
    WriteFile(source, LoopSource);
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());

    // Ours: 调试 stops at the first instruction; the memory dock shows the stack, as one click
    // on 栈 makes it, so that every stop reads memory as a student's does.
    form.RunDebugClick();
    WaitFor([&] { return form.Debugging->debugger().isStopped(); }, "the first stop of 调试");
    form.Debugging->memoryDock()->stackButton()->click();

    // The floor: the same round trips by a bare client on QEMU started alone with the same
    // options, brought to the same first instruction: the instruction's bytes, the step, the
    // registers and the stack's 128 bytes.
    QemuSetup stubbed;
    stubbed.startStopped = true;
    stubbed.debugStub = true;
    BareQemu bare(qemu, AssembledBinaryPath(source), stubbed);
    GdbRemoteClient client;
    client.connectTo(bare.gdbSocketPath(), BootTimeoutMilliseconds);
    bool arrived = false;
    QObject::connect(&client, &GdbRemoteClient::stopped, [&] { arrived = true; });
    client.insertBreakpoint(0x7C00);
    client.resume();
    WaitFor([&] { return arrived; }, "the bare client's stop at 7C00h");
    client.removeBreakpoint(0x7C00);
    // Like the session, the client keeps the registers of the last stop.
    StubRegisters registers = client.readRegisters();
    if (LinearIP(registers) != 0x7C00)
        Fail("the bare client did not stop at 7C00h");

    Row step{"debug: 单步进入, the command to the registers dock updated, per step (floor: the "
             "same stub round trips by a bare client)",
             "ms", 2.0};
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
                (void)client.readMemory(LinearIP(registers), 15);
                client.step();
                const StubRegisters after = client.readRegisters();
                (void)client.readMemory(LinearSP(after), MemoryDock::ShownBytes);
                total += Milliseconds(timer);
                if (LinearIP(after) == LinearIP(registers))
                    Fail("the bare client's step did not move");
                registers = after;
            }
            return total / StepsPerSample;
        },
        step);
    rows.push_back(step);
    // The same samples against the step's own bound.
    Row bound = step;
    bound.name = "debug: 单步进入 per step, the same samples against a bound of its own";
    bound.goalOnRatio = false;
    bound.goal = 50;
    rows.push_back(bound);
    form.RunStopClick();
    WaitFor([&] { return form.RunStart->isEnabled(); }, "the end of the session");
    form.MenuItem13Click();
}

// 单步进入 in 32-bit code with the 描述符表 dock in view: every stop reads the machine's tables
// from QEMU's monitor and the GDT entry by entry.
void MeasureProtectedStep(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    const QString source = setup.path(QStringLiteral("protected-loop.asm"));
    WriteFile(source, ProtectedLoopSource);
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());
    form.RunDebugClick();
    WaitFor([&] { return form.Debugging->debugger().isStopped(); }, "the first stop of 调试");
    const auto again = form.Debugging->debugger().engine()->programs().labelAddress("again");
    const auto gdt = form.Debugging->debugger().engine()->programs().labelAddress("gdt");
    if (!again || !gdt)
        Fail("the protected-mode loop has no labels again and gdt");
    for (int i = 0; i < 20 && form.Debugging->debugger().engine()->machine().codeSize() != 32;
         ++i) {
        form.RunStepIntoClick();
        WaitFor([&] { return form.Debugging->debugger().isStopped(); }, "a step into 32-bit code");
    }
    if (form.Debugging->debugger().engine()->machine().codeSize() != 32)
        Fail("the steps did not reach 32-bit code");
    form.Debugging->tablesDock()->raise();
    WaitFor([&] { return form.Debugging->tablesDock()->table(0)->topLevelItemCount() == 3; },
            "the GDT in the 描述符表 dock");

    // The floor: a bare client at the same place, with the round trips a stop in 32-bit code
    // needs: the instruction's bytes, the step, the registers, the monitor's, the GDT.
    QemuSetup stubbed;
    stubbed.startStopped = true;
    stubbed.debugStub = true;
    BareQemu bare(qemu, AssembledBinaryPath(source), stubbed);
    GdbRemoteClient client;
    client.connectTo(bare.gdbSocketPath(), BootTimeoutMilliseconds);
    QemuMonitor monitor;
    monitor.connectTo(bare.monitorSocketPath(), BootTimeoutMilliseconds);
    bool arrived = false;
    QObject::connect(&client, &GdbRemoteClient::stopped, [&] { arrived = true; });
    client.insertBreakpoint(*again);
    client.resume();
    WaitFor([&] { return arrived; }, "the bare client's stop in 32-bit code");
    client.removeBreakpoint(*again);
    StubRegisters registers = client.readRegisters();

    Row step{
        "debug: 单步进入 in 32-bit code, the 描述符表 dock read at each stop, per step (floor: "
        "the same stub and monitor round trips by a bare client)",
        "ms", 2.0};
    RunPair(
        setup.runs,
        [&] {
            double total = 0;
            for (int i = 0; i < StepsPerSample; ++i) {
                const std::uint32_t before = form.Debugging->debugger().engine()->machine().eip;
                QElapsedTimer timer;
                timer.start();
                form.RunStepIntoClick();
                total += Milliseconds(timer);
                if (!form.Debugging->debugger().isStopped() ||
                    form.Debugging->debugger().engine()->machine().eip == before)
                    Fail("单步进入 did not stop on the next instruction");
            }
            return total / StepsPerSample;
        },
        [&] {
            double total = 0;
            for (int i = 0; i < StepsPerSample; ++i) {
                QElapsedTimer timer;
                timer.start();
                (void)client.readMemory(registers[Register::EIP], 15);
                client.step();
                const StubRegisters after = client.readRegisters();
                (void)monitor.human(QStringLiteral("info registers"));
                (void)client.readMemory(*gdt, 24);
                total += Milliseconds(timer);
                if (after[Register::EIP] == registers[Register::EIP])
                    Fail("the bare client's step did not move");
                registers = after;
            }
            return total / StepsPerSample;
        },
        step);
    rows.push_back(step);
    form.RunStopClick();
    WaitFor([&] { return form.RunStart->isEnabled(); }, "the end of the session");
    form.MenuItem13Click();
}

} // namespace

void RunDebugCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    try {
        MeasureStep(setup, form, rows);
        MeasureProtectedStep(setup, form, rows);
    } catch (const DebugStubError& error) {
        Fail(error.what());
    }
}
