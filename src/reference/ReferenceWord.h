#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

// The word of a NASM source line at a byte offset of its UTF-8 text (the caret just after a
// word still counts as on it), as the reference looks it up: letters, digits and _ . $ ? @ # ~,
// with a % before them ("%include", "$$", "jz"). Empty where there is none.
QString ReferenceWordAt(std::string_view line, std::size_t offset);

// Whether the offset lies in the line's code, not in a comment or a quoted string.
bool IsCodeAt(std::string_view line, std::size_t offset);
