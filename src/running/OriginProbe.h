#pragma once

#include "running/RunFolder.h"

#include <QByteArrayView>
#include <QStringList>

#include <optional>

// Where the program's first byte is meant to sit, as NASM itself says in a map file. The map is
// requested through a file NASM includes before the source (`-P`), so the source stays as the
// user wrote it, and it is written into a private folder of this probe, not beside the source.
class OriginProbe {
public:
    OriginProbe();
    OriginProbe(const OriginProbe&) = delete;
    OriginProbe& operator=(const OriginProbe&) = delete;

    // What NASM needs to write the map; empty when the probe has no folder, or one whose path a
    // map directive cannot name (NASM takes the rest of the directive, blanks and quotes
    // included, as the name).
    QStringList nasmArguments() const { return m_arguments; }
    // The origin from the map NASM wrote; none when it wrote none.
    std::optional<quint32> origin() const;
    // The whole map NASM wrote (sections and labels too); empty when it wrote none.
    QByteArray mapText() const;

private:
    RunFolder m_folder;
    QStringList m_arguments;
};

// The origin in the text of a NASM map file: the number under "Program origin".
std::optional<quint32> MapFileOrigin(QByteArrayView map);

// What runs the program: a boot sector (origin 7C00h) and any other flat binary boot from a
// floppy in QEMU; a .COM program (origin 100h) runs in DOSBox.
enum class RunEngine { BootSector, DosProgram, BootImage };
RunEngine EngineForOrigin(std::optional<quint32> origin);
