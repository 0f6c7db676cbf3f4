/*
 * Compares two register snapshots and turns them into rows of text for display. The rows follow
 * the order of two fixed tables: whole registers first, then single bits taken out of EFLAGS. A
 * row is marked changed when its own value differs between the snapshots, so one flipped flag
 * marks both that flag's row and the FLAGS row.
 */
#include "debugging/RegisterRows.h"

namespace {

struct Shown {
    const char* name;
    Register source;
};

constexpr Shown Registers[] = {
    {"AX", Register::EAX},       {"BX", Register::EBX}, {"CX", Register::ECX},
    {"DX", Register::EDX},       {"SI", Register::ESI}, {"DI", Register::EDI},
    {"BP", Register::EBP},       {"SP", Register::ESP}, {"IP", Register::EIP},
    {"CS", Register::CS},        {"DS", Register::DS},  {"ES", Register::ES},
    {"SS", Register::SS},        {"FS", Register::FS},  {"GS", Register::GS},
    {"FLAGS", Register::EFLAGS},
};

struct Flag {
    const char* name;
    int bit;
};

constexpr Flag Flags[] = {{"CF", 0}, {"PF", 2}, {"AF", 4},  {"ZF", 6}, {"SF", 7},
                          {"TF", 8}, {"IF", 9}, {"DF", 10}, {"OF", 11}};

// The width follows the value: 0x7C00 gives 7C00, while 0x12345 gives 00012345.
QString Hex(std::uint32_t value) {
    const int digits = value > 0xFFFF ? 8 : 4;
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::vector<RegisterRow> RegisterRows(const StubRegisters& now, const StubRegisters& before) {
    std::vector<RegisterRow> rows;
    for (const Shown& shown : Registers)
        rows.push_back({QString::fromLatin1(shown.name), Hex(now[shown.source]),
                        now[shown.source] != before[shown.source]});
    const std::uint32_t flags = now[Register::EFLAGS];
    const std::uint32_t oldFlags = before[Register::EFLAGS];
    for (const Flag& flag : Flags) {
        // The shift binds before the &: flags of 0x246 shifted by 6 give 9, whose low bit 1 means
        // ZF is set.
        const bool set = (flags >> flag.bit & 1) != 0;
        rows.push_back({QString::fromLatin1(flag.name),
                        set ? QStringLiteral("1") : QStringLiteral("0"),
                        set != ((oldFlags >> flag.bit & 1) != 0)});
    }
    return rows;
}
