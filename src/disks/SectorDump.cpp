/*
 * Reads one sector of a disk image, formats it as a hex and text dump, and names the binary placed
 * over a sector. The functions share no state; a failed read gives an empty array, which
 * SectorDump turns into an empty string.
 */
#include "disks/SectorDump.h"

#include <QFile>

QString SectorDump(QByteArrayView sector) {
    constexpr qsizetype PerLine = 16;
    QString dump;
    for (qsizetype line = 0; line < sector.size(); line += PerLine) {
        const QByteArrayView bytes = sector.sliced(line, std::min(PerLine, sector.size() - line));
        QString hex;
        QString text;
        for (qsizetype i = 0; i < PerLine; ++i) {
            if (i == PerLine / 2)
                hex += QLatin1Char(' ');
            // A short last line is padded with three blanks per missing byte, the width of "41 ",
            // to keep the text column aligned.
            if (i >= bytes.size()) {
                hex += QStringLiteral("   ");
                continue;
            }
            const auto byte = static_cast<unsigned char>(bytes[i]);
            hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            text += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QLatin1Char('.');
        }
        // hex and text are filled in by one call, so a "%3" among the sector's own characters is
        // not taken for a placeholder.
        dump += QStringLiteral("%1  %2 %3\n").arg(line, 4, 16, QLatin1Char('0')).arg(hex, text);
    }
    return dump;
}

QString SectorOwner(const QList<Placement>& placements, qint64 lba) {
    // Both ends of a placement are inclusive, and the first match in list order wins.
    for (const Placement& placement : placements)
        if (lba >= placement.first && lba <= placement.last())
            return placement.count == 1
                       ? QStringLiteral("%1（扇区 %2）").arg(placement.written).arg(placement.first)
                       : QStringLiteral("%1（扇区 %2–%3）")
                             .arg(placement.written)
                             .arg(placement.first)
                             .arg(placement.last());
    return {};
}

QByteArray ReadSector(const QString& imageFile, qint64 lba) {
    QFile image(imageFile);
    if (lba < 0 || !image.open(QIODevice::ReadOnly) || !image.seek(lba * SectorBytes))
        return {};
    // Returns fewer than SectorBytes bytes when the file ends inside the sector.
    return image.read(SectorBytes);
}
