/*
 * Turns a draft layout into the text of a layout file and works out where on the disk the programs
 * of a new draft go. DraftRows packs the binaries one behind another from sector 0, and
 * SectorPreview words the span a binary takes; both round bytes to sectors through one helper, so
 * the preview agrees with the packing. LayoutText writes the rows as they stand and checks
 * nothing, so its caller has to parse the result.
 */
#include "disks/LayoutDraft.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Rounds up to whole sectors: 1500 bytes give (1500 + 511) / 512 = 3. Zero bytes still count as
// one sector, so no two rows start at the same place.
qint64 DraftSectorsOf(qint64 bytes) {
    return bytes < 0 ? 1 : std::max<qint64>(1, (bytes + SectorBytes - 1) / SectorBytes);
}

// A name with a blank in it is quoted, as the layout reader takes it.
QString QuotedLayoutName(const QString& name) {
    return name.contains(u' ') ? QLatin1Char('"') + name + QLatin1Char('"') : name;
}

} // namespace

QString LayoutText(const LayoutDraft& draft) {
    QString text = QStringLiteral("; 磁盘布局：每行一个程序，扇区号是它的第一个逻辑扇区（LBA）\n");
    text += draft.kind == DiskKind::Hard ? QStringLiteral("disk = hard %1M\n").arg(draft.megabytes)
                                         : QStringLiteral("disk = floppy\n");
    for (const LayoutDraftRow& row : draft.rows) {
        const QString place = row.place.trimmed();
        // all_of is true for an empty range, so a blank place needs its own test to end up as a
        // file line. Only ASCII digits make a sector line.
        const bool sector =
            !place.isEmpty() &&
            std::all_of(place.begin(), place.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        text += QStringLiteral("%1 %2 = %3\n")
                    .arg(sector ? QStringLiteral("sector") : QStringLiteral("file"), place,
                         QuotedLayoutName(row.source.trimmed()));
    }
    if (!draft.image.trimmed().isEmpty())
        text += QStringLiteral("image = %1\n").arg(QuotedLayoutName(draft.image.trimmed()));
    return text;
}

QList<LayoutDraftRow> DraftRows(const QStringList& sources, const QString& folder,
                                const std::function<DraftBinary(const QString& source)>& binaryOf) {
    QList<std::pair<QString, DraftBinary>> binaries;
    for (const QString& source : sources)
        binaries.append({source, binaryOf(source)});
    // The disk boots from sector 0: a boot sector belongs there.
    std::stable_partition(binaries.begin(), binaries.end(),
                          [](const auto& binary) { return binary.second.bootSector; });
    QList<LayoutDraftRow> rows;
    // Binaries of 512 bytes, 1500 bytes and unknown size start at sectors 0, 1 and 4.
    qint64 next = 0;
    const QDir dir(folder);
    for (const auto& [source, binary] : binaries) {
        const QString relative = dir.relativeFilePath(source);
        // A source outside folder comes out with a leading ".." and keeps the path it was given.
        rows.append(
            {QString::number(next), relative.startsWith(QLatin1String("..")) ? source : relative});
        next += DraftSectorsOf(binary.bytes);
    }
    return rows;
}

QString SectorPreview(qint64 first, qint64 bytes) {
    if (bytes < 0)
        return QStringLiteral("尚未汇编");
    // The last sector is inclusive: 1500 bytes from sector 100 end at 100 + 3 - 1 = 102.
    const qint64 last = first + DraftSectorsOf(bytes) - 1;
    return last == first ? QStringLiteral("扇区 %1（%2 字节）").arg(first).arg(bytes)
                         : QStringLiteral("扇区 %1–%2（%3 字节）").arg(first).arg(last).arg(bytes);
}
