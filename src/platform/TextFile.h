#pragma once

#include <QString>

#include <string>
#include <string_view>

// Source files on disk: read whole, every line break made CR LF, decoded to UTF-8; and the
// reverse for writing. Files are always replaced whole, never written in place.

struct TextFileContents {
    std::string text;          // UTF-8, every line followed by CR LF
    std::string encoding;      // the name the file was read with (guessed when none was given)
    bool droppedBytes = false; // bytes that are invalid in that encoding were left out
};

// Makes every CR LF, lone CR and lone LF a CR LF (LF followed by CR is two breaks), and ends
// a text that is not empty with a break.
void NormalizeLineBreaks(std::string& text);

// Reads the file and guesses its encoding, taking systemDefault for text that is not UTF-8.
// Throws FileError.
TextFileContents ReadTextFile(const QString& fileName, std::string_view systemDefault);

// Reads the file in the given encoding. Throws FileError.
TextFileContents ReadTextFileAs(const QString& fileName, std::string_view encoding);

// The bytes to store for an editor's text in the given encoding.
std::string EncodeText(std::string_view text, std::string_view encoding,
                       bool* lostCharacters = nullptr);

// Replaces the file whole, leaving the old one as it was when the write fails. Throws FileError.
void WriteTextFile(const QString& fileName, std::string_view bytes);
