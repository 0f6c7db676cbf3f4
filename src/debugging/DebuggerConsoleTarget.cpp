/*
 * Passes the console's queries and run commands on to the Debugger it refers to and keeps no state
 * of its own. Register and memory writes go to the debugger's engine instead, and throw when there
 * is no session.
 */
#include "debugging/DebuggerConsoleTarget.h"

#include "debugging/Debugger.h"

#include <stdexcept>

const DebugEngine* DebuggerConsoleTarget::engine() const {
    // m_debugger is a plain reference even in a const method, so as_const is needed to pick the
    // const overload.
    return std::as_const(m_debugger).engine();
}

const MemorySource& DebuggerConsoleTarget::memory() const {
    return m_debugger.memory();
}

BreakpointList& DebuggerConsoleTarget::breakpointList() {
    return m_debugger.breakpointList();
}

std::vector<LineBreakpoint> DebuggerConsoleTarget::lineBreakpoints() {
    return m_debugger.lineBreakpoints();
}

void DebuggerConsoleTarget::resume() {
    m_debugger.resume();
}

void DebuggerConsoleTarget::stepInto() {
    m_debugger.stepInto();
}

void DebuggerConsoleTarget::stepOver() {
    m_debugger.stepOver();
}

void DebuggerConsoleTarget::writeRegister(Register which, std::uint32_t value) {
    DebugEngine* engine = m_debugger.engine();
    if (!engine)
        throw std::runtime_error("没有调试会话");
    engine->writeRegister(which, value);
    // Comes after the write, so a write that throws announces no change.
    m_debugger.machineChanged();
}

void DebuggerConsoleTarget::writeMemory(const Address& address, const std::string& bytes) {
    DebugEngine* engine = m_debugger.engine();
    if (!engine)
        throw std::runtime_error("没有调试会话");
    engine->writeMemory(address, bytes);
    m_debugger.machineChanged();
}
