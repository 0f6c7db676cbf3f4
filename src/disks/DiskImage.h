#pragma once

#include "disks/DiskLayout.h"

#include <QList>
#include <QString>

// Where the binary of a sector entry lies on the disk.
struct Placement {
    int line = 0;    // the layout's line
    QString written; // the name as the layout writes it
    QString binary;
    qint64 first = 0; // its first LBA
    qint64 count = 0; // the sectors it takes, a last partial one included
    qint64 bytes = 0;

    qint64 last() const { return first + count - 1; }
};

// The sectors the binary of every sector entry takes, in LBA order. Throws LayoutError, at the
// entry's line, when a binary is missing or empty, runs past the end of the disk, or into the
// sectors of another entry (naming both and their sectors).
QList<Placement> PlaceSectors(const DiskLayout& layout);

// Writes the layout's disk into imageFile, which must not exist: a sparse file of the disk's
// size with each binary from its sector on; on a floppy with files, a FAT12 file system with
// the boot sector kept as it is (MakeFatFloppy). Two builds of the same binaries give the same
// bytes. Throws LayoutError or FileError.
QList<Placement> BuildDiskImage(const DiskLayout& layout, const QString& imageFile);

// Copies the built image to the file the layout's "image =" names, replacing it, holes left
// holes; a name ending in .vhd gets a fixed VHD (the raw disk and its footer). Nothing without
// "image =". Throws FileError.
void ExportLayoutImage(const DiskLayout& layout, const QString& builtImage);
