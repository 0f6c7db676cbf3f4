/*
 * Builds two lookup tables from ICU's view of a code page, then converts without ICU. The
 * constructor asks ICU for each upper-half byte, lays the Windows mappings over the answers and
 * fills one table per direction. Decode and Encode only read those tables; both move ASCII eight
 * bytes at a time and handle the rest one character at a time.
 */
#include "platform/files/encodings/SingleByte.h"

#include "platform/files/encodings/BlockWriter.h"
#include "platform/files/encodings/ICUConverter.h"
#include "platform/files/encodings/UTF8.h"

#include <cstring>

namespace encodings {

SingleByteTable::SingleByteTable(const char* icuName,
                                 std::span<const WindowsMapping> windowsMappings) {
    const ConverterPtr converter = OpenConverter(icuName);
    UErrorCode error = U_ZERO_ERROR;
    // With the stop callback an unassigned byte ends in an error. ICU's default would substitute
    // U+FFFD, which would then look like a real mapping.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);

    std::array<char16_t, 128> characters{};
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[2];
        error = U_ZERO_ERROR;
        // Anything but exactly one UTF-16 unit leaves the entry at 0, the sign for no character.
        if (ucnv_toUChars(converter.get(), out, 2, &in, 1, &error) == 1 && U_SUCCESS(error))
            characters[byte - 0x80] = out[0];
    }
    // Runs after ICU's answers so that the Windows mappings win. Their bytes must be 80 hex or
    // above, as the index is counted from there: AA goes to entry 2A.
    for (const WindowsMapping& mapping : windowsMappings)
        characters[mapping.byte - 0x80] = mapping.character;

    for (unsigned i = 0; i < characters.size(); ++i) {
        const char16_t c = characters[i];
        if (c == 0)
            continue;
        // In windows-1252 byte 80 is the euro sign, U+20AC: entry 0 gets E2 82 AC with length 3,
        // and m_codes[0x20AC] gets 80. If two bytes share a character, the higher one is used for
        // encoding.
        UTF8Form& form = m_upperHalf[i];
        form.length = static_cast<unsigned char>(WriteUTF8(c, form.bytes) - form.bytes);
        m_codes[c] = static_cast<unsigned char>(0x80 + i);
    }
}

std::string SingleByteTable::Decode(std::string_view bytes, bool& droppedBytes) const {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    droppedBytes = false;

    std::string out;
    // An upper bound; the reserved pages that the text does not fill are never touched.
    out.reserve(bytes.size() * 3);
    BlockWriter writer(out);
    while (p < end) {
        // Eight bytes cover the word copy as well as the three-byte copy further down.
        writer.Need(8);
        if (end - p >= 8 && IsAsciiWord(p)) {
            std::memcpy(writer.pos, p, 8);
            writer.pos += 8;
            p += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(*p++);
        if (byte < 0x80) {
            *writer.pos++ = static_cast<char>(byte);
            continue;
        }
        const UTF8Form& form = m_upperHalf[byte - 0x80];
        // Copies all three bytes whatever the length, then advances by the real length; the
        // surplus is overwritten or never flushed. Length 0 thus drops the byte.
        std::memcpy(writer.pos, form.bytes, sizeof form.bytes);
        writer.pos += form.length;
        droppedBytes |= form.length == 0;
    }
    writer.Flush();
    return out;
}

std::string SingleByteTable::Encode(std::string_view utf8, bool& lostCharacters) const {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    lostCharacters = false;

    std::string out;
    out.reserve(utf8.size());
    BlockWriter writer(out);
    while (p < end) {
        writer.Need(8);
        if (end - p >= 8 && IsAsciiWord(p)) {
            std::memcpy(writer.pos, p, 8);
            writer.pos += 8;
            p += 8;
            continue;
        }
        const CodePoint c = ReadUTF8(p, end);
        // Skips one byte and tries again at the next, so valid text after a bad byte is kept.
        if (c.length == 0) {
            lostCharacters = true;
            ++p;
            continue;
        }
        p += c.length;
        if (c.value < 0x80) {
            *writer.pos++ = static_cast<char>(c.value);
            continue;
        }
        // Characters from U+10000 up lie outside the table. Zero can mean "no code" because the
        // stored codes start at 80 hex.
        const unsigned char code = c.value < m_codes.size() ? m_codes[c.value] : 0;
        if (code == 0) {
            lostCharacters = true;
            continue;
        }
        *writer.pos++ = static_cast<char>(code);
    }
    writer.Flush();
    return out;
}

} // namespace encodings
