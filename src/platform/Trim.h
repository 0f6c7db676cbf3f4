#pragma once

#include <string_view>

// The text without the bytes up to 32 (blanks and control characters) at both ends. Bytes of
// a UTF-8 sequence are all above 127, so no character is ever cut.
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
