/*
 * Carries out the typed commands of the 调试命令 console against a ConsoleTarget and answers through
 * the echoed and output signals. run() parses a line and execute() dispatches it: help and
 * breakpoint commands work at any time, while the others must first pass notStopped(). Commands
 * that read or write the halted machine answer at once. Those that let it run only set m_pending
 * and return; their answer comes from stopped() or ended(), which have to be called when the
 * machine halts or the session is over. Memory read errors are mostly turned into text where they
 * occur, and run() catches what is left.
 */
#include "debugging/DebugConsole.h"

#include "debugging/BreakpointList.h"
#include "debugging/ConsoleTarget.h"
#include "debugging/ConsoleText.h"
#include "debugging/DebugEngine.h"
#include "debugging/DescriptorTable.h"
#include "debugging/Disassembly.h"
#include "debugging/MemorySource.h"
#include "debugging/Translation.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"

#include <QMetaObject>

#include <stdexcept>

namespace {

// Enough bytes for the longest instruction.
constexpr std::uint32_t InstructionBytes = 15;

// The digits are a minimum width, padded with zeros: 0x1f with 8 digits gives 0x0000001f, and a
// longer value is not cut.
QString ConsoleHex(std::uint64_t value, int digits) {
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

QString Unreadable(const std::runtime_error& error) {
    return QStringLiteral("读不到内存：%1").arg(QString::fromStdString(error.what()));
}

} // namespace

// The target is held by reference, so it must outlive the console.
DebugConsole::DebugConsole(ConsoleTarget& target, QObject* parent)
    : QObject(parent), m_target(target) {}

void DebugConsole::run(const QString& line) {
    QString text = line.trimmed();
    // A blank line repeats the last command, and does nothing before there has been one. The
    // repeat is echoed with the command's own text and takes a new number.
    if (text.isEmpty()) {
        if (m_last.isEmpty())
            return;
        text = m_last;
    }
    // Stored before parsing, so a line that fails to parse is also what a blank line repeats.
    m_last = text;
    emit echoed(++m_number, text);
    const ConsoleParse parsed = ParseConsoleLine(text);
    if (!parsed.command)
        return emit output(parsed.error);
    try {
        execute(*parsed.command);
    } catch (const std::exception& error) {
        // A command that failed half-way (the stub gone under it) ends here, said, whatever it
        // was; the window's debugger tells the end of the session itself.
        m_pending.reset();
        emit output(QStringLiteral("命令没有完成：%1").arg(QString::fromStdString(error.what())));
    }
}

// Gives the reason the machine can't be used now, or an empty string when it can. A pending
// command counts as running even if the engine says Stopped: between two steps of a counted step
// the machine halts briefly, and another command must not slip in there.
QString DebugConsole::notStopped() const {
    const DebugEngine* engine = m_target.engine();
    if (!engine || engine->state() == DebugEngine::State::Ended)
        return QStringLiteral("没有调试会话：先用 运行 > 调试 开始。");
    // Stopped, the machine is readable only once the debugger has taken in the stop.
    if (engine->state() == DebugEngine::State::Running || m_pending ||
        !m_target.memory().available())
        return QStringLiteral("程序正在运行：等它停下（或用 运行 > 暂停）再试。");
    return {};
}

void DebugConsole::execute(const ConsoleCommand& command) {
    using Kind = ConsoleCommand::Kind;
    // These commands touch only the help texts and the breakpoint lists, so they are answered
    // before the session check and work with no engine or while the program runs.
    switch (command.kind) {
    case Kind::Help:
        return emit output(command.topic.isEmpty() ? ConsoleHelp() : ConsoleUsage(command.topic));
    case Kind::InfoBreak:
        return emit output(
            BreakpointsText(m_target.lineBreakpoints(), m_target.breakpointList().entries()));
    case Kind::Break:
    case Kind::Watch:
    case Kind::ModeBreak:
        return emit output(breakpoint(command));
    case Kind::Delete:
    case Kind::Enable:
    case Kind::Disable:
        return emit output(numbered(command));
    default:
        break;
    }
    // The cases below use m_target.engine() without a null check of their own; this test must stay
    // ahead of them.
    if (const QString why = notStopped(); !why.isEmpty())
        return emit output(why);
    switch (command.kind) {
    case Kind::Continue:
        // m_pending is set before the target is told to run, here and in the two cases below, so
        // that stopped() finds it however soon the stop is reported. If the call throws, run()
        // clears it.
        m_pending = Pending{};
        return m_target.resume();
    case Kind::Step:
        // Holds the steps still to do after this one. A count of 3 stores 2: the first two stops
        // each use one up and step again, and the third finds 0 and prints.
        m_pending = Pending{command.count - 1};
        return m_target.stepInto();
    case Kind::Next:
        m_pending = Pending{};
        return m_target.stepOver();
    case Kind::Registers:
        return emit output(RegistersText(m_target.engine()->machine()));
    case Kind::SegmentRegisters:
        return emit output(SegmentRegistersText(m_target.engine()->machine()));
    case Kind::ControlRegisters:
        return emit output(ControlRegistersText(m_target.engine()->machine()));
    case Kind::InfoTable:
        return emit output(table(command));
    case Kind::Examine:
        return emit output(examine(command));
    case Kind::Disassemble:
        return emit output(disassemble(command));
    case Kind::Page:
        return emit output(page(command));
    case Kind::SetMemory:
        return emit output(setMemory(command));
    case Kind::SetRegister:
        return emit output(setRegister(command));
    default:
        return;
    }
}

// A stop with no console command waiting prints nothing here. With steps left, any stop counts as
// one step done, whatever caused it, and only the last one is told.
void DebugConsole::stopped() {
    if (!m_pending)
        return;
    if (m_pending->stepsLeft > 0) {
        --m_pending->stepsLeft;
        // The next step waits until everything told of this stop has had its turn.
        QMetaObject::invokeMethod(this, &DebugConsole::stepAgain, Qt::QueuedConnection);
        return;
    }
    // Cleared before the text goes out, so that a command run in answer to the signal is not
    // refused by notStopped() as still running.
    m_pending.reset();
    emit output(stopText());
}

void DebugConsole::stepAgain() {
    const DebugEngine* engine = m_target.engine();
    if (!m_pending || !engine)
        return;
    // This call was queued, so the machine may have gone on or its memory become unreadable since
    // the stop. The remaining steps are then dropped without any output.
    if (engine->state() != DebugEngine::State::Stopped || !m_target.memory().available()) {
        m_pending.reset();
        return;
    }
    m_target.stepInto();
}

// Forgets the cached sources, so the next session reads the files afresh. The end is told only if
// a command was still waiting for its stop; otherwise that command would never get an answer.
void DebugConsole::ended() {
    m_sources.clear();
    if (m_pending) {
        m_pending.reset();
        emit output(QStringLiteral("调试会话已结束。"));
    }
}

QString DebugConsole::stopText() {
    const MachineState& state = m_target.engine()->machine();
    const auto linear = InstructionAddress(state);
    if (!linear)
        return QStringLiteral("停下了，但读不到 CS 的描述符缓存，不知道下一条指令在哪里。");
    const MemorySource& memory = m_target.memory();
    std::optional<std::uint32_t> physical;
    std::optional<Instruction> instruction;
    try {
        // The physical address is found first and kept on its own: if reading the instruction's
        // bytes then fails, the line still has the address.
        physical = PhysicalOf(state, *linear, [&memory](std::uint32_t at, std::uint32_t size) {
            return memory.readPhysical(at, size);
        });
        const std::string bytes = memory.read(Address::linear(*linear), InstructionBytes);
        // Relative targets are offsets in CS, as the source writes them.
        const auto decoded = Disassemble(bytes, state.eip, state.codeSize(), 1);
        if (!decoded.empty())
            instruction = decoded.front();
    } catch (const std::runtime_error&) {
        // The line says the instruction could not be read.
    }
    QString text = StopLine(state, physical, instruction);
    if (const QString source = sourceText(*linear); !source.isEmpty())
        text += u'\n' + source;
    return text;
}

// Names the source line that a linear address comes from, or gives an empty string where the
// programs know none. Each file is read once and kept in m_sources until ended(), so edits made
// meanwhile do not show.
QString DebugConsole::sourceText(std::uint32_t linear) {
    const auto line = m_target.engine()->programs().lineAt(linear);
    if (!line)
        return {};
    const QString file = QString::fromStdString(line->file.string());
    auto lines = m_sources.find(file);
    if (lines == m_sources.end()) {
        QStringList read;
        try {
            read = QString::fromStdString(ReadTextFile(file, SystemDefaultEncoding()).text)
                       .split(QStringLiteral("\r\n"));
        } catch (const std::runtime_error&) {
            // Unread, the line is named without its text.
        }
        // A file that could not be read is stored too, as an empty list, so it is not tried again
        // at every stop or for every disassembled line.
        lines = m_sources.insert(file, read);
    }
    // Line numbers count from 1 and the list from 0. A number past the end of the text read gives
    // the file and line with no source text.
    const QString text =
        line->line <= lines->size() ? lines->at(line->line - 1).trimmed() : QString();
    return QStringLiteral("%1 第 %2 行：%3")
        .arg(QString::fromStdString(line->file.filename().string()))
        .arg(line->line)
        .arg(text);
}

QString DebugConsole::breakpoint(const ConsoleCommand& command) {
    Breakpoint breakpoint;
    switch (command.kind) {
    case ConsoleCommand::Kind::Watch:
        breakpoint.kind = Breakpoint::Kind::Watch;
        breakpoint.access = command.access;
        breakpoint.length = command.length;
        break;
    case ConsoleCommand::Kind::ModeBreak:
        breakpoint.kind = Breakpoint::Kind::ModeChange;
        break;
    default:
        breakpoint.kind = Breakpoint::Kind::Address;
        break;
    }
    if (command.hasAddress)
        breakpoint.address = command.address;
    BreakpointList& list = m_target.breakpointList();
    // Looks the new entry up by the number add() returns, so the text shows the breakpoint as the
    // list holds it. The result is dereferenced unchecked: that number must be in the list.
    return BreakpointSetText(*list.find(list.add(breakpoint)));
}

QString DebugConsole::numbered(const ConsoleCommand& command) {
    BreakpointList& list = m_target.breakpointList();
    const bool found =
        command.kind == ConsoleCommand::Kind::Delete
            ? list.remove(command.number)
            : list.setEnabled(command.number, command.kind == ConsoleCommand::Kind::Enable);
    // Both calls report an unknown number by returning false, so one message serves delete, enable
    // and disable.
    if (!found)
        return QStringLiteral("没有 %1 号断点（info break 列出全部断点）。").arg(command.number);
    switch (command.kind) {
    case ConsoleCommand::Kind::Delete:
        return QStringLiteral("%1 号断点已删除。").arg(command.number);
    case ConsoleCommand::Kind::Enable:
        return QStringLiteral("%1 号断点已启用。").arg(command.number);
    default:
        return QStringLiteral("%1 号断点已停用。").arg(command.number);
    }
}

QString DebugConsole::table(const ConsoleCommand& command) {
    const MachineState& state = m_target.engine()->machine();
    const MemorySource& memory = m_target.memory();
    // Passed on as the way to read physical memory, so that page tables can be walked below the
    // linear addresses. It refers to the target's memory and is used only within this call.
    const MemoryReader physical = [&memory](std::uint32_t at, std::uint32_t size) {
        return memory.readPhysical(at, size);
    };
    switch (command.table) {
    case ConsoleCommand::Table::Gdt: {
        const QString text = TableText(ReadDescriptorTable(state, TableKind::Global, physical, {}),
                                       TableKind::Global);
        return state.mode() == CpuMode::Real ? text + u'\n' + RealModeTablesNote() : text;
    }
    case ConsoleCommand::Table::Idt:
        return TableText(ReadDescriptorTable(state, TableKind::Interrupt, physical, {}),
                         TableKind::Interrupt);
    case ConsoleCommand::Table::Ldt:
        return TableText(ReadDescriptorTable(state, TableKind::Local, physical, {}),
                         TableKind::Local);
    case ConsoleCommand::Table::Tss: {
        // The mask drops the selector's two lowest bits, the requested privilege level, so 0x0003
        // counts as null just as 0x0000 does.
        if (state.mode() == CpuMode::Real || (state.tr.selector & 0xFFFC) == 0 ||
            !state.tr.cache.known)
            return QStringLiteral("TR 没有装入 TSS。");
        try {
            // A segment limit is the last valid offset, hence the + 1: a limit of 0x67 gives 104
            // bytes, the length of the 32-bit TSS's fixed fields. A longer segment is cut to that,
            // and a shorter one is read only as far as it goes.
            const std::uint32_t size = std::min<std::uint32_t>(state.tr.cache.limit + 1, 104);
            return TaskStateText(state, ReadLinear(state, state.tr.cache.base, size, physical));
        } catch (const std::runtime_error& error) {
            return Unreadable(error);
        }
    }
    case ConsoleCommand::Table::Tab:
        try {
            return MappingsText(state, state.paging() ? PageMappings(state, physical)
                                                      : std::vector<PageRange>{});
        } catch (const std::runtime_error& error) {
            return Unreadable(error);
        }
    }
    return {};
}

QString DebugConsole::examine(const ConsoleCommand& command) {
    // Units times their size: 4 units of 2 bytes make one read of 8 bytes. If it fails, the error
    // replaces the whole answer.
    const std::uint32_t size = std::uint32_t(command.count * command.unitBytes);
    std::string bytes;
    try {
        bytes = m_target.memory().read(command.address, size);
    } catch (const std::runtime_error& error) {
        return Unreadable(error);
    }
    const DebugEngine* engine = m_target.engine();
    // Labels are linear addresses; a physical one is the same while paging is off.
    const bool labelled =
        command.address.space == AddressSpace::Linear || !engine->machine().paging();
    const LabelOf labelOf =
        [engine, labelled](std::uint32_t at) -> std::optional<std::pair<QString, std::uint32_t>> {
        if (!labelled)
            return std::nullopt;
        const auto label = engine->programs().labelBefore(at);
        if (!label)
            return std::nullopt;
        return std::pair{QString::fromStdString(label->first), label->second};
    };
    return ExamineText(command.address.offset, bytes, command.unitBytes, command.format, labelOf);
}

// Lists instructions from the given address, or from the one about to run. Unlike stopText(), it
// decodes with linear addresses rather than offsets in CS, because sourceText() looks each
// instruction up by its linear address.
QString DebugConsole::disassemble(const ConsoleCommand& command) {
    const MachineState& state = m_target.engine()->machine();
    std::uint32_t linear = command.address.offset;
    if (!command.hasAddress) {
        const auto here = InstructionAddress(state);
        if (!here)
            return QStringLiteral("读不到 CS 的描述符缓存，不知道下一条指令在哪里：请给出地址。");
        linear = *here;
    }
    std::string bytes;
    try {
        // Instruction lengths are unknown before decoding, so the longest is allowed for each: 4
        // instructions read 60 bytes, and Disassemble is told to stop after 4.
        bytes = m_target.memory().read(Address::linear(linear),
                                       std::uint32_t(command.count) * InstructionBytes);
    } catch (const std::runtime_error& error) {
        return Unreadable(error);
    }
    QStringList lines;
    for (const Instruction& instruction :
         Disassemble(bytes, linear, state.codeSize(), command.count))
        lines << InstructionLine(instruction, sourceText(instruction.address));
    return lines.join(u'\n');
}

QString DebugConsole::page(const ConsoleCommand& command) {
    const MachineState& state = m_target.engine()->machine();
    // Bit 5 of CR4 is PAE, which changes the layout of the page tables. It matters only while
    // paging is on.
    if (state.paging() && (state.control[4] & (1u << 5)))
        return QStringLiteral("CR4.PAE 开着：PAE 的三级页表这里不解读。");
    const MemorySource& memory = m_target.memory();
    try {
        const PageWalk walk = WalkPage(state, command.address.offset,
                                       [&memory](std::uint32_t at, std::uint32_t size) {
                                           return memory.readPhysical(at, size);
                                       });
        return PageWalkLines(state, command.address.offset, walk);
    } catch (const std::runtime_error& error) {
        return Unreadable(error);
    }
}

QString DebugConsole::setMemory(const ConsoleCommand& command) {
    std::string bytes;
    // Lowest byte first, as x86 stores numbers: 0x1234 with length 2 becomes the bytes 34 12.
    for (std::uint32_t i = 0; i < command.length; ++i)
        bytes += char(command.value >> (8 * i));
    try {
        m_target.writeMemory(command.address, bytes);
    } catch (const std::runtime_error& error) {
        return QStringLiteral("写不进内存：%1").arg(QString::fromStdString(error.what()));
    }
    return QStringLiteral("物理地址 %1 起 %2 字节已写入 %3。")
        .arg(ConsoleHex(command.address.offset, 8))
        .arg(command.length)
        .arg(ConsoleHex(command.value, int(command.length) * 2));
}

QString DebugConsole::setRegister(const ConsoleCommand& command) {
    const ConsoleCommand::RegisterPart& part = command.part;
    // Covers the named part within its full register: 8 bits at shift 8 give 0x0000FF00. A full
    // 32-bit part is handled separately, since shifting a 32-bit value by 32 is undefined.
    const std::uint32_t mask = (part.bits == 32 ? 0xFFFFFFFFu : (1u << part.bits) - 1)
                               << part.shift;
    const std::uint32_t now = m_target.engine()->machine()[part.which];
    // Keeps the bits outside the part: with 0x11223344 in the register, writing 0xAB to that same
    // part gives 0x1122AB44. The shift binds tighter than the &, so value bits too high for the
    // part are masked off and can't spill into its neighbours.
    const std::uint32_t value = (now & ~mask) | (command.value << part.shift & mask);
    try {
        m_target.writeRegister(part.which, value);
    } catch (const std::runtime_error& error) {
        return QStringLiteral("改不了 %1：%2").arg(part.name, QString::fromStdString(error.what()));
    }
    return QStringLiteral("%1 = %2").arg(part.name, ConsoleHex(command.value, part.bits / 4));
}
