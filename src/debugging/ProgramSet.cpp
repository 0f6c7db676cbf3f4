/*
 * Answers questions about several loaded programs by asking their listing maps one after another.
 * Most lookups return the first answer found, so the order of the programs decides when two of
 * them know the same line, address or label. The lookups that return a vector go through all the
 * programs instead and gather their results in that order. Nothing is cached, so a program added
 * later takes part in the next lookup.
 */
#include "debugging/ProgramSet.h"

#include <algorithm>

// True also when there are programs but none of their maps holds anything, as well as for no
// programs at all.
bool ProgramSet::empty() const {
    return std::all_of(m_programs.begin(), m_programs.end(),
                       [](const LoadedProgram& program) { return program.map.empty(); });
}

std::optional<SourceLine> ProgramSet::lineAt(std::uint32_t linear) const {
    for (const LoadedProgram& program : m_programs)
        if (auto line = program.map.lineAt(linear))
            return line;
    return std::nullopt;
}

std::optional<std::uint32_t> ProgramSet::addressOf(const SourceLine& line) const {
    for (const LoadedProgram& program : m_programs)
        if (auto address = program.map.addressOf(line))
            return address;
    return std::nullopt;
}

// Gives at most one address per program, and an empty vector when no map knows the line.
std::vector<std::uint32_t> ProgramSet::addressesOf(const SourceLine& line) const {
    std::vector<std::uint32_t> addresses;
    for (const LoadedProgram& program : m_programs)
        if (auto address = program.map.addressOf(line))
            addresses.push_back(*address);
    return addresses;
}

std::optional<SourceLine> ProgramSet::lineWithCodeFrom(const SourceLine& line) const {
    for (const LoadedProgram& program : m_programs)
        if (auto code = program.map.lineWithCodeFrom(line))
            return code;
    return std::nullopt;
}

std::optional<SourceLine> ProgramSet::includedCodeAt(const SourceLine& line) const {
    for (const LoadedProgram& program : m_programs)
        if (auto code = program.map.includedCodeAt(line))
            return code;
    return std::nullopt;
}

std::optional<std::uint32_t> ProgramSet::labelAddress(std::string_view name) const {
    for (const LoadedProgram& program : m_programs)
        if (auto address = program.map.labelAddress(name))
            return address;
    return std::nullopt;
}

// Only the first program is asked: if its map has no entry, the later ones are not tried.
std::optional<std::uint32_t> ProgramSet::entry() const {
    return m_programs.empty() ? std::nullopt : m_programs.front().map.entry();
}

std::vector<std::uint32_t> ProgramSet::magicBreakpoints() const {
    std::vector<std::uint32_t> addresses;
    // The whole piece must equal the pattern, so 87 DB inside a longer piece does not count.
    // Reserved pieces are passed over whatever their bytes.
    for (const LoadedProgram& program : m_programs)
        for (const PlacedBytes& piece : program.map.pieces())
            if (!piece.reserved && (piece.bytes == "\x87\xDB" || piece.bytes == "\x66\x87\xDB"))
                addresses.push_back(piece.linear);
    return addresses;
}

std::optional<std::pair<std::string, std::uint32_t>>
ProgramSet::labelBefore(std::uint32_t linear) const {
    // The first program containing the address settles the answer, even when it has no label
    // before it; a later program's label is not used instead.
    for (const LoadedProgram& program : m_programs)
        if (program.map.contains(linear))
            return program.map.labelBefore(linear);
    return std::nullopt;
}
