#pragma once

#include <QByteArray>

// The 512-byte footer that makes a raw disk of diskBytes a fixed VHD when appended to it. Its
// time stamp and identifier are fixed, so that the same disk gives the same file. Readers take
// the size from the footer; QEMU, not knowing this creator, rounds it down to the geometry (a
// few sectors at most), which is why runs boot the raw image.
QByteArray VhdFooter(qint64 diskBytes);
