/*
 * Works on the bytes of a single line: one function widens an offset to the word around it, the
 * other scans from the line's start to tell code from comments and strings.
 */
#include "reference/ReferenceWord.h"

namespace {

bool IsReferenceWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '?' || c == '@' || c == '#' || c == '~';
}

} // namespace

QString ReferenceWordAt(std::string_view line, std::size_t offset) {
    if (offset > line.size())
        return {};
    std::size_t start = offset;
    while (start > 0 && IsReferenceWordChar(line[start - 1]))
        --start;
    std::size_t end = offset;
    while (end < line.size() && IsReferenceWordChar(line[end]))
        ++end;
    if (start == end)
        return {};
    // The % is not a word character, so it is added afterwards: offset 3 in “%include” widens back
    // to 1, then to 0.
    if (start > 0 && line[start - 1] == '%')
        --start;
    return QString::fromLatin1(line.substr(start, end - start));
}

// Looks only at bytes before the offset, so an opening quote or a semicolon itself still counts as
// code.
bool IsCodeAt(std::string_view line, std::size_t offset) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size() && i < offset; ++i) {
        const char c = line[i];
        if (quote) {
            // Only back-quoted strings know escapes.
            if (quote == '`' && c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == ';') {
            return false;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        }
    }
    return quote == 0;
}
