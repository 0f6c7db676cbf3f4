#pragma once

#include <string>
#include <string_view>

// The "ucs2le" and "ucs2be" files, read and written as UTF-16 so that characters above FFFF hex
// survive, and unpaired surrogates too, so that any such file round-trips byte for byte.
namespace encodings {

enum class ByteOrder { LittleEndian, BigEndian };

// A surrogate pair becomes one 4-byte character; an unpaired surrogate becomes its 3-byte form
// (ED A0..BF xx). An odd last byte is ignored and reported through droppedBytes.
std::string DecodeUTF16(std::string_view bytes, ByteOrder order, bool& droppedBytes);

// The reverse; invalid UTF-8 is skipped and reported through lostCharacters. No byte-order mark
// is added.
std::string EncodeUTF16(std::string_view utf8, ByteOrder order, bool& lostCharacters);

} // namespace encodings
