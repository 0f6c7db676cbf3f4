#include "debugging/QemuEngine.h"

#include "debugging/MonitorRegisters.h"
#include "debugging/Translation.h"

QemuEngine::QemuEngine(GdbRemoteClient& stub, ProgramSet programs, QemuMonitor* monitor,
                       QObject* parent)
    : DebugEngine(parent), m_stub(stub), m_monitor(monitor), m_programs(std::move(programs)) {
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(GdbRemoteClient::ReplyTimeoutMs);
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Running)
            fail(QStringLiteral("调试桩 %1：%2 秒内没有暂停")
                     .arg(m_stub.socketPath())
                     .arg(GdbRemoteClient::ReplyTimeoutMs / 1000));
    });
    connect(&m_stub, &GdbRemoteClient::stopped, this,
            [this] { guarded([this] { onStubStopped(); }); });
    connect(&m_stub, &GdbRemoteClient::lost, this, [this](const QString& reason) {
        if (m_state != State::Ended)
            fail(reason);
    });
    readMachine();
    m_previous = m_machine;
    m_shown = m_machine;
}

void QemuEngine::readMachine() {
    m_instruction.reset();
    m_registers = m_stub.readRegisters();
    m_machine = StateOfStub(m_registers);
    // Real mode needs nothing more: a segment's base is its value times 16.
    if (m_machine.mode() == CpuMode::Real || !m_monitor)
        return;
    if (!ApplyMonitorRegisters(m_monitor->human(QStringLiteral("info registers")), m_machine))
        throw MonitorError(
            QStringLiteral("QEMU 监视器：info registers 的应答无法识别").toStdString());
}

void QemuEngine::setWatchpoints(std::vector<Watchpoint> watchpoints) {
    m_watches.clear();
    for (const Watchpoint& watch : watchpoints) {
        const StubWatch::Type type = watch.access == Access::Write  ? StubWatch::Type::Write
                                     : watch.access == Access::Read ? StubWatch::Type::Read
                                                                    : StubWatch::Type::Access;
        for (const auto& [linear, length] : WatchPieces(watch.linear, watch.length))
            m_watches.insert({type, linear, length});
    }
}

void QemuEngine::syncWatchpoints() {
    for (auto it = m_insertedWatches.begin(); it != m_insertedWatches.end();) {
        if (m_watches.contains(*it)) {
            ++it;
            continue;
        }
        m_stub.removeWatchpoint(*it);
        it = m_insertedWatches.erase(it);
    }
    for (const StubWatch& watch : m_watches)
        if (m_insertedWatches.insert(watch).second)
            m_stub.insertWatchpoint(watch);
}

std::optional<std::uint32_t> QemuEngine::here() const {
    return InstructionAddress(m_machine);
}

std::uint32_t QemuEngine::linearOf(const Address& address) {
    const auto linear = LinearOf(m_machine, address, [this](std::uint32_t at, std::uint32_t n) {
        return m_stub.readMemory(at, n);
    });
    if (!linear)
        throw DebugStubError(QStringLiteral("地址 %1:%2 不能换算为线性地址")
                                 .arg(address.segment, 4, 16, QLatin1Char('0'))
                                 .arg(address.offset, 4, 16, QLatin1Char('0'))
                                 .toUpper()
                                 .toStdString());
    return *linear;
}

std::string QemuEngine::readMemory(const Address& address, std::uint32_t size) {
    switch (address.space) {
    case AddressSpace::Linear:
        return m_stub.readMemory(address.offset, size);
    case AddressSpace::Physical:
        return m_stub.readPhysicalMemory(address.offset, size);
    case AddressSpace::Logical:
        break;
    }
    return m_stub.readMemory(linearOf(address), size);
}

void QemuEngine::writeMemory(const Address& address, const std::string& bytes) {
    m_instruction.reset();
    switch (address.space) {
    case AddressSpace::Linear:
        return m_stub.writeMemory(address.offset, bytes);
    case AddressSpace::Physical:
        return m_stub.writePhysicalMemory(address.offset, bytes);
    case AddressSpace::Logical:
        break;
    }
    m_stub.writeMemory(linearOf(address), bytes);
}

void QemuEngine::writeRegister(Register which, std::uint32_t value) {
    StubRegisters registers = m_registers;
    registers[which] = value;
    m_stub.writeRegisters(registers);
    // A selector written loads its segment's cache from the descriptor, as the stub does it.
    readMachine();
}

template <typename Action> void QemuEngine::guarded(Action action) {
    try {
        action();
    } catch (const DebugStubError& error) {
        fail(QString::fromStdString(error.what()));
    } catch (const MonitorError& error) {
        fail(QString::fromStdString(error.what()));
    }
}

void QemuEngine::fail(const QString& message) {
    m_state = State::Ended;
    m_pauseTimer.stop();
    emit failed(message);
}

void QemuEngine::start() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        if (m_breakpoints.empty())
            m_temporary = m_programs.entry();
        runFromHere();
    });
}

void QemuEngine::resume() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        runFromHere();
    });
}

void QemuEngine::runTo(std::uint32_t linear) {
    if (m_state != State::Stopped)
        return;
    guarded([this, linear] {
        m_goal = Goal::Stop;
        m_temporary = linear;
        runFromHere();
    });
}

void QemuEngine::pause() {
    if (m_state != State::Running)
        return;
    m_stub.interrupt();
    m_pauseTimer.start();
}

void QemuEngine::stepInto() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        const InstructionShape shape = shapeHere();
        using Kind = InstructionShape::Kind;
        if (shape.kind == Kind::Interrupt || shape.kind == Kind::Halt) {
            m_goal = Goal::StepInto;
            m_temporary = *here() + static_cast<std::uint32_t>(shape.length);
            runFromHere();
            return;
        }
        stepOne();
        finishStop();
    });
}

void QemuEngine::stepOver() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::StepOver;
        m_startLine = currentLine();
        m_startIP = here();
        m_steps = 0;
        advanceStepOver();
    });
}

std::string QemuEngine::instructionBytes() {
    // The debugger asks before a step what the engine reads for the step: once is enough.
    if (!m_instruction) {
        const auto at = here();
        // The longest instruction with its prefixes fits in 15 bytes.
        m_instruction = at ? m_stub.readMemory(*at, 15) : std::string();
    }
    return *m_instruction;
}

InstructionShape QemuEngine::shapeHere() {
    // Where the instruction is not known, it is stepped alone: nothing is run past it.
    const std::string bytes = instructionBytes();
    if (bytes.empty())
        return {};
    return ShapeOf(bytes, m_machine.codeSize());
}

void QemuEngine::advanceStepOver() {
    for (;;) {
        const InstructionShape shape = shapeHere();
        if (shape.kind != InstructionShape::Kind::Plain) {
            m_temporary = *here() + static_cast<std::uint32_t>(shape.length);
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

bool QemuEngine::stepOverDone() const {
    // Outside the program a line means nothing: one instruction is the step.
    if (!m_startLine)
        return true;
    return currentLine() != m_startLine || here() == m_startIP;
}

void QemuEngine::stepOne() {
    m_cause = {};
    // The stub reports a breakpoint under the instruction again instead of stepping it.
    const auto at = here();
    const bool underBreakpoint = at && m_inserted.contains(*at);
    if (underBreakpoint)
        m_stub.removeBreakpoint(*at);
    const StubRegisters before = m_registers;
    m_stub.step();
    readMachine();
    // Nothing changed, not even IP: the stub reported a stop before the instruction ran. Seen
    // under load on steps right after a breakpoint was lifted or put back. Stepping again
    // repeats at worst a jmp $.
    if (m_registers == before) {
        m_stub.step();
        readMachine();
    }
    if (underBreakpoint)
        m_stub.insertBreakpoint(*at);
}

void QemuEngine::syncBreakpoints() {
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

void QemuEngine::runFromHere() {
    const auto at = here();
    syncBreakpoints();
    syncWatchpoints();
    if (at && m_inserted.contains(*at)) {
        // The stub would stop again where it stands: step off first. A hlt cannot be stepped
        // with interrupts masked, so its breakpoint stays out until the next stop instead.
        if (shapeHere().kind == InstructionShape::Kind::Halt) {
            m_lifted = *at;
            m_stub.removeBreakpoint(*at);
            m_inserted.erase(*at);
        } else {
            stepOne();
            if (const auto next = here(); next && m_inserted.contains(*next)) {
                m_cause.kind = StopCause::Kind::Breakpoint;
                onArrived();
                return;
            }
        }
    }
    m_state = State::Running;
    emit resumed();
    m_stub.resume();
}

void QemuEngine::onStubStopped() {
    m_pauseTimer.stop();
    m_state = State::Stopped;
    readMachine();
    m_cause = {};
    if (const auto& hit = m_stub.watchHit()) {
        m_cause.kind = StopCause::Kind::Watch;
        m_cause.watched = hit->address;
        m_cause.access = hit->type == StubWatch::Type::Write  ? Access::Write
                         : hit->type == StubWatch::Type::Read ? Access::Read
                                                              : Access::Any;
    } else if (const auto at = here(); at && m_inserted.contains(*at) && at != m_temporary) {
        m_cause.kind = StopCause::Kind::Breakpoint;
    }
    onArrived();
}

// The machine stopped at a breakpoint, the temporary one or a pause: go on with a step that
// ran a call or an int whole, or stop.
void QemuEngine::onArrived() {
    const bool atTemporary = m_temporary && m_temporary == here();
    // A stop on the way that is not wanted: on towards the same end, the temporary kept.
    if (!atTemporary && m_cause.kind != StopCause::Kind::Command && !stopWanted()) {
        if (m_lifted) {
            m_lifted.reset();
            syncBreakpoints();
        }
        runFromHere();
        return;
    }
    m_temporary.reset();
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

void QemuEngine::finishStop() {
    m_temporary.reset();
    m_state = State::Stopped;
    m_previous = m_shown;
    m_shown = m_machine;
    emit stopped();
}
