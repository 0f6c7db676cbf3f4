#include "debugging/DosBoxEngine.h"

#include "debugging/Translation.h"

namespace {

// How often a running program's stop is looked for: a step over a call waits about this long
// more than DOSBox takes.
constexpr int WatchIntervalMs = 1;

// The ends of a program: int 20h, int 27h (resident), int 21h with AH = 00h, 31h (resident),
// 4Ch.
bool IsProgramEnd(const std::string& instruction, std::uint32_t eax) {
    if (instruction.size() != 2 || static_cast<unsigned char>(instruction[0]) != 0xCD)
        return false;
    const auto vector = static_cast<unsigned char>(instruction[1]);
    const auto function = (eax >> 8) & 0xFF;
    return vector == 0x20 || vector == 0x27 ||
           (vector == 0x21 && (function == 0x00 || function == 0x31 || function == 0x4C));
}

QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

DosBoxEngine::DosBoxEngine(QProcess& dosbox, const QString& folder, const Placement& place,
                           QObject* parent)
    : DebugEngine(parent), m_dosbox(dosbox), m_console(dosbox, folder) {
    m_console.requestState();
    m_stop = readStop(m_console.waitState(DosBoxConsole::StartTimeoutMs));
    m_segment = m_stop.machine.segment(Segment::CS).selector;
    m_programs = place(*here());
    m_previous = m_stop.machine;
    m_shown = m_stop.machine;
    m_watch.setInterval(WatchIntervalMs);
    m_watch.setTimerType(Qt::PreciseTimer);
    connect(&m_watch, &QTimer::timeout, this, [this] { guarded([this] { onWatch(); }); });
    connect(&m_dosbox, &QProcess::finished, this, &DosBoxEngine::onDosBoxFinished);
}

DosBoxStop DosBoxEngine::readStop(const std::string& line) const {
    auto stop = ParseDosBoxLog(line);
    if (!stop)
        throw DosBoxError(QStringLiteral("%1 中的处理器状态无法识别：%2")
                              .arg(m_console.folder(), QString::fromStdString(line).trimmed())
                              .toStdString());
    return *stop;
}

template <typename Action> void DosBoxEngine::guarded(Action action) {
    try {
        action();
    } catch (const DosBoxError& error) {
        fail(QString::fromStdString(error.what()));
    }
}

void DosBoxEngine::fail(const QString& message) {
    m_state = State::Ended;
    m_watch.stop();
    emit failed(message);
}

void DosBoxEngine::onDosBoxFinished() {
    m_watch.stop();
    if (m_state == State::Ended)
        return;
    const bool running = m_state == State::Running;
    m_state = State::Ended;
    // A program that ends closes DOSBox, and the run tells how; a step over a call that ended
    // it is one of those. DOSBox gone while the program was held is not.
    if (m_ending ||
        (running && m_dosbox.exitStatus() == QProcess::NormalExit && m_dosbox.exitCode() == 0))
        return;
    emit failed(QStringLiteral("DOSBox 在调试中退出了（%1），调试结束。")
                    .arg(m_dosbox.exitStatus() == QProcess::CrashExit
                             ? QStringLiteral("被信号 %1 终止").arg(m_dosbox.exitCode())
                             : QStringLiteral("退出码 %1").arg(m_dosbox.exitCode())));
}

std::string DosBoxEngine::readMemory(const Address& address, std::uint32_t size) {
    if (m_state != State::Stopped)
        throw DosBoxError(QStringLiteral("程序正在运行，DOSBox 不能读取内存。").toStdString());
    switch (address.space) {
    case AddressSpace::Logical:
        return m_console.readMemory(address.segment, address.offset, size);
    case AddressSpace::Physical:
        if (m_stop.machine.control[0] & MachineState::PagingEnabled)
            throw DosBoxError(QStringLiteral("分页已开启，DOSBox 的调试器不能按物理地址读取内存。")
                                  .toStdString());
        break;
    case AddressSpace::Linear:
        break;
    }
    // The instruction about to run came with the state: its bytes need no question.
    if (const auto at = here();
        at && address.offset >= *at && address.offset - *at + size <= m_stop.instruction.size())
        return m_stop.instruction.substr(address.offset - *at, size);
    // Segment 0 with the whole address as its offset is the linear address itself.
    return m_console.readMemory(0, address.offset, size);
}

void DosBoxEngine::reread() {
    m_console.requestState();
    m_stop = readStop(m_console.waitState(DosBoxConsole::ReplyTimeoutMs));
}

void DosBoxEngine::writeRegister(Register which, std::uint32_t value) {
    if (m_state != State::Stopped)
        throw DosBoxError(QStringLiteral("程序正在运行，DOSBox 不能写寄存器。").toStdString());
    static constexpr const char* Names[RegisterCount] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP",
                                                         "ESI", "EDI", "EIP", "",    "CS",  "SS",
                                                         "DS",  "ES",  "FS",  "GS"};
    if (which != Register::EFLAGS) {
        m_console.command(QStringLiteral("SR %1 %2")
                              .arg(QLatin1String(Names[static_cast<int>(which)]))
                              .arg(value, 0, 16)
                              .toUpper()
                              .toLatin1());
        return reread();
    }
    // DOSBox's debugger sets the flags one by one, and only these.
    static constexpr std::pair<const char*, int> Flags[] = {
        {"CF", 0}, {"PF", 2}, {"AF", 4}, {"ZF", 6}, {"SF", 7}, {"IF", 9}, {"DF", 10}, {"OF", 11}};
    std::uint32_t settable = 0;
    for (const auto& [name, bit] : Flags)
        settable |= 1u << bit;
    const std::uint32_t changed = value ^ m_stop.machine.eflags;
    if (changed & ~settable)
        throw DosBoxError(
            QStringLiteral("DOSBox 的调试器只能改 CF、PF、AF、ZF、SF、IF、DF、OF 这几个标志。")
                .toStdString());
    for (const auto& [name, bit] : Flags)
        if (changed & (1u << bit))
            m_console.command(QStringLiteral("SR %1 %2")
                                  .arg(QLatin1String(name))
                                  .arg((value >> bit) & 1)
                                  .toLatin1());
    reread();
}

void DosBoxEngine::writeMemory(const Address& address, const std::string& bytes) {
    if (m_state != State::Stopped)
        throw DosBoxError(QStringLiteral("程序正在运行，DOSBox 不能写内存。").toStdString());
    if (address.space == AddressSpace::Physical &&
        (m_stop.machine.control[0] & MachineState::PagingEnabled))
        throw DosBoxError(
            QStringLiteral("分页已开启，DOSBox 的调试器不能按物理地址写内存。").toStdString());
    const std::uint16_t segment = address.space == AddressSpace::Logical ? address.segment : 0;
    // A short line at a time: the debugger takes a character a millisecond.
    constexpr std::size_t Piece = 16;
    for (std::size_t done = 0; done < bytes.size(); done += Piece) {
        QString line = QStringLiteral("SM %1:%2")
                           .arg(segment, 0, 16)
                           .arg(address.offset + std::uint32_t(done), 0, 16);
        for (const char byte : std::string_view(bytes).substr(done, Piece))
            line += QStringLiteral(" %1").arg(static_cast<unsigned char>(byte), 0, 16);
        m_console.command(line.toUpper().toLatin1());
    }
    // The instruction about to run may be among the bytes.
    reread();
}

std::optional<std::uint32_t> DosBoxEngine::here() const {
    return InstructionAddress(m_stop.machine);
}

InstructionShape DosBoxEngine::shapeHere() const {
    return ShapeOf(m_stop.instruction, m_stop.machine.codeSize());
}

bool DosBoxEngine::endsProgram() const {
    return IsProgramEnd(m_stop.instruction, m_stop.machine.general[0]);
}

void DosBoxEngine::start() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        // DOSBox holds the program at its first instruction already.
        if (m_breakpoints.empty() || m_breakpoints.contains(*here())) {
            finishStop();
            return;
        }
        runFromHere();
    });
}

void DosBoxEngine::resume() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        m_goal = Goal::Stop;
        runFromHere();
    });
}

void DosBoxEngine::runTo(std::uint32_t linear) {
    if (m_state != State::Stopped)
        return;
    guarded([this, linear] {
        m_goal = Goal::Stop;
        m_temporary = linear;
        runFromHere();
    });
}

void DosBoxEngine::stepInto() {
    if (m_state != State::Stopped)
        return;
    guarded([this] {
        if (endsProgram())
            return runToEnd();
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

void DosBoxEngine::stepOver() {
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

void DosBoxEngine::advanceStepOver() {
    for (;;) {
        if (endsProgram())
            return runToEnd();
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

bool DosBoxEngine::stepOverDone() const {
    // Outside the program a line means nothing: one instruction is the step.
    if (!m_startLine)
        return true;
    return currentLine() != m_startLine || here() == m_startIP;
}

void DosBoxEngine::stepOne() {
    m_cause = {};
    const bool plainInProgram =
        shapeHere().kind == InstructionShape::Kind::Plain && currentLine().has_value();
    m_console.stepInstruction();
    m_console.requestState();
    m_stop = readStop(m_console.waitState(DosBoxConsole::ReplyTimeoutMs));
    // DOSBox lets a hardware interrupt (the timer's, mostly) in during a step, where a plain
    // instruction of the program cannot have led out of it: its handler runs whole, to where
    // it returns into the program.
    if (plainInProgram && !currentLine())
        if (const auto back = interruptedAt())
            runHandlerTo(*back);
}

std::optional<std::uint32_t> DosBoxEngine::interruptedAt() {
    // The handler may have pushed registers, or called another, above the interrupt's frame:
    // its return address is the first on the stack that leads back into the programs.
    constexpr std::uint32_t Searched = 32;
    const auto sp = StackAddress(m_stop.machine);
    if (!sp)
        return std::nullopt;
    const std::string stack = m_console.readMemory(0, *sp, Searched);
    const auto word = [&](std::size_t at) {
        return std::uint16_t(static_cast<unsigned char>(stack[at]) |
                             static_cast<unsigned char>(stack[at + 1]) << 8);
    };
    for (std::size_t at = 0; at + 4 <= stack.size(); at += 2) {
        const std::uint32_t linear = RealModeSegment(word(at + 2)).base + word(at);
        if (m_programs.lineAt(linear))
            return linear;
    }
    return std::nullopt;
}

void DosBoxEngine::runHandlerTo(std::uint32_t address) {
    const auto kept = m_temporary;
    m_temporary = address;
    syncBreakpoints();
    m_console.run();
    m_console.requestState();
    m_stop = readStop(m_console.waitState(DosBoxConsole::ReplyTimeoutMs));
    m_temporary = kept;
}

void DosBoxEngine::syncBreakpoints() {
    std::set<std::uint32_t> wanted = m_breakpoints;
    if (m_temporary)
        wanted.insert(*m_temporary);
    if (wanted == m_inserted)
        return;
    // DOSBox numbers its breakpoints by the order they were set in: all are set anew.
    m_console.command("BPDEL *");
    const std::uint32_t base = RealModeSegment(m_segment).base;
    for (const std::uint32_t linear : wanted) {
        // In the program's segment where it reaches, else as the linear address itself.
        const bool inSegment = linear >= base && linear - base <= 0xFFFF;
        m_console.command(QStringLiteral("BP %1:%2")
                              .arg(Hex(inSegment ? m_segment : 0, 4),
                                   Hex(inSegment ? linear - base : linear, inSegment ? 4 : 8))
                              .toLatin1());
    }
    m_inserted = std::move(wanted);
}

void DosBoxEngine::runFromHere() {
    if (endsProgram())
        return runToEnd();
    syncBreakpoints();
    if (m_inserted.contains(*here())) {
        // DOSBox's run from a breakpoint passes over it and then once more over the next
        // breakpoint it comes to: a step leaves it first, and the run starts elsewhere.
        stepOne();
        if (const auto next = here(); next && m_inserted.contains(*next))
            return onArrived();
    }
    m_console.run();
    m_console.requestState();
    m_state = State::Running;
    emit resumed();
    m_watch.start();
}

void DosBoxEngine::runToEnd() {
    m_ending = true;
    m_console.command("BPDEL *");
    m_inserted.clear();
    m_console.run();
    m_state = State::Running;
    emit resumed();
}

void DosBoxEngine::onWatch() {
    const auto line = m_console.takeState();
    if (!line)
        return;
    m_watch.stop();
    m_state = State::Stopped;
    m_stop = readStop(*line);
    onArrived();
}

// The program stopped at a breakpoint or the temporary one: go on with a step that ran a call
// or an int whole, or stop.
void DosBoxEngine::onArrived() {
    const bool atTemporary = m_temporary && m_temporary == here();
    m_cause = {};
    if (!atTemporary && m_inserted.contains(*here())) {
        m_cause.kind = StopCause::Kind::Breakpoint;
        // A stop on the way that is not wanted: on towards the same end, the temporary kept.
        if (!stopWanted()) {
            runFromHere();
            return;
        }
    }
    m_temporary.reset();
    if (atTemporary && m_goal == Goal::StepOver && !stepOverDone()) {
        advanceStepOver();
        return;
    }
    finishStop();
}

void DosBoxEngine::finishStop() {
    m_temporary.reset();
    m_state = State::Stopped;
    m_previous = m_shown;
    m_shown = m_stop.machine;
    emit stopped();
}
