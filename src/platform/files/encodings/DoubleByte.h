#pragma once

#include "platform/files/encodings/ICUConverter.h"
#include "platform/files/encodings/WindowsMapping.h"

#include <span>
#include <string>
#include <string_view>

namespace encodings {

// A double-byte code page converted by ICU, directly to and from UTF-8 and in large blocks.
// Whatever has no counterpart is skipped rather than substituted: a callback of ours records that
// it happened and, first, writes the few single bytes that Windows maps and ICU's table does not.
// One object per code page is opened once and kept; it must not be shared between threads.
class DoubleByteConverter {
public:
    DoubleByteConverter(const char* icuName, std::span<const WindowsMapping> windowsMappings);
    DoubleByteConverter(const DoubleByteConverter&) = delete;
    DoubleByteConverter& operator=(const DoubleByteConverter&) = delete;

    std::string Decode(std::string_view bytes, bool& droppedBytes);
    std::string Encode(std::string_view utf8, bool& lostCharacters);

    struct CallbackState {
        std::span<const WindowsMapping> windowsMappings;
        bool skipped = false;
    };

private:
    void Convert(UConverter* target, UConverter* source, std::string_view in, std::string& out);

    CallbackState m_pageState;
    CallbackState m_utf8State;
    ConverterPtr m_page;
    ConverterPtr m_utf8;
};

} // namespace encodings
