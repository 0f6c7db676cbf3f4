#pragma once

#include "platform/files/encodings/Encodings.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <filesystem>

#include <string>
#include <string_view>

// The compiler path as it is run: bytes up to 32 (blanks and control characters) removed from
// both ends, then one pair of double quotes around it removed, since paths stored by older
// setups carry them. Empty when no compiler is set.
std::string CleanCompilerPath(const std::string& stored);

// A compiler path with a folder in it but not from the root ("./nasm", "bin/nasm") taken
// against the given folder, the one the program started in; NASM runs in the source's folder,
// where such a path would name whatever lies there. A bare name is left to the search of PATH.
std::string ResolveCompilerPath(const std::string& path, const std::filesystem::path& folder);

// One NASM run as program and separate arguments, so that no character in a path can change
// what runs.
struct NasmInvocation {
    QString program;
    QStringList arguments;
    QString workingFolder; // the source's folder; empty for a path without one
    QStringList outputs;   // the files NASM writes beside the source, as the arguments name them
};

// Assembles the source at sourcePath (a full native path) into a flat binary and a listing
// beside it, both named after the source's base name (outputs: the binary, then the listing).
NasmInvocation MakeNasmInvocation(const std::string& compilerPath, const QString& sourcePath);

// The flat binary that MakeNasmInvocation has NASM write for the source at sourcePath.
QString AssembledBinaryPath(const QString& sourcePath);

// Turns NASM's output, arriving in chunks cut anywhere, into whole lines of text. NUL bytes
// are dropped; a line that is valid UTF-8 is taken as it is, any other is read in the given
// code page, in which NASM prints file names on Windows. A line longer than MaxLineBytes comes
// in pieces of at most that many bytes, so that what waits for a line break stays small and
// no memo line is too long to lay out, whatever the compiler prints.
class NasmOutputDecoder {
public:
    static constexpr std::size_t MaxLineBytes = 4096;

    explicit NasmOutputDecoder(unsigned codePage = SystemCodePage());

    // The lines that this chunk completes, without their CR LF or LF. The text after the last
    // line break waits for the next chunk. No line holds a character that would start a new
    // line in a text document (a lone CR, a paragraph separator): the caller counts lines.
    QStringList take(std::string_view chunk);

    // The waiting text as a last line when the output did not end with a line break.
    QStringList finish();

private:
    QString decodeLine(std::string_view line);
    // Hands on the first piece of an overlong waiting line.
    void cutPiece(QStringList& lines);

    unsigned CodePage;
    std::string Pending;
    QStringDecoder Utf8;
};
