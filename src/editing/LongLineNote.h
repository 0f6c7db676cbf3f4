#pragma once

#include <QString>

struct LongestLine;

// Lines from this length on make every key typed in them slow: Scintilla lays out the whole
// line again at each change, shaping all of its text, so that a key costs time in proportion to
// the line (seconds at 1 MiB; the bench's "lines" cases) and passes a tenth of a second well
// before that.
constexpr long SlowLineCharacters = 1 << 18;

// What the status bar says of a document whose longest line is that long, before the user
// types in it; empty for shorter lines.
QString LongLineNote(const LongestLine& longest);
