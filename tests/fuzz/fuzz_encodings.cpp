// Reading and writing text in every encoding the editor knows. The first byte of the input picks
// an encoding (the names are written in several spellings, and some are unknown); the rest is a
// file's bytes. The bytes are also guessed and made CR LF as a file is opened.

#include "EncodingNames.h"
#include "FuzzCheck.h"

#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Mark = "\xEF\xBB\xBF";

bool IsLowerCaseOf(char expected, char c) {
    return expected == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Well-formed UTF-8: shortest forms only, nothing above 10FFFF. With loneSurrogates, also the
// form that UTF-16 decoding gives a unit without its partner: a surrogate as three bytes, but
// never a high one right before a low one, which would have been one character.
bool IsUTF8(std::string_view s, bool loneSurrogates) {
    bool afterHigh = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            afterHigh = false;
            ++i;
            continue;
        }
        std::size_t trail;
        char32_t c;
        char32_t smallest;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1, c = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2, c = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3, c = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= trail)
            return false;
        for (std::size_t k = 1; k <= trail; ++k) {
            const auto byte = static_cast<unsigned char>(s[i + k]);
            if ((byte & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (byte & 0x3F);
        }
        if (c < smallest || c > 0x10FFFF)
            return false;
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if ((high || low) && (!loneSurrogates || (low && afterHigh)))
            return false;
        afterHigh = high;
        i += trail + 1;
    }
    return true;
}

// What the guess takes for UTF-8: lead bytes up to F7 followed by enough continuation bytes,
// overlong forms and surrogates included.
bool IsLooselyUTF8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t trail = 0;
        if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0))
            return false;
        if (lead >= 0xF0)
            trail = 3;
        else if (lead >= 0xE0)
            trail = 2;
        else if (lead >= 0xC0)
            trail = 1;
        if (s.size() - i <= trail)
            return false;
        for (std::size_t k = 1; k <= trail; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += trail + 1;
    }
    return true;
}

std::string ExpectedGuess(std::string_view text, std::string_view systemDefault) {
    if (text.empty())
        return "";
    if (text.starts_with(Mark))
        return "utf8bom";
    if (text.starts_with("\xFF\xFE"))
        return "ucs2le";
    if (text.starts_with("\xFE\xFF"))
        return "ucs2be";
    constexpr std::string_view Directive = "{%encoding ";
    if (text.size() >= Directive.size() &&
        std::equal(Directive.begin(), Directive.end(), text.begin(), IsLowerCaseOf)) {
        std::string_view name = text.substr(Directive.size());
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        const std::size_t end = name.find_first_of(std::string_view("\0\t }", 4));
        return Normalized(name.substr(0, end));
    }
    // UTF-16 without a mark: of even length with a NUL in the first 64 KiB, and in one byte
    // order (little-endian first) every unit a character, no NUL, FFFE or FFFF, every surrogate
    // in a pair, more than half of them, two at least, below 100 hex.
    const std::size_t units = text.size() / 2;
    if (text.size() % 2 == 0 && text.substr(0, 65536).find('\0') != std::string_view::npos) {
        for (const bool little : {true, false}) {
            const auto unit = [&](std::size_t i) {
                const auto first = static_cast<unsigned char>(text[2 * i]);
                const auto second = static_cast<unsigned char>(text[2 * i + 1]);
                return little ? char32_t(first | second << 8) : char32_t(first << 8 | second);
            };
            bool characters = true;
            std::size_t narrow = 0;
            for (std::size_t i = 0; i < units; ++i) {
                const char32_t u = unit(i);
                narrow += u < 0x100;
                if (u == 0 || u == 0xFFFE || u == 0xFFFF || (u >= 0xDC00 && u <= 0xDFFF))
                    characters = false;
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
                        ++i;
                    else
                        characters = false;
                }
            }
            if (characters && 2 * narrow > units && narrow >= 2)
                return little ? "ucs2le" : "ucs2be";
        }
    }
    if (IsLooselyUTF8(text))
        return "utf8";
    return Normalized(systemDefault) == "utf8" ? "ISO-8859-1" : std::string(systemDefault);
}

// Bytes read in the encoding and written back unchanged give the same bytes, unless reading
// dropped some; what reading gives is UTF-8 (for UTF-16, with lone surrogates kept).
void CheckReadAndWriteBack(const Encoding& encoding, std::string_view bytes) {
    bool dropped = true;
    const std::string text = DecodeToUTF8(bytes, encoding.name, &dropped);
    switch (encoding.kind) {
    case Kind::Table:
    case Kind::DuplicateCodes:
        FUZZ_CHECK(IsUTF8(text, false));
        break;
    case Kind::UTF16:
        FUZZ_CHECK(IsUTF8(text, true));
        FUZZ_CHECK(dropped == (bytes.size() % 2 != 0));
        break;
    case Kind::ByteOrderMark:
        FUZZ_CHECK(text == bytes.substr(std::min(bytes.size(), Mark.size())));
        FUZZ_CHECK(dropped == !bytes.starts_with(Mark));
        break;
    case Kind::PassThrough:
        FUZZ_CHECK(text == bytes && !dropped);
        break;
    }
    if (dropped)
        return;
    bool lost = true;
    const std::string back = ConvertEncodingFromUTF8(text, encoding.name, &lost);
    FUZZ_CHECK(!lost);
    if (encoding.kind == Kind::DuplicateCodes && back != bytes) {
        // The character of a second code is written with its first code, also two bytes long:
        // the text survives.
        bool droppedAgain = true;
        FUZZ_CHECK(back.size() == bytes.size());
        FUZZ_CHECK(DecodeToUTF8(back, encoding.name, &droppedAgain) == text && !droppedAgain);
    } else {
        FUZZ_CHECK(back == bytes);
    }
}

// The same bytes taken as an editor's UTF-8 text and written in the encoding: when nothing is
// reported lost, reading the result gives the text back.
void CheckWriteAndReadBack(const Encoding& encoding, std::string_view text) {
    bool lost = true;
    const std::string bytes = ConvertEncodingFromUTF8(text, encoding.name, &lost);
    const bool strict = IsUTF8(text, false);
    switch (encoding.kind) {
    case Kind::Table:
    case Kind::DuplicateCodes:
        if (!strict)
            FUZZ_CHECK(lost);
        break;
    case Kind::UTF16:
        if (strict)
            FUZZ_CHECK(!lost); // every character fits, if need be as a pair
        if (!IsUTF8(text, true))
            FUZZ_CHECK(lost);
        break;
    case Kind::ByteOrderMark:
        FUZZ_CHECK(bytes == std::string(Mark) + std::string(text) && !lost);
        break;
    case Kind::PassThrough:
        FUZZ_CHECK(bytes == text && !lost);
        break;
    }
    if (lost || !strict)
        return;
    bool dropped = true;
    FUZZ_CHECK(DecodeToUTF8(bytes, encoding.name, &dropped) == text && !dropped);
}

// Every break becomes CR LF, a text that is not empty ends with one, and nothing else changes.
void CheckLineBreaks(std::string_view bytes) {
    std::size_t breaks = 0;
    std::string rest;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            ++breaks;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            rest += bytes[i];
        }
    }
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n')
        ++breaks;

    std::string text(bytes);
    NormalizeLineBreaks(text);
    std::size_t pairs = 0;
    std::string restAfter;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
            ++pairs;
            ++i;
        } else {
            FUZZ_CHECK(text[i] != '\n');
            restAfter += text[i];
        }
    }
    FUZZ_CHECK(pairs == breaks && restAfter == rest);
    FUZZ_CHECK(text.empty() || text.ends_with("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Encoding& chosen = Encodings[data[0] % std::size(Encodings)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    CheckReadAndWriteBack(chosen, bytes);
    CheckWriteAndReadBack(chosen, bytes);

    // As a file is opened: the guess, then the breaks (UTF-16 decoded first), then the decoding.
    const std::string guess = DetectTextEncoding(bytes, "cp936");
    FUZZ_CHECK(guess == ExpectedGuess(bytes, "cp936"));
    FUZZ_CHECK(DetectTextEncoding(bytes, "UTF-8") == ExpectedGuess(bytes, "UTF-8"));
    CheckLineBreaks(bytes);
    if (const Encoding* guessed = Lookup(guess)) {
        CheckReadAndWriteBack(*guessed, bytes);
    } else {
        bool dropped = true;
        FUZZ_CHECK(DecodeToUTF8(bytes, guess, &dropped) == bytes && !dropped);
    }
    return 0;
}
