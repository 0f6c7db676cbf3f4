#include "platform/files/encodings/UTF8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXLO_UTF8_AVX2 1
#endif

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

#ifdef VEXLO_UTF8_AVX2

// The demands that the three bytes before p make on the bytes from p on, flagged as the steps of
// IsLooselyWellFormedUTF8 carry them: byte k's top bit for the byte at p + k.
std::uint64_t DemandsBefore(const char* p) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t demands = 0;
    if (s[-1] >= 0xC0)
        demands |= 0x80;
    if (s[-1] >= 0xE0)
        demands |= 0x8000;
    if (s[-1] >= 0xF0)
        demands |= 0x800000;
    if (s[-2] >= 0xE0)
        demands |= 0x80;
    if (s[-2] >= 0xF0)
        demands |= 0x8000;
    if (s[-3] >= 0xF0)
        demands |= 0x80;
    return demands;
}

// The rule of IsLooselyWellFormedUTF8 on blocks of 64 bytes, for processors with AVX2 (the x86-64
// ones of the last decade; the build targets plain x86-64, so it is chosen at run time). Neither
// ICU nor Qt checks UTF-8 near the speed of memory, and the one Debian 12 package that does is a
// Rust crate. A byte demands a continuation at the next position from C0 up, at the next two
// from E0 up, at the next three from F0 up: each "from" is a saturating subtraction that leaves a
// byte's top bit set, and the text is well formed where the demanded positions are exactly the
// continuation bytes (top bit set, the one below it clear) and no byte is F8 or above. Only the
// top bits of the results tell.

// The faults among 32 bytes, those before them (before) making their demands too.
[[gnu::target("avx2")]] inline __m256i Faults(__m256i bytes, __m256i before) {
    const __m256i from2 = _mm256_set1_epi8(0xC0 - 0x80);
    const __m256i from3 = _mm256_set1_epi8(0xE0 - 0x80);
    const __m256i from4 = _mm256_set1_epi8(0xF0 - 0x80);
    const __m256i tooHigh = _mm256_set1_epi8(0xF8 - 0x80);
    // Each half of the shifted bytes takes the 16 bytes before it from here.
    const __m256i behind = _mm256_permute2x128_si256(before, bytes, 0x21);
    const __m256i demanded = _mm256_or_si256(
        _mm256_or_si256(_mm256_subs_epu8(_mm256_alignr_epi8(bytes, behind, 15), from2),
                        _mm256_subs_epu8(_mm256_alignr_epi8(bytes, behind, 14), from3)),
        _mm256_subs_epu8(_mm256_alignr_epi8(bytes, behind, 13), from4));
    const __m256i continuation = _mm256_andnot_si256(_mm256_add_epi8(bytes, bytes), bytes);
    return _mm256_or_si256(_mm256_xor_si256(demanded, continuation),
                           _mm256_subs_epu8(bytes, tooHigh));
}

// Checks the text's whole blocks of 64 bytes: how many bytes that is, or nothing when they are
// not well formed. A block of ASCII alone checks only that the 32 bytes before it (before) leave
// no demand waiting.
[[gnu::target("avx2")]] std::optional<std::size_t> CheckSteps(std::string_view text) {
    // Nothing from the first 29 bytes reaches past them; the last three demand from F0, E0 and
    // C0 up.
    const __m256i waiting = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, 0xF0 - 0x80, 0xE0 - 0x80, 0xC0 - 0x80);
    const char* const begin = text.data();
    const char* const end = begin + text.size() / 64 * 64;
    __m256i before = _mm256_setzero_si256();
    for (const char* p = begin; p != end; p += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i found = _mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0
                                  ? _mm256_subs_epu8(before, waiting)
                                  : _mm256_or_si256(Faults(low, before), Faults(high, low));
        if (_mm256_movemask_epi8(found) != 0)
            return std::nullopt;
        before = high;
    }
    return static_cast<std::size_t>(end - begin);
}

#endif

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

// Eight bytes per step (after the blocks of CheckSteps where the processor has AVX2), without a
// branch per character: every lead byte demands continuation
// bytes at the next one, two or three positions, and the text is well formed exactly when the
// demanded positions are the continuation bytes. Demands that reach past a step carry over into
// the next; past the end of the text they fail it. Bytes are flagged by their top bit, so that
// "the next position" is a shift by eight bits.
bool IsLooselyWellFormedUTF8(std::string_view text) {
    constexpr std::size_t PrefetchDistance = 1024;
    std::uint64_t carried = 0; // demands on the next step's bytes
    std::size_t start = 0;
#ifdef VEXLO_UTF8_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const std::optional<std::size_t> checked = CheckSteps(text);
        if (!checked)
            return false;
        start = *checked;
        if (start != 0)
            carried = DemandsBefore(text.data() + start);
    }
#endif
    for (std::size_t i = start; i < text.size(); i += 8) {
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
