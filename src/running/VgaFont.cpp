#include "running/VgaFont.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A BIOS image has no table of contents: its font is found by its first two characters, 00h
// blank and 01h the face, whose 8×16 shape every VGA BIOS shares.
constexpr std::array<unsigned char, 2 * VgaFont::Height> FontStart{
    0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
    0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0,
};

// QEMU's standard VGA card runs this image; Debian keeps it with QEMU's data and in SeaBIOS's.
constexpr const char* StandardVgaBios[] = {"qemu/vgabios-stdvga.bin", "seabios/vgabios-stdvga.bin"};

} // namespace

std::optional<VgaFont> VgaFont::FromBios(QByteArrayView image) {
    const QByteArrayView start(reinterpret_cast<const char*>(FontStart.data()),
                               static_cast<qsizetype>(FontStart.size()));
    const qsizetype at = image.indexOf(start);
    if (at < 0 || image.size() - at < 256 * Height)
        return std::nullopt;
    VgaFont font;
    std::copy_n(image.data() + at, font.m_rows.size(), font.m_rows.begin());
    return font;
}

std::optional<VgaFont> VgaFont::FromFirstOf(const QStringList& biosFiles) {
    for (const QString& name : biosFiles) {
        QFile file(name);
        // A VGA BIOS is a few tens of KiB; a far larger file is no VGA BIOS.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1 << 16)
            continue;
        if (std::optional<VgaFont> font = FromBios(file.readAll()))
            return font;
    }
    return std::nullopt;
}

const std::optional<VgaFont>& VgaFont::Installed() {
    static const std::optional<VgaFont> font = [] {
        QStringList files;
        for (const char* name : StandardVgaBios)
            files << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                               QString::fromLatin1(name));
        return FromFirstOf(files);
    }();
    return font;
}

unsigned VgaFont::row(unsigned char code, int y) const {
    const unsigned bits = m_rows[static_cast<std::size_t>(code) * Height + y];
    const bool lineGraphics = code >= 0xC0 && code <= 0xDF;
    return bits << 1 | (lineGraphics ? bits & 1 : 0);
}
