#include "platform/files/encodings/UTF8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace encodings {

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080u;

std::uint64_t Load64(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Byte i of the text in byte i of the result, whatever the machine's byte order.
std::uint64_t LoadLittleEndian64(const char* p) {
    std::uint64_t word = Load64(p);
    if constexpr (std::endian::native != std::endian::little) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i, word >>= 8)
            swapped = (swapped << 8) | (word & 0xFF);
        word = swapped;
    }
    return word;
}

// Memory is read far ahead of the check; without it the check waits on memory on some machines.
void Prefetch(const char* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    static_cast<void>(p);
#endif
}

} // namespace

bool IsAscii(std::string_view text) {
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) {
        if (!IsAsciiWord(text.data() + i))
            return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// Eight bytes per step, without a branch per character: every lead byte demands continuation
// bytes at the next one, two or three positions, and the text is well formed exactly when the
// demanded positions are the continuation bytes. Demands that reach past a step carry over into
// the next; past the end of the text they fail it. Bytes are flagged by their top bit, so that
// "the next position" is a shift by eight bits.
bool IsLooselyWellFormedUTF8(std::string_view text) {
    constexpr std::size_t PrefetchDistance = 1024;
    std::uint64_t carried = 0; // demands on the next step's bytes
    for (std::size_t i = 0; i < text.size(); i += 8) {
        const std::size_t rest = text.size() - i;
        if (rest > PrefetchDistance)
            Prefetch(text.data() + i + PrefetchDistance);
        if (carried == 0 && rest >= 32 &&
            !((Load64(text.data() + i) | Load64(text.data() + i + 8) |
               Load64(text.data() + i + 16) | Load64(text.data() + i + 24)) &
              HighBits)) {
            i += 24;
            continue;
        }
        std::uint64_t word;
        if (rest >= 8) {
            word = LoadLittleEndian64(text.data() + i);
        } else {
            char last[8] = {}; // padded with NUL bytes, which answer no demand
            std::memcpy(last, text.data() + i, rest);
            word = LoadLittleEndian64(last);
        }
        // The top bit of each byte of (word << k) is bit 7-k of the same byte.
        const std::uint64_t top = word & HighBits;
        const std::uint64_t bit6 = (word << 1) & HighBits;
        const std::uint64_t lead = top & bit6;              // C0-FF
        const std::uint64_t lead3or4 = lead & (word << 2);  // E0-FF
        const std::uint64_t lead4 = lead3or4 & (word << 3); // F0-FF
        if (lead4 & (word << 4))                            // F8-FF
            return false;
        const std::uint64_t demanded = carried | (lead << 8) | (lead3or4 << 16) | (lead4 << 24);
        if (demanded != (top & ~bit6))
            return false;
        carried = (lead >> 56) | (lead3or4 >> 48) | (lead4 >> 40);
    }
    return carried == 0;
}

CodePoint ReadUTF8Slowly(const char* p, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const std::ptrdiff_t available = end - p;
    const unsigned lead = s[0];
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (available >= 2 && IsContinuation(s[1]))
            return {((lead & 0x1Fu) << 6) | (s[1] & 0x3Fu), 2};
        return {0, 0};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80; // E0 80..9F would be overlong
        if (available >= 3 && s[1] >= low && s[1] <= 0xBF && IsContinuation(s[2]))
            return {((lead & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu), 3};
        return {0, 0};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;  // F0 80..8F would be overlong
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF; // beyond F4 8F lies past 10FFFF
        if (available >= 4 && s[1] >= low && s[1] <= high && IsContinuation(s[2]) &&
            IsContinuation(s[3])) {
            return {((lead & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                        (s[3] & 0x3Fu),
                    4};
        }
        return {0, 0};
    }
    return {0, 0};
}

} // namespace encodings
