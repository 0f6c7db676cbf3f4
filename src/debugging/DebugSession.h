#pragma once

#include "debugging/GdbRemoteClient.h"
#include "debugging/InstructionShape.h"
#include "debugging/ListingMap.h"

#include <QObject>
#include <QTimer>

#include <optional>
#include <set>

// Source-level stepping of a real-mode program held by QEMU's debug stub: breakpoints on
// linear addresses, steps by instruction and by line, the line about to run from CS×16+IP
// through the listing map. Commands act only while the program is stopped (pause only while it
// runs); each answers with stopped(), or with failed() when the stub fails, after which the
// session has ended.
class DebugSession : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Running, Ended };
    // Steps of one line that loops within itself (jmp $ aside) before the line is given up.
    static constexpr int MaxStepsPerLine = 2000;

    // The stub is connected and holds the machine before its first instruction.
    DebugSession(GdbRemoteClient& stub, ListingMap map, QObject* parent = nullptr);

    const ListingMap& map() const { return m_map; }
    State state() const { return m_state; }
    // Breakpoints by linear address; they take effect with the next command.
    void setBreakpoints(std::set<std::uint32_t> addresses) { m_breakpoints = std::move(addresses); }
    const std::set<std::uint32_t>& breakpoints() const { return m_breakpoints; }

    // Runs to the first breakpoint, or to the program's first instruction when there is none.
    void start();
    void resume();
    // One instruction, into a call; an int (or hlt) runs whole and stops after it.
    void stepInto();
    // To the next line at this level: call, int, loop and rep run whole first.
    void stepOver();
    void runTo(std::uint32_t linear);
    void pause();

    const StubRegisters& registers() const { return m_registers; }
    // The registers at the stop before this one (at the first, those the machine started with).
    const StubRegisters& previousRegisters() const { return m_previous; }
    // The line about to run; none outside the program's own bytes.
    std::optional<SourceLine> currentLine() const { return m_map.lineAt(m_registers.linearIP()); }
    // For the status bar: empty in the program, else where the machine is instead.
    QString whereText() const;
    std::string readMemory(std::uint32_t linear, std::uint32_t size) {
        return m_stub.readMemory(linear, size);
    }

signals:
    void stopped();
    void resumed();
    void failed(const QString& message);

private:
    enum class Goal { Stop, StepInto, StepOver };

    template <typename Action> void guarded(Action action);
    void runFromHere();
    void stepOne();
    void advanceStepOver();
    bool stepOverDone() const;
    void syncBreakpoints();
    void onStubStopped();
    void onArrived();
    void finishStop();
    void fail(const QString& message);
    InstructionShape shapeHere();

    GdbRemoteClient& m_stub;
    ListingMap m_map;
    State m_state = State::Stopped;
    StubRegisters m_registers;
    StubRegisters m_previous;
    StubRegisters m_shown; // at the last stop told
    std::set<std::uint32_t> m_breakpoints;
    std::set<std::uint32_t> m_inserted;
    std::optional<std::uint32_t> m_temporary; // where a step or run-to ends
    std::optional<std::uint32_t> m_lifted;    // a breakpoint on a hlt, out until the next stop
    Goal m_goal = Goal::Stop;
    std::optional<SourceLine> m_startLine;
    std::uint32_t m_startIP = 0;
    int m_steps = 0;
    QTimer m_pauseTimer;
};
