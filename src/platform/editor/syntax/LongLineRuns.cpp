#include "platform/editor/syntax/LongLineRuns.h"

#include <unordered_set>

namespace {

bool IsWordByte(unsigned char byte) {
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '_';
}

// Scintilla's position cache keeps runs shorter than this, in 1024 places with two candidates
// for each run; half of them are taken as the runs it can hold at once.
constexpr std::size_t CachedRunBytes = 30;
constexpr std::size_t CachedRuns = 512;

// Measured on lines of 1 MiB: a run that misses the cache costs about 4.5 µs, a byte of an
// unsplit line about 0.35 µs, so that splitting gains from fewer than one miss in 13 bytes. At
// one in 16 the gain is clear; a line of words that never recur (one miss in 9 bytes) stays
// whole.
constexpr std::size_t BytesPerMiss = 16;

} // namespace

bool LongLineRunsRecur(std::string_view sample) {
    std::unordered_set<std::string_view> cached;
    cached.reserve(CachedRuns);
    std::size_t misses = 0;
    std::size_t start = 0;
    while (start < sample.size()) {
        const bool word = IsWordByte(static_cast<unsigned char>(sample[start]));
        std::size_t end = start + 1;
        while (end < sample.size() && IsWordByte(static_cast<unsigned char>(sample[end])) == word)
            ++end;
        const std::string_view run = sample.substr(start, end - start);
        if (run.size() >= CachedRunBytes || !cached.contains(run)) {
            ++misses;
            if (run.size() < CachedRunBytes && cached.size() < CachedRuns)
                cached.insert(run);
        }
        start = end;
    }
    return misses * BytesPerMiss <= sample.size();
}

void StyleLongLineRuns(std::string_view text, std::uint8_t* styles, std::uint8_t wordStyle,
                       std::uint8_t separatorStyle) {
    for (std::size_t i = 0; i < text.size(); ++i)
        styles[i] = IsWordByte(static_cast<unsigned char>(text[i])) ? wordStyle : separatorStyle;
}
