#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

// A disk layout (a .disk file beside the sources): the kind of disk and which program goes to
// which sector or, on a floppy with a FAT12 file system, into which file.
//
//   disk = hard 10M                 ; or: disk = floppy (1.44 MB)
//   sector 0 = mbr.asm              ; a source (assembled) or a .bin, written from this LBA on
//   sector 100 = user.asm at 10000h ; where the loader puts it in memory, for the debugger
//   file LOADER.BIN = loader.asm    ; floppy only: a file on a FAT12 file system
//   image = disk.img                ; also written here (raw; .vhd: a fixed VHD)

enum class DiskKind { Hard, Floppy };

constexpr qint64 SectorBytes = 512;
// The largest hard disk a layout may ask for: far beyond the books' 60 MB, still sparse.
constexpr qint64 MaxHardDiskBytes = qint64{4096} << 20;

// One program of a layout.
struct LayoutEntry {
    int line = 0;    // the layout's line that names it
    QString written; // the name as the layout writes it, for messages
    QString source;  // absolute: the source, or the .bin taken as it is
    // The file the disk gets: the .bin itself, or the binary NASM writes for the source (filled
    // in by whoever assembles it).
    QString binary;
    qint64 sector = 0; // the first LBA of a sector entry
    QString fileName;  // a file entry's 8.3 name in capitals; empty for a sector entry
    std::optional<quint32> loadAddress;

    bool isFile() const { return !fileName.isEmpty(); }
    // A source NASM assembles, not a .bin.
    bool needsAssembly() const;
};

struct DiskLayout {
    QString file; // the layout's absolute path
    DiskKind kind = DiskKind::Floppy;
    qint64 bytes = 0;
    QList<LayoutEntry> entries; // in the layout's order
    QString image;              // absolute; empty: none
    int imageLine = 0;

    qint64 sectors() const { return bytes / SectorBytes; }
    // File entries make the floppy a FAT12 file system.
    bool hasFileSystem() const;
    // The sector-0 entry (every layout has one).
    const LayoutEntry& bootEntry() const;
    // The layout's sources that NASM assembles, each once, in the layout's order.
    QStringList sourcesToAssemble() const;
};

// What is wrong with a layout, at a line of it: "c08.disk:3: 扇区号不是数字：x".
class LayoutError : public std::runtime_error {
public:
    LayoutError(const QString& layoutFile, int line, const QString& reason);
    int line() const { return m_line; }
    // What is wrong, without the file and line.
    const QString& reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// Reads the layout in text, the contents of layoutFile (an absolute path; names in it are taken
// against its folder). Throws LayoutError at the first fault. The binaries of .bin entries are
// filled in.
DiskLayout ParseDiskLayout(const QString& layoutFile, QStringView text);

// Reads the layout file (UTF-8) and parses it. Throws FileError when it cannot be read.
DiskLayout ReadDiskLayout(const QString& layoutFile);
