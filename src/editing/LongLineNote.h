#pragma once

#include <QString>

struct LongestLine;

// Lines from this length on make every key typed in them slow: Scintilla lays out the whole
// line again at each change, shaping all of its text.
constexpr long SlowLineCharacters = 1 << 20;

// What the status bar says of a document whose longest line is that long, before the user
// types in it; empty for shorter lines.
QString LongLineNote(const LongestLine& longest);
