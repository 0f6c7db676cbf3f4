#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A label of the source that names data, with the bytes its line defines: what a watch set on the
// label covers.
struct DataLabel {
    QString label; // as NASM's map names it: a local label (".len") after its label ("msg.len")
    std::uint32_t length = 1;

    bool operator==(const DataLabel&) const = default;
};

// The data label the word at the 0-based line and column of the text names, where it is defined
// in the text by a data directive: "count dw 0" (2 bytes), "buffer: times 16 db 0" (16),
// "msg db 'hi',0" (3), "buf resb 64" (64), or a label alone on its line before such a line. The
// length is the directive's element size times its items (a string's bytes rounded up to whole
// elements) times a `times` count; where a count or an item is not a plain number or string, one
// element's size. None where the word is no such label.
std::optional<DataLabel> DataLabelAt(const QString& text, int line, int column);
