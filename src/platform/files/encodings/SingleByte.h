#pragma once

#include "platform/files/encodings/WindowsMapping.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace encodings {

// A single-byte code page as Windows maps it. The upper half comes from ICU's table, corrected by
// the given Windows mappings; bytes below 80 hex stand for themselves, as in every Windows code
// page (ICU's tables for the DOS pages swap 1A, 1C and 7F, an IBM convention that Windows does not
// follow). Conversion runs through the resulting 256-entry table rather than through ICU, so that
// the corrections apply in both directions.
class SingleByteTable {
public:
    SingleByteTable(const char* icuName, std::span<const WindowsMapping> windowsMappings);

    // Bytes without a character are dropped and reported.
    std::string Decode(std::string_view bytes, bool& droppedBytes) const;
    // Characters without a code, and invalid UTF-8, are dropped and reported.
    std::string Encode(std::string_view utf8, bool& lostCharacters) const;

private:
    struct UTF8Form {
        char bytes[3];
        unsigned char length; // 0: the byte has no character
    };
    std::array<UTF8Form, 128> m_upperHalf{};
    std::array<unsigned char, 0x10000> m_codes{}; // by character; 0: no code in the upper half
};

} // namespace encodings
