#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Scintilla lays a line out whole at every change and every first paint, measuring it in runs
// of one style. The widths of a run under 30 bytes are kept in its position cache, so a run
// that recurs is measured once; a longer run is cut into pieces of about 100 bytes that are
// never kept, each shaped by Qt anew. A line of megabytes in one style therefore costs seconds
// where the same line in short runs that recur costs a twentieth of that. These split such a
// line into its words and the separators between them, in two styles that the lexer makes
// look alike, where that pays.

// Whether a sample from the start of a line repeats its runs often enough for the position
// cache to pay: a short run that misses the cache is shaped on its own, which costs more than
// its share of a long piece.
bool LongLineRunsRecur(std::string_view sample);

// Writes wordStyle for each byte of a word (ASCII letters, digits and '_', and every byte
// outside ASCII) and separatorStyle for every other byte, so that the runs of one style are
// the words and what lies between them. A byte's style depends on that byte alone: any part of
// a line can be styled on its own.
void StyleLongLineRuns(std::string_view text, std::uint8_t* styles, std::uint8_t wordStyle,
                       std::uint8_t separatorStyle);
