#pragma once

#include <QByteArrayView>
#include <QString>

// A 1.44 MB floppy: the size of the disk image a boot sector runs from.
constexpr qint64 FloppyImageBytes = 1474560;

// The first sector ends in 55 AA, the mark without which a BIOS does not boot it. A program
// shorter than a sector has no such mark.
bool EndsWithBootSignature(QByteArrayView program);

// Copies the assembled program into a new floppy image, padded with zeros to the full size.
// Throws FileError, naming the file, when the program cannot be read, is larger than a floppy,
// or the image cannot be written.
void WriteFloppyImage(const QString& programFile, const QString& imageFile);
