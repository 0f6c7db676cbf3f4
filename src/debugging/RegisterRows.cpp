/*
 * Turns two machine states into the rows and sentences shown for them, keeping no state of its
 * own. RegisterGroups walks the constant tables below, takes each name, value and tip from the
 * present state and uses the earlier one only to mark changes. Which groups and how many rows come
 * out depends on the present mode alone, and RegisterModel relies on that to update values in
 * place. ModeText and TransitionText both get the privilege level from CurrentPrivilege.
 */
#include "debugging/RegisterRows.h"

#include "debugging/DescriptorText.h"

#include <QStringList>

namespace {

struct Shown {
    const char* name; // the 16-bit name; the 32-bit one has E before it
    Register source;
};

// The order here is the order of the rows, as in the tables after it.
constexpr Shown GeneralRegisters[] = {
    {"AX", Register::EAX}, {"BX", Register::EBX}, {"CX", Register::ECX},
    {"DX", Register::EDX}, {"SI", Register::ESI}, {"DI", Register::EDI},
    {"BP", Register::EBP}, {"SP", Register::ESP}, {"IP", Register::EIP},
};

struct NamedSegment {
    const char* name;
    Segment segment;
};

constexpr NamedSegment SegmentRegisters[] = {
    {"CS", Segment::CS}, {"DS", Segment::DS}, {"ES", Segment::ES},
    {"SS", Segment::SS}, {"FS", Segment::FS}, {"GS", Segment::GS},
};

// A flag's meaning is the view's (the reference has them); a control bit's is here.
struct Bit {
    const char* name;
    int bit;
    // Left empty in the flag tables; only BitsTip reads it, and that is called with the control
    // tables.
    const char* meaning = "";
};

// Bits 1, 3 and 5 are reserved by the processor and have no row.
constexpr Bit Flags[] = {{"CF", 0}, {"PF", 2}, {"AF", 4},  {"ZF", 6}, {"SF", 7},
                         {"TF", 8}, {"IF", 9}, {"DF", 10}, {"OF", 11}};
// Outside real mode; IOPL has two bits and is shown apart.
constexpr Bit ProtectedFlags[] = {{"NT", 14}, {"RF", 16}, {"VM", 17}};

constexpr Bit Cr0Bits[] = {
    {"PE", 0, "保护模式"},      {"MP", 1, "监控协处理器"}, {"EM", 2, "模拟协处理器"},
    {"TS", 3, "任务已切换"},    {"ET", 4, "扩展类型"},     {"NE", 5, "数值错误报告"},
    {"WP", 16, "写保护"},       {"AM", 18, "对齐检查"},    {"NW", 29, "不写透"},
    {"CD", 30, "禁用高速缓存"}, {"PG", 31, "分页"},
};

constexpr Bit Cr4Bits[] = {
    {"VME", 0, "虚拟 8086 模式扩展"},
    {"PVI", 1, "保护模式虚拟中断"},
    {"TSD", 2, "时间戳仅限特权级 0"},
    {"DE", 3, "调试扩展"},
    {"PSE", 4, "4 MB 页"},
    {"PAE", 5, "物理地址扩展"},
    {"MCE", 6, "机器检查"},
    {"PGE", 7, "全局页"},
    {"PCE", 8, "性能计数器"},
};

// The digits are a minimum, filled up with zeros: 0x1F in 4 digits gives 001F, while 0x12345 in 4
// digits still comes out whole as 12345.
QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Virtual-8086 mode does not count: its registers go by their 16-bit names unless the high half is
// in use.
bool Protected(const MachineState& state) {
    return state.mode() == CpuMode::Protected16 || state.mode() == CpuMode::Protected32;
}

// Names the bits that are set, in table order: 0x80000011 with Cr0Bits gives "PE ET PG". Bits
// outside the table are passed over, and with none set the result is empty.
template <std::size_t N> QString SetBits(std::uint32_t value, const Bit (&bits)[N]) {
    QStringList set;
    for (const Bit& bit : bits)
        if (value >> bit.bit & 1)
            set << QString::fromLatin1(bit.name);
    return set.join(QLatin1Char(' '));
}

// One line for each bit of the table, set or clear, such as "PE=1 保护模式". The meanings are decoded
// as UTF-8, since Latin-1 would garble the Chinese.
template <std::size_t N> QString BitsTip(std::uint32_t value, const Bit (&bits)[N]) {
    QStringList lines;
    for (const Bit& bit : bits)
        lines << QStringLiteral("%1=%2 %3")
                     .arg(QString::fromLatin1(bit.name))
                     .arg(value >> bit.bit & 1)
                     .arg(QString::fromUtf8(bit.meaning));
    return lines.join(QLatin1Char('\n'));
}

// The whole register is compared, so a change in a bit that no table names marks the row too.
RegisterRow ControlRow(const char* name, std::uint32_t now, std::uint32_t before, QString value,
                       QString tip) {
    return {QString::fromLatin1(name), std::move(value), now != before, std::move(tip)};
}

// A segment register outside real mode: the selector and the cache the processor holds.
QString SegmentValue(const SegmentRegister& held) {
    // Without a descriptor read, base, limit and attributes have nothing to show; only the
    // selector does. LDTR and TR come through here as well.
    if (!held.cache.known)
        return QStringLiteral("%1（描述符未读到）").arg(Hex(held.selector, 4));
    return QStringLiteral("%1 基址 %2 界限 %3 属性 %4")
        .arg(Hex(held.selector, 4), Hex(held.cache.base, 8), Hex(held.cache.limit, 8),
             Hex(held.cache.attributes, 4));
}

// The selector can be spelled out in any case; the attributes get a second line only where the
// descriptor is known.
QString SegmentTip(const SegmentRegister& held) {
    QString tip =
        QStringLiteral("选择子 %1：%2").arg(Hex(held.selector, 4), SelectorText(held.selector));
    if (held.cache.known)
        tip += QLatin1Char('\n') + AttributesText(held.cache.attributes);
    return tip;
}

// The limit of GDTR and IDTR is 16 bits wide, hence four digits against the eight of a segment's
// limit.
QString TableValue(const TableRegister& table) {
    return QStringLiteral("基址 %1 界限 %2").arg(Hex(table.base, 8), Hex(table.limit, 4));
}

} // namespace

std::vector<RegisterGroup> RegisterGroups(const MachineState& now, const MachineState& before) {
    const bool wide = Protected(now);
    std::vector<RegisterGroup> groups;
    // This reference, like those to the later groups, may be used only until the next
    // emplace_back: that call can move the vector's elements and leave it dangling. Fill each
    // group completely before adding another.
    RegisterGroup& general = groups.emplace_back(RegisterGroup{QStringLiteral("通用"), {}});
    for (const Shown& shown : GeneralRegisters) {
        const std::uint32_t value = now[shown.source];
        // In real mode 0x1234 shows as AX 1234, but 0x00012345 as EAX 00012345, so that no high
        // half goes unseen.
        const bool full = wide || value > 0xFFFF;
        general.rows.push_back(
            {(full ? QStringLiteral("E") : QString()) + QString::fromLatin1(shown.name),
             Hex(value, full ? 8 : 4),
             value != before[shown.source],
             {}});
    }
    RegisterGroup& segments = groups.emplace_back(RegisterGroup{QStringLiteral("段"), {}});
    for (const NamedSegment& shown : SegmentRegisters) {
        const SegmentRegister& held = now.segment(shown.segment);
        const SegmentRegister& was = before.segment(shown.segment);
        // A real-mode base is normally the selector times 16, at most FFFF0, so five digits hold
        // it. Only the selector decides the mark here; in the other modes the whole segment
        // register is compared.
        if (now.mode() == CpuMode::Real)
            segments.rows.push_back({QString::fromLatin1(shown.name), Hex(held.selector, 4),
                                     held.selector != was.selector,
                                     QStringLiteral("基址 %1").arg(Hex(held.cache.base, 5))});
        else
            segments.rows.push_back({QString::fromLatin1(shown.name), SegmentValue(held),
                                     held != was, SegmentTip(held)});
    }
    // Virtual-8086 mode takes this branch too, as the descriptor tables and control registers are
    // in force there.
    if (now.mode() != CpuMode::Real) {
        RegisterGroup& system = groups.emplace_back(RegisterGroup{QStringLiteral("系统"), {}});
        system.rows.push_back({QStringLiteral("GDTR"), TableValue(now.gdtr),
                               now.gdtr != before.gdtr,
                               QStringLiteral("全局描述符表的线性基址和界限")});
        system.rows.push_back({QStringLiteral("IDTR"), TableValue(now.idtr),
                               now.idtr != before.idtr,
                               QStringLiteral("中断描述符表的线性基址和界限")});
        system.rows.push_back({QStringLiteral("LDTR"), SegmentValue(now.ldtr),
                               now.ldtr != before.ldtr, SegmentTip(now.ldtr)});
        system.rows.push_back(
            {QStringLiteral("TR"), SegmentValue(now.tr), now.tr != before.tr, SegmentTip(now.tr)});

        RegisterGroup& control = groups.emplace_back(RegisterGroup{QStringLiteral("控制"), {}});
        // Indexed by register number; CR1 is reserved and gets no row.
        const auto& cr = now.control;
        const auto& was = before.control;
        // trimmed() takes off the space left at the end when SetBits finds nothing.
        control.rows.push_back(
            ControlRow("CR0", cr[0], was[0],
                       (Hex(cr[0], 8) + QLatin1Char(' ') + SetBits(cr[0], Cr0Bits)).trimmed(),
                       BitsTip(cr[0], Cr0Bits)));
        control.rows.push_back(ControlRow("CR2", cr[2], was[2], Hex(cr[2], 8),
                                          QStringLiteral("最近一次页错误的线性地址")));
        // The low 12 bits of CR3 are no part of the address: 0x00101018 gives 00101000 in the tip.
        control.rows.push_back(
            ControlRow("CR3", cr[3], was[3], Hex(cr[3], 8),
                       QStringLiteral("页目录的物理地址 %1").arg(Hex(cr[3] & 0xFFFFF000, 8))));
        control.rows.push_back(
            ControlRow("CR4", cr[4], was[4],
                       (Hex(cr[4], 8) + QLatin1Char(' ') + SetBits(cr[4], Cr4Bits)).trimmed(),
                       BitsTip(cr[4], Cr4Bits)));
    }
    RegisterGroup& flags = groups.emplace_back(RegisterGroup{QStringLiteral("标志"), {}});
    // RF and VM lie above bit 15, so either one being set is enough for the long name and eight
    // digits.
    const bool wideFlags = wide || now.eflags > 0xFFFF;
    flags.rows.push_back({wideFlags ? QStringLiteral("EFLAGS") : QStringLiteral("FLAGS"),
                          Hex(now.eflags, wideFlags ? 8 : 4),
                          now.eflags != before.eflags,
                          {}});
    // Marks a flag by its own bit: from 0x206 to 0x246 the FLAGS row and ZF are marked, and the
    // other flags are not.
    const auto flagRow = [&](const Bit& flag) {
        const bool set = (now.eflags >> flag.bit & 1) != 0;
        flags.rows.push_back({QString::fromLatin1(flag.name),
                              set ? QStringLiteral("1") : QStringLiteral("0"),
                              set != ((before.eflags >> flag.bit & 1) != 0),
                              {}});
    };
    for (const Bit& flag : Flags)
        flagRow(flag);
    if (now.mode() != CpuMode::Real) {
        // Bits 12 and 13 taken as one number: 0x3202 gives 3.
        const std::uint32_t iopl = now.eflags >> 12 & 3;
        flags.rows.push_back(
            {QStringLiteral("IOPL"), QString::number(iopl), iopl != (before.eflags >> 12 & 3), {}});
        for (const Bit& flag : ProtectedFlags)
            flagRow(flag);
    }
    return groups;
}

int CurrentPrivilege(const MachineState& state) {
    switch (state.mode()) {
    case CpuMode::Real:
        return 0;
    // CS holds a real-mode style segment value here, so its low two bits say nothing about
    // privilege.
    case CpuMode::Virtual8086:
        return 3;
    default:
        return state.segment(Segment::CS).selector & 3;
    }
}

QString ModeText(const MachineState& state) {
    QString mode;
    switch (state.mode()) {
    case CpuMode::Real:
        // Returns at once, so neither paging nor CPL is added for real mode.
        return QStringLiteral("实模式");
    case CpuMode::Virtual8086:
        mode = QStringLiteral("虚拟 8086");
        break;
    case CpuMode::Protected16:
        mode = QStringLiteral("16 位保护模式");
        break;
    case CpuMode::Protected32:
        mode = QStringLiteral("32 位保护模式");
        break;
    }
    // The parts are added in this order, as in "32 位保护模式，分页，CPL 3".
    if (state.paging())
        mode += QStringLiteral("，分页");
    return mode + QStringLiteral("，CPL %1").arg(CurrentPrivilege(state));
}

// Compares two stops and joins what it finds, so a task switch that also changes the CPL gives
// both notes. The mask 0xFFFC leaves out the RPL, so selectors 0 to 3 all count as null: TR going
// from 0000 to 0028 reads as a load, from 0028 to 0030 as a task switch. With real mode on either
// side there is nothing to report.
QString TransitionText(const MachineState& before, const MachineState& now) {
    if (now.mode() == CpuMode::Real || before.mode() == CpuMode::Real)
        return {};
    QStringList notes;
    // A first TR is ltr's, not a switch from a task.
    if (now.tr.selector != before.tr.selector && (before.tr.selector & 0xFFFC) == 0)
        notes << QStringLiteral("TR 装入 %1").arg(Hex(now.tr.selector, 4));
    else if (now.tr.selector != before.tr.selector)
        notes << QStringLiteral("任务切换：TR %1 → %2")
                     .arg(Hex(before.tr.selector, 4), Hex(now.tr.selector, 4));
    // A lower number is more privilege: 3 to 0 is a rise, and leaving virtual-8086 mode for level
    // 0 counts as one.
    const int was = CurrentPrivilege(before);
    const int is = CurrentPrivilege(now);
    if (is < was)
        notes << QStringLiteral("经门进入特权级 %1（原为 %2）").arg(is).arg(was);
    else if (is > was)
        notes << QStringLiteral("返回特权级 %1（原为 %2）").arg(is).arg(was);
    return notes.join(QStringLiteral("；"));
}
