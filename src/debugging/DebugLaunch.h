#pragma once

#include "debugging/ListingMap.h"
#include "debugging/ProgramSet.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The map of what NASM just made of source: the listing and the image beside it, and the map
// file's text; its lines placed where the image is loaded, or else where NASM's numbers say.
// Throws FileError naming the file that could not be read.
ListingMap ListingMapOf(const QString& source, const QByteArray& mapText,
                        std::optional<std::uint32_t> loadAddress = std::nullopt);

// Where a BIOS loads a boot sector, whatever its origin says.
constexpr std::uint32_t BootSectorAddress = 0x7C00;

// What 调试 does with an assembled source: the machine and the programs to debug, or the
// reason it cannot be debugged, said to the user instead. A boot image is where the BIOS loads
// it, at 7C00h, and where its origin says as well when that is elsewhere: a boot sector that
// copies itself there runs in both places. A DOS program is debugged in DOSBox's debugger, and
// placed where DOS loads it, which only its first stop tells (DosProgramAt).
struct DebugPlan {
    enum class Machine { Qemu, DosBox };
    Machine machine = Machine::Qemu;
    ProgramSet programs; // empty for a DOS program, and where nothing was read
    QString refusal;     // empty: start
};

// dosDebugger: the DOSBox with a debugger found, empty when there is none. Throws FileError
// naming a file of NASM's that could not be read.
DebugPlan PlanDebug(const QString& source, const QString& binary, std::optional<quint32> origin,
                    const QByteArray& mapText, const QString& dosDebugger);

// A DOS program's lines where DOS loaded its first byte (its PSP's segment:0100h). Throws
// FileError as PlanDebug does.
ProgramSet DosProgramAt(const QString& source, const QByteArray& mapText,
                        std::uint32_t loadAddress);
