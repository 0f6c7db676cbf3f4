#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// What NASM's map file ([map all]) says of a flat binary: where the program starts, where each
// section lives in memory and where each label is.
struct NasmMap {
    struct Section {
        std::uint32_t start = 0;  // its place in the image, origin included
        std::uint32_t vstart = 0; // its place in memory, which the listing's offsets count from
        std::uint32_t length = 0;
        bool nobits = false; // reserved space only, not in the image
    };
    std::optional<std::uint32_t> origin;
    std::map<std::string, Section> sections;
    std::map<std::string, std::uint32_t> symbols;   // label -> its address in memory
    std::map<std::string, std::uint32_t> constants; // equ -> its value, in no section
};

// Reads a map file's text; parts it lacks stay empty (a listing alone still gives an origin).
NasmMap ParseNasmMap(std::string_view text);
