#pragma once

#include "platform/encodings/Encodings.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <string>
#include <string_view>

// The compiler path as it is run: bytes up to 32 (blanks and control characters) removed from
// both ends, then one pair of double quotes around it removed, since paths stored by older
// setups carry them. Empty when no compiler is set.
std::string CleanCompilerPath(const std::string& stored);

// One NASM run as program and separate arguments, so that no character in a path can change
// what runs.
struct NasmInvocation {
    QString program;
    QStringList arguments;
    QString workingFolder; // the source's folder; empty for a path without one
};

// Assembles the source at sourcePath (a full native path) into a flat binary and a listing
// beside it, both named after the source's base name.
NasmInvocation MakeNasmInvocation(const std::string& compilerPath, const QString& sourcePath);

// Turns NASM's output, arriving in chunks cut anywhere, into whole lines of text. NUL bytes
// are dropped; a line that is valid UTF-8 is taken as it is, any other is read in the given
// code page, in which NASM prints file names on Windows.
class NasmOutputDecoder {
public:
    explicit NasmOutputDecoder(unsigned codePage = SystemCodePage());

    // The lines that this chunk completes, without their CR LF or LF. The text after the last
    // line break waits for the next chunk.
    QStringList take(std::string_view chunk);

    // The waiting text as a last line when the output did not end with a line break.
    QStringList finish();

private:
    QString decodeLine(std::string_view line);

    unsigned CodePage;
    std::string Pending;
    QStringDecoder Utf8;
};
