#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

class QsciScintilla;

// The floors: what the work costs with the libraries alone and nothing of ours in between.

// Bytes in a buffer that is not zero-filled first.
struct Buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// The whole file in one read.
Buffer ReadWhole(const QString& fileName);

// One ICU conversion of the whole text between the named converters; capacity is an upper bound
// of the result's size.
Buffer IcuConvert(const char* from, const char* to, std::string_view text, std::size_t capacity);

// The text into an empty editor with undo collection off.
void AppendWithoutUndo(QsciScintilla* editor, std::string_view text);

// The editor's own bytes, without a copy.
std::string_view EditorBytes(QsciScintilla* editor);

// QSaveFile: write the mark and the bytes, then commit.
void SaveWhole(const QString& fileName, std::string_view bytes, std::string_view mark = {});
