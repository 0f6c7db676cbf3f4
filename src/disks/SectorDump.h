#pragma once

#include "disks/DiskImage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// The bytes of one sector as 磁盘映像 shows them: sixteen to a line, the line's offset in the
// sector, the bytes in hex (a gap after the eighth) and as ASCII, '.' for the rest.
QString SectorDump(QByteArrayView sector);

// Who occupies the sector: "c08.asm（扇区 100–102）", or empty when no binary does.
QString SectorOwner(const QList<Placement>& placements, qint64 lba);

// Reads sector lba of the image file: empty when the file cannot be read there.
QByteArray ReadSector(const QString& imageFile, qint64 lba);
