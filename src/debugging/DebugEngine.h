#pragma once

#include "debugging/Address.h"
#include "debugging/MachineState.h"
#include "debugging/ProgramSet.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A machine that runs the programs under a debugger's control. Commands act only while it is
// stopped (pause only while it runs); each answers with stopped(), or with failed(), after which
// the engine has ended. Breakpoints and watchpoints are linear addresses and take effect with the
// next command.
class DebugEngine : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Running, Ended };
    struct Capabilities {
        bool pause = false;          // a running program can be stopped from outside
        bool physicalMemory = false; // memory can be read by physical address
        QString noPause;             // why not, for the user, where pause cannot
        bool watchpoints = false;    // memory accesses stop the program
    };
    enum class Access { Write, Read, Any };
    // A range of linear addresses whose accesses stop the program after the instruction that
    // made them.
    struct Watchpoint {
        std::uint32_t linear = 0;
        std::uint32_t length = 1;
        Access access = Access::Write;
        auto operator<=>(const Watchpoint&) const = default;
    };
    // Why the machine stopped last.
    struct StopCause {
        enum class Kind {
            Command,    // where a start, step, run-to or pause ended
            Breakpoint, // before an instruction at a breakpoint no command aimed at
            Watch,      // after an access to a watchpoint
        };
        Kind kind = Kind::Command;
        std::uint32_t watched = 0; // Watch: the address of the watchpoint the engine names
        Access access = Access::Write;
    };
    // Asked at a stop of the kind Breakpoint or Watch, before it is told: false lets the
    // program run on silently, towards whatever the command aimed at.
    using StopFilter = std::function<bool()>;
    // Steps of one line that loops within itself (jmp $ aside) before the line is given up.
    static constexpr int MaxStepsPerLine = 2000;

    using QObject::QObject;

    virtual Capabilities capabilities() const = 0;
    virtual State state() const = 0;
    virtual const ProgramSet& programs() const = 0;
    // A program found in memory at a stop: its lines from now on.
    virtual void addProgram(LoadedProgram program) = 0;

    virtual void setBreakpoints(std::set<std::uint32_t> linear) = 0;
    virtual const std::set<std::uint32_t>& breakpoints() const = 0;
    // Engines without watchpoints (capabilities()) ignore them.
    virtual void setWatchpoints(std::vector<Watchpoint> watchpoints) = 0;
    virtual StopCause stopCause() const = 0;
    void setStopFilter(StopFilter filter) { m_stopFilter = std::move(filter); }

    // Runs to the first breakpoint, or to the first program's first instruction when there is
    // none.
    virtual void start() = 0;
    virtual void resume() = 0;
    // One instruction, into a call; an int (or hlt) runs whole and stops after it.
    virtual void stepInto() = 0;
    // To the next line at this level: call, int, loop and rep run whole first.
    virtual void stepOver() = 0;
    virtual void runTo(std::uint32_t linear) = 0;
    virtual void pause() = 0;

    // The machine at this stop, and at the stop before it (at the first, as it started).
    virtual const MachineState& machine() const = 0;
    virtual const MachineState& previousMachine() const = 0;
    // Bytes of the stopped machine's memory; throws std::runtime_error with the reason.
    virtual std::string readMemory(const Address& address, std::uint32_t size) = 0;
    // The bytes at the instruction about to run, as many as the longest instruction takes, read
    // once a stop; empty where the machine cannot tell where it is. Throws std::runtime_error.
    virtual std::string instructionBytes() = 0;
    // Changes the stopped machine; machine() shows the change at once. Throw std::runtime_error
    // with the reason (an engine that cannot, says so).
    virtual void writeRegister(Register which, std::uint32_t value) = 0;
    virtual void writeMemory(const Address& address, const std::string& bytes) = 0;

    // The line about to run; none outside the programs' own bytes.
    std::optional<SourceLine> currentLine() const;
    // For the status bar: empty in a program, else where the machine is instead.
    QString whereText() const;

signals:
    void stopped();
    void resumed();
    void failed(const QString& message);

protected:
    bool stopWanted() const { return !m_stopFilter || m_stopFilter(); }

private:
    StopFilter m_stopFilter;
};
