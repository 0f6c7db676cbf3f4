// Hand-written rather than ICU's UTF-16 converters: those substitute unpaired surrogates, and a
// file that is read and saved unchanged must keep every 16-bit unit it had.
#include "platform/files/encodings/UTF16.h"

#include "platform/files/encodings/BlockWriter.h"
#include "platform/files/encodings/UTF8.h"

namespace encodings {

namespace {

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Bytes AC 20 read as little-endian give 20AC, the euro sign; big-endian they give AC20.
char32_t ReadUnit(const unsigned char* p, ByteOrder order) {
    return order == ByteOrder::LittleEndian ? char32_t(p[0] | (p[1] << 8))
                                            : char32_t((p[0] << 8) | p[1]);
}

// Writes two bytes and returns the position after them. The caller provides the room and a unit of
// at most FFFF, since higher bits would be lost.
char* WriteUnit(char32_t unit, ByteOrder order, char* out) {
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    *out++ = order == ByteOrder::LittleEndian ? low : high;
    *out++ = order == ByteOrder::LittleEndian ? high : low;
    return out;
}

} // namespace

std::string DecodeUTF16(std::string_view bytes, ByteOrder order, bool& droppedBytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Clearing the lowest bit rounds down to whole units: of five bytes four are read, and the
    // fifth is reported as dropped.
    const auto* const end = p + (bytes.size() & ~std::size_t{1});
    droppedBytes = bytes.size() % 2 != 0;

    std::string out;
    out.reserve(bytes.size() / 2 * 3); // BMP units take at most 3 bytes, pairs 4 for 4
    BlockWriter writer(out);
    while (p < end) {
        char32_t c = ReadUnit(p, order);
        p += 2;
        // A high surrogate is joined only with a low one right after it. Otherwise it goes to
        // WriteUTF8 alone, and the unit that follows stays unread for its own turn.
        if (IsHighSurrogate(c) && p < end) {
            const char32_t next = ReadUnit(p, order);
            if (IsLowSurrogate(next)) {
                // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 hex.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                p += 2;
            }
        }
        writer.Need(4);
        writer.pos = WriteUTF8(c, writer.pos);
    }
    writer.Flush();
    return out;
}

std::string EncodeUTF16(std::string_view utf8, ByteOrder order, bool& lostCharacters) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    lostCharacters = false;

    std::string out;
    out.reserve(utf8.size() * 2); // ASCII doubles; everything else grows less
    BlockWriter writer(out);
    while (p < end) {
        // Eight ASCII characters take 16 bytes, the most that one round writes; a surrogate pair
        // takes 4.
        writer.Need(16);
        if (end - p >= 8 && IsAsciiWord(p)) {
            for (int i = 0; i < 8; ++i)
                writer.pos = WriteUnit(static_cast<unsigned char>(p[i]), order, writer.pos);
            p += 8;
            continue;
        }
        const CodePoint c = ReadUTF8(p, end);
        // Only one byte is passed over, so reading can pick up again at the next valid character.
        if (c.length == 0) {
            lostCharacters = true;
            ++p;
            continue;
        }
        p += c.length;
        if (c.value >= 0x10000) {
            // The reverse of the sum in DecodeUTF16: 1F600 leaves F600, whose upper bits 3D give
            // D83D and whose lower ten bits 200 give DE00.
            const char32_t offset = c.value - 0x10000;
            writer.pos = WriteUnit(0xD800 + (offset >> 10), order, writer.pos);
            writer.pos = WriteUnit(0xDC00 + (offset & 0x3FF), order, writer.pos);
        } else {
            writer.pos = WriteUnit(c.value, order, writer.pos);
        }
    }
    // The last, partly filled block reaches the result only through this call.
    writer.Flush();
    return out;
}

} // namespace encodings
