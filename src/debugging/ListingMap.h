#pragma once

#include "debugging/NasmMap.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A line of a source file: the main source or one it %includes, by absolute path.
struct SourceLine {
    std::filesystem::path file;
    int line = 0; // 1-based
    auto operator<=>(const SourceLine&) const = default;
};

// The bytes of one listing line, placed in memory.
struct PlacedBytes {
    SourceLine source;     // the line they belong to (for a macro, the line that used it)
    std::uint32_t linear;  // where the first byte lives in memory
    std::uint32_t size;    // how many bytes, repeats and reserved space counted
    std::string bytes;     // their values, as far as they are known (at most `size`)
    bool reserved = false; // resb and the like: space, not code
};

// Where every byte of an assembled flat binary came from, read from NASM's listing and map:
// source line <-> linear address (where the image was loaded, or else the origin, plus the
// byte's place in it).
class ListingMap {
public:
    struct Input {
        std::string_view listing;     // the .lst text
        std::filesystem::path source; // the file that was assembled
        std::filesystem::path folder; // where NASM ran: %include names are relative to it
        NasmMap map;                  // sections, origin and labels
        std::string_view image;       // the .bin, for the bytes the listing leaves open
        // Where the image's first byte is in memory. Unset, a line is placed where NASM's own
        // numbers say (origin, vstart); set, where its bytes are: the load address plus their
        // offset in the image, whatever the org, and labels with them.
        std::optional<std::uint32_t> loadAddress;
    };
    static ListingMap parse(const Input& input);

    // The line whose bytes hold this address.
    std::optional<SourceLine> lineAt(std::uint32_t linear) const;
    // The first address of a line's bytes.
    std::optional<std::uint32_t> addressOf(const SourceLine& line) const;
    // This line, or the next one after it in the same file that has bytes of code or data.
    std::optional<SourceLine> lineWithCodeFrom(const SourceLine& line) const;
    // For an %include line, the first line with bytes that the file brings in (through the
    // file's own %include lines too); none for any other line, or a file without bytes.
    std::optional<SourceLine> includedCodeAt(const SourceLine& line) const;
    // The address is one of the program's own bytes.
    bool contains(std::uint32_t linear) const { return lineAt(linear).has_value(); }
    // A label's address, or else an equ constant's value.
    std::optional<std::uint32_t> labelAddress(std::string_view name) const;
    // The label at the address, or else the nearest one before it, for an address among the
    // program's own bytes: its name and its address.
    std::optional<std::pair<std::string, std::uint32_t>> labelBefore(std::uint32_t linear) const;
    // Where the program starts: the first byte of its first section.
    std::optional<std::uint32_t> entry() const { return m_entry; }
    // In listing order, every piece of every line.
    const std::vector<PlacedBytes>& pieces() const { return m_pieces; }
    bool empty() const { return m_pieces.empty(); }

private:
    std::vector<PlacedBytes> m_pieces;    // listing order
    std::vector<std::size_t> m_byAddress; // indices into m_pieces, by address
    std::map<std::string, std::uint32_t> m_labels;
    std::map<std::string, std::uint32_t> m_constants;
    std::map<SourceLine, SourceLine> m_includedCode; // %include line -> its first line with bytes
    std::optional<std::uint32_t> m_entry;
};
