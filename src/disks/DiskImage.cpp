/*
 * Turns a parsed layout into a disk image. PlaceSectors measures the sector entries' binaries,
 * which must already be assembled, and settles where each lies. BuildDiskImage calls it before
 * creating the file, then either writes the binaries at their offsets or, when the layout has file
 * entries, hands the sized image to MakeFatFloppy. ExportLayoutImage is a separate, later step
 * that copies a built image to the place the layout names. Failures travel as exceptions:
 * LayoutError points at a layout line, FileError at the image file.
 */
#include "disks/DiskImage.h"

#include "disks/FatFloppy.h"
#include "disks/VhdFooter.h"
#include "platform/files/FileError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

QString PlacementSectors(const Placement& placement) {
    // With first 100 and count 3 the text ends in 100–102, both ends included.
    return placement.count == 1
               ? QStringLiteral("扇区 %1").arg(placement.first)
               : QStringLiteral("扇区 %1–%2").arg(placement.first).arg(placement.last());
}

QByteArray ReadLayoutBinary(const DiskLayout& layout, const LayoutEntry& entry) {
    QFile file(entry.binary);
    if (!file.open(QIODevice::ReadOnly))
        throw LayoutError(layout.file, entry.line,
                          QStringLiteral("无法读取 %1：%2").arg(entry.binary, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no way to report a failure and hands back whatever it got, so the error state
    // tells a truncated read from a complete one.
    if (file.error() != QFileDevice::NoError)
        throw LayoutError(layout.file, entry.line,
                          QStringLiteral("无法读取 %1：%2").arg(entry.binary, file.errorString()));
    return bytes;
}

// A short write counts as a failure too. QFile buffers, so a full disk may show only later, and
// callers still have to check flush or commit.
void WriteImageAt(QFileDevice& image, qint64 offset, const QByteArray& bytes) {
    if (!image.seek(offset) || image.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("无法写入磁盘映像"), image.fileName(), image.errorString());
}

// Copies from to a new file, leaving a hole wherever a block of the source holds only zeros:
// a 60 MB disk with two programs on it stays a few blocks on disk.
void CopySparse(const QString& from, QFileDevice& to, qint64 bytes) {
    constexpr qint64 BlockBytes = 64 * 1024;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取磁盘映像"), from, source.errorString());
    // The length is set first because blocks of zeros are skipped below: without it, a disk that
    // ends in zeros would come out too short.
    if (!to.resize(bytes))
        throw FileError(QStringLiteral("无法写入磁盘映像"), to.fileName(), to.errorString());
    // A floppy of 1474560 bytes takes 23 rounds, the last reading 32768 bytes. An empty read
    // before the end means the source is shorter than the layout's disk, or unreadable.
    for (qint64 offset = 0; offset < bytes; offset += BlockBytes) {
        const QByteArray block = source.read(BlockBytes);
        if (block.isEmpty())
            throw FileError(QStringLiteral("无法读取磁盘映像"), from, source.errorString());
        if (std::any_of(block.begin(), block.end(), [](char c) { return c != 0; }))
            WriteImageAt(to, offset, block);
    }
}

} // namespace

QList<Placement> PlaceSectors(const DiskLayout& layout) {
    QList<Placement> placements;
    for (const LayoutEntry& entry : layout.entries) {
        // File entries get their place from the FAT file system, so they have no fixed sectors to
        // report or compare.
        if (entry.isFile())
            continue;
        const QFileInfo binary(entry.binary);
        if (!binary.isFile())
            throw LayoutError(layout.file, entry.line,
                              QStringLiteral("找不到 %1").arg(entry.binary));
        // The count rounds up: 512 bytes give 1023 / 512 = 1 sector, 513 bytes give 1024 / 512 =
        // 2.
        Placement placement{entry.line,
                            entry.written,
                            entry.binary,
                            entry.sector,
                            (binary.size() + SectorBytes - 1) / SectorBytes,
                            binary.size()};
        if (placement.bytes == 0)
            throw LayoutError(layout.file, entry.line,
                              QStringLiteral("%1 是空的，没有可写入磁盘的字节").arg(entry.written));
        // Sectors count from 0, so on a floppy of 2880 the last usable one is 2879.
        if (placement.last() >= layout.sectors())
            throw LayoutError(layout.file, entry.line,
                              QStringLiteral("%1（%2 字节，%3）超出磁盘的最后一个扇区 %4")
                                  .arg(entry.written)
                                  .arg(placement.bytes)
                                  .arg(PlacementSectors(placement))
                                  .arg(layout.sectors() - 1));
        placements.append(placement);
    }
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.first < b.first; });
    // Comparing neighbours is enough: the list is sorted by first sector and the loop throws at
    // the first overlap, so the entry before always reaches furthest so far. With sectors 0–1
    // taken, an entry at 1 collides and one at 2 does not.
    for (qsizetype i = 1; i < placements.size(); ++i) {
        const Placement& before = placements[i - 1];
        const Placement& after = placements[i];
        if (after.first > before.last())
            continue;
        // Told at the entry written later, naming the one it collides with.
        const bool afterLater = after.line > before.line;
        // Sector order says nothing about line order, and entries with the same first sector may
        // sort either way, so the line numbers decide which one is blamed.
        const Placement& later = afterLater ? after : before;
        const Placement& earlier = afterLater ? before : after;
        throw LayoutError(layout.file, later.line,
                          QStringLiteral("%1（%2）与第 %3 行的 %4（%5）重叠")
                              .arg(later.written, PlacementSectors(later))
                              .arg(earlier.line)
                              .arg(earlier.written, PlacementSectors(earlier)));
    }
    return placements;
}

QList<Placement> BuildDiskImage(const DiskLayout& layout, const QString& imageFile) {
    // Placing comes before the image is created, so an overlap or an oversized binary leaves no
    // file behind.
    const QList<Placement> placements = PlaceSectors(layout);
    const LayoutEntry& boot = layout.bootEntry();
    QByteArray bootSector;
    // Only a file system depends on the parameter block; a raw disk may start with whatever boot
    // code the layout gives.
    if (layout.hasFileSystem()) {
        bootSector = ReadLayoutBinary(layout, boot);
        const QString wrong = CheckFloppyParameterBlock(bootSector);
        if (!wrong.isEmpty())
            throw LayoutError(layout.file, boot.line,
                              QStringLiteral("%1：%2").arg(boot.written, wrong));
    }
    QFile image(imageFile);
    // A file of the disk's size is all holes: no time goes into writing zeros.
    if (!image.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !image.resize(layout.bytes))
        throw FileError(QStringLiteral("无法写入磁盘映像"), imageFile, image.errorString());
    if (layout.hasFileSystem()) {
        // The mtools programs open the image by its name, so this handle is closed before they
        // change the file.
        image.close();
        QList<FloppyFile> files;
        for (const LayoutEntry& entry : layout.entries)
            if (entry.isFile()) {
                if (!QFileInfo(entry.binary).isFile())
                    throw LayoutError(layout.file, entry.line,
                                      QStringLiteral("找不到 %1").arg(entry.binary));
                files.append({entry.line, entry.fileName, entry.binary});
            }
        MakeFatFloppy(imageFile, bootSector, boot.binary, files, layout.file);
        return placements;
    }
    // No file entries exist on this path. Sector 100 starts at byte 100 × 512 = 51200; what a
    // binary leaves of its last sector stays zero from the resize.
    for (const LayoutEntry& entry : layout.entries)
        WriteImageAt(image, entry.sector * SectorBytes, ReadLayoutBinary(layout, entry));
    // Pushes out buffered bytes while an error can still be thrown; the destructor's close could
    // not report one.
    if (!image.flush())
        throw FileError(QStringLiteral("无法写入磁盘映像"), imageFile, image.errorString());
    return placements;
}

void ExportLayoutImage(const DiskLayout& layout, const QString& builtImage) {
    if (layout.image.isEmpty())
        return;
    // Written beside and renamed over the old one: a failure leaves the old image whole.
    QSaveFile target(layout.image);
    if (!target.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("无法写入磁盘映像"), layout.image, target.errorString());
    CopySparse(builtImage, target, layout.bytes);
    // The footer goes right behind the last disk byte, so the file grows past layout.bytes while
    // the sectors keep their offsets.
    if (QFileInfo(layout.image).suffix().compare(QLatin1String("vhd"), Qt::CaseInsensitive) == 0)
        WriteImageAt(target, layout.bytes, VhdFooter(layout.bytes));
    // Only commit puts the new file in place; leaving by an exception before it discards the
    // temporary file.
    if (!target.commit())
        throw FileError(QStringLiteral("无法写入磁盘映像"), layout.image, target.errorString());
}
