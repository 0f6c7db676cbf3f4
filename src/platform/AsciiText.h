#pragma once

#include <algorithm>
#include <string_view>

// Text helpers for names and settings that are ASCII by convention. They are locale-independent
// on purpose: bytes above 127 stay themselves whatever the user's locale, so no byte of a UTF-8
// sequence is ever changed or cut.

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, AsciiLower, AsciiLower);
}

inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The text without the bytes up to 32 (blanks and control characters) at both ends.
inline std::string_view TrimControlBytes(std::string_view text) {
    const auto isBlank = [](char c) {
        return static_cast<unsigned char>(c) <= 32;
    };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
