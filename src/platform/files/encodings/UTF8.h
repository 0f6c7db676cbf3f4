#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Byte-level UTF-8 helpers shared by detection and the converters.
namespace encodings {

// True when no byte is 80 hex or above.
bool IsAscii(std::string_view text);

// True when the text consists of ASCII bytes (NUL included) and sequences led by C0-DF, E0-EF or
// F0-F7 followed by 1, 2 or 3 bytes from 80 to BF. Overlong forms and values above 10FFFF hex
// pass: this recognises UTF-8 files, it does not validate characters.
bool IsLooselyWellFormedUTF8(std::string_view text);

// True when the 8 bytes at p are all below 80 hex.
inline bool IsAsciiWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

struct CodePoint {
    char32_t value;
    unsigned length; // bytes read; 0 when the bytes at the position start no character
};

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// ReadUTF8 for every form, out of line.
CodePoint ReadUTF8Slowly(const char* p, const char* end);

// Reads one character at p (p < end). Strict UTF-8, except that the 3-byte forms of surrogates
// (ED A0..BF xx) are accepted: text decoded from UTF-16 carries unpaired halves that way.
inline CodePoint ReadUTF8(const char* p, const char* end) {
    // The common forms inline; E0 and F0-F4 need range checks, invalid bytes are rare.
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned lead = s[0];
    if (lead < 0x80)
        return {lead, 1};
    const std::ptrdiff_t available = end - p;
    if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(s[1]))
        return {((lead & 0x1Fu) << 6) | (s[1] & 0x3Fu), 2};
    if (lead >= 0xE1 && lead <= 0xEF && available >= 3 && IsContinuation(s[1]) &&
        IsContinuation(s[2])) {
        return {((lead & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu), 3};
    }
    return ReadUTF8Slowly(p, end);
}

// Writes c (at most 10FFFF hex, surrogates allowed) and returns the position after it; at most
// 4 bytes.
inline char* WriteUTF8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace encodings
