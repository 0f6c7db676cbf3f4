/*
 * Tests the disk code without a window: layout text is parsed, its binaries are placed on sectors,
 * an image is built and then exported as raw or VHD. The error tables fix the exact messages,
 * including the line number that the user sees. The image tests read the bytes back directly and
 * also let mtools and qemu-img judge the result, so both tools must be installed. All tests share
 * one temporary folder, and because a build refuses an image file that already exists, image names
 * must differ between tests or be removed first.
 */
#include "disks/DiskImage.h"
#include "disks/DiskLayout.h"
#include "disks/FatFloppy.h"
#include "disks/LayoutDraft.h"
#include "disks/SectorDump.h"
#include "platform/files/FileError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The layout's errors as the output panel shows them; empty when it reads.
QString LayoutErrorOf(const QString& text) {
    // The path need not exist, since the parser works on the text it is given; its file name is
    // what the messages begin with. An exception of another type is not caught here and would fail
    // the test.
    try {
        ParseDiskLayout(QStringLiteral("/work/c08.disk"), text);
    } catch (const LayoutError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

// Wider than LayoutErrorOf: it catches every std::exception, so failures of file access come back
// as text too. An empty result means that nothing was thrown.
QString LayoutFailure(const std::function<void()>& build) {
    try {
        build();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

// A failed check in here returns from this helper, not from the calling test, which by default
// runs on with the failure recorded. Truncation lets tests reuse a name in the shared folder with
// other content.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A negative size reads to the end. A file that cannot be opened gives the same empty result as an
// empty file, so checks for absence use QFile::exists instead.
QByteArray ReadBytes(const QString& path, qint64 offset = 0, qint64 size = -1) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return size < 0 ? file.readAll() : file.read(size);
}

// A binary of the given size whose every byte says which binary it is.
QByteArray Filled(char mark, qsizetype size) {
    return QByteArray(size, mark);
}

// A 512-byte boot sector with the parameter block of a 1.44 MB floppy, the boot code bytes
// marked, as a FAT12 boot sector that a student assembles would be.
QByteArray FloppyBootSector() {
    QByteArray sector(512, '\x90');
    // Stores a value low byte first, as FAT fields are laid out: 2880 is 0x0B40, so offset 19 gets
    // 40h and offset 20 gets 0Bh.
    const auto put = [&sector](int offset, int size, unsigned value) {
        for (int i = 0; i < size; ++i)
            sector[offset + i] = char((value >> (8 * i)) & 0xFF);
    };
    // A short jump over the parameter block: 2 bytes of instruction plus 3Ch (60) lands on offset
    // 62, just behind the file system name that ends there (54 + 8). The byte between, 90h, is
    // already there from the fill.
    sector[0] = '\xEB';
    sector[1] = '\x3C';
    sector.replace(3, 8, "STUDENT ");
    put(11, 2, 512);
    put(13, 1, 1);
    put(14, 2, 1);
    put(16, 1, 2);
    // 224 root entries of 32 bytes take 7168 bytes, that is 14 whole sectors.
    put(17, 2, 224);
    put(19, 2, 2880);
    put(21, 1, 0xF0);
    // FAT12 spends 1.5 bytes on a cluster; at one sector per cluster, 2880 sectors need at most
    // 4320 bytes, which fit in 9 sectors (4608).
    put(22, 2, 9);
    // 18 sectors per track on 2 heads and 80 tracks give the 2880 sectors stated above.
    put(24, 2, 18);
    put(26, 2, 2);
    put(28, 4, 0);
    put(32, 4, 0);
    put(36, 1, 0);
    put(38, 1, 0x29);
    put(39, 4, 0x12345678); // the serial number mformat would put its own in place of
    sector.replace(43, 11, "MY LABEL   ");
    sector.replace(54, 8, "FAT12   ");
    sector[510] = '\x55';
    sector[511] = '\xAA';
    return sector;
}

// Runs one mtools command and returns its output and error text together, so a failing tool shows
// its message in the comparison that follows.
QString Mtools(const QString& tool, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps a configuration file named by the environment from changing how the tool treats the
    // image.
    environment.insert(QStringLiteral("MTOOLSRC"), QStringLiteral("/dev/null"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    // A hung tool is killed after 30 seconds; the second wait lets the kill take effect before the
    // exit code and output are read. When the process has already ended, that wait returns at
    // once.
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished(5000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace

// Qt Test calls all test functions on one object, so m_dir and the files in it live from the first
// test to the last.
class TestDisksCore : public QObject {
    Q_OBJECT
private slots:
    void layoutErrors_data();
    void layoutErrors();
    void layoutReads();
    void placementErrors_data();
    void placementErrors();
    void hardDiskHasEachBinaryAtItsSector();
    void parameterBlockCheck_data();
    void parameterBlockCheck();
    void fatFloppyHoldsTheFilesAndTheBootSectorAsItIs();
    void fatFloppyRefusesABootSectorForAnotherDisk();
    void exportedImageIsSparseAndVhdIsReadByQemu();
    void sectorDumpAndOwner();
    void draftRowsAndText();

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The layout file itself is never written. Its path makes relative names resolve into m_dir
    // and makes messages begin with "c08.disk:".
    DiskLayout layoutIn(const QString& text) const {
        return ParseDiskLayout(path(QStringLiteral("c08.disk")), text);
    }
};

// Rows that begin with the hard disk line have their first line of interest at number 2, because
// that string ends in a line break.
void TestDisksCore::layoutErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString hard = QStringLiteral("disk = hard 10M\n");
    QTest::newRow("sector not a number") << hard + "sector 0 = mbr.asm\nsector x = c08.asm"
                                         << "c08.disk:3: 扇区号不是数字：x";
    QTest::newRow("negative sector") << hard + "sector -1 = c08.asm"
                                     << "c08.disk:2: 扇区号不是数字：-1";
    QTest::newRow("sector number missing") << hard + "sector = c08.asm"
                                           << "c08.disk:2: 缺少扇区号：sector = c08.asm";
    // 10M is 10 × 1048576 / 512 = 20480 sectors counted from 0, so the number equal to the count
    // is the first one refused.
    QTest::newRow("sector beyond the disk")
        << hard + "sector 20480 = c08.asm"
        << "c08.disk:2: 扇区 20480 超出磁盘（共 20480 个扇区，最后一个是 20479）";
    QTest::newRow("floppy sector beyond the disk")
        << "disk = floppy\nsector 2880 = c08.asm"
        << "c08.disk:2: 扇区 2880 超出磁盘（共 2880 个扇区，最后一个是 2879）";
    QTest::newRow("equals missing") << hard + "sector 0 mbr.asm"
                                    << "c08.disk:2: 缺少“=”：sector 0 mbr.asm";
    // The comment is cut off before the source is looked for; otherwise "; nothing" would pass as
    // a name.
    QTest::newRow("source missing") << hard + "sector 0 =   ; nothing"
                                    << "c08.disk:2: 缺少源文件名";
    QTest::newRow("address not a number") << hard + "sector 100 = c08.asm at 10000q"
                                          << "c08.disk:2: 地址不是数字：10000q";
    // 100000000h is 2 to the power of 32, one more than a 32-bit address can hold.
    QTest::newRow("address beyond 32 bits") << hard + "sector 100 = c08.asm at 100000000h"
                                            << "c08.disk:2: 地址不是数字：100000000h";
    QTest::newRow("address missing") << hard + "sector 100 = c08.asm at"
                                     << "c08.disk:2: at 后缺少地址";
    QTest::newRow("words after the source") << hard + "sector 100 = c08.asm to 10000h"
                                            << "c08.disk:2: 多余的内容：to 10000h";
    QTest::newRow("words after the address") << hard + "sector 100 = c08.asm at 10000h now"
                                             << "c08.disk:2: 多余的内容：now";
    // Comments and blank lines count too: comment 1, disk 2, blank 3, and the misspelt line is 4.
    QTest::newRow("unknown line") << "; 第八章\n" + hard + "\nsectr 0 = mbr.asm"
                                  << "c08.disk:4: 无法识别的行：sectr 0 = mbr.asm";
    QTest::newRow("unknown kind") << "disk = cdrom"
                                  << "c08.disk:1: 磁盘种类不是 hard 或 floppy：cdrom";
    QTest::newRow("kind missing") << "disk ="
                                  << "c08.disk:1: 缺少磁盘种类：hard 大小 或 floppy";
    QTest::newRow("hard disk without a size") << "disk = hard"
                                              << "c08.disk:1: 硬盘缺少大小，例如 hard 10M";
    QTest::newRow("size not a number") << "disk = hard 10G"
                                       << "c08.disk:1: 磁盘大小不是数字（可带 K、M）：10G";
    QTest::newRow("size not whole sectors") << "disk = hard 1000"
                                            << "c08.disk:1: 磁盘大小不是 512 字节的整数倍：1000";
    // Zero is divisible by 512, so it has to be refused separately, though it shares the message
    // of an uneven size.
    QTest::newRow("size zero") << "disk = hard 0M"
                               << "c08.disk:1: 磁盘大小不是 512 字节的整数倍：0M";
    QTest::newRow("size too large") << "disk = hard 4097M"
                                    << "c08.disk:1: 磁盘大小超过 4096M：4097M";
    QTest::newRow("floppy with a size") << "disk = floppy 2.88M"
                                        << "c08.disk:1: 多余的内容：2.88M";
    // A repeated line is reported where it is repeated, and the message names the line of the
    // first one.
    QTest::newRow("second disk") << hard + "sector 0 = mbr.asm\ndisk = floppy"
                                 << "c08.disk:3: disk 已在第 1 行写过";
    QTest::newRow("second image") << hard + "image = a.img\nsector 0 = mbr.asm\nimage = b.img"
                                  << "c08.disk:4: image 已在第 2 行写过";
    QTest::newRow("image name missing") << hard + "image ="
                                        << "c08.disk:2: 缺少映像文件名";
    QTest::newRow("entry before the disk")
        << "sector 0 = mbr.asm\n" + hard << "c08.disk:1: disk 行要写在扇区和文件之前";
    QTest::newRow("no disk line") << "; 空的\n\n"
                                  << "c08.disk:3: 布局里没有 disk 行";
    QTest::newRow("empty layout") << ""
                                  << "c08.disk:1: 布局里没有 disk 行";
    QTest::newRow("no sector 0") << hard + "sector 100 = c08.asm\n"
                                 << "c08.disk:3: 布局里没有 sector 0：BIOS 从扇区 0 引导";
    QTest::newRow("file on a hard disk")
        << hard + "file LOADER.BIN = loader.asm"
        << "c08.disk:2: 只有软盘才能有文件（file），硬盘请用 sector";
    // The part before the dot has ten characters where 8.3 allows eight.
    QTest::newRow("file name not 8.3") << "disk = floppy\nfile LOADERFILE.BIN = loader.asm"
                                       << "c08.disk:2: 文件名不是 8.3 格式：LOADERFILE.BIN";
    // The quotes keep the blank inside the name, so the error concerns the name and not a surplus
    // word.
    QTest::newRow("file name with a blank") << "disk = floppy\nfile \"MY FILE.BIN\" = loader.asm"
                                            << "c08.disk:2: 文件名不是 8.3 格式：MY FILE.BIN";
    QTest::newRow("file name missing") << "disk = floppy\nfile = loader.asm"
                                       << "c08.disk:2: 缺少文件名：file = loader.asm";
    QTest::newRow("same file twice")
        << "disk = floppy\nsector 0 = boot.asm\nfile LOADER.BIN = a.asm\nfile loader.bin = b.asm"
        << "c08.disk:4: 文件 LOADER.BIN 已在第 3 行写过";
    QTest::newRow("sector besides a file system")
        << "disk = floppy\nsector 0 = boot.asm\nsector 1 = stage2.asm\nfile LOADER.BIN = a.asm"
        << "c08.disk:3: 软盘上有文件（file）时，扇区只能写 sector 0（引导扇区）";
    QTest::newRow("quote not closed") << hard + "sector 0 = \"my mbr.asm"
                                      << "c08.disk:2: 引号没有结束：\"my mbr.asm";
}

void TestDisksCore::layoutErrors() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(LayoutErrorOf(text), error);
    // Line ends of another system count lines alike.
    QCOMPARE(LayoutErrorOf(QString(text).replace(u'\n', QStringLiteral("\r\n"))), error);
}

void TestDisksCore::layoutReads() {
    // One text mixes the accepted spellings: a keyword in capitals, both comment signs, an equals
    // sign without blanks, a quoted name, and addresses as 10000h, 0x2000 and decimal 65536.
    const DiskLayout layout = ParseDiskLayout(QStringLiteral("/work/ch8/c08.disk"),
                                              u"; 第八章：主引导扇区和用户程序\n"
                                              u"DISK = hard 10M          ; hard SIZE | floppy\n"
                                              u"\n"
                                              u"sector 0 = c08_mbr.asm   # the MBR\n"
                                              u"sector 100=\"user prog.asm\" at 10000h\n"
                                              u"sector 200 = ../lib/data.bin at 0x2000\n"
                                              u"sector 300 = c08_mbr.asm at 65536\n"
                                              u"image = out/c08.vhd\n");
    QCOMPARE(layout.kind, DiskKind::Hard);
    QCOMPARE(layout.bytes, qint64{10} << 20);
    QCOMPARE(layout.sectors(), 20480);
    QCOMPARE(layout.image, QStringLiteral("/work/ch8/out/c08.vhd"));
    // Kept with the layout alongside the name; like the entries' line numbers, it counts comments
    // and blank lines.
    QCOMPARE(layout.imageLine, 8);
    QCOMPARE(layout.entries.size(), 4);
    const LayoutEntry& user = layout.entries[1];
    QCOMPARE(user.line, 5);
    QCOMPARE(user.sector, 100);
    // The name as the user wrote it, without its quotes, is what messages show; the resolved path
    // is held separately in source.
    QCOMPARE(user.written, QStringLiteral("user prog.asm"));
    QCOMPARE(user.source, QStringLiteral("/work/ch8/user prog.asm"));
    QVERIFY(user.needsAssembly());
    // For a source that must be assembled, parsing leaves the binary's path empty. An entry that
    // names a .bin has it set at once, as the next entry shows.
    QVERIFY(user.binary.isEmpty());
    QCOMPARE(user.loadAddress, std::optional<quint32>(0x10000));
    const LayoutEntry& data = layout.entries[2];
    QVERIFY(!data.needsAssembly());
    // The ".." is resolved away from /work/ch8, so the path comes out clean.
    QCOMPARE(data.binary, QStringLiteral("/work/lib/data.bin"));
    QCOMPARE(data.loadAddress, std::optional<quint32>(0x2000));
    // Decimal 65536 and 10000h above are the same address in two spellings.
    QCOMPARE(layout.entries[3].loadAddress, std::optional<quint32>(65536));
    QCOMPARE(layout.bootEntry().written, QStringLiteral("c08_mbr.asm"));
    // Each source once, a .bin not at all.
    QCOMPARE(layout.sourcesToAssemble(), QStringList({QStringLiteral("/work/ch8/c08_mbr.asm"),
                                                      QStringLiteral("/work/ch8/user prog.asm")}));
    QVERIFY(!layout.hasFileSystem());

    const DiskLayout floppy =
        ParseDiskLayout(QStringLiteral("/work/ch8/boot.disk"),
                        u"disk = floppy\nsector 0 = boot.asm\nfile loader.bin = loader.asm\n");
    QCOMPARE(floppy.kind, DiskKind::Floppy);
    // 2880 sectors of 512 bytes; the size is fixed by the kind, so the layout does not state one.
    QCOMPARE(floppy.bytes, 1474560);
    // It is the file entry that makes this a floppy with a file system; the hard disk above has
    // none.
    QVERIFY(floppy.hasFileSystem());
    QCOMPARE(floppy.entries[1].fileName, QStringLiteral("LOADER.BIN"));
    // The image line is optional, and without it the name stays empty.
    QVERIFY(floppy.image.isEmpty());
}

void TestDisksCore::placementErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // mbr.bin: 512 bytes; user.bin: 1500 (3 sectors); big.bin: 2 KiB (4 sectors).
    const QString hard = QStringLiteral("disk = hard 64K\nsector 0 = mbr.bin\n");
    // big.bin covers 100–103 and user.bin starts at 102, so two sectors are shared. The entry
    // written later carries the error.
    QTest::newRow("runs into the next")
        << hard + "sector 100 = big.bin\nsector 102 = user.bin"
        << "c08.disk:4: user.bin（扇区 102–104）与第 3 行的 big.bin（扇区 100–103）重叠";
    // The same clash with the lines swapped: the order in the text, not the order on the disk,
    // decides which entry is reported.
    QTest::newRow("written before the one it runs into")
        << hard + "sector 102 = user.bin\nsector 100 = big.bin"
        << "c08.disk:4: big.bin（扇区 100–103）与第 3 行的 user.bin（扇区 102–104）重叠";
    QTest::newRow("same sector")
        << hard + "sector 0 = user.bin"
        << "c08.disk:3: user.bin（扇区 0–2）与第 2 行的 mbr.bin（扇区 0）重叠";
    // 64K is 128 sectors, 0 to 127. Three sectors from 126 on would need 128, so the start is
    // valid and only the end is not.
    QTest::newRow("past the end")
        << hard + "sector 126 = user.bin"
        << "c08.disk:3: user.bin（1500 字节，扇区 126–128）超出磁盘的最后一个扇区 127";
    // The message contains the full path, so the test replaces FOLDER with the temporary folder
    // before comparing.
    QTest::newRow("binary missing") << hard + "sector 1 = gone.bin"
                                    << "c08.disk:3: 找不到 FOLDER/gone.bin";
    QTest::newRow("binary empty") << hard + "sector 1 = empty.bin"
                                  << "c08.disk:3: empty.bin 是空的，没有可写入磁盘的字节";
}

void TestDisksCore::placementErrors() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    WriteBytes(path(QStringLiteral("mbr.bin")), Filled('M', 512));
    WriteBytes(path(QStringLiteral("user.bin")), Filled('U', 1500));
    WriteBytes(path(QStringLiteral("big.bin")), Filled('B', 2048));
    WriteBytes(path(QStringLiteral("empty.bin")), {});
    const DiskLayout layout = layoutIn(text);
    const QString image = path(QStringLiteral("refused.img"));
    // Every row uses this name in the shared folder. Without the removal, a file left by one row
    // would make the next build fail for a different reason.
    QFile::remove(image);
    QCOMPARE(LayoutFailure([&] { BuildDiskImage(layout, image); }),
             error.replace(QStringLiteral("FOLDER"), m_dir.path()));
    // A refused build must leave no partial image behind.
    QVERIFY(!QFile::exists(image));
}

void TestDisksCore::hardDiskHasEachBinaryAtItsSector() {
    WriteBytes(path(QStringLiteral("mbr.bin")), Filled('M', 512));
    WriteBytes(path(QStringLiteral("user.bin")), Filled('U', 1500));
    WriteBytes(path(QStringLiteral("kernel.bin")), Filled('K', 700));
    // The entries are deliberately out of sector order, and kernel.bin starts right behind the
    // last sector of user.bin (102), which is not an overlap.
    const DiskLayout layout = layoutIn(QStringLiteral(
        "disk = hard 60M\nsector 100 = user.bin\nsector 0 = mbr.bin\nsector 103 = kernel.bin\n"));
    const QString image = path(QStringLiteral("hard.img"));
    const QList<Placement> placed = BuildDiskImage(layout, image);
    QCOMPARE(placed.size(), 3);
    // The placements come back sorted by sector: mbr.bin is first although the text lists it
    // second.
    QCOMPARE(placed[0].written, QStringLiteral("mbr.bin"));
    QCOMPARE(placed[1].first, 100);
    QCOMPARE(placed[1].last(), 102);
    QCOMPARE(placed[2].first, 103);
    // 700 bytes are more than one sector and take two.
    QCOMPARE(placed[2].count, 2);
    QCOMPARE(QFileInfo(image).size(), qint64{60} << 20);
    QCOMPARE(ReadBytes(image, 0, 512), Filled('M', 512));
    // Sector 1 belongs to no binary and must read as zeros.
    QCOMPARE(ReadBytes(image, 512, 512), QByteArray(512, '\0'));
    QCOMPARE(ReadBytes(image, 100 * 512, 1500), Filled('U', 1500));
    // The rest of the last sector is zeros, up to the next binary.
    QCOMPARE(ReadBytes(image, 100 * 512 + 1500, 36), QByteArray(36, '\0'));
    QCOMPARE(ReadBytes(image, 103 * 512, 700), Filled('K', 700));
    // Two sectors hold 1024 bytes; 700 are the binary's, and the remaining 324 must be zero.
    QCOMPARE(ReadBytes(image, 103 * 512 + 700, 324), QByteArray(324, '\0'));
    // Sparse: the disk's 60 MB take a few blocks.
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(image).constData(), &status), 0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. The limit of
    // 1 MiB leaves room for metadata but not for 60 MB written out, so the temporary folder must
    // be on a file system that supports holes.
    QVERIFY2(qint64{status.st_blocks} * 512 < qint64{1} << 20,
             qPrintable(QString::number(status.st_blocks)));
    // An image is never written over: the run's folder holds a new one each time.
    QVERIFY(!LayoutFailure([&] { BuildDiskImage(layout, image); }).isEmpty());
}

void TestDisksCore::parameterBlockCheck_data() {
    // Each row overwrites size bytes at offset in a correct boot sector and names the complaint
    // expected. An empty reason means the sector is accepted.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<unsigned>("value");
    QTest::addColumn<QString>("reason");
    // With size 0 nothing is overwritten, so this row shows that the unchanged sector passes.
    QTest::newRow("matches") << 0 << 0 << 0u << QString();
    QTest::newRow("bytes per sector")
        << 11 << 2 << 1024u
        << "BIOS 参数块的每扇区字节数 BPB_BytsPerSec（偏移 11）是 1024，1.44 MB 软盘应为 512";
    QTest::newRow("sectors per cluster")
        << 13 << 1 << 2u
        << "BIOS 参数块的每簇扇区数 BPB_SecPerClus（偏移 13）是 2，1.44 MB 软盘应为 1";
    QTest::newRow("root entries")
        << 17 << 2 << 112u
        << "BIOS 参数块的根目录项数 BPB_RootEntCnt（偏移 17）是 112，1.44 MB 软盘应为 224";
    QTest::newRow("total sectors (a 720 KB floppy)")
        << 19 << 2 << 1440u
        << "BIOS 参数块的扇区总数 BPB_TotSec16（偏移 19）是 1440，1.44 MB 软盘应为 2880";
    // Messages print the values in decimal: F8h is 248 and the expected F0h is 240.
    QTest::newRow("media")
        << 21 << 1 << 0xF8u
        << "BIOS 参数块的介质描述符 BPB_Media（偏移 21）是 248，1.44 MB 软盘应为 240";
    QTest::newRow("sectors per FAT")
        << 22 << 2 << 3u
        << "BIOS 参数块的每个 FAT 的扇区数 BPB_FATSz16（偏移 22）是 3，1.44 MB 软盘应为 9";
    QTest::newRow("heads") << 26 << 2 << 1u
                           << "BIOS 参数块的磁头数 BPB_NumHeads（偏移 26）是 1，1.44 MB 软盘应为 2";
    // Clears the whole sector, so every field is wrong. One complaint comes back, about the bytes
    // per sector.
    QTest::newRow("no parameter block at all")
        << 0 << 512 << 0u
        << "BIOS 参数块的每扇区字节数 BPB_BytsPerSec（偏移 11）是 0，1.44 MB 软盘应为 512";
}

void TestDisksCore::parameterBlockCheck() {
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(unsigned, value);
    QFETCH(QString, reason);
    QByteArray sector = FloppyBootSector();
    // The value fills at most four bytes, low byte first, and zeros follow. The test on i also
    // avoids shifting a 32-bit number by 32 bits or more, which is undefined.
    for (int i = 0; i < size; ++i)
        sector[offset + i] = char((i < 4 ? value >> (8 * i) : 0) & 0xFF);
    QCOMPARE(CheckFloppyParameterBlock(sector), reason);
    // The length is judged before the fields: even the rows with a wrong field get the length
    // message once the sector is cut to 510 bytes.
    QCOMPARE(CheckFloppyParameterBlock(sector.first(510)),
             QStringLiteral("引导扇区有 510 字节，文件系统的软盘上它应正好是 512 字节"));
}

void TestDisksCore::fatFloppyHoldsTheFilesAndTheBootSectorAsItIs() {
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (QStandardPaths::findExecutable(QStringLiteral("mtype")).isEmpty())
        QFAIL("mtools is not installed: scripts/install-deps.sh installs it");
    const QByteArray boot = FloppyBootSector();
    WriteBytes(path(QStringLiteral("fatboot.bin")), boot);
    QByteArray loader;
    // The pattern repeats every 26 bytes, which does not divide 512, so neighbouring clusters
    // differ and a wrong cluster chain would show. 3000 bytes take six clusters.
    for (int i = 0; i < 3000; ++i)
        loader.append(char('A' + i % 26));
    WriteBytes(path(QStringLiteral("loader.bin")), loader);
    // 10000 bytes take 20 clusters, the last one partly filled; the exact length read back shows
    // that the directory holds the true size.
    WriteBytes(path(QStringLiteral("kernel.bin")), Filled('K', 10000));
    const DiskLayout layout = layoutIn(
        QStringLiteral("disk = floppy\nsector 0 = fatboot.bin\nfile loader.bin = loader.bin\n"
                       "file KERNEL.BIN = kernel.bin\n"));
    const QString first = path(QStringLiteral("first.img"));
    BuildDiskImage(layout, first);
    // Sector 0 is the student's own, down to the serial number and label; building the file system
    // must not put its own values there.
    QCOMPARE(ReadBytes(first, 0, 512), boot);
    const QString listing =
        Mtools(QStringLiteral("mdir"),
               {QStringLiteral("-i"), first, QStringLiteral("-b"), QStringLiteral("::")});
    // The files appear in the order of the layout, and loader.bin is stored in capitals.
    QCOMPARE(listing.split(u'\n', Qt::SkipEmptyParts),
             QStringList({QStringLiteral("::/LOADER.BIN"), QStringLiteral("::/KERNEL.BIN")}));
    QCOMPARE(Mtools(QStringLiteral("mtype"),
                    {QStringLiteral("-i"), first, QStringLiteral("::LOADER.BIN")})
                 .toLatin1(),
             loader);
    QCOMPARE(Mtools(QStringLiteral("mtype"),
                    {QStringLiteral("-i"), first, QStringLiteral("::KERNEL.BIN")})
                 .toLatin1(),
             Filled('K', 10000));

    // Later binaries with other times give the same image.
    for (const QString& name : {QStringLiteral("loader.bin"), QStringLiteral("kernel.bin")}) {
        // The file must be open for its time to be set, and ReadWrite opens it without cutting its
        // content.
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(3),
                                 QFileDevice::FileModificationTime));
    }
    // A second name is needed, because a build does not replace an existing image.
    const QString second = path(QStringLiteral("second.img"));
    BuildDiskImage(layout, second);
    // The whole images are compared, directory entries included, so a modification time copied
    // from a binary would show up as a difference.
    QCOMPARE(ReadBytes(second), ReadBytes(first));
}

void TestDisksCore::fatFloppyRefusesABootSectorForAnotherDisk() {
    QByteArray boot = FloppyBootSector();
    // Offset 13 holds the sectors per cluster. Four is a legal FAT value, but not that of a 1.44
    // MB floppy.
    boot[13] = 4;
    WriteBytes(path(QStringLiteral("wrongboot.bin")), boot);
    WriteBytes(path(QStringLiteral("loader.bin")), Filled('L', 100));
    const DiskLayout layout = layoutIn(QStringLiteral(
        "; FAT12\ndisk = floppy\nsector 0 = wrongboot.bin\nfile LOADER.BIN = loader.bin\n"));
    const QString image = path(QStringLiteral("wrong.img"));
    QCOMPARE(
        LayoutFailure([&] { BuildDiskImage(layout, image); }),
        QStringLiteral("c08.disk:3: wrongboot.bin：BIOS 参数块的每簇扇区数 BPB_SecPerClus（偏移 "
                       "13）是 4，1.44 MB 软盘应为 1"));
    QVERIFY(!QFile::exists(image));
}

void TestDisksCore::exportedImageIsSparseAndVhdIsReadByQemu() {
    const QString qemuImg = QStandardPaths::findExecutable(QStringLiteral("qemu-img"));
    if (qemuImg.isEmpty())
        QFAIL("qemu-img is not installed (package qemu-utils)");
    WriteBytes(path(QStringLiteral("mbr.bin")), Filled('M', 512));
    WriteBytes(path(QStringLiteral("user.bin")), Filled('U', 1500));
    // The folder for the exported images is made by the test before it writes into it.
    QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    // The suffix of the image name selects the format: .img is the raw disk, .vhd the same bytes
    // with a footer behind them.
    for (const QString& name : {QStringLiteral("out/c08.img"), QStringLiteral("out/c08.vhd")}) {
        const DiskLayout layout =
            layoutIn(QStringLiteral(
                         "disk = hard 60M\nsector 0 = mbr.bin\nsector 100 = user.bin\nimage = %1\n")
                         .arg(name));
        // Named after the suffix so that each pass builds a new file; the second would otherwise
        // be refused.
        const QString built = path(QStringLiteral("built-%1").arg(QFileInfo(name).suffix()));
        BuildDiskImage(layout, built);
        // Written over: an image from an earlier build is replaced.
        WriteBytes(layout.image, "old");
        ExportLayoutImage(layout, built);
        struct stat status {};
        QCOMPARE(stat(QFile::encodeName(layout.image).constData(), &status), 0);
        // The export has to keep the holes; a plain copy of all bytes would take up the full 60
        // MB.
        QVERIFY2(qint64{status.st_blocks} * 512 < qint64{1} << 20,
                 qPrintable(QString::number(status.st_blocks)));
        const QByteArray raw = ReadBytes(built);
        // Both formats begin with the raw disk, so the same comparison serves for either; the
        // footer of the .vhd lies beyond raw.size().
        QCOMPARE(ReadBytes(layout.image).first(raw.size()), raw);

        // QEMU guesses only a dynamic VHD from its first bytes, so a fixed one is named; and it
        // takes the size from the geometry unless it knows the creator, as other readers do not.
        const bool vhd = name.endsWith(QLatin1String(".vhd"));
        const QString opened =
            vhd ? QStringLiteral("driver=vpc,force_size_calc=current_size,file.filename=%1")
                      .arg(layout.image)
                : QStringLiteral("driver=raw,file.filename=%1").arg(layout.image);
        QProcess info;
        info.start(qemuImg, {QStringLiteral("info"), QStringLiteral("--output=json"),
                             QStringLiteral("--image-opts"), opened});
        QVERIFY(info.waitForFinished(30000));
        const QByteArray json = info.readAllStandardOutput();
        // 62914560 is 60 × 1048576: QEMU has to see the exact size, not one rounded to a disk
        // geometry.
        QVERIFY2(json.contains("\"virtual-size\": 62914560"), json.constData());
        if (!vhd)
            continue;
        // A fixed VHD is the raw disk followed by one footer of 512 bytes.
        QCOMPARE(QFileInfo(layout.image).size(), raw.size() + 512);
        const QString back = path(QStringLiteral("back.raw"));
        QProcess convert;
        convert.start(qemuImg, {QStringLiteral("convert"), QStringLiteral("--image-opts"), opened,
                                QStringLiteral("-O"), QStringLiteral("raw"), back});
        QVERIFY(convert.waitForFinished(30000));
        QCOMPARE(convert.exitCode(), 0);
        // Converting back to raw shows that QEMU reads the same content, with the footer not taken
        // for part of the disk.
        QCOMPARE(ReadBytes(back), raw);
    }
}

void TestDisksCore::sectorDumpAndOwner() {
    QByteArray sector(512, '\0');
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The hex escape 90h stops before V, since V is not a hex digit.
    sector.replace(0, 20, QByteArray("\xEB\x3C\x90VEXLO FIX\x00\x02\x01\x01\x00\x02\xE0\x00", 20));
    const QStringList lines = SectorDump(sector).split(u'\n', Qt::SkipEmptyParts);
    // 512 bytes at 16 to a line.
    QCOMPARE(lines.size(), 32);
    QCOMPARE(
        lines[0],
        QStringLiteral("0000  EB 3C 90 56 45 58 4C 4F  20 46 49 58 00 02 01 01  .<.VEXLO FIX...."));
    QCOMPARE(lines[1].first(6), QStringLiteral("0010  "));
    // The last line starts at 31 × 16 = 496, which is 1F0h. Offsets are in small letters, the
    // bytes in capitals.
    QCOMPARE(lines[31].first(6), QStringLiteral("01f0  "));
    // A short last line keeps its columns.
    QCOMPARE(SectorDump("AB"),
             QStringLiteral("0000  41 42") + QString(45, u' ') + QStringLiteral("AB\n"));

    // The last three numbers are first sector, sector count and byte count: c08.asm covers 100–102
    // with 1500 bytes.
    const QList<Placement> placed{{2, "mbr.asm", {}, 0, 1, 512}, {3, "c08.asm", {}, 100, 3, 1500}};
    QCOMPARE(SectorOwner(placed, 0), QStringLiteral("mbr.asm（扇区 0）"));
    QCOMPARE(SectorOwner(placed, 102), QStringLiteral("c08.asm（扇区 100–102）"));
    // 103 is the first sector behind c08.asm, and 1 lies between the two programs; a sector that
    // nobody owns gives an empty text.
    QCOMPARE(SectorOwner(placed, 103), QString());
    QCOMPARE(SectorOwner(placed, 1), QString());
}

void TestDisksCore::draftRowsAndText() {
    const QString folder = path(QStringLiteral("ch8"));
    // The callback stands in for looking at binaries on disk: 512 bytes flagged as a boot sector,
    // 1500 plain bytes, or nothing for a source without a binary.
    const QList<LayoutDraftRow> rows = DraftRows(
        {folder + "/user.asm", folder + "/data.asm", folder + "/mbr.asm", path("lib/x.asm")},
        folder, [](const QString& source) {
            return source.endsWith(QLatin1String("mbr.asm"))    ? DraftBinary{512, true}
                   : source.endsWith(QLatin1String("user.asm")) ? DraftBinary{1500, false}
                                                                : DraftBinary{};
        });
    QCOMPARE(rows.size(), 4);
    // The boot sector first, wherever it was open; the others in their order.
    QCOMPARE(rows[0].source, QStringLiteral("mbr.asm"));
    // Places are dealt out one after another: the boot sector takes 0, so the next program starts
    // at 1.
    QCOMPARE(rows[0].place, QStringLiteral("0"));
    QCOMPARE(rows[1].source, QStringLiteral("user.asm"));
    QCOMPARE(rows[1].place, QStringLiteral("1"));
    QCOMPARE(rows[2].source, QStringLiteral("data.asm"));
    QCOMPARE(rows[2].place, QStringLiteral("4")); // after the user program's three sectors
    QCOMPARE(rows[3].place, QStringLiteral("5")); // one for a source not yet assembled
    QCOMPARE(rows[3].source, path("lib/x.asm"));  // outside the folder: named in full
    QCOMPARE(SectorPreview(100, 1500), QStringLiteral("扇区 100–102（1500 字节）"));
    QCOMPARE(SectorPreview(0, 512), QStringLiteral("扇区 0（512 字节）"));
    // A negative size means there is no binary, and then the sector number does not appear in the
    // preview.
    QCOMPARE(SectorPreview(7, -1), QStringLiteral("尚未汇编"));

    LayoutDraft floppy;
    floppy.kind = DiskKind::Floppy;
    // The first column decides the kind of line: a number becomes a sector, a name becomes a file
    // on the floppy.
    floppy.rows = {{"0", "boot.asm"}, {"loader.bin", "my loader.asm"}};
    floppy.image = "boot.img";
    // The draft's text goes straight back through the parser, so writer and reader must agree on
    // the format, including the quotes around "my loader.asm".
    const DiskLayout layout = ParseDiskLayout(folder + "/boot.disk", LayoutText(floppy));
    QCOMPARE(layout.kind, DiskKind::Floppy);
    QCOMPARE(layout.entries.size(), 2);
    QCOMPARE(layout.entries[1].fileName, QStringLiteral("LOADER.BIN"));
    QCOMPARE(layout.entries[1].source, folder + "/my loader.asm");
    QCOMPARE(layout.image, folder + "/boot.img");
}

// Runs with a QCoreApplication, so no display is needed; nothing here may create a widget.
QTEST_GUILESS_MAIN(TestDisksCore)
#include "tst_disks_core.moc"
