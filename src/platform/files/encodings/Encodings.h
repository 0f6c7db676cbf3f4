#pragma once

// Text encodings of source files, and the system code page. Bytes and names are std::string /
// std::string_view; text inside the program is UTF-8.
//
// Names are compared in lower case with every "-" removed. Besides "utf8bom", "ucs2le" and
// "ucs2be" the conversions know 23 Windows code pages by name ("cp1252", "cp936", "koi8",
// "macintosh", ...); any other name, "utf8" and "" included, is UTF-8 already and passes through.
// Characters and bytes without a counterpart are dropped, never substituted; the optional flags
// report it.

#include <string>
#include <string_view>

// Lower case, every "-" removed: the form in which names are compared.
std::string NormalizeEncodingName(std::string_view name);

// The encoding to read a file's bytes with; "" for no bytes. Text of even length that reads as
// UTF-16 without a mark (every two-byte unit a character, every surrogate paired, and most units,
// two at least, with a NUL byte on the same side, one of them within the first
// UnmarkedUTF16NulWithin bytes) is "ucs2le" or "ucs2be". Other text that holds NUL bytes is UTF-8
// where it is well-formed.
// Text that is neither marked nor UTF-16 nor UTF-8 gets the system default encoding, or
// "ISO-8859-1" where that default is "utf8".
constexpr std::size_t UnmarkedUTF16NulWithin = 1 << 16;
std::string DetectTextEncoding(std::string_view text); // system default from the platform
std::string DetectTextEncoding(std::string_view text, std::string_view systemDefault);

// How text in an encoding is held: UTF8 for "utf8", "" and every name the conversions do not
// know, UTF8BOM for "utf8bom", UTF16LE and UTF16BE for "ucs2le" and "ucs2be", else the kind of
// code page.
enum class EncodingKind { UTF8, UTF8BOM, UTF16LE, UTF16BE, SingleByte, DoubleByte };
EncodingKind KindOfEncoding(std::string_view encoding);

// True for "utf8", "" and every name the conversions do not know: DecodeToUTF8 gives text in
// such an encoding back as it is.
bool IsUTF8Encoding(std::string_view encoding);

// droppedBytes, when given, tells whether any byte had no character and was left out.
std::string DecodeToUTF8(std::string_view text, std::string_view encoding,
                         bool* droppedBytes = nullptr);
// lostCharacters, when given, tells whether any character had no code and was left out.
std::string ConvertEncodingFromUTF8(std::string_view text, std::string_view encoding,
                                    bool* lostCharacters = nullptr);

// Between UTF-8 and the system code page: s itself for code page 65001 or when s is ASCII.
std::string UTF8ToSystemCP(std::string_view s);
std::string UTF8ToSystemCP(std::string_view s, unsigned codePage);
std::string SystemCPToUTF8(std::string_view s);
std::string SystemCPToUTF8(std::string_view s, unsigned codePage);

// The ANSI code page on Windows; elsewhere the one Windows would pick for the user's locale.
// Worked out once per run.
unsigned SystemCodePage();
std::string SystemDefaultEncoding(); // "cp" + SystemCodePage(), or "utf8" for 65001
