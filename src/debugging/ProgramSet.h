#pragma once

#include "debugging/ListingMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A program in the machine's memory: what NASM made of its source, and the linear address its
// first byte was loaded at. Its lines are placed where its listing map places them.
struct LoadedProgram {
    ListingMap map;
    std::uint32_t loadAddress = 0;
};

// Every program a debugging session knows, a boot sector and what it loads: a line is looked up
// in each, in the order given.
class ProgramSet {
public:
    ProgramSet() = default;
    explicit ProgramSet(std::vector<LoadedProgram> programs) : m_programs(std::move(programs)) {}

    const std::vector<LoadedProgram>& programs() const { return m_programs; }
    // A program found in memory while the machine runs, after those given at the start.
    void add(LoadedProgram program) { m_programs.push_back(std::move(program)); }
    bool empty() const;

    std::optional<SourceLine> lineAt(std::uint32_t linear) const;
    bool contains(std::uint32_t linear) const { return lineAt(linear).has_value(); }
    std::optional<std::uint32_t> addressOf(const SourceLine& line) const;
    // Every place the line's bytes are: a program may be in memory twice (a boot sector that
    // copies itself to its origin).
    std::vector<std::uint32_t> addressesOf(const SourceLine& line) const;
    // This line, or the next one in its file with bytes of code or data, in the first program
    // that has any.
    std::optional<SourceLine> lineWithCodeFrom(const SourceLine& line) const;
    // For an %include line, the first line with bytes that it brings in, in the first program
    // that has one.
    std::optional<SourceLine> includedCodeAt(const SourceLine& line) const;
    std::optional<std::uint32_t> labelAddress(std::string_view name) const;
    // The label at or before an address of a program's bytes, in the first program that has it.
    std::optional<std::pair<std::string, std::uint32_t>> labelBefore(std::uint32_t linear) const;
    // Where the lines that are xchg bx, bx alone are (87 DB, with 66 before it in 32-bit code):
    // the stops that books written for a debugger with a magic breakpoint expect. The bytes
    // alone say it: a line of data with the same bytes counts too, and so does 32-bit code's
    // xchg ebx, ebx (87 DB), since a line's bytes do not tell which code size they are for.
    std::vector<std::uint32_t> magicBreakpoints() const;
    // Where the first program starts.
    std::optional<std::uint32_t> entry() const;

private:
    std::vector<LoadedProgram> m_programs;
};
