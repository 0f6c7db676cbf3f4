// Whatever a compiler prints, cut into chunks anywhere, as the output memo takes it in. The
// first input byte picks the code page for lines that are not UTF-8 and seeds where the rest is
// cut. The lines must not depend on the cuts, must each be short enough to lay out, and must
// hold nothing that a text document would take for the start of another line.

#include "FuzzCheck.h"

#include "assembling/NasmInvocation.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr unsigned CodePages[] = {65001, 936, 950, 932, 949, 1252, 1251, 437};

QStringList Lines(std::string_view bytes, unsigned codePage, std::size_t cut) {
    NasmOutputDecoder decoder(codePage);
    QStringList lines;
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), cut);
        lines += decoder.take(bytes.substr(0, size));
        bytes.remove_prefix(size);
        cut = cut * 7 % 4099 + 1; // chunks of varying size, smaller and larger than a line
    }
    lines += decoder.finish();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const unsigned codePage = CodePages[data[0] % std::size(CodePages)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const QStringList whole = Lines(bytes, codePage, bytes.size() + 1);
    FUZZ_CHECK(Lines(bytes, codePage, data[0] % 13 + 1) == whole);
    for (const QString& line : whole) {
        FUZZ_CHECK(static_cast<std::size_t>(line.size()) <= NasmOutputDecoder::MaxLineBytes);
        for (const QChar c : line)
            FUZZ_CHECK(c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator &&
                       c != QChar(0xFDD0) && c != QChar(0xFDD1));
    }
    return 0;
}
