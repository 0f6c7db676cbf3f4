/*
 * Steps and runs a program through a stub whose stops arrive later as signals. A command notes its
 * goal, then either single-steps at once and ends in finishStop(), or goes through runFromHere(),
 * which as a rule lets the machine run. The later stop comes back by onStubStopped() and
 * onArrived(), where an unfinished step over carries on. Positions are judged from m_registers,
 * which is read again after every step and stop. A stub error inside guarded() moves the state to
 * Ended, where no command acts any more.
 */
#include "debugging/DebugSession.h"

DebugSession::DebugSession(GdbRemoteClient& stub, ListingMap map, QObject* parent)
    : QObject(parent), m_stub(stub), m_map(std::move(map)) {
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(GdbRemoteClient::ReplyTimeoutMs);
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Running)
            fail(QStringLiteral("调试桩 %1：%2 秒内没有暂停")
                     .arg(m_stub.socketPath())
                     .arg(GdbRemoteClient::ReplyTimeoutMs / 1000));
    });
    // Handling a stop sends new requests to the stub, which can throw; guarded() keeps that
    // exception out of Qt's signal delivery.
    connect(&m_stub, &GdbRemoteClient::stopped, this,
            [this] { guarded([this] { onStubStopped(); }); });
    // A session that has already failed stays silent here, so failed() is not told twice.
    connect(&m_stub, &GdbRemoteClient::lost, this, [this](const QString& reason) {
        if (m_state != State::Ended)
            fail(reason);
    });
    // This read is not guarded: a DebugStubError leaves the constructor, and Debugger::begin()
    // catches it.
    m_registers = m_stub.readRegisters();
    m_previous = m_registers;
    m_shown = m_registers;
}

template <typename Action> void DebugSession::guarded(Action action) {
    try {
        action();
    } catch (const DebugStubError& error) {
        fail(QString::fromStdString(error.what()));
    }
}

void DebugSession::fail(const QString& message) {
    m_state = State::Ended;
    m_pauseTimer.stop();
    emit failed(message);
}

// Both halves are cut to 16 bits and padded to four digits, so a CS of 0x7c0 shows as 07C0.
QString DebugSession::whereText() const {
    if (currentLine())
        return {};
    return QStringLiteral("当前位置不在程序中（CS:IP = %1:%2）")
        .arg(m_registers[Register::CS] & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(m_registers[Register::EIP] & 0xFFFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

void DebugSession::start() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        if (m_breakpoints.empty())
            m_temporary = m_map.entry();
        runFromHere();
    });
}

void DebugSession::resume() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        runFromHere();
    });
}

// The address joins the user's breakpoints, so one of those met earlier ends the run, and
// onArrived() then drops the address.
void DebugSession::runTo(std::uint32_t linear) {
    if (m_state != State::Stopped)
        return;
    guarded([this, linear] {
        m_goal = Goal::Stop;
        m_temporary = linear;
        runFromHere();
    });
}

// Only asks for the stop: the state stays Running until the stub reports it, and the timer limits
// that wait.
void DebugSession::pause() {
    if (m_state != State::Running)
        return;
    m_stub.interrupt();
    m_pauseTimer.start();
}

void DebugSession::stepInto() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        const InstructionShape shape = shapeHere();
        using Kind = InstructionShape::Kind;
        if (shape.kind == Kind::Interrupt || shape.kind == Kind::Halt) {
            m_goal = Goal::StepInto;
            // An int of two bytes at 0x7C10 puts the temporary breakpoint at 0x7C12, where its
            // handler returns.
            m_temporary = m_registers.linearIP() + static_cast<std::uint32_t>(shape.length);
            runFromHere();
            return;
        }
        stepOne();
        finishStop();
    });
}

void DebugSession::stepOver() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::StepOver;
        // Line, address and count are members because one step over may span several runs, each
        // resumed from onArrived().
        m_startLine = currentLine();
        m_startIP = m_registers.linearIP();
        m_steps = 0;
        advanceStepOver();
    });
}

InstructionShape DebugSession::shapeHere() {
    // The longest 16-bit instruction with its prefixes fits in 15 bytes.
    return ShapeOf(m_stub.readMemory(m_registers.linearIP(), 15));
}

// Plain instructions are stepped here one by one. Any other kind gets a temporary breakpoint just
// past it and runs whole; onArrived() then calls this again, with m_steps kept.
void DebugSession::advanceStepOver() {
    for (;;) {
        const InstructionShape shape = shapeHere();
        if (shape.kind != InstructionShape::Kind::Plain) {
            m_temporary = m_registers.linearIP() + static_cast<std::uint32_t>(shape.length);
            runFromHere();
            return;
        }
        stepOne();
        if (stepOverDone() || ++m_steps >= MaxStepsPerLine) {
            finishStop();
            return;
        }
    }
}

bool DebugSession::stepOverDone() const {
    // Outside the program a line means nothing: one instruction is the step.
    if (!m_startLine)
        return true;
    // No line at all also differs from m_startLine, so leaving the program ends the step, as does
    // coming back to the instruction it began on.
    return currentLine() != m_startLine || m_registers.linearIP() == m_startIP;
}

void DebugSession::stepOne() {
    // The stub reports a breakpoint under the instruction again instead of stepping it.
    const std::uint32_t here = m_registers.linearIP();
    const bool underBreakpoint = m_inserted.contains(here);
    if (underBreakpoint)
        m_stub.removeBreakpoint(here);
    const StubRegisters before = m_registers;
    m_stub.step();
    m_registers = m_stub.readRegisters();
    // Nothing changed, not even IP: the stub reported the breakpoint just lifted instead of
    // stepping (seen once under load). Stepping again repeats at worst a jmp $.
    if (underBreakpoint && m_registers == before) {
        m_stub.step();
        m_registers = m_stub.readRegisters();
    }
    if (underBreakpoint)
        m_stub.insertBreakpoint(here);
}

// Brings the stub from m_inserted to the wanted set by sending only the differences. With 0x7C00
// and 0x7C10 inserted and 0x7C10 and 0x7C20 wanted, it removes the first and inserts the last.
void DebugSession::syncBreakpoints() {
    std::set<std::uint32_t> wanted = m_breakpoints;
    if (m_temporary)
        wanted.insert(*m_temporary);
    if (m_lifted)
        wanted.erase(*m_lifted);
    for (auto it = m_inserted.begin(); it != m_inserted.end();) {
        if (wanted.contains(*it)) {
            ++it;
            continue;
        }
        m_stub.removeBreakpoint(*it);
        it = m_inserted.erase(it);
    }
    for (const std::uint32_t address : wanted)
        if (m_inserted.insert(address).second)
            m_stub.insertBreakpoint(address);
}

void DebugSession::runFromHere() {
    const std::uint32_t here = m_registers.linearIP();
    syncBreakpoints();
    if (m_inserted.contains(here)) {
        // The stub would stop again where it stands: step off first. A hlt cannot be stepped
        // with interrupts masked, so its breakpoint stays out until the next stop instead.
        if (shapeHere().kind == InstructionShape::Kind::Halt) {
            m_lifted = here;
            m_stub.removeBreakpoint(here);
            // Erased from the record too, so that syncBreakpoints() finds it absent and inserts it
            // again after the stop.
            m_inserted.erase(here);
        } else {
            stepOne();
            // The single step landed on another breakpoint: that counts as an arrival, without the
            // state ever becoming Running.
            if (m_inserted.contains(m_registers.linearIP())) {
                onArrived();
                return;
            }
        }
    }
    m_state = State::Running;
    emit resumed();
    m_stub.resume();
}

void DebugSession::onStubStopped() {
    m_pauseTimer.stop();
    m_state = State::Stopped;
    m_registers = m_stub.readRegisters();
    onArrived();
}

// The machine stopped at a breakpoint, the temporary one or a pause: go on with a step that
// ran a call or an int whole, or stop.
void DebugSession::onArrived() {
    // Compared before the reset below; an empty m_temporary equals no address.
    const bool atTemporary = m_temporary == m_registers.linearIP();
    m_temporary.reset();
    // Clearing m_lifted first makes syncBreakpoints() want that breakpoint again. If nothing was
    // lifted, the spent temporary one stays in the stub until the next sync, and stepOne() lifts
    // it where needed.
    if (m_lifted) {
        m_lifted.reset();
        syncBreakpoints();
    }
    if (atTemporary && m_goal == Goal::StepOver && !stepOverDone()) {
        advanceStepOver();
        return;
    }
    finishStop();
}

// Only stops told to the outside shift the register copies, so a step over of five instructions is
// compared with the state before the first of them.
void DebugSession::finishStop() {
    m_temporary.reset();
    m_state = State::Stopped;
    m_previous = m_shown;
    m_shown = m_registers;
    emit stopped();
}
