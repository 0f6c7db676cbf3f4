#include "disks/VhdFooter.h"

#include "disks/DiskLayout.h"

#include <QtEndian>

#include <algorithm>

namespace {

struct VhdGeometry {
    quint16 cylinders;
    quint8 heads;
    quint8 sectorsPerTrack;
};

// The geometry the format's own rule derives from the size.
VhdGeometry GeometryOf(qint64 sectors) {
    qint64 total = std::min<qint64>(sectors, qint64{65535} * 16 * 255);
    qint64 perTrack = 0;
    qint64 heads = 0;
    qint64 cylinderTimesHeads = 0;
    if (total >= qint64{65535} * 16 * 63) {
        perTrack = 255;
        heads = 16;
        cylinderTimesHeads = total / perTrack;
    } else {
        perTrack = 17;
        cylinderTimesHeads = total / perTrack;
        heads = std::max<qint64>((cylinderTimesHeads + 1023) / 1024, 4);
        if (cylinderTimesHeads >= heads * 1024 || heads > 16) {
            perTrack = 31;
            heads = 16;
            cylinderTimesHeads = total / perTrack;
        }
        if (cylinderTimesHeads >= heads * 1024) {
            perTrack = 63;
            heads = 16;
            cylinderTimesHeads = total / perTrack;
        }
    }
    return {quint16(cylinderTimesHeads / heads), quint8(heads), quint8(perTrack)};
}

} // namespace

// Written here rather than by qemu-img, whose footer carries the time and a random
// identifier: the same layout must give the same file.
QByteArray VhdFooter(qint64 diskBytes) {
    QByteArray footer(512, '\0');
    uchar* bytes = reinterpret_cast<uchar*>(footer.data());
    std::copy_n("conectix", 8, footer.data());
    qToBigEndian<quint32>(0x00000002, bytes + 8);   // features: the reserved bit, always set
    qToBigEndian<quint32>(0x00010000, bytes + 12);  // format version 1.0
    qToBigEndian<quint64>(~quint64{0}, bytes + 16); // a fixed disk has no dynamic header
    std::copy_n("vxlo", 4, footer.data() + 28);     // the creator application
    qToBigEndian<quint32>(0x00010000, bytes + 32);
    std::copy_n("Wi2k", 4, footer.data() + 36); // the creator's host, as most tools write it
    qToBigEndian<quint64>(quint64(diskBytes), bytes + 40);
    qToBigEndian<quint64>(quint64(diskBytes), bytes + 48);
    const VhdGeometry geometry = GeometryOf(diskBytes / SectorBytes);
    qToBigEndian<quint16>(geometry.cylinders, bytes + 56);
    bytes[58] = geometry.heads;
    bytes[59] = geometry.sectorsPerTrack;
    qToBigEndian<quint32>(2, bytes + 60); // fixed
    quint32 sum = 0;
    for (const char c : footer)
        sum += static_cast<uchar>(c);
    qToBigEndian<quint32>(~sum, bytes + 64);
    return footer;
}
