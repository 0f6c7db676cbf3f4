#pragma once

#include "debugging/ConsoleTarget.h"

class Debugger;

// The 调试命令 console on the window's debugger: its session, memory and breakpoints, its
// commands, and writes that its views show at once.
class DebuggerConsoleTarget : public ConsoleTarget {
public:
    // The debugger must outlive this.
    explicit DebuggerConsoleTarget(Debugger& debugger) : m_debugger(debugger) {}

    const DebugEngine* engine() const override;
    const MemorySource& memory() const override;
    BreakpointList& breakpointList() override;
    std::vector<LineBreakpoint> lineBreakpoints() override;
    void resume() override;
    void stepInto() override;
    void stepOver() override;
    void writeRegister(Register which, std::uint32_t value) override;
    void writeMemory(const Address& address, const std::string& bytes) override;

private:
    Debugger& m_debugger;
};
