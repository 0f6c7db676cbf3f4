#pragma once

#include "disks/DiskLayout.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A layout as 新建磁盘布局… fills it in, before it is a file.
struct LayoutDraftRow {
    QString place;  // a sector number, or an 8.3 file name on a FAT12 floppy
    QString source; // as the layout writes it: relative to its folder when inside it
};

struct LayoutDraft {
    DiskKind kind = DiskKind::Hard;
    int megabytes = 10; // a hard disk's size
    QList<LayoutDraftRow> rows;
    QString image; // empty: none
};

// The text of the layout file: a heading comment, the disk, each row, the image.
QString LayoutText(const LayoutDraft& draft);

// What the rows know of a source's assembled binary.
struct DraftBinary {
    qint64 bytes = -1;       // negative: not assembled yet (it then counts as one sector)
    bool bootSector = false; // it ends its first sector in 55 AA
};

// Rows for the sources, names taken against folder: the boot sectors first, then the rest, each
// group in the given order; the first at sector 0, each next one from the sector after those the
// one before takes.
QList<LayoutDraftRow> DraftRows(const QStringList& sources, const QString& folder,
                                const std::function<DraftBinary(const QString& source)>& binaryOf);

// What a binary of bytes from sector first takes, for the dialog's preview:
// "扇区 100–102（1500 字节）", "扇区 0（512 字节）"; negative bytes: "尚未汇编".
QString SectorPreview(qint64 first, qint64 bytes);
