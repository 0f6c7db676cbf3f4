#pragma once

// The encoding names the fuzzers try, in several spellings and with some the conversions do not
// know, each with what it is. The input's first byte picks one.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

enum class Kind {
    Table,          // a code page: every byte or pair of bytes is one character, or is dropped
    DuplicateCodes, // a code page where Windows gives some characters two codes
    UTF16,
    ByteOrderMark, // UTF-8 behind a mark
    PassThrough,   // UTF-8 already, and any name that is not known
};

struct Encoding {
    std::string_view name;
    Kind kind;
};

inline constexpr Encoding Encodings[] = {
    {"utf8bom", Kind::ByteOrderMark},
    {"UTF-8-BOM", Kind::ByteOrderMark},
    {"ucs2le", Kind::UTF16},
    {"UCS-2BE", Kind::UTF16},
    {"iso88591", Kind::Table},
    {"ISO-8859-1", Kind::Table},
    {"iso885915", Kind::Table},
    {"iso88592", Kind::Table},
    {"cp1250", Kind::Table},
    {"CP-1251", Kind::Table},
    {"cp1252", Kind::Table},
    {"cp1253", Kind::Table},
    {"cp1254", Kind::Table},
    {"cp1255", Kind::Table},
    {"cp1256", Kind::Table},
    {"cp1257", Kind::Table},
    {"cp1258", Kind::Table},
    {"cp437", Kind::Table},
    {"cp850", Kind::Table},
    {"cp852", Kind::Table},
    {"cp866", Kind::Table},
    {"cp874", Kind::Table},
    {"KOI8", Kind::Table},
    {"macintosh", Kind::Table},
    {"cp936", Kind::Table},
    {"cp-949", Kind::Table},
    {"cp950", Kind::DuplicateCodes},
    {"CP932", Kind::DuplicateCodes},
    {"utf8", Kind::PassThrough},
    {"", Kind::PassThrough},
    {"cp65001", Kind::PassThrough},
    {"latin1", Kind::PassThrough},
};

inline std::string Normalized(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c != '-')
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

inline const Encoding* Lookup(std::string_view name) {
    const std::string normalized = Normalized(name);
    const auto* found =
        std::find_if(std::begin(Encodings), std::end(Encodings),
                     [&](const Encoding& e) { return Normalized(e.name) == normalized; });
    return found == std::end(Encodings) ? nullptr : found;
}
