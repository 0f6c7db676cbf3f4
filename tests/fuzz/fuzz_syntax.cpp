// Loading a syntax definition, then colouring a text with it. The input is the definition's
// bytes, then a NUL, then the text (without a NUL the definition's own bytes are the text).
// Each run starts from the shipped definition, which a failed load must leave in place.

#include "FuzzCheck.h"

#include "platform/editor/syntax/SyntaxDefinition.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

const SyntaxDefinition& Shipped() {
    static const SyntaxDefinition shipped = [] {
        SyntaxDefinition definition;
        definition.LoadFromFile(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"));
        return definition;
    }();
    return shipped;
}

// One style per byte, each one the definition has, line breaks unstyled; and the same styles
// whether the lines are coloured all at once or one by one. The styles go to a block of exactly
// the text's size, so that a write past it is caught.
std::vector<std::uint8_t> CheckedStyles(const SyntaxDefinition& definition, std::string_view text) {
    const auto block = std::make_unique<std::uint8_t[]>(text.size());
    definition.styleText(text, block.get());
    const std::vector<std::uint8_t> styles(block.get(), block.get() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(styles[i] < definition.styles().size());
        if (text[i] == '\r' || text[i] == '\n')
            FUZZ_CHECK(styles[i] == 0);
    }
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line = text.substr(start, end - start);
        const auto alone = std::make_unique<std::uint8_t[]>(line.size());
        definition.styleText(line, alone.get());
        FUZZ_CHECK(std::memcmp(alone.get(), styles.data() + start, line.size()) == 0);
        start = end + 1;
    }
    return styles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view xml = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);

    SyntaxDefinition definition = Shipped();
    try {
        definition.LoadFromBytes(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())),
                                 QStringLiteral("fuzz.xml"));
    } catch (const SyntaxDefinitionError& error) {
        FUZZ_CHECK(std::string_view(error.what()).starts_with("fuzz.xml:"));
        FUZZ_CHECK(definition.styles().size() == Shipped().styles().size());
        FUZZ_CHECK(CheckedStyles(definition, text) == CheckedStyles(Shipped(), text));
        return 0;
    }
    FUZZ_CHECK(!definition.styles().empty() &&
               definition.styles().size() <= SyntaxDefinition::MaxStyles);
    CheckedStyles(definition, text);
    return 0;
}
