/*
 * Formats a stopped machine's registers, descriptor tables, task state, page mappings, memory and
 * breakpoints as text for the console. The functions work only on what they are passed and keep no
 * state between calls, so they can run in any order. Raw bytes are read through little-endian
 * helpers that tolerate short input. Segment registers, tables and the task register share one
 * descriptor decoder: a register's cache is first packed back into eight descriptor bytes, then
 * described like a table entry. Breakpoint listings and the confirmation of a new breakpoint share
 * their column texts too. Blocks of several lines are joined without a trailing newline.
 */
#include "debugging/ConsoleText.h"

#include "debugging/DescriptorText.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// The width counts hex digits without the 0x and is only a minimum: 0x7c00 with 8 digits gives
// 0x00007c00, while a value needing more digits is printed whole.
QString TextHex(std::uint64_t value, int digits) {
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

// Reads little-endian and counts bytes past the end as zero, so a short view gives a partial value
// instead of an access out of bounds. Callers that must tell a missing field from a zero one check
// the size themselves.
std::uint32_t DwordAt(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended where char is
    // signed, and would set all the bits above it.
    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Cutting the view two bytes after the start makes the upper half of the dword zero, so the
// narrowing loses nothing and a word at the very end can still be read.
std::uint16_t WordAt(std::string_view bytes, std::size_t at) {
    return std::uint16_t(DwordAt(bytes.substr(0, std::min(bytes.size(), at + 2)), at));
}

// One single-bit flag: its position and its lower-case name. Fields wider than a bit, such as
// IOPL, don't fit here and are printed separately.
struct Bit {
    int bit;
    const char* name;
};

// The named bits from the highest down, each in capitals where it is set.
QString BitNames(std::uint32_t value, const Bit* bits, std::size_t count) {
    QStringList names;
    // The output follows the array's order, so each table must already run from high to low. With
    // us, rw and p at bits 2, 1 and 0, the value 3 gives "us RW P".
    for (std::size_t i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(bits[i].name);
        names << ((value >> bits[i].bit & 1) ? name.toUpper() : name);
    }
    return names.join(u' ');
}

// The two dwords of a descriptor as the processor's cache of it gives them back.
std::string DescriptorBytes(const SegmentCache& cache) {
    // Attribute bit 15 is the granularity bit. The cache's limit is in bytes, but the descriptor's
    // 20-bit field then counts 4 KiB pages, so 0xFFFFFFFF has to become 0xFFFFF to fit.
    const bool pages = (cache.attributes & 0x8000) != 0;
    const std::uint32_t limit = pages ? cache.limit >> 12 : cache.limit;
    const std::uint32_t low = (cache.base & 0xFFFF) << 16 | (limit & 0xFFFF);
    // The base and the limit are scattered over both dwords. A flat code segment with base 0,
    // limit 0xFFFFFFFF and attributes 0xC09B gives low 0x0000FFFF and high 0x00CF9B00. The
    // attributes' bits 8 to 11 are masked out because the limit's top four bits go there.
    const std::uint32_t high = (cache.base & 0xFF000000) | (cache.attributes & 0xF000) << 8 |
                               (limit & 0xF0000) | (cache.attributes & 0xFF) << 8 |
                               (cache.base >> 16 & 0xFF);
    std::string bytes(8, '\0');
    // Stored low byte first, low dword first, the layout that DwordAt and the descriptor decoders
    // read.
    for (int i = 0; i < 4; ++i) {
        bytes[std::size_t(i)] = char(low >> (8 * i));
        bytes[std::size_t(4 + i)] = char(high >> (8 * i));
    }
    return bytes;
}

// Expects a gate's attributes: DescriptorLine has already turned away reserved types and anything
// that is not a gate. Type bit 3 chooses the 32-bit form and the lower three bits the sort of
// gate.
QString GateLine(const GateDescriptor& gate) {
    const int type = gate.attributes & 0x0F;
    const QString width = (type & 0x8) ? QStringLiteral("32-bit ") : QStringLiteral("16-bit ");
    // The privilege level is attribute bits 5 and 6: 0x8E gives 0 and 0xEE gives 3.
    const QString dpl = QStringLiteral(", DPL=%1").arg(gate.attributes >> 5 & 3);
    // A task gate names only a TSS selector, so it returns before the offset and the width come
    // into the text.
    if (type == 0x5)
        return QStringLiteral("Task Gate target=%1").arg(TextHex(gate.selector, 4)) + dpl;
    const QString target =
        QStringLiteral(" target=%1:%2").arg(TextHex(gate.selector, 4), TextHex(gate.offset, 8));
    if ((type & 0x7) == 0x4)
        return width + QStringLiteral("Call Gate") + target +
               QStringLiteral(", %1 params").arg(gate.parameters) + dpl;
    if ((type & 0x7) == 0x6)
        return width + QStringLiteral("Interrupt Gate") + target + dpl;
    return width + QStringLiteral("Trap Gate") + target + dpl;
}

// Bits 1 and 2 of the type mean different things for code and data, so bit 3 must be tested first.
// Attributes 0x9B read as code, Execute/Read, Non-Conforming, Accessed; 0x93 as data, Read/Write,
// Accessed.
QString SegmentLine(const SegmentCache& cache) {
    const int type = cache.attributes & 0x0F;
    const QString place =
        QStringLiteral(", base=%1, limit=%2").arg(TextHex(cache.base, 8), TextHex(cache.limit, 8));
    // Attribute bit 4 is set for code and data and clear for system segments, whose type is a
    // plain number looked up in the switch below.
    if (cache.attributes & 0x0010) {
        QStringList parts;
        if (type & 0x8) {
            parts << QStringLiteral("Code segment") + place
                  << ((type & 0x2) ? QStringLiteral("Execute/Read")
                                   : QStringLiteral("Execute-Only"))
                  << ((type & 0x4) ? QStringLiteral("Conforming")
                                   : QStringLiteral("Non-Conforming"));
            if (type & 0x1)
                parts << QStringLiteral("Accessed");
            parts << (cache.big() ? QStringLiteral("32-bit") : QStringLiteral("16-bit"));
        } else {
            parts << QStringLiteral("Data segment") + place
                  << ((type & 0x2) ? QStringLiteral("Read/Write") : QStringLiteral("Read-Only"));
            if (type & 0x4)
                parts << QStringLiteral("Expand-Down");
            if (type & 0x1)
                parts << QStringLiteral("Accessed");
        }
        return parts.join(QStringLiteral(", "));
    }
    switch (type) {
    case 0x1:
        return QStringLiteral("Available 16-bit TSS") + place;
    case 0x3:
        return QStringLiteral("Busy 16-bit TSS") + place;
    case 0x9:
        return QStringLiteral("Available 32-bit TSS") + place;
    case 0xB:
        return QStringLiteral("Busy 32-bit TSS") + place;
    default: // 0x2, the one system segment left
        return QStringLiteral("LDT") + place;
    }
}

// These four types are reserved only while attribute bit 4 is clear; with it set, the same numbers
// are ordinary code and data types. DescriptorLine asks this before decoding, so that
// SegmentLine's default case can stand for an LDT.
bool IsReservedType(std::uint16_t attributes) {
    const int type = attributes & 0x0F;
    return !(attributes & 0x0010) && (type == 0x0 || type == 0x8 || type == 0xA || type == 0xD);
}

// The first line is given for every register, with dh and dl the high and low dwords rebuilt from
// the cache. The decoded line follows only when the cache is known and present; an unknown cache
// gets a note instead.
QString SegmentRegisterLine(const char* name, const SegmentRegister& reg) {
    const std::string bytes = DescriptorBytes(reg.cache);
    const bool valid = reg.cache.known && reg.cache.present();
    QString text = QStringLiteral("%1:%2, dh=%3, dl=%4, valid=%5")
                       .arg(QString::fromLatin1(name), TextHex(reg.selector, 4),
                            TextHex(DwordAt(bytes, 4), 8), TextHex(DwordAt(bytes, 0), 8))
                       .arg(valid ? 1 : 0);
    if (!reg.cache.known)
        return text + QStringLiteral("\n\t（描述符缓存没能读出）");
    if (valid)
        text += u'\n' + (u'\t' + DescriptorLine(bytes));
    return text;
}

// The value must have no bits set above the unit's width, which holds for ExamineText because it
// assembles exactly unitBytes bytes.
QString UnitText(std::uint64_t value, int unitBytes, char format) {
    const int bits = unitBytes * 8;
    switch (format) {
    case 'd': {
        // Sign-extends without a case for each width: for the byte 0xFF, flipping the sign bit
        // gives 0x7F and subtracting 0x80 gives -1. The unsigned wrap is intended, and the same
        // steps work for eight bytes.
        const std::uint64_t sign = 1ull << (bits - 1);
        const auto signedValue = std::int64_t((value ^ sign) - sign);
        return QString::number(signedValue);
    }
    case 'u':
        return QString::number(value);
    case 'o':
        return QStringLiteral("0") + QString::number(value, 8);
    case 't':
        // Padded to the unit's full width, so the byte 5 is printed as 00000101.
        return QStringLiteral("%1").arg(value, bits, 2, QLatin1Char('0'));
    case 'c': {
        // A wider unit shows its first byte, as the character it starts with.
        const auto c = char(value & 0xFF);
        // Only printable ASCII is shown in quotes. Bytes from 0x80 up fail one of the two tests
        // whether char is signed or not, and come out as three octal digits like the control
        // characters: 0x0A becomes \012.
        if (c >= 0x20 && c < 0x7F)
            return QStringLiteral("'%1'").arg(QLatin1Char(c));
        return QStringLiteral("\\%1").arg(value & 0xFF, 3, 8, QLatin1Char('0'));
    }
    default:
        return TextHex(value, unitBytes * 2);
    }
}

// Only logical addresses have a segment to show; linear and physical ones are a single number of
// 12 digits, and Columns tells them apart by the type column.
QString BreakpointAddress(const Address& address) {
    if (address.space == AddressSpace::Logical)
        return QStringLiteral("%1:%2").arg(TextHex(address.segment, 4), TextHex(address.offset, 8));
    return TextHex(address.offset, 12);
}

// Any leaves the switch for the final return, so the function gives a text on every path. ModeName
// and Columns are built the same way.
QString AccessName(Breakpoint::Access access) {
    switch (access) {
    case Breakpoint::Access::Read:
        return QStringLiteral("rd watch");
    case Breakpoint::Access::Write:
        return QStringLiteral("wr watch");
    case Breakpoint::Access::Any:
        break;
    }
    return QStringLiteral("rw watch");
}

QString ModeName(Breakpoint::Mode mode) {
    switch (mode) {
    case Breakpoint::Mode::Any:
        break;
    case Breakpoint::Mode::Protected:
        return QStringLiteral("进入保护模式");
    case Breakpoint::Mode::Real:
        return QStringLiteral("回到实模式");
    case Breakpoint::Mode::PagingOn:
        return QStringLiteral("开启分页");
    case Breakpoint::Mode::PagingOff:
        return QStringLiteral("关闭分页");
    }
    return QStringLiteral("模式改变");
}

// The type column and the address column of a numbered breakpoint.
std::pair<QString, QString> Columns(const Breakpoint& breakpoint) {
    // Both the listing and BreakpointSetText take their words from here, so a change shows in
    // both.
    switch (breakpoint.kind) {
    case Breakpoint::Kind::Address:
        switch (breakpoint.address.space) {
        case AddressSpace::Physical:
            return {QStringLiteral("pbreakpoint"), BreakpointAddress(breakpoint.address)};
        case AddressSpace::Linear:
            return {QStringLiteral("lbreakpoint"), BreakpointAddress(breakpoint.address)};
        case AddressSpace::Logical:
            break;
        }
        return {QStringLiteral("vbreakpoint"), BreakpointAddress(breakpoint.address)};
    case Breakpoint::Kind::Watch: {
        // A watch set on a label shows the label and its file in place of the numeric address.
        QString where = breakpoint.label.isEmpty()
                            ? BreakpointAddress(breakpoint.address)
                            : QStringLiteral("%1（%2）").arg(breakpoint.label, breakpoint.file);
        return {AccessName(breakpoint.access),
                where + QStringLiteral(" 起 %1 字节").arg(breakpoint.length)};
    }
    case Breakpoint::Kind::Interrupt: {
        QString where = QStringLiteral("int %1h").arg(breakpoint.vector, 2, 16, QLatin1Char('0'));
        // Tests whether an AH value was given, not whether it is nonzero, so a breakpoint on
        // ah=00h still shows its condition.
        if (breakpoint.ah)
            where += QStringLiteral(", ah=%1h").arg(*breakpoint.ah, 2, 16, QLatin1Char('0'));
        return {QStringLiteral("interrupt"), where};
    }
    case Breakpoint::Kind::ModeChange:
        break;
    }
    return {QStringLiteral("modebp"), ModeName(breakpoint.mode)};
}

// Positive widths align right and negative ones left. The widths 3, 15, 5 and 4 match the heading
// in BreakpointsText and must change with it. The address is put in last, so a percent sign in a
// label or file name is not taken for a placeholder.
QString Row(const QString& number, const QString& type, bool enabled, const QString& address) {
    return QStringLiteral("%1 %2%3%4%5")
        .arg(number, 3)
        .arg(type, -15)
        .arg(QStringLiteral("keep"), -5)
        .arg(enabled ? QStringLiteral("y") : QStringLiteral("n"), -4)
        .arg(address);
}

} // namespace

QString RegistersText(const MachineState& state) {
    static const char* const Names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    QStringList lines;
    // The names are matched to the values by position, so they must keep the order of
    // state.general and be no fewer than its elements. Each value appears in hex and again in
    // decimal.
    for (std::size_t i = 0; i < state.general.size(); ++i)
        lines << QStringLiteral("%1: %2 %3")
                     .arg(QString::fromLatin1(Names[i]), TextHex(state.general[i], 8))
                     .arg(state.general[i]);
    lines << QStringLiteral("eip: %1").arg(TextHex(state.eip, 8));
    static constexpr Bit Flags[] = {{21, "id"}, {20, "vip"}, {19, "vif"}, {18, "ac"},
                                    {17, "vm"}, {16, "rf"},  {14, "nt"}};
    static constexpr Bit Low[] = {{11, "of"}, {10, "df"}, {9, "if"}, {8, "tf"}, {7, "sf"},
                                  {6, "zf"},  {4, "af"},  {2, "pf"}, {0, "cf"}};
    // IOPL is two bits wide, 12 and 13, so it stands as a number between the two groups of flags:
    // eflags 0x3202 gives IOPL=3 and a capital IF.
    lines << QStringLiteral("eflags %1: %2 IOPL=%3 %4")
                 .arg(TextHex(state.eflags, 8), BitNames(state.eflags, Flags, std::size(Flags)))
                 .arg(state.eflags >> 12 & 3)
                 .arg(BitNames(state.eflags, Low, std::size(Low)));
    return lines.join(u'\n');
}

QString SegmentRegistersText(const MachineState& state) {
    QStringList lines;
    // The books' debugger's order.
    lines << SegmentRegisterLine("es", state.segment(Segment::ES))
          << SegmentRegisterLine("cs", state.segment(Segment::CS))
          << SegmentRegisterLine("ss", state.segment(Segment::SS))
          << SegmentRegisterLine("ds", state.segment(Segment::DS))
          << SegmentRegisterLine("fs", state.segment(Segment::FS))
          << SegmentRegisterLine("gs", state.segment(Segment::GS))
          << SegmentRegisterLine("ldtr", state.ldtr) << SegmentRegisterLine("tr", state.tr);
    lines << QStringLiteral("gdtr:base=%1, limit=0x%2")
                 .arg(TextHex(state.gdtr.base, 8))
                 .arg(state.gdtr.limit, 0, 16);
    lines << QStringLiteral("idtr:base=%1, limit=0x%2")
                 .arg(TextHex(state.idtr.base, 8))
                 .arg(state.idtr.limit, 0, 16);
    // In real mode the tables and caches above were not read from the machine, so the note has to
    // go with the numbers.
    if (state.mode() == CpuMode::Real)
        lines << RealModeTablesNote();
    return lines.join(u'\n');
}

QString ControlRegistersText(const MachineState& state) {
    static constexpr Bit Cr0[] = {{31, "pg"}, {30, "cd"}, {29, "nw"}, {18, "ac"},
                                  {16, "wp"}, {5, "ne"},  {4, "et"},  {3, "ts"},
                                  {2, "em"},  {1, "mp"},  {0, "pe"}};
    static constexpr Bit Cr4[] = {
        {22, "pke"},        {21, "smap"},  {20, "smep"}, {18, "osxsave"}, {17, "pcid"},
        {16, "fsgsbase"},   {14, "smx"},   {13, "vmx"},  {12, "la57"},    {11, "umip"},
        {10, "osxmmexcpt"}, {9, "osfxsr"}, {8, "pce"},   {7, "pge"},      {6, "mce"},
        {5, "pae"},         {4, "pse"},    {3, "de"},    {2, "tsd"},      {1, "pvi"},
        {0, "vme"}};
    // The control array is indexed by register number. CR3 has no flag list, only the two cache
    // bits 4 and 3 picked out below.
    const std::uint32_t cr3 = state.control[3];
    return QStringList{
        QStringLiteral("CR0=%1: %2")
            .arg(TextHex(state.control[0], 8), BitNames(state.control[0], Cr0, std::size(Cr0))),
        QStringLiteral("CR2=page fault linear address=%1").arg(TextHex(state.control[2], 8)),
        QStringLiteral("CR3=%1: PCD=page-level cache disable=%2, PWT=page-level write-through=%3")
            .arg(TextHex(cr3, 8))
            .arg(cr3 >> 4 & 1)
            .arg(cr3 >> 3 & 1),
        QStringLiteral("CR4=%1: %2")
            .arg(TextHex(state.control[4], 8), BitNames(state.control[4], Cr4, std::size(Cr4)))}
        .join(u'\n');
}

QString RealModeTablesNote() {
    return QStringLiteral("（实模式下调试器不向 QEMU 读 GDTR、IDTR 和描述符缓存：缓存按段值×16 "
                          "给出，GDTR、IDTR 显示为 0；置 CR0.PE 之后才是读出的值。）");
}

QString DescriptorLine(std::string_view bytes) {
    const std::uint32_t low = DwordAt(bytes, 0);
    const std::uint32_t high = DwordAt(bytes, 4);
    // Takes bits 8 to 23 of the high dword and masks out the four limit bits in their middle:
    // 0x00CF9B00 gives 0xC09B, the attribute layout DescriptorBytes packs.
    const auto attributes = std::uint16_t(high >> 8 & 0xF0FF);
    const QString unknown =
        QStringLiteral("??? descriptor hi=%1, lo=%2").arg(TextHex(high, 8), TextHex(low, 8));
    // A short entry, a clear present bit (0x80) or a reserved type is shown as raw dwords. An
    // all-zero null descriptor ends here too, as its present bit is clear.
    if (bytes.size() < 8 || !(attributes & 0x0080) || IsReservedType(attributes))
        return unknown;
    // Gates keep a selector and an offset where segments keep base and limit, so the two need
    // different decoders.
    if (IsGate(attributes)) {
        const auto gate = DecodeGate(bytes);
        return gate ? GateLine(*gate) : unknown;
    }
    const auto segment = DecodeDescriptor(bytes);
    return segment ? SegmentLine(*segment) : unknown;
}

QString TableText(const DescriptorTable& table, TableKind kind) {
    // A table under any other name is taken for real-mode vectors. For an interrupt table this
    // changes the heading and prefix, and it makes the entries read as four-byte far pointers
    // instead of descriptors.
    const bool vectors = table.name != QLatin1String("GDT") && table.name != QLatin1String("LDT") &&
                         table.name != QLatin1String("IDT");
    QString head;
    QString prefix;
    switch (kind) {
    case TableKind::Global:
        head = QStringLiteral("Global Descriptor Table");
        prefix = QStringLiteral("GDT");
        break;
    case TableKind::Local:
        head = QStringLiteral("Local Descriptor Table");
        prefix = QStringLiteral("LDT");
        break;
    case TableKind::Interrupt:
        head = vectors ? QStringLiteral("Interrupt Vector Table")
                       : QStringLiteral("Interrupt Descriptor Table");
        prefix = vectors ? QStringLiteral("IVT") : QStringLiteral("IDT");
        break;
    }
    // With no entries at all the reason stands alone. If some entries were read, they are listed
    // first and the reason follows at the end.
    if (!table.unreadable.isEmpty() && table.entries.empty())
        return table.unreadable + QStringLiteral("。");
    QStringList lines;
    lines << QStringLiteral("%1 (base=%2, limit=%3):")
                 .arg(head, TextHex(table.base, 8))
                 .arg(table.limit);
    for (const TableEntry& entry : table.entries) {
        QString index;
        // Interrupt entries are labelled by vector number, the others by the selector that would
        // load them, with privilege bits zero: entry 2 is 0x0010 in the GDT and 0x0014 in the LDT,
        // where bit 2 selects the local table.
        if (kind == TableKind::Interrupt)
            index = TextHex(std::uint32_t(entry.index), 2);
        else
            index =
                TextHex(std::uint32_t(entry.index) << 3 | (kind == TableKind::Local ? 4u : 0u), 4);
        QString text;
        // A vector stores its offset first and its segment second, the reverse of how it is
        // written: bytes 53 ff 00 f0 give f000:ff53.
        if (vectors)
            text = QStringLiteral("%1:%2")
                       .arg(WordAt(entry.bytes, 2), 4, 16, QLatin1Char('0'))
                       .arg(WordAt(entry.bytes, 0), 4, 16, QLatin1Char('0'));
        else
            text = DescriptorLine(entry.bytes);
        lines << QStringLiteral("%1[%2]=%3").arg(prefix, index, text);
    }
    if (!table.unreadable.isEmpty())
        lines << table.unreadable + QStringLiteral("。");
    return lines.join(u'\n');
}

QString TaskStateText(const MachineState& state, std::string_view bytes) {
    const SegmentCache& cache = state.tr.cache;
    const bool wide = (cache.attributes & 0x8) != 0; // the type's bit 3: a 32-bit TSS
    QStringList lines;
    lines << QStringLiteral("tr:%1 (%2)")
                 .arg(TextHex(state.tr.selector, 4), DescriptorLine(DescriptorBytes(cache)));
    // Byte offset and size of one field in the segment. Rows with fewer than four fields leave the
    // rest zero-initialized, so a null name marks an unused slot.
    struct Field {
        const char* name;
        std::size_t at;
        int size;
    };
    // Each line one row of the segment as the processor's manuals draw it.
    static constexpr std::array<std::array<Field, 4>, 9> Wide{{
        {{{"link", 0, 2}}},
        {{{"esp0", 4, 4}, {"ss0", 8, 2}}},
        {{{"esp1", 12, 4}, {"ss1", 16, 2}}},
        {{{"esp2", 20, 4}, {"ss2", 24, 2}}},
        {{{"cr3", 28, 4}, {"eip", 32, 4}, {"eflags", 36, 4}}},
        {{{"eax", 40, 4}, {"ecx", 44, 4}, {"edx", 48, 4}, {"ebx", 52, 4}}},
        {{{"esp", 56, 4}, {"ebp", 60, 4}, {"esi", 64, 4}, {"edi", 68, 4}}},
        {{{"es", 72, 2}, {"cs", 76, 2}, {"ss", 80, 2}, {"ds", 84, 2}}},
        {{{"fs", 88, 2}, {"gs", 92, 2}, {"ldt", 96, 2}, {"iomap", 102, 2}}},
    }};
    // The 16-bit segment has its own layout, with word-sized fields and neither cr3 nor fs and gs.
    // Its ldt word is printed after the rows, since the last row already holds four fields.
    static constexpr std::array<std::array<Field, 4>, 8> Narrow{{
        {{{"link", 0, 2}}},
        {{{"sp0", 2, 2}, {"ss0", 4, 2}}},
        {{{"sp1", 6, 2}, {"ss1", 8, 2}}},
        {{{"sp2", 10, 2}, {"ss2", 12, 2}}},
        {{{"ip", 14, 2}, {"flags", 16, 2}}},
        {{{"ax", 18, 2}, {"cx", 20, 2}, {"dx", 22, 2}, {"bx", 24, 2}}},
        {{{"sp", 26, 2}, {"bp", 28, 2}, {"si", 30, 2}, {"di", 32, 2}}},
        {{{"es", 34, 2}, {"cs", 36, 2}, {"ss", 38, 2}, {"ds", 40, 2}}},
    }};
    const auto row = [&](const std::array<Field, 4>& fields) {
        QStringList parts;
        for (const Field& field : fields) {
            // Fields not wholly inside the bytes are left out rather than shown as zero. With 100
            // bytes of a 32-bit segment, ldt at 96 is printed but iomap at 102 is not; a row left
            // with no fields adds no line.
            if (!field.name || field.at + std::size_t(field.size) > bytes.size())
                continue;
            const std::uint32_t value =
                field.size == 4 ? DwordAt(bytes, field.at) : WordAt(bytes, field.at);
            parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(field.name),
                                                 TextHex(value, field.size * 2));
        }
        if (!parts.isEmpty())
            lines << parts.join(QStringLiteral(", "));
    };
    if (wide) {
        for (const auto& fields : Wide)
            row(fields);
        // The debug trap flag is bit 0 of the word at 100, so one byte past 100 is enough to read
        // it.
        if (bytes.size() > 100)
            lines << QStringLiteral("T=%1").arg(WordAt(bytes, 100) & 1);
    } else {
        for (const auto& fields : Narrow)
            row(fields);
        if (bytes.size() >= 44)
            lines << QStringLiteral("ldt=%1").arg(TextHex(WordAt(bytes, 42), 4));
    }
    return lines.join(u'\n');
}

QString MappingsText(const MachineState& state, const std::vector<PageRange>& ranges) {
    // This comes before the test for an empty list, because without paging the absence of ranges
    // would wrongly read as an empty page directory.
    if (!state.paging())
        return QStringLiteral("分页未开启（CR0.PG=0）：线性地址就是物理地址。");
    if (ranges.empty())
        return QStringLiteral("页目录里没有存在的页。");
    // The flags tell why two ranges that go on together are two.
    static constexpr Bit Flags[] = {{8, "g"},   {6, "d"},  {5, "a"},  {4, "pcd"},
                                    {3, "pwt"}, {2, "us"}, {1, "rw"}, {0, "p"}};
    QStringList lines;
    // Both ends are inclusive, hence the minus one: a page of 0x1000 bytes at 0x00400000 is shown
    // as 0x00400000-0x00400fff.
    for (const PageRange& range : ranges)
        lines << QStringLiteral("%1-%2 -> %3-%4: %5")
                     .arg(TextHex(range.linear, 8), TextHex(range.linear + range.size - 1, 8),
                          TextHex(range.physical, 8), TextHex(range.physical + range.size - 1, 8),
                          BitNames(range.flags, Flags, std::size(Flags)));
    return lines.join(u'\n');
}

QString PageWalkLines(const MachineState& state, std::uint32_t linear, const PageWalk& walk) {
    if (!state.paging())
        return QStringLiteral("%1 -> %1（分页未开启，线性地址就是物理地址）")
            .arg(TextHex(linear, 8));
    static constexpr Bit Directory[] = {{8, "g"},   {7, "ps"}, {6, "d"},  {5, "a"}, {4, "pcd"},
                                        {3, "pwt"}, {2, "us"}, {1, "rw"}, {0, "p"}};
    // Bit 7 is what separates the two lists: it is the page size in a directory entry but PAT in a
    // table entry.
    static constexpr Bit Table[] = {{8, "g"},   {7, "pat"}, {6, "d"},  {5, "a"}, {4, "pcd"},
                                    {3, "pwt"}, {2, "us"},  {1, "rw"}, {0, "p"}};
    // An entry that could not be read still shows its index and address, so the reader sees where
    // the walk stopped.
    const auto entry = [](const char* name, std::uint32_t index, std::uint32_t address,
                          std::optional<std::uint32_t> value, const Bit* bits, std::size_t count) {
        const QString head =
            QStringLiteral("%1[%2] @%3")
                .arg(QString::fromLatin1(name), TextHex(index, 3), TextHex(address, 8));
        if (!value)
            return head + QStringLiteral("：读不到");
        return head +
               QStringLiteral(" = %1: %2").arg(TextHex(*value, 8), BitNames(*value, bits, count));
    };
    QStringList lines;
    // The result comes first, and the entries follow even when nothing is mapped, since their
    // present bits can show why.
    lines << (walk.physical
                  ? QStringLiteral("%1 -> %2").arg(TextHex(linear, 8), TextHex(*walk.physical, 8))
                  : QStringLiteral("%1：没有映射").arg(TextHex(linear, 8)));
    // The top ten bits of the linear address index the directory and the next ten the table:
    // 0x00403025 uses PDE 1 and PTE 3. The PTE line is left out when the walk holds no table entry
    // address.
    lines << entry("PDE", linear >> 22, walk.directoryEntryAddress, walk.directoryEntry, Directory,
                   std::size(Directory));
    if (walk.tableEntryAddress)
        lines << entry("PTE", linear >> 12 & 0x3FF, *walk.tableEntryAddress, walk.tableEntry, Table,
                       std::size(Table));
    return lines.join(u'\n');
}

QString ExamineText(std::uint32_t address, std::string_view bytes, int unitBytes, char format,
                    const LabelOf& labelOf) {
    // Gives 16 bytes a row for units of 2, 4 and 8 bytes, and 8 bytes a row for single bytes.
    const std::size_t perRow = unitBytes == 8 ? 2 : unitBytes == 4 ? 4 : 8;
    const std::size_t rowBytes = perRow * std::size_t(unitBytes);
    QStringList lines;
    // The last row may be partly filled, and a tail shorter than one unit is not printed. Empty
    // input gives an empty string.
    for (std::size_t row = 0; row * rowBytes < bytes.size(); ++row) {
        const auto at = std::uint32_t(address + row * rowBytes);
        // The lookup is optional, and calling an empty std::function would throw. Each row asks
        // anew, so the name can change partway through the dump.
        const auto label = labelOf ? labelOf(at) : std::nullopt;
        const QString name = label ? label->first : QStringLiteral("bogus");
        // The decimal distance counts from the label, or from the start of the dump when there is
        // none: the second row of dwords then reads bogus+16, padded to eight places.
        const std::uint32_t from = label ? label->second : address;
        QString line = QStringLiteral("%1 <%2+%3>:").arg(TextHex(at, 8), name).arg(at - from, 8);
        for (std::size_t unit = 0; unit < perRow; ++unit) {
            const std::size_t start = row * rowBytes + unit * std::size_t(unitBytes);
            if (start + std::size_t(unitBytes) > bytes.size())
                break;
            std::uint64_t value = 0;
            for (int i = 0; i < unitBytes; ++i)
                value |= std::uint64_t(static_cast<unsigned char>(bytes[start + std::size_t(i)]))
                         << (8 * i);
            line += u'\t' + UnitText(value, unitBytes, format);
        }
        lines << line;
    }
    return lines.join(u'\n');
}

QString BreakpointsText(const std::vector<LineBreakpoint>& lines,
                        const std::vector<BreakpointList::Entry>& entries) {
    if (lines.empty() && entries.empty())
        return QStringLiteral("没有断点。");
    QStringList rows;
    rows << QStringLiteral("Num Type           Disp Enb Address");
    // Breakpoints from the source margins have no number to give to the numbered commands, so a
    // dash stands in that column and they are listed as enabled. One source line may have several
    // addresses; with none, only the file and line are shown.
    for (const LineBreakpoint& line : lines) {
        QStringList addresses;
        for (const std::uint32_t address : line.addresses)
            addresses << TextHex(address, 12);
        const QString where = QStringLiteral("%1 第 %2 行").arg(line.file).arg(line.line);
        rows << Row(QStringLiteral("-"), QStringLiteral("source line"), true,
                    addresses.isEmpty() ? where : addresses.join(u' ') + u' ' + where);
    }
    for (const BreakpointList::Entry& entry : entries) {
        const auto [type, address] = Columns(entry.breakpoint);
        QString row = Row(QString::number(entry.number), type, entry.breakpoint.enabled, address);
        if (!entry.breakpoint.condition.isEmpty())
            row += QStringLiteral(" if ") + entry.breakpoint.condition;
        rows << row;
        // The hit count gets a line of its own, and only after the first hit.
        if (entry.hits > 0)
            rows << QStringLiteral("\t已命中 %1 次").arg(entry.hits);
    }
    return rows.join(u'\n');
}

QString BreakpointSetText(const BreakpointList::Entry& entry) {
    const auto [type, address] = Columns(entry.breakpoint);
    return QStringLiteral("%1 号断点：%2 %3").arg(entry.number).arg(type, address);
}

QString StopLine(const MachineState& state, std::optional<std::uint32_t> physical,
                 const std::optional<Instruction>& instruction) {
    const SegmentRegister& cs = state.segment(Segment::CS);
    // Code of 32 bits shows eight offset digits, other code four. This is a minimum width, so a
    // larger eip is not cut.
    const int offsetDigits = state.codeSize() == 32 ? 8 : 4;
    QString line = QStringLiteral("(0) [%1] %2:%3 (unk. ctxt): ")
                       .arg(physical ? TextHex(*physical, 12) : QStringLiteral("0x????????????"))
                       .arg(cs.selector, 4, 16, QLatin1Char('0'))
                       .arg(state.eip, offsetDigits, 16, QLatin1Char('0'));
    // The location is kept when the instruction can't be read, just as a missing physical address
    // becomes question marks instead of dropping the line.
    if (!instruction)
        return line + QStringLiteral("（读不到指令）");
    // Padding lines up the byte column for texts of up to 30 characters; longer ones push it right
    // and are not truncated.
    return line + instruction->text.leftJustified(30) + QStringLiteral(" ; ") +
           HexBytes(instruction->bytes);
}

QString InstructionLine(const Instruction& instruction, const QString& source) {
    QString line = QStringLiteral("%1: %2 ; %3")
                       .arg(TextHex(instruction.address, 8), instruction.text.leftJustified(30),
                            HexBytes(instruction.bytes));
    // Source text starts after column 64, so it lines up over successive instructions unless a
    // line is already longer. Without source no padding is added.
    if (!source.isEmpty())
        line = line.leftJustified(64) + u' ' + source;
    return line;
}
