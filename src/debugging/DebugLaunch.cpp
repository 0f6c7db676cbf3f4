/*
 * Builds the programs to debug from the files NASM left beside the source. PlanDebug chooses the
 * machine by the origin and reads those files only for a boot image; a DOS program leaves it with
 * an empty set, and DosProgramAt builds the set once the load address is known. Both read through
 * ListingMapOf, where a file that cannot be opened ends the work with a FileError.
 */
#include "debugging/DebugLaunch.h"

#include "debugging/NasmMap.h"
#include "platform/files/FileError.h"
#include "running/EmulatorPath.h"
#include "running/OriginProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray ReadNasmOutput(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件"), path, file.errorString());
    return file.readAll();
}

} // namespace

ListingMap ListingMapOf(const QString& source, const QByteArray& mapText,
                        std::optional<std::uint32_t> loadAddress) {
    const QFileInfo info(source);
    // Only the last suffix is cut: a.b.asm leads to a.b.lst and a.b.bin.
    const QString base = info.dir().filePath(info.completeBaseName());
    const QByteArray listing = ReadNasmOutput(base + QStringLiteral(".lst"));
    const QByteArray image = ReadNasmOutput(base + QStringLiteral(".bin"));
    ListingMap::Input input;
    input.listing = std::string_view(listing.constData(), std::size_t(listing.size()));
    input.source = info.absoluteFilePath().toStdString();
    input.folder = info.absolutePath().toStdString();
    input.map = ParseNasmMap(std::string_view(mapText.constData(), std::size_t(mapText.size())));
    // The size is passed along because an image may hold zero bytes, where a plain C string would
    // end.
    input.image = std::string_view(image.constData(), std::size_t(image.size()));
    input.loadAddress = loadAddress;
    return ListingMap::parse(input);
}

DebugPlan PlanDebug(const QString& source, const QString& binary, std::optional<quint32> origin,
                    const QByteArray& mapText, const QString& dosDebugger) {
    DebugPlan plan;
    if (EngineForOrigin(origin) == RunEngine::DosProgram) {
        plan.machine = DebugPlan::Machine::DosBox;
        if (dosDebugger.isEmpty())
            plan.refusal =
                QStringLiteral("%1 是 DOS 的 .COM 程序，调试它需要带调试器的 DOSBox（%2），"
                               "但找不到它。请安装软件包 %3（sudo apt-get install %3）。")
                    .arg(binary, DosBoxDebugProgram, DosBoxDebugPackage);
        return plan;
    }
    std::vector<LoadedProgram> programs;
    // At this point an origin of 7C00h, 0 or none gives one program; 8000h gives a second one,
    // whose map is made without a load address.
    programs.push_back({ListingMapOf(source, mapText, BootSectorAddress), BootSectorAddress});
    if (programs.front().map.empty())
        plan.refusal = QStringLiteral("NASM 的列表文件里没有 %1 的代码。").arg(source);
    // An origin of 0 is a program reached through its segment (jmp 07C0h:start), not a copy.
    if (origin && *origin != BootSectorAddress && *origin != 0)
        programs.push_back({ListingMapOf(source, mapText), *origin});
    plan.programs = ProgramSet(std::move(programs));
    return plan;
}

ProgramSet DosProgramAt(const QString& source, const QByteArray& mapText,
                        std::uint32_t loadAddress) {
    std::vector<LoadedProgram> programs;
    // The map and the program must get the same address, or the lines would not match where the
    // program is said to be.
    programs.push_back({ListingMapOf(source, mapText, loadAddress), loadAddress});
    return ProgramSet(std::move(programs));
}
