#pragma once

#include <QString>

struct LongestLine;

// Lines from this length on can make every key typed in them slow: Scintilla lays out the whole
// line again at each change, so that a key costs time in proportion to the line. Where the
// line's words recur the lexer splits it into runs that Scintilla measures once (40 ms at
// 1 MiB; the bench's "lines" cases); where they do not, all of its text is shaped again, about
// half a second at 1 MiB, which passes a tenth of a second near this length.
constexpr long SlowLineCharacters = 1 << 18;

// What the status bar says of a document whose longest line is that long, before the user
// types in it; empty for shorter lines.
QString LongLineNote(const LongestLine& longest);
