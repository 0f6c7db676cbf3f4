#include "platform/files/encodings/Encodings.h"

#include "platform/AsciiText.h"
#include "platform/files/encodings/DoubleByte.h"
#include "platform/files/encodings/SingleByte.h"
#include "platform/files/encodings/UTF16.h"
#include "platform/files/encodings/UTF8.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <span>

namespace {

using encodings::ByteOrder;
using encodings::DoubleByteConverter;
using encodings::SingleByteTable;
using encodings::WindowsMapping;

using Kind = EncodingKind;

// A name has to be stored in normalised form, because FindEncoding normalises only the name it is
// given: a row with a capital or a "-" would never match. The ICU name is null just for the UTF-8
// and UTF-16 rows, which need no converter.
struct Encoding {
    std::string_view name; // normalised
    Kind kind;
    const char* icuName = nullptr;
    std::span<const WindowsMapping> windowsMappings = {};
};

// Bytes that ICU's tables leave unassigned or map otherwise than Windows does. Windows fills the
// holes of its single-byte tables with private-use characters, and maps 1255's CA to a vowel
// point added after ICU's table was made; ICU's IBM table for 852 lacks the not sign at AA.
constexpr WindowsMapping Cp852[] = {{0xAA, 0x00AC}};
constexpr WindowsMapping Cp1253[] = {{0xAA, 0xF8F9}, {0xD2, 0xF8FA}, {0xFF, 0xF8FB}};
constexpr WindowsMapping Cp1255[] = {{0xCA, 0x05BA}, {0xD9, 0xF88D}, {0xDA, 0xF88E}, {0xDB, 0xF88F},
                                     {0xDC, 0xF890}, {0xDD, 0xF891}, {0xDE, 0xF892}, {0xDF, 0xF893},
                                     {0xFB, 0xF894}, {0xFC, 0xF895}, {0xFF, 0xF896}};
constexpr WindowsMapping Cp1257[] = {{0xA1, 0xF8FC}, {0xA5, 0xF8FD}};
// DoubleByteConverter consults this list only where ICU's table has no mapping, whereas
// SingleByteTable lets the lists above overwrite ICU's result.
constexpr WindowsMapping Cp932[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// The ICU tables are named explicitly: ICU's own aliases "cp950", "cp949" and "cp874" open IBM
// variants, which lack characters that Windows maps (the euro sign among them).
// ibm-943_P15A-2003 is ICU's table of Windows' 932 (aliases "windows-932", "windows-31j").
constexpr Encoding Encodings[] = {
    {"utf8bom", Kind::UTF8BOM},
    {"ucs2le", Kind::UTF16LE},
    {"ucs2be", Kind::UTF16BE},
    {"iso88591", Kind::SingleByte, "ISO-8859-1"},
    {"iso885915", Kind::SingleByte, "ISO-8859-15"},
    {"iso88592", Kind::SingleByte, "ISO-8859-2"},
    {"cp1250", Kind::SingleByte, "windows-1250"},
    {"cp1251", Kind::SingleByte, "windows-1251"},
    {"cp1252", Kind::SingleByte, "windows-1252"},
    {"cp1253", Kind::SingleByte, "windows-1253", Cp1253},
    {"cp1254", Kind::SingleByte, "windows-1254"},
    {"cp1255", Kind::SingleByte, "windows-1255", Cp1255},
    {"cp1256", Kind::SingleByte, "windows-1256"},
    {"cp1257", Kind::SingleByte, "windows-1257", Cp1257},
    {"cp1258", Kind::SingleByte, "windows-1258"},
    {"cp437", Kind::SingleByte, "ibm-437_P100-1995"},
    {"cp850", Kind::SingleByte, "ibm-850_P100-1995"},
    {"cp852", Kind::SingleByte, "ibm-852_P100-1995", Cp852},
    {"cp866", Kind::SingleByte, "ibm-866_P100-1995"},
    {"cp874", Kind::SingleByte, "windows-874-2000"},
    {"koi8", Kind::SingleByte, "KOI8-R"},
    {"macintosh", Kind::SingleByte, "macos-0_2-10.2"},
    {"cp936", Kind::DoubleByte, "windows-936-2000"},
    {"cp950", Kind::DoubleByte, "windows-950-2000"},
    {"cp949", Kind::DoubleByte, "windows-949-2000"},
    {"cp932", Kind::DoubleByte, "ibm-943_P15A-2003", Cp932},
};

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Returns a pointer into the constant table, or null for UTF-8. "ISO-8859-1" is looked up as
// "iso88591" and finds its row; "UTF-8" becomes "utf8", which has none.
const Encoding* FindEncoding(std::string_view name) {
    const std::string normalised = NormalizeEncodingName(name);
    const auto* found = std::find_if(std::begin(Encodings), std::end(Encodings),
                                     [&](const Encoding& e) { return e.name == normalised; });
    return found == std::end(Encodings) ? nullptr : found;
}

// One per encoding and thread, made on first use: opening an ICU converter or building a table
// costs far more than converting a line.
template <class Converter> Converter& CachedConverter(const Encoding& encoding) {
    // Each converter type has its own array with a slot per table row, and the slots of other
    // kinds stay null. Being thread_local, it also keeps a DoubleByteConverter, which holds
    // conversion state, within one thread.
    thread_local std::array<std::unique_ptr<Converter>, std::size(Encodings)> cache;
    // The slot number is the row's distance from the start of the table, so encoding must refer to
    // the row itself and not to a copy. If the constructor throws, the slot stays null and the
    // next call tries again.
    auto& slot = cache[static_cast<std::size_t>(&encoding - std::begin(Encodings))];
    if (!slot)
        slot = std::make_unique<Converter>(encoding.icuName, encoding.windowsMappings);
    return *slot;
}

std::string Decode(std::string_view text, const Encoding& encoding, bool& dropped) {
    switch (encoding.kind) {
    case Kind::UTF8:
        return std::string(text);
    case Kind::UTF8BOM:
        // The first three bytes go, whatever they are; anything but the mark is a loss.
        dropped = !text.starts_with(BOM);
        // The clamp matters for texts shorter than the mark, since substr throws when it starts
        // past the end. A two-byte text gives an empty result with dropped set.
        return std::string(text.substr(std::min(text.size(), BOM.size())));
    case Kind::UTF16LE:
        return encodings::DecodeUTF16(text, ByteOrder::LittleEndian, dropped);
    case Kind::UTF16BE:
        return encodings::DecodeUTF16(text, ByteOrder::BigEndian, dropped);
    case Kind::SingleByte:
        return CachedConverter<SingleByteTable>(encoding).Decode(text, dropped);
    case Kind::DoubleByte:
        break;
    }
    return CachedConverter<DoubleByteConverter>(encoding).Decode(text, dropped);
}

std::string Encode(std::string_view text, const Encoding& encoding, bool& lost) {
    switch (encoding.kind) {
    case Kind::UTF8:
        return std::string(text);
    // The mark is added even if the text already begins with one; decoding takes off a single
    // mark, so the text comes back as it was.
    case Kind::UTF8BOM: {
        std::string result;
        result.reserve(BOM.size() + text.size());
        return result.append(BOM).append(text);
    }
    case Kind::UTF16LE:
        return encodings::EncodeUTF16(text, ByteOrder::LittleEndian, lost);
    case Kind::UTF16BE:
        return encodings::EncodeUTF16(text, ByteOrder::BigEndian, lost);
    case Kind::SingleByte:
        return CachedConverter<SingleByteTable>(encoding).Encode(text, lost);
    case Kind::DoubleByte:
        break;
    }
    return CachedConverter<DoubleByteConverter>(encoding).Encode(text, lost);
}

// Whether the text reads as UTF-16 in that byte order: every two-byte unit a character (no NUL
// unit, neither FFFE nor FFFF, every surrogate one of a pair), and most of them, two at least,
// from U+0001 to U+00FF, one byte NUL: the ASCII of source code, its spaces and its breaks. The
// other units may be any character, the Chinese of the comments among them.
bool ReadsAsUTF16(std::string_view text, ByteOrder order) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t units = text.size() / 2;
    const std::size_t lowSide = order == ByteOrder::LittleEndian ? 0 : 1;
    std::size_t wide = 0; // units whose high byte is not NUL
    bool pairOpen = false;
    for (std::size_t i = 0; i < units; ++i, p += 2) {
        const unsigned low = p[lowSide];
        const unsigned high = p[1 - lowSide];
        const bool lowSurrogate = high >= 0xDC && high <= 0xDF;
        if (pairOpen != lowSurrogate)
            return false;
        pairOpen = high >= 0xD8 && high <= 0xDB;
        if (high == 0) {
            if (low == 0)
                return false;
            continue;
        }
        if (high == 0xFF && low >= 0xFE)
            return false;
        // Once half the units are wide, the rest cannot make the narrow ones most.
        if (2 * ++wide >= units)
            return false;
    }
    return !pairOpen && units - wide >= 2;
}

// Text that reads as UTF-16 without a mark, in one byte order (little-endian first). Text of
// odd length never does: reading it would drop its last byte. UTF-16 whose units are mostly
// narrow shows NUL bytes in its first lines; a text without one there is not looked at unit by
// unit, so that telling a large text that is UTF-8 takes no pass more.
std::optional<std::string> UnmarkedUTF16(std::string_view text) {
    if (text.size() % 2 != 0 ||
        text.substr(0, UnmarkedUTF16NulWithin).find('\0') == std::string_view::npos)
        return std::nullopt;
    if (ReadsAsUTF16(text, ByteOrder::LittleEndian))
        return "ucs2le";
    if (ReadsAsUTF16(text, ByteOrder::BigEndian))
        return "ucs2be";
    return std::nullopt;
}

// The rules that the bytes decide; nothing when only the system default is left.
std::optional<std::string> DetectFromContent(std::string_view text) {
    if (text.empty())
        return "";
    if (text.starts_with(BOM))
        return "utf8bom";
    if (text.starts_with("\xFF\xFE"))
        return "ucs2le";
    if (text.starts_with("\xFE\xFF"))
        return "ucs2be";
    constexpr std::string_view Directive = "{%encoding ";
    if (StartsWithIgnoringAsciiCase(text, Directive)) {
        std::string_view name = text.substr(Directive.size());
        name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
        return NormalizeEncodingName(
            name.substr(0, name.find_first_of(std::string_view("\0\t }", 4))));
    }
    if (std::optional<std::string> utf16 = UnmarkedUTF16(text))
        return utf16;
    if (encodings::IsLooselyWellFormedUTF8(text))
        return "utf8";
    return std::nullopt;
}

// Called once the text has failed the UTF-8 test, so a default of "utf8" cannot fit; ISO-8859-1
// has a character for every byte. Any other default is returned as spelled, not normalised.
std::string FallbackEncoding(std::string_view systemDefault) {
    return NormalizeEncodingName(systemDefault) == "utf8" ? "ISO-8859-1"
                                                          : std::string(systemDefault);
}

// Builds the spelling used in the table, 936 giving "cp936". For a number without a row the lookup
// finds nothing, and the text passes through unchanged.
std::string CodePageName(unsigned codePage) {
    return "cp" + std::to_string(codePage);
}

} // namespace

// Only "-" is removed. "UTF-8" becomes "utf8", but an underscore or a blank stays and keeps a name
// from matching.
std::string NormalizeEncodingName(std::string_view name) {
    std::string normalised;
    normalised.reserve(name.size());
    for (const char c : name) {
        if (c != '-')
            normalised += AsciiLower(c);
    }
    return normalised;
}

std::string DetectTextEncoding(std::string_view text) {
    if (std::optional<std::string> name = DetectFromContent(text))
        return *name;
    // The platform is asked only here, when the content has left the question open.
    return FallbackEncoding(SystemDefaultEncoding());
}

std::string DetectTextEncoding(std::string_view text, std::string_view systemDefault) {
    if (std::optional<std::string> name = DetectFromContent(text))
        return *name;
    return FallbackEncoding(systemDefault);
}

EncodingKind KindOfEncoding(std::string_view encoding) {
    const Encoding* found = FindEncoding(encoding);
    return found ? found->kind : EncodingKind::UTF8;
}

// "utf8bom" has a row and so gives false: its text changes when decoded, as the mark is removed.
bool IsUTF8Encoding(std::string_view encoding) {
    return FindEncoding(encoding) == nullptr;
}

std::string DecodeToUTF8(std::string_view text, std::string_view encoding, bool* droppedBytes) {
    // The local flag lets the inner functions report without testing for null, and starts false
    // because the UTF-8 paths never set it. If a converter throws, the caller's flag keeps its old
    // value.
    bool dropped = false;
    const Encoding* found = FindEncoding(encoding);
    std::string result = found ? Decode(text, *found, dropped) : std::string(text);
    if (droppedBytes)
        *droppedBytes = dropped;
    return result;
}

std::string ConvertEncodingFromUTF8(std::string_view text, std::string_view encoding,
                                    bool* lostCharacters) {
    // Starts false for the paths that lose nothing and do not write it, such as adding the mark.
    bool lost = false;
    const Encoding* found = FindEncoding(encoding);
    std::string result = found ? Encode(text, *found, lost) : std::string(text);
    if (lostCharacters)
        *lostCharacters = lost;
    return result;
}

std::string UTF8ToSystemCP(std::string_view s) {
    return UTF8ToSystemCP(s, SystemCodePage());
}

std::string UTF8ToSystemCP(std::string_view s, unsigned codePage) {
    // 65001 is Windows' number for UTF-8. The test for ASCII spares ordinary strings the lookup
    // and the converter.
    if (codePage == 65001 || encodings::IsAscii(s))
        return std::string(s);
    // No flag is passed, so characters without a code disappear without the caller being told.
    return ConvertEncodingFromUTF8(s, CodePageName(codePage));
}

std::string SystemCPToUTF8(std::string_view s) {
    return SystemCPToUTF8(s, SystemCodePage());
}

std::string SystemCPToUTF8(std::string_view s, unsigned codePage) {
    // The same two shortcuts as in UTF8ToSystemCP, so ASCII text passes unchanged in both
    // directions.
    if (codePage == 65001 || encodings::IsAscii(s))
        return std::string(s);
    return DecodeToUTF8(s, CodePageName(codePage));
}
