/*
 * Decodes just enough of an x86 instruction to tell the kinds that stepping treats apart and where
 * such an instruction ends. ShapeOf() gathers the prefixes, settles the operand and address sizes,
 * then switches on the opcode; ModRMLength() measures the operand of indirect calls.
 */
#include "debugging/InstructionShape.h"

namespace {

bool IsPrefix(std::uint8_t b) {
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65: // segments
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3:
        return true;
    default:
        return false;
    }
}

// The gap at 0xA8 and 0xA9 is test with an immediate, which is not a string instruction.
bool IsStringInstruction(std::uint8_t b) {
    return (b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF) || (b >= 0x6C && b <= 0x6F);
}

// The bytes of a ModR/M operand after the opcode: the ModR/M byte, a SIB, a displacement.
int ModRMLength(std::string_view rest, bool wideAddresses) {
    if (rest.empty())
        return 1;
    const auto modrm = static_cast<std::uint8_t>(rest[0]);
    const int mod = modrm >> 6;
    const int rm = modrm & 7;
    if (mod == 3)
        return 1;
    if (!wideAddresses) {
        // With 16-bit addresses, mod 0 has no displacement except for rm 6, a bare 16-bit address.
        if (mod == 0)
            return rm == 6 ? 3 : 1;
        return mod == 1 ? 2 : 3;
    }
    int length = 1;
    // With 32-bit addresses, rm 4 means a SIB byte follows, and base 5 in it under mod 0 adds a
    // 32-bit displacement: FF 14 85 and four bytes make 7 in all.
    if (rm == 4) {
        ++length;
        if (mod == 0 && rest.size() > 1 && (static_cast<std::uint8_t>(rest[1]) & 7) == 5)
            length += 4;
    } else if (mod == 0 && rm == 5) {
        length += 4;
    }
    return length + (mod == 1 ? 1 : mod == 2 ? 4 : 0);
}

} // namespace

InstructionShape ShapeOf(std::string_view bytes, int codeSize) {
    // A 66h or 67h prefix switches to the size the code does not have.
    const bool wide = codeSize == 32;
    bool operandPrefix = false;
    bool addressPrefix = false;
    bool repeated = false;
    std::size_t at = 0;
    while (at < bytes.size() && IsPrefix(static_cast<std::uint8_t>(bytes[at]))) {
        const auto prefix = static_cast<std::uint8_t>(bytes[at]);
        operandPrefix |= prefix == 0x66;
        addressPrefix |= prefix == 0x67;
        repeated |= prefix == 0xF2 || prefix == 0xF3;
        ++at;
    }
    // Empty input or nothing but prefixes comes out as Plain.
    if (at >= bytes.size())
        return {};
    // Repeating a prefix does not switch back, as the flags only record its presence.
    const bool wideOperands = wide != operandPrefix;
    const bool wideAddresses = wide != addressPrefix;
    const int prefixes = static_cast<int>(at);
    const auto opcode = static_cast<std::uint8_t>(bytes[at]);
    using Kind = InstructionShape::Kind;
    switch (opcode) {
    case 0xE8:
        // The displacement follows the operand size: 66 E8 in 16-bit code is 1 + 1 + 4 = 6 bytes.
        return {Kind::Call, prefixes + 1 + (wideOperands ? 4 : 2)};
    case 0x9A:
        // A far call carries a 2-byte segment after its offset.
        return {Kind::Call, prefixes + 1 + (wideOperands ? 6 : 4)};
    case 0xFF: {
        const std::string_view rest = bytes.substr(at + 1);
        // The middle three bits of ModR/M choose the operation: 2 is a near call, 3 a far one. FF
        // 1E 34 12 in 16-bit code is a far call of 4 bytes.
        const int reg = rest.empty() ? 0 : (static_cast<std::uint8_t>(rest[0]) >> 3) & 7;
        if (reg == 2 || reg == 3)
            return {Kind::Call, prefixes + 1 + ModRMLength(rest, wideAddresses)};
        return {};
    }
    case 0xCD:
        return {Kind::Interrupt, prefixes + 2};
    case 0xCC:
    case 0xCE:
        return {Kind::Interrupt, prefixes + 1};
    case 0xE0:
    case 0xE1:
    case 0xE2:
        return {Kind::Loop, prefixes + 2};
    case 0xF4:
        return {Kind::Halt, prefixes + 1};
    default:
        if (repeated && IsStringInstruction(opcode))
            return {Kind::Repeated, prefixes + 1};
        return {};
    }
}
