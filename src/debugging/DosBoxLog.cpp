/*
 * Turns the one line of processor state that DOSBox logs at a stop into a DosBoxStop: the
 * disassembly text, the raw instruction bytes and the machine's registers. The fixed columns at
 * the front are cut by position, while the registers behind them are collected by name, so their
 * order does not matter. A line lacking a required part gives no stop at all rather than a
 * half-filled one. Segment caches are not in the collected values; they are derived last, from the
 * selectors and the processor's mode.
 */
#include "debugging/DosBoxLog.h"

#include "debugging/Translation.h"

#include <charconv>
#include <map>

namespace {

// LOGL's columns: CS:EIP (13), two blanks, the disassembly (30), two blanks, DOSBox's analysis
// of the operands (22), two blanks, then the bytes and the registers as NAME:value.
constexpr std::size_t DisassemblyColumn = 15;
constexpr std::size_t DisassemblyWidth = 30;
// The sum of the columns before it: 13 + 2 + 30 + 2 + 22 + 2 = 71.
constexpr std::size_t BytesColumn = 71;

// The whole text must be hexadecimal: "1G", an empty text or a value over 32 bits gives none.
std::optional<std::uint32_t> HexOf(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The words of text between blanks.
template <typename Each> void ForEachWord(std::string_view text, Each each) {
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        each(text.substr(at, end - at));
        at = end;
    }
}

} // namespace

std::optional<DosBoxStop> ParseDosBoxLog(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    const std::size_t registersAt = line.find(" EAX:");
    // The size test comes first, so line[4] and the fixed substrings stay in range; registersAt at
    // or past BytesColumn keeps the length subtracted below from wrapping.
    if (line.size() < BytesColumn || registersAt == std::string_view::npos ||
        registersAt < BytesColumn || line[4] != ':')
        return std::nullopt;
    const auto cs = HexOf(line.substr(0, 4));
    const auto eip = HexOf(line.substr(5, 8));
    if (!cs || !eip)
        return std::nullopt;

    DosBoxStop stop;
    stop.text = std::string(Trimmed(line.substr(DisassemblyColumn, DisassemblyWidth)));
    bool bytesRead = true;
    ForEachWord(line.substr(BytesColumn, registersAt - BytesColumn), [&](std::string_view word) {
        // Exactly two digits make a byte, so "CD 21" becomes the two bytes CDh 21h; one malformed
        // word rejects the line.
        const auto byte = word.size() == 2 ? HexOf(word) : std::nullopt;
        bytesRead = bytesRead && byte;
        if (byte)
            stop.instruction.push_back(static_cast<char>(*byte));
    });
    // The keys are views into line, so the map must not outlive this call.
    std::map<std::string_view, std::uint32_t> values;
    ForEachWord(line.substr(registersAt), [&](std::string_view word) {
        const std::size_t colon = word.find(':');
        if (colon == std::string_view::npos)
            return;
        // A value that is not hexadecimal is skipped here; if its register is required, the has()
        // checks reject the line.
        if (const auto value = HexOf(word.substr(colon + 1)))
            values[word.substr(0, colon)] = *value;
    });
    constexpr std::string_view General[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    constexpr std::pair<std::string_view, Segment> Selectors[] = {
        {"SS", Segment::SS}, {"DS", Segment::DS}, {"ES", Segment::ES},
        {"FS", Segment::FS}, {"GS", Segment::GS},
    };
    const auto has = [&](std::string_view name) {
        return values.contains(name);
    };
    if (!bytesRead || stop.instruction.empty() || !has("FLG") || !has("CR0"))
        return std::nullopt;
    MachineState& machine = stop.machine;
    for (std::size_t i = 0; i < std::size(General); ++i) {
        // Checked before the lookup, since operator[] would insert a missing register as zero.
        if (!has(General[i]))
            return std::nullopt;
        machine.general[i] = values[General[i]];
    }
    machine.eip = *eip;
    machine.eflags = values["FLG"];
    machine.control[0] = values["CR0"];
    machine.segment(Segment::CS).selector = static_cast<std::uint16_t>(*cs);
    for (const auto& [name, segment] : Selectors) {
        if (!has(name))
            return std::nullopt;
        machine.segment(segment).selector = static_cast<std::uint16_t>(values[name]);
    }
    // Asked only once EFLAGS and CR0 are filled in, as these tell the x86 modes apart.
    const bool segmented =
        machine.mode() == CpuMode::Real || machine.mode() == CpuMode::Virtual8086;
    for (SegmentRegister& held : machine.segments) {
        if (segmented) {
            held.cache = RealModeSegment(held.selector);
        } else {
            // In protected mode the base comes from a descriptor, not from the selector, so the
            // cache is marked unknown.
            held.cache = SegmentCache{};
            held.cache.known = false;
        }
    }
    machine.ldtr.cache.known = segmented;
    machine.tr.cache.known = segmented;
    return stop;
}
