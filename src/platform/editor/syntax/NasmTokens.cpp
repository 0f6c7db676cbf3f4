/*
 * Splits the recognition of NASM numbers into two steps that keep no state between calls.
 * NumberEnd() finds where a token stops by byte class alone, so it also takes in malformed ones
 * such as 12xyz. IsNumber() then judges the whole token, trying the '$' form, a radix prefix, a
 * radix suffix, plain decimal and float in turn.
 */
#include "platform/editor/syntax/NasmTokens.h"

namespace nasm {

int DigitValue(unsigned char c) {
    c = Lower(c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Larger than the bases used here, so the one comparison with the base also turns away bytes
    // that are no digits.
    return 99;
}

namespace {

// At least one digit of the base, and nothing else but NASM's '_' separators.
bool DigitsIn(const unsigned char* s, std::size_t n, int base) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == '_')
            continue;
        if (DigitValue(s[i]) >= base)
            return false;
        any = true;
    }
    return any;
}

int RadixLetter(unsigned char c) {
    switch (Lower(c)) {
    case 'x':
    case 'h':
        return 16;
    case 'd':
    case 't':
        return 10;
    case 'o':
    case 'q':
        return 8;
    case 'b':
    case 'y':
        return 2;
    default:
        return 0;
    }
}

// 1.5, 1., 1.5e-3, 1e10: digits with a '.' or an exponent or both.
bool IsDecimalFloat(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (Is(s[i], Digit) || s[i] == '_'))
        ++i;
    bool fraction = false;
    if (i < n && s[i] == '.') {
        fraction = true;
        ++i;
        while (i < n && (Is(s[i], Digit) || s[i] == '_'))
            ++i;
    }
    bool exponent = false;
    if (i < n && Lower(s[i]) == 'e') {
        exponent = true;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        while (i < n && Is(s[i], Digit))
            ++i;
    }
    return i == n && (fraction || exponent);
}

} // namespace

// For "0b" no digit follows the prefix, so the suffix test accepts "0" in base 2. For "0bh" the
// 'h' is no binary digit, so the suffix test reads "0b" in base 16.
bool IsNumber(const unsigned char* s, std::size_t n) {
    if (s[0] == '$')
        return DigitsIn(s + 1, n - 1, 16);
    if (n >= 2 && s[0] == '0') {
        const int base = RadixLetter(s[1]);
        if (base != 0 && DigitsIn(s + 2, n - 2, base))
            return true;
    }
    if (n >= 2) {
        const int base = RadixLetter(s[n - 1]);
        if (base != 0 && DigitsIn(s, n - 1, base))
            return true;
    }
    return DigitsIn(s, n, 10) || IsDecimalFloat(s, n);
}

std::size_t NumberEnd(const unsigned char* s, std::size_t n, std::size_t i) {
    std::size_t j = s[i] == '$' ? i + 1 : i;
    bool decimalSoFar = s[i] != '$';
    while (j < n) {
        const unsigned char c = s[j];
        if ((c == '+' || c == '-') && decimalSoFar && Lower(s[j - 1]) == 'e') {
            ++j;
            continue;
        }
        if (!Is(c, NumberChar))
            break;
        // A letter other than 'e' rules out a decimal exponent: 1e-3 is one token, while the 'x'
        // in 0x1e-3 makes the token end after 0x1e.
        if (!Is(c, Digit) && c != '_' && c != '.' && Lower(c) != 'e')
            decimalSoFar = false;
        ++j;
    }
    return j;
}

} // namespace nasm
