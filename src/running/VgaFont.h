#pragma once

#include <QByteArrayView>
#include <QStringList>

#include <array>
#include <optional>

// The 8×16 character shapes of a VGA BIOS, the ones a program's text screen shows in QEMU: the
// blocks, shades and frame lines of code page 437 among them, which the fonts of a desktop
// often lack or draw in other proportions.
class VgaFont {
public:
    static constexpr int Width = 8;
    static constexpr int Height = 16;
    // The VGA's text modes show each character 9 pixels wide.
    static constexpr int CellWidth = 9;

    // The font in a VGA BIOS image; none when the image holds no 8×16 font.
    static std::optional<VgaFont> FromBios(QByteArrayView image);
    // The font of the first image of biosFiles that holds one.
    static std::optional<VgaFont> FromFirstOf(const QStringList& biosFiles);
    // The font of the BIOS that QEMU gives its standard VGA card, read once; none where QEMU's
    // data is not installed.
    static const std::optional<VgaFont>& Installed();

    // Row y (0 at the top) of a character as the screen shows it, 9 pixels, bit 8 the left one.
    // The line and block characters C0h–DFh go on into the ninth pixel, so that frames join up;
    // every other character has it blank.
    unsigned row(unsigned char code, int y) const;

private:
    std::array<unsigned char, 256 * Height> m_rows{};
};
