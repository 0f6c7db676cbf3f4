/*
 * Turns page-table data into the text shown to the user: column headings, one row per mapped
 * range, and the account of a single address translation. Nothing here reads guest memory or keeps
 * state; the ranges and walks arrive already worked out. The row function must give its cells in
 * the same order as the headings, since only position ties them together. The walk text goes from
 * paging off, to mapped, to unmapped.
 */
#include "debugging/PageText.h"

namespace {

QString PageHex(std::uint64_t value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// Whole megabytes are told as MB, the rest in KB: 0x400000 gives 4 MB, while 0x401000 gives 4100
// KB.
QString SizeText(std::uint64_t size) {
    if (size % 0x100000 == 0)
        return QStringLiteral("%1 MB").arg(size / 0x100000);
    return QStringLiteral("%1 KB").arg(size / 0x400);
}

// An empty value means the entry could not be read, which is told in place of its number.
QString EntryText(const char* what, std::uint32_t index, std::uint32_t address,
                  std::optional<std::uint32_t> value) {
    return QStringLiteral("%1 %2（物理地址 %3）= %4")
        .arg(QString::fromUtf8(what))
        .arg(index)
        .arg(PageHex(address), value ? PageHex(*value) : QStringLiteral("读不到"));
}

} // namespace

QStringList PageColumnNames() {
    return {QStringLiteral("线性地址"), QStringLiteral("物理地址"), QStringLiteral("大小"),
            QStringLiteral("P"),        QStringLiteral("RW"),       QStringLiteral("US"),
            QStringLiteral("A"),        QStringLiteral("D")};
}

QStringList PageRangeColumns(const PageRange& range) {
    const auto bit = [&range](int b) {
        return QString::number(range.flags >> b & 1);
    };
    // The range's end is inclusive, hence the minus 1: 0x00400000 with size 0x400000 ends at
    // 007FFFFF.
    return {PageHex(range.linear) + QStringLiteral("–") + PageHex(range.linear + range.size - 1),
            PageHex(range.physical),
            SizeText(range.size),
            bit(0),
            bit(1),
            bit(2),
            bit(5),
            bit(6)};
}

QString PageWalkText(const MachineState& state, std::uint32_t linear, const PageWalk& walk) {
    if (!state.paging())
        return QStringLiteral("分页未开启：线性地址 %1 就是物理地址").arg(PageHex(linear));
    QStringList lines;
    // The top 10 bits index the directory and the next 10 the table: 0x00403025 uses directory
    // entry 1 and table entry 3.
    const QString directory =
        EntryText("页目录项", linear >> 22, walk.directoryEntryAddress, walk.directoryEntry);
    if (walk.physical) {
        lines << QStringLiteral("线性地址 %1 → 物理地址 %2%3")
                     .arg(PageHex(linear), PageHex(*walk.physical),
                          walk.largePage ? QStringLiteral("（4 MB 页）") : QString());
        lines << directory;
        // A 4 MB page is mapped by the directory entry alone, so there may be no table entry to
        // tell.
        if (walk.tableEntryAddress)
            lines << EntryText("页表项", (linear >> 12) & 0x3FF, *walk.tableEntryAddress,
                               walk.tableEntry);
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("线性地址 %1 没有映射：").arg(PageHex(linear));
    // Without a table entry address the walk ended at the directory, so that entry is the one
    // marked missing; otherwise the table entry is.
    if (!walk.tableEntryAddress) {
        lines << directory + QStringLiteral("，不存在");
    } else {
        lines << directory;
        lines << EntryText("页表项", (linear >> 12) & 0x3FF, *walk.tableEntryAddress,
                           walk.tableEntry) +
                     QStringLiteral("，不存在");
    }
    return lines.join(QLatin1Char('\n'));
}
