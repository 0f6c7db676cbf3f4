#pragma once

#include "debugging/DebugEngine.h"
#include "debugging/DosBoxConsole.h"
#include "debugging/DosBoxLog.h"
#include "debugging/InstructionShape.h"

#include <QTimer>

#include <functional>
#include <optional>
#include <set>

// A DOS .COM program in DOSBox's debugger (DosBoxConsole): breakpoints at the program's
// segment:offset, steps by instruction and by line, the registers from LOGL at every stop and
// memory from MEMDUMPBIN. A call, an int, a loop or a rep is run whole to a breakpoint after
// it, as QEMU's engine does. A call that ends the program (int 20h, int 21h with AH = 00h,
// 31h or 4Ch, int 27h) is not stepped: the program runs to its end, DOSBox closes, and the run
// tells the end. DOSBox's debugger can be interrupted only from its window, so a running
// program cannot be paused from here.
class DosBoxEngine : public DebugEngine {
    Q_OBJECT
public:
    // Where DOS loads the program: `place` is given the linear address of its first byte
    // (its PSP's segment:0100h) and returns the programs placed there.
    using Placement = std::function<ProgramSet(std::uint32_t loadAddress)>;

    // Waits (bounded) for dosbox, started in folder with the program under its debugger, to
    // hold the program at its first instruction. Throws DosBoxError when it does not.
    DosBoxEngine(QProcess& dosbox, const QString& folder, const Placement& place,
                 QObject* parent = nullptr);

    Capabilities capabilities() const override {
        return {false, false,
                QStringLiteral("DOSBox 的调试器只能在它自己的窗口里暂停（Alt+Pause）；"
                               "可以先设断点再继续。")};
    }
    State state() const override { return m_state; }
    const ProgramSet& programs() const override { return m_programs; }
    void addProgram(LoadedProgram program) override { m_programs.add(std::move(program)); }
    void setBreakpoints(std::set<std::uint32_t> linear) override {
        m_breakpoints = std::move(linear);
    }
    const std::set<std::uint32_t>& breakpoints() const override { return m_breakpoints; }
    // Its memory breakpoints (BPM) stop before the access, on a change of the value only, and
    // the debug stub's kinds of access have no counterpart there: none are set.
    void setWatchpoints(std::vector<Watchpoint>) override {}
    StopCause stopCause() const override { return m_cause; }

    void start() override;
    void resume() override;
    void stepInto() override;
    void stepOver() override;
    void runTo(std::uint32_t linear) override;
    // Nothing to do: capabilities() says why it cannot, and 暂停 is not offered.
    void pause() override {}

    const MachineState& machine() const override { return m_stop.machine; }
    const MachineState& previousMachine() const override { return m_previous; }
    std::string readMemory(const Address& address, std::uint32_t size) override;
    std::string instructionBytes() override { return m_stop.instruction; }
    void writeRegister(Register which, std::uint32_t value) override;
    void writeMemory(const Address& address, const std::string& bytes) override;

    // The segment DOS loaded the program into: its PSP's.
    std::uint16_t programSegment() const { return m_segment; }

private:
    enum class Goal { Stop, StepInto, StepOver };

    template <typename Action> void guarded(Action action);
    DosBoxStop readStop(const std::string& line) const;
    // The state again after a change made while stopped.
    void reread();
    std::optional<std::uint32_t> here() const;
    InstructionShape shapeHere() const;
    bool endsProgram() const;
    void runFromHere();
    void runToEnd();
    void stepOne();
    // Where the hardware interrupt that the machine is in returns into the programs; none
    // when no address on the top of the stack does.
    std::optional<std::uint32_t> interruptedAt();
    void runHandlerTo(std::uint32_t address);
    void advanceStepOver();
    bool stepOverDone() const;
    void syncBreakpoints();
    void onWatch();
    void onArrived();
    void onDosBoxFinished();
    void finishStop();
    void fail(const QString& message);

    QProcess& m_dosbox;
    DosBoxConsole m_console;
    ProgramSet m_programs;
    std::uint16_t m_segment = 0;
    State m_state = State::Stopped;
    DosBoxStop m_stop;
    MachineState m_previous;
    MachineState m_shown; // at the last stop told
    std::set<std::uint32_t> m_breakpoints;
    std::set<std::uint32_t> m_inserted; // as DOSBox has them
    StopCause m_cause;
    std::optional<std::uint32_t> m_temporary;
    Goal m_goal = Goal::Stop;
    std::optional<SourceLine> m_startLine;
    std::optional<std::uint32_t> m_startIP;
    int m_steps = 0;
    bool m_ending = false; // the program was let run to its end
    QTimer m_watch;        // looks for the state DOSBox writes when the program stops
};
