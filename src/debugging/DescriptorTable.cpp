/*
 * Turns the descriptor table that the machine's registers point to into entries ready for display.
 * ReadDescriptorTable finds the base and limit, reads the bytes in one go and cuts them into
 * pieces; Descriptor or Vector decodes a piece, with UsersOf and ProblemOf adding who selects a
 * descriptor and why it would be refused. DescriptorColumns and DescriptorTip then format a
 * finished entry. These two tell the tables apart by the name DescriptorTableName gave, and some
 * kinds of entry by their Chinese text, so those strings must stay in step.
 */
#include "debugging/DescriptorTable.h"

#include "debugging/DescriptorText.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint16_t PresentFlag = 0x0080;
// The BIOS leaves the interrupt vector table at 0, 256 vectors long; real mode reads no IDTR
// from the machine.
constexpr std::uint32_t VectorTableLimit = 0x3FF;
constexpr int MostVectors = 256;

// Pads with zeros to at least the given digits: 0x17 with 4 digits gives 0017, while a wider value
// keeps all its digits.
QString TableHex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Gives -1 for code and data segments, whose own type sits in the same four bits, so that they
// equal no system type in the comparisons below.
int SystemTypeOf(std::uint16_t attributes) {
    return (attributes & 0x0010) ? -1 : attributes & 0x0F;
}

bool Reserved(std::uint16_t attributes) {
    const int type = SystemTypeOf(attributes);
    return type == 0x0 || type == 0x8 || type == 0xA || type == 0xD;
}

// Types 1 and 9 are available TSSs, 3 and B busy ones. Both count, because loading TR marks its
// TSS busy.
bool IsTss(std::uint16_t attributes) {
    const int type = SystemTypeOf(attributes);
    return type == 0x1 || type == 0x3 || type == 0x9 || type == 0xB;
}

// Which of the state's registers hold a selector naming the entry.
QStringList UsersOf(const MachineState& state, TableKind kind, int index) {
    QStringList users;
    // Interrupt entries are reached by vector number, and in real and virtual-8086 mode a segment
    // register holds a paragraph number, so a match on the index would mean nothing.
    if (kind == TableKind::Interrupt || state.mode() == CpuMode::Real ||
        state.mode() == CpuMode::Virtual8086)
        return users;
    const bool local = kind == TableKind::Local;
    // Compares the index and the table bit and ignores the RPL: 0x000F is entry 1 of the LDT.
    // Entry 0 of the GDT is left out because a selector of 0 to 3 is null and names no entry;
    // entry 0 of the LDT is an ordinary one.
    const auto names = [&](std::uint16_t selector) {
        return (selector >> 3) == index && ((selector & 4) != 0) == local && (local || index != 0);
    };
    static const char* const Names[] = {"CS", "SS", "DS", "ES", "FS", "GS"};
    for (int s = 0; s < 6; ++s)
        if (names(state.segments[static_cast<std::size_t>(s)].selector))
            users << QString::fromLatin1(Names[s]);
    // LDTR and TR can only be loaded from the GDT, so they are not matched against LDT entries.
    if (!local && names(state.ldtr.selector))
        users << QStringLiteral("LDTR");
    if (!local && names(state.tr.selector))
        users << QStringLiteral("TR");
    return users;
}

// Returns the first problem that applies, so the order of the tests decides the message: an entry
// of a type its table cannot hold is reported as that even when P=0. The gate or segment, the kind
// and the users must be filled in before the call.
QString ProblemOf(TableKind kind, const TableEntry& entry) {
    const std::uint16_t attributes =
        entry.gate ? entry.gate->attributes : entry.segment->attributes;
    if (Reserved(attributes))
        return QStringLiteral("保留的类型，使用时引发 #GP");
    if (kind == TableKind::Interrupt && !entry.gate)
        return QStringLiteral("IDT 中只能有中断门、陷阱门或任务门，引发 #GP");
    if (kind == TableKind::Interrupt && SystemTypeOf(attributes) == 0x4)
        return QStringLiteral("IDT 中不能有调用门，引发 #GP");
    if (kind == TableKind::Local &&
        (IsTss(attributes) || SystemTypeOf(attributes) == 0x2 || SystemTypeOf(attributes) == 0x6 ||
         SystemTypeOf(attributes) == 0x7 || SystemTypeOf(attributes) == 0xE ||
         SystemTypeOf(attributes) == 0xF))
        return QStringLiteral("LDT 中不能有%1%2")
            .arg(entry.kind.front().unicode() < 0x80 ? QStringLiteral(" ") : QString(), entry.kind);
    // The types met here are 6, 7, E and F, the interrupt and trap gates. The test for a gate has
    // to stay: a segment's type of -1 masked with 7 gives 7 and would pass as well.
    if (kind == TableKind::Global && entry.gate && (SystemTypeOf(attributes) & 0x7) >= 0x6)
        return QStringLiteral("GDT 中的%1无法使用").arg(entry.kind);
    if (!(attributes & PresentFlag))
        return QStringLiteral("不存在（P=0），使用时引发 #NP");
    // The mask drops the RPL, so selectors 0 to 3 all count as null.
    if (entry.gate && (entry.gate->selector & 0xFFFC) == 0)
        return QStringLiteral("门的选择子为空，使用时引发 #GP");
    // This test and the next apply only to an entry the register holds now; the same descriptor
    // gets no such message while TR or LDTR points elsewhere.
    if (entry.users.contains(QStringLiteral("TR")) && !IsTss(attributes))
        return QStringLiteral("TR 只能装入 TSS");
    if (entry.users.contains(QStringLiteral("LDTR")) && SystemTypeOf(attributes) != 0x2)
        return QStringLiteral("LDTR 只能装入 LDT 描述符");
    return {};
}

TableEntry Descriptor(const MachineState& state, TableKind kind, int index, std::uint32_t linear,
                      std::string bytes) {
    TableEntry entry;
    entry.index = index;
    entry.linear = linear;
    entry.bytes = std::move(bytes);
    entry.users = UsersOf(state, kind, index);
    // Comes before decoding, because zero bytes would decode as reserved type 0 and unused entries
    // would be shown as faulty. An empty entry is a problem only when a register names it.
    if (std::all_of(entry.bytes.begin(), entry.bytes.end(), [](char c) { return c == 0; })) {
        entry.kind = QStringLiteral("空");
        if (!entry.users.isEmpty() && !(kind == TableKind::Global && index == 0))
            entry.problem = QStringLiteral("空描述符，装入时引发 #GP");
        return entry;
    }
    // Byte 5 is the access byte, the low byte of the attributes word, which is enough for IsGate.
    // It has to be known first, since gates and segments lay out their other bytes differently.
    const std::uint16_t access = static_cast<unsigned char>(entry.bytes[5]);
    if (IsGate(access))
        entry.gate = DecodeGate(entry.bytes);
    else
        entry.segment = DecodeDescriptor(entry.bytes);
    entry.kind = DescriptorKind(entry.gate ? entry.gate->attributes : entry.segment->attributes);
    entry.problem = ProblemOf(kind, entry);
    return entry;
}

TableEntry Vector(int index, std::uint32_t linear, std::string bytes) {
    TableEntry entry;
    entry.index = index;
    entry.linear = linear;
    // Reads a little-endian word. The casts keep bytes of 0x80 and above from being sign-extended:
    // 53 FF 00 F0 gives offset FF53 and selector F000, shown as F000:FF53.
    const auto word = [&bytes](int at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[std::size_t(at)]) |
                                          static_cast<unsigned char>(bytes[std::size_t(at + 1)])
                                              << 8);
    };
    // A vector has no attributes, so only the offset and selector are filled in; the formatters
    // below check the kind before they read attributes.
    GateDescriptor target;
    target.offset = word(0);
    target.selector = word(2);
    entry.gate = target;
    // Moved only after the words are read, since the lambda refers to this string.
    entry.bytes = std::move(bytes);
    entry.kind = QStringLiteral("中断向量");
    return entry;
}

bool VectorTable(const MachineState& state, TableKind kind) {
    return kind == TableKind::Interrupt &&
           (state.mode() == CpuMode::Real || state.mode() == CpuMode::Virtual8086);
}

} // namespace

QString DescriptorTableName(const MachineState& state, TableKind kind) {
    switch (kind) {
    case TableKind::Global:
        return QStringLiteral("GDT");
    case TableKind::Local:
        return QStringLiteral("LDT");
    case TableKind::Interrupt:
        break;
    }
    return VectorTable(state, kind) ? QStringLiteral("中断向量表") : QStringLiteral("IDT");
}

DescriptorTable ReadDescriptorTable(const MachineState& state, TableKind kind,
                                    const MemoryReader& physical, const ProgramSet& programs) {
    DescriptorTable table;
    const bool vectors = VectorTable(state, kind);
    // Set before the early returns, so that a table without entries still has its name.
    table.name = DescriptorTableName(state, kind);
    switch (kind) {
    case TableKind::Global:
        table.base = state.gdtr.base;
        table.limit = state.gdtr.limit;
        break;
    case TableKind::Local:
        // A null selector (0 to 3, whatever its RPL) or an unknown cache gives no base to read
        // from.
        if ((state.ldtr.selector & 0xFFFC) == 0 || !state.ldtr.cache.known) {
            table.unreadable = QStringLiteral("LDTR 为空：没有 LDT");
            return table;
        }
        table.base = state.ldtr.cache.base;
        table.limit = state.ldtr.cache.limit;
        break;
    case TableKind::Interrupt:
        table.base = vectors ? 0 : state.idtr.base;
        table.limit = vectors ? VectorTableLimit : state.idtr.limit;
        break;
    }
    const std::uint32_t size = vectors ? 4 : 8;
    // The limit is the offset of the last byte, hence the + 1: a GDT limit of 0x17 gives 24 / 8 =
    // 3 entries, the vector table's 0x3FF gives 1024 / 4 = 256. A trailing partial entry is
    // dropped. The cap of 0x2000 is as many entries as a selector's 13-bit index can name.
    const std::uint32_t count =
        std::min<std::uint32_t>((table.limit + 1) / size, vectors ? MostVectors : 0x2000);
    if (count == 0) {
        table.unreadable =
            QStringLiteral("%1 的界限为 %2：没有表项").arg(table.name, TableHex(table.limit, 4));
        return table;
    }
    std::string bytes;
    try {
        bytes = ReadLinear(state, table.base, count * size, physical);
    } catch (const std::runtime_error& error) {
        // A failed read becomes the table's message with no entries, so a std::runtime_error from
        // ReadLinear does not reach the caller.
        table.unreadable = QString::fromStdString(error.what());
        return table;
    }
    // Also stops before an entry that the bytes do not hold in full, should fewer come back than
    // were asked for.
    for (std::uint32_t i = 0; i < count && (i + 1) * size <= bytes.size(); ++i) {
        const std::uint32_t linear = table.base + i * size;
        std::string piece = bytes.substr(i * size, size);
        TableEntry entry = vectors ? Vector(int(i), linear, std::move(piece))
                                   : Descriptor(state, kind, int(i), linear, std::move(piece));
        // Translated for each entry, because a table may cross pages that are not adjacent in
        // physical memory. Without a physical address the line stays empty.
        if (const auto at = PhysicalOf(state, linear, physical))
            entry.line = programs.lineAt(*at);
        table.entries.push_back(std::move(entry));
    }
    return table;
}

QStringList DescriptorColumnNames() {
    return {QStringLiteral("索引"), QStringLiteral("选择子"), QStringLiteral("基址或目标"),
            QStringLiteral("界限"), QStringLiteral("类型"),   QStringLiteral("DPL"),
            QStringLiteral("P"),    QStringLiteral("D/B"),    QStringLiteral("使用者"),
            QStringLiteral("问题"), QStringLiteral("源代码")};
}

QStringList DescriptorColumns(const DescriptorTable& table, const TableEntry& entry) {
    // Covers both names of the interrupt table. Its entries are numbered in hex, vector 8 as 08h,
    // and have no selector.
    const bool interrupt = table.name != QLatin1String("GDT") && table.name != QLatin1String("LDT");
    const QString index = interrupt ? TableHex(std::uint32_t(entry.index), 2) + QLatin1Char('h')
                                    : QString::number(entry.index);
    // The selector that would load the entry with RPL 0: index 2 is 0010 in the GDT and 0014 in
    // the LDT.
    const QString selector = interrupt
                                 ? QString()
                                 : TableHex(std::uint32_t(entry.index) << 3 |
                                                (table.name == QLatin1String("LDT") ? 4u : 0u),
                                            4);
    QString where;
    QString limit;
    QString dpl;
    QString present;
    QString big;
    // Tested before the gate branch, since a vector has its gate set too but no DPL or P to show.
    if (entry.kind == QStringLiteral("中断向量")) {
        where =
            TableHex(entry.gate->selector, 4) + QLatin1Char(':') + TableHex(entry.gate->offset, 4);
    } else if (entry.gate) {
        where = TableHex(entry.gate->selector, 4);
        // A task gate leads to a TSS and has no offset of use.
        if (entry.kind != QStringLiteral("任务门"))
            where += QLatin1Char(':') + TableHex(entry.gate->offset, 8);
        // DPL is bits 5 and 6, P is bit 7: an access byte of EE gives DPL 3 and P 1.
        dpl = QString::number(entry.gate->attributes >> 5 & 3);
        present = QString::number(entry.gate->attributes >> 7 & 1);
    } else if (entry.segment) {
        where = TableHex(entry.segment->base, 8);
        limit = TableHex(entry.segment->limit, 8);
        dpl = QString::number(entry.segment->attributes >> 5 & 3);
        present = QString::number(entry.segment->attributes >> 7 & 1);
        big = QString::number(entry.segment->attributes >> 14 & 1);
    }
    QString line;
    if (entry.line)
        line = QStringLiteral("%1 第 %2 行")
                   .arg(QString::fromStdString(entry.line->file.filename().string()))
                   .arg(entry.line->line);
    // Must keep the order and number of DescriptorColumnNames. What does not apply stays blank; an
    // all-zero entry has neither gate nor segment, so its address, limit and flags are empty.
    return {index,         selector,   where,
            limit,         entry.kind, dpl,
            present,       big,        entry.users.join(QLatin1Char(' ')),
            entry.problem, line};
}

QString DescriptorTip(const DescriptorTable& table, const TableEntry& entry) {
    QStringList lines;
    if (table.name == QLatin1String("GDT") || table.name == QLatin1String("LDT")) {
        const auto selector = static_cast<std::uint16_t>(
            entry.index << 3 | (table.name == QLatin1String("LDT") ? 4 : 0));
        lines << QStringLiteral("选择子 %1：%2").arg(TableHex(selector, 4), SelectorText(selector));
    }
    if (entry.gate && entry.kind != QStringLiteral("中断向量")) {
        lines << QStringLiteral("目标选择子 %1：%2")
                     .arg(TableHex(entry.gate->selector, 4), SelectorText(entry.gate->selector));
        lines << AttributesText(entry.gate->attributes);
        if (entry.kind == QStringLiteral("调用门"))
            lines << QStringLiteral("参数 %1 个").arg(entry.gate->parameters);
    } else if (entry.segment) {
        lines << AttributesText(entry.segment->attributes);
    }
    QString bytes;
    for (const char c : entry.bytes)
        bytes += TableHex(static_cast<unsigned char>(c), 2) + QLatin1Char(' ');
    lines << QStringLiteral("线性地址 %1：%2").arg(TableHex(entry.linear, 8), bytes.trimmed());
    return lines.join(QLatin1Char('\n'));
}
