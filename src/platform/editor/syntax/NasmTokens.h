#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// NASM's tokens byte by byte: which bytes make words and numbers, and what a number looks like.
// Bytes above 127 belong to no class, so no byte of a UTF-8 sequence is ever taken for one.
namespace nasm {

enum CharClass : std::uint8_t {
    Blank = 1,
    WordChar = 2,  // may appear in a NASM identifier
    WordStart = 4, // may begin one ('$' being NASM's escape for names that are keywords)
    Digit = 8,
    NumberChar = 16, // may appear in a number after its first character
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes[' '] = classes['\t'] = Blank;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit)
            classes[c] |= WordChar | NumberChar;
        if (letter)
            classes[c] |= WordStart;
        if (digit)
            classes[c] |= Digit;
    }
    for (const unsigned char c : std::string_view("_$#@~.?"))
        classes[c] |= WordChar;
    for (const unsigned char c : std::string_view("_$@.?"))
        classes[c] |= WordStart;
    classes['_'] |= NumberChar;
    classes['.'] |= NumberChar;
    return classes;
}

inline constexpr std::array<std::uint8_t, 256> Classes = MakeClasses();

// Inline: the styler asks these for every byte of every line it colours.
inline bool Is(unsigned char c, std::uint8_t charClass) {
    return (Classes[c] & charClass) != 0;
}

inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// The value of a hex digit in either case; 99 for any other byte.
int DigitValue(unsigned char c);

// The token begins with a digit, or with '$' and a digit. Suffix forms are tried as well as
// prefix forms, as NASM does: "0b" is binary zero and "0bh" is hex 0B.
bool IsNumber(const unsigned char* s, std::size_t n);

// Where a number token that starts at s[i] ends: letters, digits, '_' and '.', and a sign right
// after the 'e' of a decimal exponent.
std::size_t NumberEnd(const unsigned char* s, std::size_t n, std::size_t i);

} // namespace nasm
