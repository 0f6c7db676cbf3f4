#pragma once

#include "debugging/DebugEngine.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/InstructionShape.h"
#include "debugging/QemuMonitor.h"

#include <QTimer>

#include <optional>
#include <set>

// The programs in QEMU, held by its debug stub: breakpoints on linear addresses, watchpoints
// through the stub's own (Z2–Z4, which stop after the access), steps by instruction and by line.
// The registers come from the stub at every stop, and outside real mode the segment caches and
// descriptor tables from the monitor, where there is one; memory is read through the stub by linear
// address, and by physical address in its physical-memory mode.
class QemuEngine : public DebugEngine {
    Q_OBJECT
public:
    // The stub is connected and holds the machine before its first instruction; the monitor,
    // when given, is connected to the same machine and outlives the engine.
    QemuEngine(GdbRemoteClient& stub, ProgramSet programs, QemuMonitor* monitor = nullptr,
               QObject* parent = nullptr);

    Capabilities capabilities() const override { return {true, true, {}, true}; }
    State state() const override { return m_state; }
    const ProgramSet& programs() const override { return m_programs; }
    void addProgram(LoadedProgram program) override { m_programs.add(std::move(program)); }
    void setBreakpoints(std::set<std::uint32_t> linear) override {
        m_breakpoints = std::move(linear);
    }
    const std::set<std::uint32_t>& breakpoints() const override { return m_breakpoints; }
    void setWatchpoints(std::vector<Watchpoint> watchpoints) override;
    StopCause stopCause() const override { return m_cause; }

    void start() override;
    void resume() override;
    void stepInto() override;
    void stepOver() override;
    void runTo(std::uint32_t linear) override;
    void pause() override;

    const MachineState& machine() const override { return m_machine; }
    const MachineState& previousMachine() const override { return m_previous; }
    std::string readMemory(const Address& address, std::uint32_t size) override;
    std::string instructionBytes() override;
    void writeRegister(Register which, std::uint32_t value) override;
    void writeMemory(const Address& address, const std::string& bytes) override;

private:
    enum class Goal { Stop, StepInto, StepOver };

    template <typename Action> void guarded(Action action);
    void runFromHere();
    void stepOne();
    void advanceStepOver();
    bool stepOverDone() const;
    void syncBreakpoints();
    void syncWatchpoints();
    void readMachine();
    // A logical address as the linear one its segment makes; throws where it makes none.
    std::uint32_t linearOf(const Address& address);
    // Where the instruction about to run is; none where the machine's state cannot tell (in
    // protected mode, whose segment bases the stub does not send).
    std::optional<std::uint32_t> here() const;
    void onStubStopped();
    void onArrived();
    void finishStop();
    void fail(const QString& message);
    InstructionShape shapeHere();

    GdbRemoteClient& m_stub;
    QemuMonitor* m_monitor;
    ProgramSet m_programs;
    State m_state = State::Stopped;
    StubRegisters m_registers; // as the stub sent them at the last read
    MachineState m_machine;
    std::optional<std::string> m_instruction; // its bytes, once read at this stop
    MachineState m_previous;
    MachineState m_shown; // at the last stop told
    std::set<std::uint32_t> m_breakpoints;
    std::set<std::uint32_t> m_inserted;
    std::set<StubWatch> m_watches;         // wanted, as the stub's pieces
    std::set<StubWatch> m_insertedWatches; // as the stub has them
    StopCause m_cause;
    std::optional<std::uint32_t> m_temporary; // where a step or run-to ends
    std::optional<std::uint32_t> m_lifted;    // a breakpoint on a hlt, out until the next stop
    Goal m_goal = Goal::Stop;
    std::optional<SourceLine> m_startLine;
    std::optional<std::uint32_t> m_startIP;
    int m_steps = 0;
    QTimer m_pauseTimer;
};
