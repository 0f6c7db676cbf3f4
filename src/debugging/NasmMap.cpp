/*
 * Reads a linker-style map text line by line into the origin, the sections, the symbols and the
 * constants. A title line selects the current part, and that part decides how the following rows
 * are split and stored. Headings and rules need no special handling, because their words fail the
 * word count or the hexadecimal conversion.
 */
#include "debugging/NasmMap.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::optional<std::uint32_t> Hex(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole word must be digits: from_chars would otherwise stop early and take the "A" of
    // "Address" as a value.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

NasmMap ParseNasmMap(std::string_view text) {
    enum class Part { None, Origin, Summary, Symbols };
    NasmMap map;
    Part part = Part::None;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The blank matters: "---- Section" has a dash in third place, so it does not end the
        // symbols part. A title not known below switches to None, and its rows are passed over.
        if (line.starts_with("-- ")) {
            part = line.starts_with("-- Program origin")       ? Part::Origin
                   : line.starts_with("-- Sections (summary)") ? Part::Summary
                   : line.starts_with("-- Symbols")            ? Part::Symbols
                                                               : Part::None;
            continue;
        }
        const std::vector<std::string> words = Words(line);
        switch (part) {
        case Part::Origin:
            // The first word that converts is kept; while none has, later lines are still tried.
            if (words.size() == 1 && !map.origin)
                map.origin = Hex(words[0]);
            break;
        case Part::Summary:
            // Vstart Start Stop Length Class Name
            if (words.size() == 6) {
                // The columns begin with vstart, but Section begins with start, so the two change
                // places: "7C00 600 800 200 progbits .text" gives start 600, vstart 7C00 and
                // length 200.
                const auto vstart = Hex(words[0]);
                const auto start = Hex(words[1]);
                const auto length = Hex(words[3]);
                if (vstart && start && length)
                    map.sections[words[5]] = {*start, *vstart, *length, words[4] == "nobits"};
            }
            break;
        case Part::Symbols:
            // Real Virtual Name, under a "---- Section" line for each section; Value Name
            // under "---- No Section", for the constants.
            if (words.size() == 3) {
                // The second column, the address in memory, is stored, not the place in the image.
                // A name that comes again overwrites the earlier one.
                if (const auto address = Hex(words[1]))
                    map.symbols[words[2]] = *address;
            } else if (words.size() == 2) {
                if (const auto value = Hex(words[0]))
                    map.constants[words[1]] = *value;
            }
            break;
        case Part::None:
            break;
        }
    }
    return map;
}
