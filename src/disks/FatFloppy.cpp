/*
 * Builds the FAT12 file system of a floppy image with the mtools programs mformat and mcopy.
 * CheckFloppyParameterBlock must have accepted the boot sector first, because the tools run with
 * their own check switched off. MakeFatFloppy then formats the image, copies the files one by one
 * and finally puts the boot sector's exact bytes back. RunMtool fixes the environment of each call
 * so that equal input gives equal bytes, and turns a failing tool into a FileError.
 */
#include "disks/FatFloppy.h"

#include "disks/DiskLayout.h"
#include "platform/files/FileError.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A field of the BIOS parameter block and the value a 1.44 MB floppy has in it.
struct ParameterField {
    // Counted in bytes from the start of the boot sector.
    int offset;
    int size; // bytes, little-endian
    unsigned expected;
    const char16_t* name;
};

// The order decides which wrong field is reported first. A new entry must lie within the 512
// bytes, as LittleEndian does not check its range.
constexpr ParameterField FloppyParameters[] = {
    {11, 2, 512, u"每扇区字节数 BPB_BytsPerSec"}, {13, 1, 1, u"每簇扇区数 BPB_SecPerClus"},
    {14, 2, 1, u"保留扇区数 BPB_RsvdSecCnt"},     {16, 1, 2, u"FAT 个数 BPB_NumFATs"},
    {17, 2, 224, u"根目录项数 BPB_RootEntCnt"},   {19, 2, 2880, u"扇区总数 BPB_TotSec16"},
    {21, 1, 0xF0, u"介质描述符 BPB_Media"},       {22, 2, 9, u"每个 FAT 的扇区数 BPB_FATSz16"},
    {24, 2, 18, u"每磁道扇区数 BPB_SecPerTrk"},   {26, 2, 2, u"磁头数 BPB_NumHeads"},
};

unsigned LittleEndian(QByteArrayView bytes, int offset, int size) {
    unsigned value = 0;
    // Goes from the highest byte down: 00 02 at offset 11 gives 2, then 2 × 256 + 0 = 512. The
    // cast keeps a byte such as F0 from being sign-extended where char is signed.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// One fixed moment for the files' times, 2000-01-01 00:00 UTC, which FAT's dates can hold.
const QByteArray FixedFileTime = QByteArrayLiteral("946684800");

// Runs an mtools program on the image and throws its own message when it fails.
void RunMtool(const QString& tool, const QStringList& arguments, const QString& failure) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        throw FileError(
            QStringLiteral("找不到 %1：请安装 mtools 软件包（sudo apt install mtools）").arg(tool));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The user's drive letters and settings do not apply to an image named with -i; the check
    // that would refuse an unusual but valid parameter block was done before, field by field.
    environment.insert(QStringLiteral("MTOOLSRC"), QStringLiteral("/dev/null"));
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(FixedFileTime));
    // FAT stores local time without a zone, so the fixed moment alone would still give different
    // bytes in different time zones.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    // Merged so that the tool's error text is in what readAll returns for the message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks a question reads end of file instead of waiting for an answer nobody can
    // give.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        throw FileError(
            QStringLiteral("%1：无法启动 %2：%3").arg(failure, program, process.errorString()));
    // -1 sets no time limit, so the calling thread blocks until the tool ends.
    process.waitForFinished(-1);
    // Both are tested because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw FileError(QStringLiteral("%1：%2 出错（退出码 %3）：%4")
                            .arg(failure, tool)
                            .arg(process.exitCode())
                            .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
}

} // namespace

QString CheckFloppyParameterBlock(QByteArrayView bootSector) {
    // Checked before the fields are read, since a shorter array would be read past its end. An
    // empty result means the boot sector fits.
    if (bootSector.size() != SectorBytes)
        return QStringLiteral("引导扇区有 %1 字节，文件系统的软盘上它应正好是 512 字节")
            .arg(bootSector.size());
    for (const ParameterField& field : FloppyParameters) {
        const unsigned value = LittleEndian(bootSector, field.offset, field.size);
        if (value != field.expected)
            return QStringLiteral("BIOS 参数块的%1（偏移 %2）是 %3，1.44 MB 软盘应为 %4")
                .arg(QString::fromUtf16(field.name))
                .arg(field.offset)
                .arg(value)
                .arg(field.expected);
    }
    return {};
}

void MakeFatFloppy(const QString& image, QByteArrayView bootSector, const QString& bootFile,
                   const QList<FloppyFile>& files, const QString& layoutFile) {
    const QString layoutName = QFileInfo(layoutFile).fileName();
    // The fixed serial number 0 keeps mformat from making up a new one for each image. "::" stands
    // for the image given with -i.
    RunMtool(QStringLiteral("mformat"),
             {QStringLiteral("-i"), image, QStringLiteral("-f"), QStringLiteral("1440"),
              QStringLiteral("-N"), QStringLiteral("0"), QStringLiteral("-B"), bootFile,
              QStringLiteral("::")},
             QStringLiteral("%1：无法格式化软盘映像").arg(layoutName));
    // Copied in the layout's order, one call per file, so that an error can name the line of the
    // file that failed. "-D o" overwrites on a name clash instead of asking.
    for (const FloppyFile& file : files)
        RunMtool(QStringLiteral("mcopy"),
                 {QStringLiteral("-i"), image, QStringLiteral("-D"), QStringLiteral("o"),
                  file.binary, QStringLiteral("::") + file.name},
                 QStringLiteral("%1:%2: 无法把 %3 写入软盘")
                     .arg(layoutName)
                     .arg(file.line)
                     .arg(file.name));
    // Must stay the last step: mformat writes fields of its own into the boot sector, and this
    // restores the bytes as assembled. ReadWrite matters, since WriteOnly alone would truncate the
    // image.
    QFile disk(image);
    if (!disk.open(QIODevice::ReadWrite) ||
        disk.write(bootSector.data(), bootSector.size()) != bootSector.size() || !disk.flush())
        throw FileError(QStringLiteral("无法写入磁盘映像"), image, disk.errorString());
}
