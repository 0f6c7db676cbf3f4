#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// The display as the BIOS set it up, read from its data area (the 256 bytes from 400h).
struct VideoState {
    int mode = 3;
    bool text = true;    // a text mode; graphics modes are shown as QEMU's screen dump
    quint32 address = 0; // the shown page's first cell in guest memory
    int columns = 80;
    int rows = 25;
    int cursorColumn = 0; // the shown page's cursor
    int cursorRow = 0;
    bool cursorVisible = true;

    // The bytes of the shown page: a character and its attribute for each cell.
    qsizetype bytes() const { return qsizetype{columns} * rows * 2; }
};

// The BIOS data area's video fields; a short or unset area gives the 80×25 colour screen.
VideoState VideoStateFromBiosData(QByteArrayView biosData);

// One text screen: for each cell its character (code page 437) and attribute byte.
class TextScreen {
public:
    TextScreen() = default;
    // The cells as the display memory holds them, character and attribute alternating; cells
    // that cells lacks stay blank.
    TextScreen(const VideoState& video, QByteArrayView cells);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    unsigned char character(int row, int column) const { return cell(row, column) & 0xFF; }
    unsigned char attribute(int row, int column) const { return cell(row, column) >> 8; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool cursorVisible() const { return m_cursorVisible; }

    // The text of rows first to last (inclusive), one line each, blanks at their ends trimmed,
    // the characters as the screen shows them.
    QString text(int first, int last) const;
    QString text() const { return text(0, m_rows - 1); }

    friend bool operator==(const TextScreen&, const TextScreen&) = default;

private:
    std::uint16_t cell(int row, int column) const {
        return m_cells[static_cast<std::size_t>(row * m_columns + column)];
    }

    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::uint16_t> m_cells;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = false;
};

// The 16 colours of the text modes, 0xRRGGBB, by the attribute's 4-bit index.
std::uint32_t TextColour(int index);
