/*
 * Works backwards from a stopped machine to the instruction that touched a watched range.
 * AccessingInstruction tries three explanations in turn: a repeated string instruction still
 * standing at its own address, a call or int that has just pushed its return address, and last the
 * program line ending where the machine stands. The first that fits wins. Registers come from the
 * state, bytes from the linear reader or from the loaded programs' pieces, and nothing is changed
 * on the way.
 */
#include "debugging/AccessingInstruction.h"

#include "debugging/InstructionShape.h"

#include <stdexcept>

namespace {

// Bit 10 of EFLAGS; when set, string instructions step their index registers downwards.
constexpr std::uint32_t DirectionFlag = 1u << 10;

// Both ranges leave out their end, so ranges that merely touch do not overlap: two bytes at 7C00h
// meet a watch on 7C01h but not one on 7C02h.
bool Overlaps(std::uint32_t at, std::uint32_t size, std::uint32_t start, std::uint32_t length) {
    return at < start + length && start < at + size;
}

// The piece of a program whose bytes end at the address.
const PlacedBytes* PieceEndingAt(const ProgramSet& programs, std::uint32_t end) {
    // Reserved pieces hold no instruction, and an empty piece would end at its own start and hide
    // the real line before it.
    for (const LoadedProgram& program : programs.programs())
        for (const PlacedBytes& piece : program.map.pieces())
            if (!piece.reserved && piece.size > 0 && piece.linear + piece.size == end)
                return &piece;
    return nullptr;
}

// Starts from the highest byte: 05 7C gives 7Ch, then 7C05h. The cast keeps bytes from 80h up from
// being sign-extended over the rest. The caller makes sure that the bytes are there.
std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A rep string instruction at `here` that has made at least one round touching the range.
bool RepeatedInto(const MachineState& state, std::uint32_t here, std::uint32_t watched,
                  std::uint32_t length, const MemoryReader& linear) {
    // 15 bytes is the longest an x86 instruction can be.
    const std::string bytes = linear(here, 15);
    if (ShapeOf(bytes, state.codeSize()).kind != InstructionShape::Kind::Repeated)
        return false;
    bool operandPrefix = false;
    bool addressPrefix = false;
    std::size_t at = 0;
    // Prefixes may come in any order, so the walk goes on to the first byte that is none, which is
    // the opcode. 66h and 67h are remembered because they switch the operand and address size.
    while (at < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[at]);
        if (b == 0x66)
            operandPrefix = true;
        else if (b == 0x67)
            addressPrefix = true;
        else if (b != 0xF2 && b != 0xF3 && b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E &&
                 b != 0x64 && b != 0x65)
            break;
        ++at;
    }
    // Comparing with != flips the default: 32-bit code without 67h, or 16-bit code with it, counts
    // in ECX and addresses with 32 bits; the other two cases use 16 bits.
    const bool wide = state.codeSize() == 32;
    const std::uint32_t count =
        wide != addressPrefix ? state.general[1] : state.general[1] & 0xFFFF;
    if (count == 0)
        return false;
    const auto opcode = static_cast<std::uint8_t>(bytes[at]);
    const std::uint32_t size = (opcode & 1) == 0 ? 1 : (wide != operandPrefix ? 4 : 2);
    const std::uint32_t mask = wide != addressPrefix ? 0xFFFFFFFFu : 0xFFFFu;
    const bool down = state.eflags & DirectionFlag;
    // The index register already points at the next element, so the last one lies a step back.
    // With DI at 7C02h, words and the flag clear, that is 7C00h; the mask wraps DI 0 to FFFEh.
    const auto last = [&](Segment segment, Register index) -> std::optional<std::uint32_t> {
        const std::uint32_t now = state[index];
        const std::uint32_t before = (down ? now + size : now - size) & mask;
        return LinearOf(state, segment, before);
    };
    // movs and cmps touch both; stos, scas and ins ES:DI; lods and outs DS:SI.
    const bool destination =
        !(opcode == 0xAC || opcode == 0xAD || opcode == 0x6E || opcode == 0x6F);
    const bool source = opcode == 0xA4 || opcode == 0xA5 || opcode == 0xA6 || opcode == 0xA7 ||
                        opcode == 0xAC || opcode == 0xAD || opcode == 0x6E || opcode == 0x6F;
    if (destination)
        if (const auto element = last(Segment::ES, Register::EDI);
            element && Overlaps(*element, size, watched, length))
            return true;
    if (source)
        if (const auto element = last(Segment::DS, Register::ESI);
            element && Overlaps(*element, size, watched, length))
            return true;
    return false;
}

// The call or int that pushed the return address on the top of the stack, the range holding
// that top.
std::optional<std::uint32_t> PushedReturn(const ProgramSet& programs, const MachineState& state,
                                          std::uint32_t watched, std::uint32_t length,
                                          const MemoryReader& linear) {
    const auto top = StackAddress(state);
    if (!top)
        return std::nullopt;
    const int size = state.codeSize() == 32 ? 4 : 2;
    if (!Overlaps(*top, static_cast<std::uint32_t>(size), watched, length))
        return std::nullopt;
    // Reads the offset and the slot above it, where a far call or an int has put the segment.
    const std::string stack = linear(*top, static_cast<std::uint32_t>(size) * 2);
    if (stack.size() < static_cast<std::size_t>(size) * 2)
        return std::nullopt;
    const std::uint32_t offset = LittleEndian(stack, 0, size);
    std::vector<std::uint32_t> returns;
    // A near call's return lies in the code segment; a far call's or an int's in the segment
    // pushed above it, which real mode alone gives without a table.
    if (const auto near = LinearOf(state, Segment::CS, offset))
        returns.push_back(*near);
    if (state.mode() == CpuMode::Real)
        returns.push_back(
            RealModeSegment(static_cast<std::uint16_t>(LittleEndian(stack, size, 2))).base +
            offset);
    // A candidate counts only if a call or an int really ends there, as the top of the stack may
    // be plain pushed data.
    for (const std::uint32_t back : returns) {
        const PlacedBytes* piece = PieceEndingAt(programs, back);
        if (!piece)
            continue;
        const auto kind = ShapeOf(piece->bytes, state.codeSize()).kind;
        if (kind == InstructionShape::Kind::Call || kind == InstructionShape::Kind::Interrupt)
            return piece->linear;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> AccessingInstruction(const ProgramSet& programs,
                                                  const MachineState& state, std::uint32_t watched,
                                                  std::uint32_t length,
                                                  const MemoryReader& linear) {
    const auto here = InstructionAddress(state);
    if (!here)
        return std::nullopt;
    // Must come first: between rounds the machine stands on the rep instruction itself, and the
    // line ending there would be the one before it.
    if (RepeatedInto(state, *here, watched, length, linear))
        return here;
    // After a call the machine is at the target, where the line ending just before has nothing to
    // do with the access, so the stack is asked before the listing.
    if (const auto call = PushedReturn(programs, state, watched, length, linear))
        return call;
    if (const PlacedBytes* piece = PieceEndingAt(programs, *here))
        return piece->linear;
    return std::nullopt;
}
