#include "running/TextScreen.h"

#include "running/CodePage437.h"

#include <algorithm>

namespace {

// Fields of the BIOS data area, as offsets from 400h.
constexpr int ModeField = 0x49;        // byte: the video mode
constexpr int ColumnsField = 0x4A;     // word: characters per row
constexpr int PageOffsetField = 0x4E;  // word: the shown page's offset in display memory
constexpr int CursorField = 0x50;      // 8 words: column, row of each page's cursor
constexpr int CursorShapeField = 0x60; // word: the cursor's end and start scan lines
constexpr int PageField = 0x62;        // byte: the shown page
constexpr int RowsField = 0x84;        // byte: rows less one (EGA and later)

// Beyond these the area holds no mode a BIOS sets; the screen is then read at a sane size.
constexpr int MaxColumns = 132;
constexpr int MaxRows = 60;

unsigned Byte(QByteArrayView data, int offset) {
    return offset < data.size() ? static_cast<unsigned char>(data[offset]) : 0u;
}

unsigned Word(QByteArrayView data, int offset) {
    return Byte(data, offset) | Byte(data, offset + 1) << 8;
}

} // namespace

VideoState VideoStateFromBiosData(QByteArrayView biosData) {
    VideoState video;
    if (biosData.size() <= RowsField)
        return video;
    video.mode = static_cast<int>(Byte(biosData, ModeField) & 0x7F);
    video.text = video.mode <= 3 || video.mode == 7;
    const unsigned columns = Word(biosData, ColumnsField);
    video.columns = columns == 0 ? 80 : static_cast<int>(std::min<unsigned>(columns, MaxColumns));
    const unsigned rows = Byte(biosData, RowsField) + 1;
    video.rows = rows < 2 ? 25 : static_cast<int>(std::min<unsigned>(rows, MaxRows));
    const unsigned page = Byte(biosData, PageField) & 7;
    video.address = (video.mode == 7 ? 0xB0000u : 0xB8000u) + Word(biosData, PageOffsetField);
    video.cursorColumn = static_cast<int>(Byte(biosData, CursorField + 2 * page));
    video.cursorRow = static_cast<int>(Byte(biosData, CursorField + 2 * page + 1));
    // Bit 5 of the start line turns the cursor off; a cursor outside the screen is not shown.
    video.cursorVisible = (Byte(biosData, CursorShapeField + 1) & 0x20) == 0 &&
                          video.cursorColumn < video.columns && video.cursorRow < video.rows;
    return video;
}

TextScreen::TextScreen(const VideoState& video, QByteArrayView cells)
    : m_columns(video.columns), m_rows(video.rows),
      m_cells(static_cast<std::size_t>(video.columns * video.rows), 0x0720),
      m_cursorRow(video.cursorRow), m_cursorColumn(video.cursorColumn),
      m_cursorVisible(video.cursorVisible) {
    const qsizetype count = std::min<qsizetype>(cells.size() / 2, std::ssize(m_cells));
    for (qsizetype i = 0; i < count; ++i)
        m_cells[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(cells[2 * i]) |
                                       static_cast<unsigned char>(cells[2 * i + 1]) << 8);
}

QString TextScreen::text(int first, int last) const {
    QString text;
    for (int row = std::max(first, 0); row <= std::min(last, m_rows - 1); ++row) {
        QString line;
        for (int column = 0; column < m_columns; ++column)
            line.append(QChar(CodePage437Glyph(character(row, column))));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

std::uint32_t TextColour(int index) {
    static constexpr std::uint32_t Colours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return Colours[index & 15];
}
