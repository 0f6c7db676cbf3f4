#pragma once

#include "debugging/Address.h"
#include "debugging/LineBreakpoint.h"
#include "debugging/MachineState.h"

#include <cstdint>
#include <string>
#include <vector>

class BreakpointList;
class DebugEngine;
class MemorySource;

// What the 调试命令 console acts on: the debugger's session, its memory and breakpoints, and
// the commands that move or change the machine. The debugger's own is in the window; a suite
// may put one on an engine alone.
class ConsoleTarget {
public:
    virtual ~ConsoleTarget() = default;

    // The session's engine; nullptr without one.
    virtual const DebugEngine* engine() const = 0;
    // The stopped machine's memory, by address space.
    virtual const MemorySource& memory() const = 0;
    virtual BreakpointList& breakpointList() = 0;
    // The breakpoints of the sources' margins.
    virtual std::vector<LineBreakpoint> lineBreakpoints() = 0;

    // As the debugger's commands 继续, 单步进入 and 单步跳过; each ends in a stop.
    virtual void resume() = 0;
    virtual void stepInto() = 0;
    virtual void stepOver() = 0;
    // Change the stopped machine; throw std::runtime_error with the reason.
    virtual void writeRegister(Register which, std::uint32_t value) = 0;
    virtual void writeMemory(const Address& address, const std::string& bytes) = 0;
};
