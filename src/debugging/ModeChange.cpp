/*
 * Finds instructions that can alter the processor's mode and works out what one of them is about
 * to do. ModeInstructions scans the listings' bytes without machine state, so it yields
 * candidates; ModeStepOf takes the bytes about to run together with the registers and reports a
 * step just when something would change. Both skip size prefixes first and share the same decoding
 * helpers. A table load is listed as a candidate but yields no ModeStep.
 */
#include "debugging/ModeChange.h"

#include <QStringList>

namespace {

bool IsSizePrefix(std::uint8_t b) {
    return b == 0x66 || b == 0x67;
}

// The instruction's start past its size prefixes, and whether 66h was among them.
std::size_t PastSizePrefixes(std::string_view bytes, bool* operandPrefix) {
    std::size_t at = 0;
    // Prefixes may come in either order or repeat, and the flag stays set once 66h was seen. If
    // there is nothing but prefixes, the result is the length of the bytes.
    while (at < bytes.size() && IsSizePrefix(static_cast<std::uint8_t>(bytes[at]))) {
        *operandPrefix |= static_cast<std::uint8_t>(bytes[at]) == 0x66;
        ++at;
    }
    return at;
}

// Past the end it gives 0, which matches none of the opcode bytes compared here, so short input
// fails those tests without bounds checks of their own.
std::uint8_t ByteAt(std::string_view bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}

// mov crN, reg is 0F 22 with the register form of ModR/M, N in its reg field.
std::optional<int> ControlRegisterMoved(std::string_view bytes, std::size_t at) {
    // The ModR/M byte needs a real length check: a missing one would read as 0 and pass for cr0.
    if (ByteAt(bytes, at) != 0x0F || ByteAt(bytes, at + 1) != 0x22 || at + 2 >= bytes.size())
        return std::nullopt;
    // C0 gives 0 for cr0, and D8 gives 3 for cr3.
    return (ByteAt(bytes, at + 2) >> 3) & 7;
}

QString Selector(std::uint16_t selector) {
    return QStringLiteral("%1").arg(selector, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::vector<ModeInstruction> ModeInstructions(const ProgramSet& programs) {
    std::vector<ModeInstruction> found;
    for (const LoadedProgram& program : programs.programs()) {
        for (const PlacedBytes& piece : program.map.pieces()) {
            if (piece.reserved)
                continue;
            bool operandPrefix = false;
            // Just the first instruction of a piece is looked at, while the recorded start and
            // length cover the whole piece, prefixes included.
            const std::size_t at = PastSizePrefixes(piece.bytes, &operandPrefix);
            using Kind = ModeInstruction::Kind;
            const auto moved = ControlRegisterMoved(piece.bytes, at);
            // lgdt and lidt are 0F 01 /2 and /3 with a memory operand.
            const std::uint8_t modrm = ByteAt(piece.bytes, at + 2);
            // 16h has mod 0 and reg 2, so 0F 01 16 is lgdt; 1Eh has reg 3 and is lidt. Mod 3 names
            // a register and other instructions, so it is left out.
            const bool tableLoad = ByteAt(piece.bytes, at) == 0x0F &&
                                   ByteAt(piece.bytes, at + 1) == 0x01 && (modrm >> 6) != 3 &&
                                   ((modrm >> 3) & 7) >= 2 && ((modrm >> 3) & 7) <= 3;
            if (moved && (*moved == 0 || *moved == 3))
                found.push_back({piece.linear, piece.size, Kind::ControlRegister});
            else if (ByteAt(piece.bytes, at) == 0xEA)
                found.push_back({piece.linear, piece.size, Kind::FarJump});
            else if (tableLoad)
                found.push_back({piece.linear, piece.size, Kind::TableLoad});
        }
    }
    return found;
}

// One step can match several modes, as when a single write to CR0 turns on protection and paging
// together.
bool ModeStep::matches(Breakpoint::Mode mode) const {
    switch (mode) {
    case Breakpoint::Mode::Any:
        return true;
    case Breakpoint::Mode::Protected:
        return toProtected;
    case Breakpoint::Mode::Real:
        return toReal;
    case Breakpoint::Mode::PagingOn:
        return pagingOn;
    case Breakpoint::Mode::PagingOff:
        return pagingOff;
    }
    return false;
}

std::optional<ModeStep> ModeStepOf(std::string_view bytes, const MachineState& state,
                                   const MemoryReader& linear) {
    bool operandPrefix = false;
    const std::size_t at = PastSizePrefixes(bytes, &operandPrefix);
    ModeStep step;
    if (const auto moved = ControlRegisterMoved(bytes, at)) {
        const std::uint8_t modrm = ByteAt(bytes, at + 2);
        if ((modrm >> 6) != 3)
            return std::nullopt;
        // The instruction has not run yet, so the source register already holds the coming value
        // and the control register still holds the old one. The low three bits index general
        // directly, which relies on its being in the processor's encoding order.
        const std::uint32_t value = state.general[modrm & 7];
        const std::uint32_t before = state.control[static_cast<std::size_t>(*moved)];
        if (*moved == 3) {
            // Without paging the directory is not in use, and reloading the same value leaves the
            // mapping as it is.
            if (!state.paging() || value == before)
                return std::nullopt;
            step.other = true;
            step.text = QStringLiteral("换用 %1 处的页目录")
                            .arg(value & 0xFFFFF000u, 8, 16, QLatin1Char('0'))
                            .toUpper();
            return step;
        }
        if (*moved != 0)
            return std::nullopt;
        const bool protectedBefore = before & MachineState::ProtectionEnabled;
        const bool protectedAfter = value & MachineState::ProtectionEnabled;
        // Paging counts just under protection. CR0 going from 00000011 to 80000011 sets pagingOn
        // alone; going from 00000010 to 80000011 sets toProtected as well, and the two texts are
        // joined.
        const bool pagingBefore = protectedBefore && (before & MachineState::PagingEnabled);
        const bool pagingAfter = protectedAfter && (value & MachineState::PagingEnabled);
        step.toProtected = !protectedBefore && protectedAfter;
        step.toReal = protectedBefore && !protectedAfter;
        step.pagingOn = !pagingBefore && pagingAfter;
        step.pagingOff = pagingBefore && !pagingAfter;
        QStringList what;
        if (step.toProtected)
            what << QStringLiteral("从实模式进入保护模式");
        if (step.toReal)
            what << QStringLiteral("从保护模式回到实模式");
        if (step.pagingOn)
            what << QStringLiteral("开启分页");
        if (step.pagingOff)
            what << QStringLiteral("关闭分页");
        // A write that touches neither bit, such as one that clears the task-switched flag, is no
        // step.
        if (what.isEmpty())
            return std::nullopt;
        step.text = what.join(QStringLiteral("并"));
        return step;
    }
    // jmp ptr16:16 or ptr16:32: in protected mode into a code segment whose D bit is not the
    // code's size now.
    if (ByteAt(bytes, at) != 0xEA || !(state.control[0] & MachineState::ProtectionEnabled))
        return std::nullopt;
    // The 66h prefix flips the offset size the code segment implies: 16-bit code with it has a
    // 32-bit offset, and 32-bit code with it a 16-bit one.
    const bool wide = (state.codeSize() == 32) != operandPrefix;
    // In 16-bit code, 66 EA 00 00 01 00 08 00 has at = 1 and a wide offset, so the selector is at
    // 6 and reads 0008.
    const std::size_t selectorAt = at + 1 + (wide ? 4 : 2);
    if (selectorAt + 2 > bytes.size())
        return std::nullopt;
    const auto selector =
        static_cast<std::uint16_t>(ByteAt(bytes, selectorAt) | ByteAt(bytes, selectorAt + 1) << 8);
    // Bit 2 of the selector picks the LDT over the GDT. Clearing the low three bits leaves the
    // index times 8, which is the byte offset of the descriptor: 001B gives 18h.
    const std::uint32_t table = (selector & 4) ? state.ldtr.cache.base : state.gdtr.base;
    const auto descriptor = DecodeDescriptor(linear(table + (selector & ~7u), 8));
    if (!descriptor)
        return std::nullopt;
    const int size = descriptor->big() ? 32 : 16;
    if (size == state.codeSize())
        return std::nullopt;
    step.other = true;
    step.text = QStringLiteral("跳入 %1 位代码段 %2").arg(size).arg(Selector(selector));
    return step;
}
