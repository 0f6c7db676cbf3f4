/*
 * Turns the enabled breakpoints into linear addresses and watched ranges for the engine, and
 * judges afterwards whether a halt of the machine is a stop to report. apply() takes the lines'
 * addresses and calls place(), which resolves each entry through placed() and hands the engine the
 * union. decide() checks the halt against what was placed, using stopText() for each entry, and
 * places everything again where it says to run on. m_placed links the two halves: it keeps each
 * entry's addresses, parsed condition and the watched bytes last seen.
 */
#include "debugging/BreakpointSession.h"

#include "debugging/AccessingInstruction.h"
#include "debugging/ModeChange.h"
#include "debugging/Translation.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

// Pads with zeros but does not cut: 1F in four digits is 001F, and a wider value keeps all its
// digits.
QString HexText(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString BytesText(const std::string& bytes) {
    QStringList each;
    // Through unsigned char, since a plain char may be signed and a byte FF would then widen to
    // FFFFFFFF.
    for (const char b : bytes)
        each << HexText(static_cast<unsigned char>(b), 2);
    return each.join(u' ');
}

QString KindName(Breakpoint::Kind kind) {
    switch (kind) {
    case Breakpoint::Kind::Watch:
        return QStringLiteral("监视点");
    case Breakpoint::Kind::Interrupt:
        return QStringLiteral("中断断点");
    case Breakpoint::Kind::ModeChange:
        return QStringLiteral("模式切换断点");
    case Breakpoint::Kind::Address:
        break;
    }
    return QStringLiteral("断点");
}

DebugEngine::Access AccessOf(Breakpoint::Access access) {
    switch (access) {
    case Breakpoint::Access::Read:
        return DebugEngine::Access::Read;
    case Breakpoint::Access::Any:
        return DebugEngine::Access::Any;
    case Breakpoint::Access::Write:
        break;
    }
    return DebugEngine::Access::Write;
}

// 15 bytes hold the longest instruction with its prefixes.
constexpr std::uint32_t LongestInstruction = 15;

} // namespace

BreakpointSession::BreakpointSession(BreakpointList& list, DebugEngine& engine)
    : m_list(list), m_engine(engine) {}

// The reader handed to the translating and decoding helpers. A std::runtime_error thrown by a read
// passes through them to placed(), watchedBytes() or stopText(), which catch it.
std::string BreakpointSession::readLinear(std::uint32_t at, std::uint32_t size) {
    return m_engine.readMemory(Address::linear(at), size);
}

// place() runs again at each halt that is run past and would repeat the same complaint each time.
// m_told lets a text through once; a new one is appended to those already in m_note.
void BreakpointSession::note(const QString& text) {
    if (!m_told.insert(text).second)
        return;
    m_note = m_note.isEmpty() ? text : m_note + QLatin1Char(' ') + text;
}

void BreakpointSession::apply(std::set<std::uint32_t> lines) {
    m_lines = std::move(lines);
    m_message.clear();
    place();
}

void BreakpointSession::place() {
    // The former placing is set aside for the watched bytes it holds; everything else is worked
    // out anew.
    std::vector<Placed> before = std::move(m_placed);
    m_placed.clear();
    m_replace.clear();
    // Set once an entry's linear address may change while the program runs. An entry that has no
    // address yet counts too, so that it is tried again later. A label does not count, as its
    // linear address comes from the program's map.
    bool moving = false;
    for (const BreakpointList::Entry& entry : m_list.entries()) {
        if (!entry.breakpoint.enabled)
            continue;
        auto one = placed(entry);
        if (!one)
            continue;
        // A logical address is another linear one in the other mode or under other tables, a
        // physical one under other page tables, an int's handler under another IDT.
        moving |= entry.breakpoint.kind == Breakpoint::Kind::Interrupt ||
                  (entry.breakpoint.address.space != AddressSpace::Linear &&
                   entry.breakpoint.label.isEmpty() &&
                   (entry.breakpoint.kind == Breakpoint::Kind::Address ||
                    entry.breakpoint.kind == Breakpoint::Kind::Watch));
        // A watch placed before keeps the bytes it saw: its next stop tells them as the old.
        const auto kept = std::find_if(before.begin(), before.end(), [&](const Placed& p) {
            // The ranges must be equal too: bytes seen at another address or length would be told
            // as a false old value. Kinds other than Watch have no ranges and no bytes, so a match
            // changes nothing for them.
            return p.number == entry.number && p.watches == one->watches;
        });
        if (kept != before.end())
            one->bytes = kept->bytes;
        else if (entry.breakpoint.kind == Breakpoint::Kind::Watch)
            one->bytes = watchedBytes(*one);
        m_placed.push_back(std::move(*one));
    }
    // Halts just after each instruction that may alter the mode or a table, when its effect is in
    // place: a 3-byte mov cr0 at 7C10 gives 7C13. No line or entry need be there; decide() then
    // finds no reason to stop and places again. A far jump is left out because it does not go on
    // to the instruction after it.
    if (moving)
        for (const ModeInstruction& instruction : ModeInstructions(m_engine.programs()))
            if (instruction.kind != ModeInstruction::Kind::FarJump)
                m_replace.insert(instruction.linear + instruction.length);
    // A set, so breakpoints that share an address become one for the engine; decide() finds out
    // which of them it belongs to.
    std::set<std::uint32_t> addresses = m_lines;
    std::vector<DebugEngine::Watchpoint> watches;
    for (const Placed& one : m_placed) {
        addresses.insert(one.addresses.begin(), one.addresses.end());
        watches.insert(watches.end(), one.watches.begin(), one.watches.end());
    }
    addresses.insert(m_replace.begin(), m_replace.end());
    m_engine.setBreakpoints(std::move(addresses));
    m_engine.setWatchpoints(std::move(watches));
}

// Gives nullopt for an entry that cannot be set: a faulty condition, a watch the engine does not
// support, or a failed read. An entry that merely has no address at present comes back with empty
// sets, and place() keeps it.
std::optional<BreakpointSession::Placed>
BreakpointSession::placed(const BreakpointList::Entry& entry) {
    const Breakpoint& breakpoint = entry.breakpoint;
    Placed one;
    one.number = entry.number;
    const QString name = QStringLiteral("%1 %2").arg(KindName(breakpoint.kind)).arg(entry.number);
    if (!breakpoint.condition.trimmed().isEmpty()) {
        QString error;
        one.condition = BreakCondition::parse(breakpoint.condition, &error);
        // A condition that does not parse keeps the breakpoint from being set, instead of letting
        // it stop every time.
        if (!one.condition) {
            note(QStringLiteral("%1 的条件有误（%2），没有设置。").arg(name, error));
            return std::nullopt;
        }
    }
    try {
        switch (breakpoint.kind) {
        case Breakpoint::Kind::Address:
            for (const std::uint32_t at : linearOf(breakpoint, entry.number))
                one.addresses.insert(at);
            break;
        case Breakpoint::Kind::Interrupt:
            if (const auto handler = handlerOf(breakpoint.vector))
                one.addresses.insert(*handler);
            else
                note(QStringLiteral("%1：int %2h 的向量没有指向处理程序。")
                         .arg(name, HexText(breakpoint.vector, 2)));
            break;
        case Breakpoint::Kind::ModeChange:
            // These are candidates only. Which of them makes the change asked for depends on the
            // registers when it is reached, so stopText() decides that.
            for (const ModeInstruction& instruction : ModeInstructions(m_engine.programs()))
                if (instruction.kind != ModeInstruction::Kind::TableLoad)
                    one.addresses.insert(instruction.linear);
            if (one.addresses.empty())
                note(QStringLiteral("%1：程序中没有 mov cr0、mov cr3 或远跳转。").arg(name));
            break;
        case Breakpoint::Kind::Watch:
            if (!m_engine.capabilities().watchpoints) {
                note(QStringLiteral("DOSBox 中不支持监视点：%1 不会停下。").arg(name));
                return std::nullopt;
            }
            // One watch for each linear address, as a physical range may be mapped more than once.
            // A length of 0 is watched as one byte.
            for (const std::uint32_t at : linearOf(breakpoint, entry.number))
                one.watches.push_back({at, std::max<std::uint32_t>(breakpoint.length, 1),
                                       AccessOf(breakpoint.access)});
            break;
        }
    } catch (const std::runtime_error& error) {
        // Only this entry is dropped; place() goes on with the others.
        note(QStringLiteral("%1 无法设置：%2").arg(name, QString::fromStdString(error.what())));
        return std::nullopt;
    }
    return one;
}

// Gives a list because one physical address may be seen at several linear ones. Where there is
// none at present, it leaves a note and returns an empty list.
std::vector<std::uint32_t> BreakpointSession::linearOf(const Breakpoint& breakpoint, int number) {
    const MachineState& state = m_engine.machine();
    const QString name = QStringLiteral("%1 %2").arg(KindName(breakpoint.kind)).arg(number);
    if (!breakpoint.label.isEmpty()) {
        // The label in the program its file made, else in any of the session's.
        const std::filesystem::path file = breakpoint.file.toStdString();
        const std::string label = breakpoint.label.toStdString();
        for (const LoadedProgram& program : m_engine.programs().programs()) {
            const auto& pieces = program.map.pieces();
            const bool own = std::any_of(pieces.begin(), pieces.end(), [&](const PlacedBytes& p) {
                return p.source.file == file;
            });
            // own holds where one of the program's pieces comes from the breakpoint's file, so
            // that of two programs with the same label the right one is taken.
            if (const auto at = program.map.labelAddress(label); own && at)
                return {*at};
        }
        if (const auto at = m_engine.programs().labelAddress(label))
            return {*at};
        note(QStringLiteral("%1：程序中没有标号 %2。").arg(name, breakpoint.label));
        return {};
    }
    const Address& address = breakpoint.address;
    switch (address.space) {
    case AddressSpace::Linear:
        return {address.offset};
    case AddressSpace::Physical: {
        auto aliases = linearOfPhysical(address.offset);
        if (aliases.empty())
            note(QStringLiteral("%1：物理地址 %2 现在没有页映射到它。")
                     .arg(name, HexText(address.offset, 8)));
        return aliases;
    }
    case AddressSpace::Logical:
        break;
    }
    // Translated with the machine's state of this moment, so the same segment and offset may give
    // another address at the next placing.
    const auto linear = LinearOf(state, address, [this](std::uint32_t at, std::uint32_t size) {
        return readLinear(at, size);
    });
    if (!linear) {
        note(QStringLiteral("%1：%2 现在不能换算为线性地址。").arg(name, addressText(breakpoint)));
        return {};
    }
    return {*linear};
}

std::vector<std::uint32_t> BreakpointSession::linearOfPhysical(std::uint32_t physical) {
    const MachineState& state = m_engine.machine();
    // Without paging a linear address is the physical one.
    if (!state.paging())
        return {physical};
    // The search through the mappings is kept for each physical address together with CR0 and CR3,
    // so repeated placing under the same values does not read the page tables again.
    const PhysicalKey key{physical, state.control[0], state.control[3]};
    if (const auto found = m_physical.find(key); found != m_physical.end())
        return found->second;
    std::vector<std::uint32_t> aliases;
    const auto ranges = PageMappings(state, [this](std::uint32_t at, std::uint32_t size) {
        return m_engine.readMemory(Address::physical(at), size);
    });
    for (const PageRange& range : ranges)
        if (physical >= range.physical && physical - range.physical < range.size)
            aliases.push_back(range.linear + (physical - range.physical));
    m_physical.emplace(key, aliases);
    return aliases;
}

std::optional<std::uint32_t> BreakpointSession::handlerOf(std::uint8_t vector) {
    const MachineState& state = m_engine.machine();
    const std::uint32_t table = state.idtr.base;
    if (state.mode() == CpuMode::Real) {
        // The vector table: a far pointer, offset then segment, at vector × 4.
        const std::string pointer = readLinear(table + vector * 4u, 4);
        if (pointer.size() != 4)
            return std::nullopt;
        const auto word = [&](int at) {
            return std::uint16_t(static_cast<unsigned char>(pointer[std::size_t(at)]) |
                                 static_cast<unsigned char>(pointer[std::size_t(at) + 1]) << 8);
        };
        // The bytes 34 12 00 F0 are the pointer F000:1234, linear F1234.
        return RealModeSegment(word(2)).base + word(0);
    }
    // All eight bytes of the gate must lie within the limit: int 21h needs offsets 108h to 10Fh.
    if (vector * 8u + 7 > state.idtr.limit)
        return std::nullopt;
    const auto gate = DecodeGate(readLinear(table + vector * 8u, 8));
    // A task gate leads to a TSS, not to an offset in a segment.
    if (!gate || (gate->attributes & 0x1F) == 0x05)
        return std::nullopt;
    // The gate's selector and offset are a logical address, which must itself be translated and
    // may have no linear address now.
    return LinearOf(state, Address::logical(gate->selector, gate->offset),
                    [this](std::uint32_t at, std::uint32_t size) { return readLinear(at, size); });
}

std::string BreakpointSession::watchedBytes(const Placed& placed) {
    if (placed.watches.empty())
        return {};
    try {
        // The first range is enough: an entry has several only where one physical range is seen at
        // several linear addresses.
        return readLinear(placed.watches.front().linear, placed.watches.front().length);
    } catch (const std::runtime_error&) {
        // Unread now: the next stop tells the bytes without the old ones.
        return {};
    }
}

// Run after each halt, so that the next write can be told with the value that stood there before
// it.
void BreakpointSession::remember() {
    for (Placed& one : m_placed)
        if (!one.watches.empty())
            one.bytes = watchedBytes(one);
}

std::optional<std::uint32_t> BreakpointSession::callerOf(const MachineState& state) {
    // At the handler's first instruction the int's frame is on the top of the stack: IP, CS
    // and FLAGS in real mode, EIP and CS (each in a dword) in 32-bit code.
    const auto top = StackAddress(state);
    if (!top)
        return std::nullopt;
    std::uint32_t back = 0;
    if (state.mode() == CpuMode::Real) {
        const std::string frame = readLinear(*top, 4);
        const auto word = [&](int at) {
            return std::uint16_t(static_cast<unsigned char>(frame[std::size_t(at)]) |
                                 static_cast<unsigned char>(frame[std::size_t(at) + 1]) << 8);
        };
        back = RealModeSegment(word(2)).base + word(0);
    } else {
        const std::string frame = readLinear(*top, 8);
        std::uint32_t offset = 0;
        // From the highest byte down, since the dword lies in memory with its lowest byte first.
        for (int i = 3; i >= 0; --i)
            offset = offset << 8 | static_cast<unsigned char>(frame[std::size_t(i)]);
        const auto selector = std::uint16_t(static_cast<unsigned char>(frame[4]) |
                                            static_cast<unsigned char>(frame[5]) << 8);
        const auto linear =
            LinearOf(state, Address::logical(selector, offset),
                     [this](std::uint32_t at, std::uint32_t size) { return readLinear(at, size); });
        if (!linear)
            return std::nullopt;
        back = *linear;
    }
    // The int n just before the return address: its two bytes.
    if (back < 2 || !m_engine.programs().lineAt(back - 1))
        return std::nullopt;
    return back - 2;
}

QString BreakpointSession::lineText(std::uint32_t linear) const {
    const auto line = m_engine.programs().lineAt(linear);
    if (!line)
        return QStringLiteral("线性地址 %1").arg(HexText(linear, 8));
    return QStringLiteral("%1 第 %2 行")
        .arg(QString::fromStdString(line->file.filename().string()))
        .arg(line->line);
}

QString BreakpointSession::addressText(const Breakpoint& breakpoint) const {
    if (!breakpoint.label.isEmpty())
        return breakpoint.label;
    const Address& address = breakpoint.address;
    switch (address.space) {
    case AddressSpace::Logical: {
        // Eight digits where four would cut the offset or where the code is 32-bit: 0008:00001234,
        // but 0000:7C00.
        const bool wide = address.offset > 0xFFFF || m_engine.machine().codeSize() == 32;
        return HexText(address.segment, 4) + u':' + HexText(address.offset, wide ? 8 : 4);
    }
    case AddressSpace::Physical:
        return QStringLiteral("物理地址 %1").arg(HexText(address.offset, 8));
    case AddressSpace::Linear:
        break;
    }
    return QStringLiteral("线性地址 %1").arg(HexText(address.offset, 8));
}

// True where the machine is to stay stopped, with m_message telling why; false where it is to run
// on.
bool BreakpointSession::decide() {
    const auto here = InstructionAddress(m_engine.machine());
    // A line's address is reason enough to stop but adds no text, so a stop on a line alone leaves
    // the message empty.
    bool stop = here && m_lines.contains(*here);
    QStringList texts;
    for (Placed& one : m_placed) {
        // Looked up anew, since the entry may have been deleted or disabled after it was placed.
        const BreakpointList::Entry* entry = m_list.find(one.number);
        if (!entry || !entry->breakpoint.enabled)
            continue;
        const auto text = stopText(*entry, one, here.value_or(0));
        if (!text)
            continue;
        // The loop goes on after a match: all breakpoints that apply to this halt are counted and
        // told.
        stop = true;
        // Counted only after the text is made, which already tells hits + 1: with 2 hits so far it
        // says the third, and the count then becomes 3.
        m_list.hit(one.number);
        texts << *text;
    }
    // After the texts, which still need the old bytes, and before place(), which carries the bytes
    // over for ranges that have not moved.
    remember();
    // Running on, the program may have moved a handler or changed its mode since the command:
    // placed again now. A stop is placed again by the command after it.
    if (!stop)
        place();
    m_message = stop ? texts.join(QStringLiteral("；")) : QString();
    return stop;
}

// Gives nullopt where this breakpoint is no reason to stop, else the text to tell. Each kind is
// checked first and the condition last, so the condition is evaluated only for a halt that is
// otherwise this breakpoint's.
std::optional<QString> BreakpointSession::stopText(const BreakpointList::Entry& entry, Placed& one,
                                                   std::uint32_t here) {
    const Breakpoint& breakpoint = entry.breakpoint;
    const MachineState& state = m_engine.machine();
    const DebugEngine::StopCause cause = m_engine.stopCause();
    const QString name = QStringLiteral("%1 %2").arg(KindName(breakpoint.kind)).arg(entry.number);
    QString text;
    try {
        switch (breakpoint.kind) {
        case Breakpoint::Kind::Address:
            if (!one.addresses.contains(here))
                return std::nullopt;
            text = QStringLiteral("%1：%2").arg(name, addressText(breakpoint));
            break;
        case Breakpoint::Kind::Interrupt: {
            if (!one.addresses.contains(here))
                return std::nullopt;
            // AH is bits 8 to 15 of EAX: 00004C01 gives 4C.
            const auto ah = static_cast<std::uint8_t>(state.general[0] >> 8);
            if (breakpoint.ah && *breakpoint.ah != ah)
                return std::nullopt;
            text = QStringLiteral("%1：int %2h（AH = %3h）的处理程序 %4:%5")
                       .arg(name, HexText(breakpoint.vector, 2), HexText(ah, 2),
                            HexText(state.segment(Segment::CS).selector, 4),
                            HexText(state.codeSize() == 32 ? state.eip : state.eip & 0xFFFF,
                                    state.codeSize() == 32 ? 8 : 4));
            if (const auto caller = callerOf(state))
                text += QStringLiteral("，由 %1调用").arg(lineText(*caller));
            break;
        }
        case Breakpoint::Kind::ModeChange: {
            if (!one.addresses.contains(here))
                return std::nullopt;
            // The instruction has not run yet, so its effect is worked out from its bytes and the
            // present registers. One that would not make the change asked for is run past.
            const auto step = ModeStepOf(
                readLinear(here, LongestInstruction), state,
                [this](std::uint32_t at, std::uint32_t size) { return readLinear(at, size); });
            if (!step || !step->matches(breakpoint.mode))
                return std::nullopt;
            text = QStringLiteral("%1：下一条指令（%2）将%3").arg(name, lineText(here), step->text);
            break;
        }
        case Breakpoint::Kind::Watch: {
            if (cause.kind != DebugEngine::StopCause::Kind::Watch)
                return std::nullopt;
            // A range of 4 bytes at 500h takes in 503h but not 504h.
            const auto watch =
                std::find_if(one.watches.begin(), one.watches.end(), [&](const auto& w) {
                    return cause.watched >= w.linear && cause.watched - w.linear < w.length;
                });
            if (watch == one.watches.end())
                return std::nullopt;
            // The access is already done, so this is the new value, while one.bytes still holds
            // the one from the halt before.
            const std::string now = readLinear(watch->linear, watch->length);
            const auto by = AccessingInstruction(
                m_engine.programs(), state, watch->linear, watch->length,
                [this](std::uint32_t at, std::uint32_t size) { return readLinear(at, size); });
            const QString who = by ? QStringLiteral("由 %1").arg(lineText(*by))
                                   : QStringLiteral("无法确定是哪一行");
            const QString where =
                QStringLiteral("%1（%2 字节）").arg(addressText(breakpoint)).arg(watch->length);
            // Old and new are told only for a write whose old bytes could be read; otherwise the
            // present value alone is told.
            if (cause.access == DebugEngine::Access::Write && !one.bytes.empty())
                text = QStringLiteral("%1：写入 %2%3 → %4，%5")
                           .arg(name, where, BytesText(one.bytes), BytesText(now), who);
            else
                text =
                    QStringLiteral("%1：%2 %3，值 %4，%5")
                        .arg(name,
                             cause.access == DebugEngine::Access::Read    ? QStringLiteral("读取")
                             : cause.access == DebugEngine::Access::Write ? QStringLiteral("写入")
                                                                          : QStringLiteral("访问"),
                             where, BytesText(now), who);
            break;
        }
        }
        // Evaluated on the state at the halt. Its memory reads may throw, and the catch below then
        // makes the halt a stop.
        if (one.condition &&
            !one.condition->holds(state, [this](std::uint32_t at, std::uint32_t size) {
                return readLinear(at, size);
            }))
            return std::nullopt;
    } catch (const std::runtime_error& error) {
        // Unread memory cannot say no: the stop is told with the reason.
        return QStringLiteral("%1：%2").arg(name, QString::fromStdString(error.what()));
    }
    return QStringLiteral("%1（第 %2 次）").arg(text).arg(entry.hits + 1);
}
