#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// Empty when the BIOS parameter block of bootSector describes a 1.44 MB FAT12 floppy; else which
// field is wrong, its offset, what it holds and what it should hold.
QString CheckFloppyParameterBlock(QByteArrayView bootSector);

// A file to copy onto the floppy: its 8.3 name and the binary that becomes it.
struct FloppyFile {
    int line = 0; // the layout's line, for the error when it does not fit
    QString name;
    QString binary;
};

// Formats the 1.44 MB image (which exists, of the full size) as FAT12 with mtools' mformat,
// copies the files onto it with mcopy, then writes bootSector (512 bytes, its parameter block
// checked) back over sector 0 byte for byte: mformat rewrites parts of a boot sector it is
// given. The files carry one fixed time, so that two builds are equal. Throws FileError when
// mtools is missing or fails, naming layoutFile (and the line, for a file that does not fit).
void MakeFatFloppy(const QString& image, QByteArrayView bootSector, const QString& bootFile,
                   const QList<FloppyFile>& files, const QString& layoutFile);
