#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// How the lines of a file end. The editor's text always ends them with CR LF; a file may have
// any of these, and is written with one of them throughout.
enum class LineEnd { CRLF, LF, CR };

// The breaks counted in a file's bytes before they are made CR LF for the editor.
struct LineBreakCount {
    std::size_t crlf = 0;
    std::size_t lf = 0; // alone, not after a CR
    std::size_t cr = 0; // alone, not before an LF

    // Adds the breaks of the bytes. A CR at the very end is counted alone: text handed in
    // pieces must not cut a CR LF in two.
    void add(std::string_view bytes);
    // The kind most lines end with: CR LF for a file without breaks and on a tie, as a new
    // file's lines end.
    LineEnd most() const;
    // Lines end in more than one way.
    bool mixed() const;
};

// As the status bar and the menu name it: "CR LF", "LF", "CR".
QString LineEndName(LineEnd end);
// The status bar's words for a file's line ends: most of them end, and whether not all do.
QString LineEndStatus(LineEnd most, bool mixed);

// The bytes of one break.
std::string_view LineBreakBytes(LineEnd end);

// Makes every CR LF, lone CR and lone LF the given break (LF followed by CR is two breaks), and
// ends a text that is not empty with one.
void SetLineBreaks(std::string& text, LineEnd end);
