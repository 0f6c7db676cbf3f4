#include "debugging/RegisterRows.h"

namespace {

struct Shown {
    const char* name;
    Register source;
};

constexpr Shown GeneralRegisters[] = {
    {"AX", Register::EAX}, {"BX", Register::EBX}, {"CX", Register::ECX},
    {"DX", Register::EDX}, {"SI", Register::ESI}, {"DI", Register::EDI},
    {"BP", Register::EBP}, {"SP", Register::ESP}, {"IP", Register::EIP},
};

constexpr Shown SegmentRegisters[] = {
    {"CS", Register::CS}, {"DS", Register::DS}, {"ES", Register::ES},
    {"SS", Register::SS}, {"FS", Register::FS}, {"GS", Register::GS},
};

struct Flag {
    const char* name;
    int bit;
};

constexpr Flag Flags[] = {{"CF", 0}, {"PF", 2}, {"AF", 4},  {"ZF", 6}, {"SF", 7},
                          {"TF", 8}, {"IF", 9}, {"DF", 10}, {"OF", 11}};

QString Hex(std::uint32_t value) {
    const int digits = value > 0xFFFF ? 8 : 4;
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

RegisterRow Row(const char* name, std::uint32_t now, std::uint32_t before) {
    return {QString::fromLatin1(name), Hex(now), now != before};
}

} // namespace

std::vector<RegisterGroup> RegisterGroups(const MachineState& now, const MachineState& before) {
    std::vector<RegisterGroup> groups;
    RegisterGroup& general = groups.emplace_back(RegisterGroup{QStringLiteral("通用"), {}});
    for (const Shown& shown : GeneralRegisters)
        general.rows.push_back(Row(shown.name, now[shown.source], before[shown.source]));
    RegisterGroup& segments = groups.emplace_back(RegisterGroup{QStringLiteral("段"), {}});
    for (const Shown& shown : SegmentRegisters)
        segments.rows.push_back(Row(shown.name, now[shown.source], before[shown.source]));
    if (now.mode() != CpuMode::Real) {
        RegisterGroup& control = groups.emplace_back(RegisterGroup{QStringLiteral("控制"), {}});
        for (const int cr : {0, 2, 3, 4}) {
            const std::string name = "CR" + std::to_string(cr);
            control.rows.push_back(Row(name.c_str(), now.control[static_cast<std::size_t>(cr)],
                                       before.control[static_cast<std::size_t>(cr)]));
        }
    }
    RegisterGroup& flags = groups.emplace_back(RegisterGroup{QStringLiteral("标志"), {}});
    flags.rows.push_back(Row("FLAGS", now.eflags, before.eflags));
    for (const Flag& flag : Flags) {
        const bool set = (now.eflags >> flag.bit & 1) != 0;
        flags.rows.push_back({QString::fromLatin1(flag.name),
                              set ? QStringLiteral("1") : QStringLiteral("0"),
                              set != ((before.eflags >> flag.bit & 1) != 0)});
    }
    return groups;
}
