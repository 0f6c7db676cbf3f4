/*
 * Translates addresses in two stages, segment and offset to linear and linear to physical, from a
 * given machine state. Nothing is kept between calls: descriptors and paging entries are read
 * afresh through the caller's readers, descriptors by linear address and paging entries by
 * physical address. ReadLinear joins the second stage to the reading of memory, translating page
 * by page, while PageMappings goes through the whole directory instead of following one address.
 */
#include "debugging/Translation.h"

#include <QString>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint32_t PageSizeExtensions = 1u << 4;       // CR4.PSE
constexpr std::uint32_t PhysicalAddressExtension = 1u << 5; // CR4.PAE
constexpr std::uint32_t EntryPresent = 1u << 0;
constexpr std::uint32_t LargePageEntry = 1u << 7; // PDE.PS

// Starts from the highest byte, so 78 56 34 12 gives 12345678h. The caller makes sure there are
// four bytes.
std::uint32_t LittleEndianWord(const std::string& bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

std::optional<std::uint32_t> ReadPagingEntry(const MemoryReader& physical, std::uint32_t address) {
    const std::string bytes = physical(address, 4);
    if (bytes.size() != 4)
        return std::nullopt;
    return LittleEndianWord(bytes);
}

// Virtual-8086 mode is left out, since its segments work as in real mode.
bool InProtectedMode(const MachineState& state) {
    return state.mode() == CpuMode::Protected16 || state.mode() == CpuMode::Protected32;
}

} // namespace

SegmentCache RealModeSegment(std::uint16_t segment) {
    SegmentCache cache;
    cache.base = std::uint32_t(segment) << 4;
    cache.limit = 0xFFFF;
    cache.attributes = 0x0093; // present, data, writable, accessed
    return cache;
}

std::optional<SegmentCache> DecodeDescriptor(std::string_view bytes) {
    if (bytes.size() != 8)
        return std::nullopt;
    const auto byte = [bytes](int i) {
        return std::uint32_t(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]));
    };
    SegmentCache cache;
    // The descriptor scatters its fields: FF FF 00 00 00 9A CF 00 has base 0, limit FFFFFh and,
    // with the granularity bit set, a limit of FFFFFFFFh in bytes.
    cache.base = byte(2) | byte(3) << 8 | byte(4) << 16 | byte(7) << 24;
    cache.limit = byte(0) | byte(1) << 8 | (byte(6) & 0x0F) << 16;
    if (byte(6) & 0x80)
        cache.limit = cache.limit << 12 | 0xFFF;
    // The access byte goes low and the flags of byte 6 into bits 12 to 15; bits 8 to 11 stay zero,
    // as that half of byte 6 belongs to the limit. The bytes 9A CF give C09Ah.
    cache.attributes = static_cast<std::uint16_t>(byte(5) | (byte(6) & 0xF0) << 8);
    return cache;
}

std::optional<GateDescriptor> DecodeGate(std::string_view bytes) {
    if (bytes.size() != 8)
        return std::nullopt;
    const auto byte = [bytes](int i) {
        return std::uint32_t(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]));
    };
    GateDescriptor gate;
    gate.offset = byte(0) | byte(1) << 8 | byte(6) << 16 | byte(7) << 24;
    gate.selector = static_cast<std::uint16_t>(byte(2) | byte(3) << 8);
    gate.parameters = static_cast<int>(byte(4) & 0x1F);
    // Byte 6 adds nothing here, unlike in a segment descriptor, because in a gate it is part of
    // the offset.
    gate.attributes = static_cast<std::uint16_t>(byte(5));
    return gate;
}

std::optional<std::uint32_t> LinearOf(const MachineState& state, Segment segment,
                                      std::uint32_t offset) {
    const SegmentCache& cache = state.segment(segment).cache;
    if (!cache.known)
        return std::nullopt;
    return cache.base + offset;
}

std::optional<std::uint32_t> LinearOf(const MachineState& state, const Address& address,
                                      const MemoryReader& linear) {
    switch (address.space) {
    case AddressSpace::Linear:
        return address.offset;
    case AddressSpace::Physical:
        return std::nullopt;
    case AddressSpace::Logical:
        break;
    }
    if (!InProtectedMode(state))
        return RealModeSegment(address.segment).base + address.offset;
    // Bits 3 to 15 are the index, bit 2 chooses the table and the two lowest, the requested
    // privilege, are ignored: 1Bh is entry 3 of the GDT, at its base plus 18h.
    const std::uint32_t index = address.segment >> 3;
    const bool local = (address.segment & 4) != 0;
    // Only the GDT's entry 0 is the null one; entry 0 of an LDT can be used.
    if (!local && index == 0)
        return std::nullopt;
    const std::uint32_t tableBase = local ? state.ldtr.cache.base : state.gdtr.base;
    const std::uint32_t tableLimit = local ? state.ldtr.cache.limit : state.gdtr.limit;
    if (local && !state.ldtr.cache.known)
        return std::nullopt;
    // A table's limit is the offset of its last byte, so the whole descriptor must end within it:
    // with limit 17h, index 2 ends at 17h and passes, and index 3 does not.
    if (index * 8 + 7 > tableLimit)
        return std::nullopt;
    const auto cache = DecodeDescriptor(linear(tableBase + index * 8, 8));
    if (!cache || !cache->present())
        return std::nullopt;
    return cache->base + address.offset;
}

std::optional<std::uint32_t> PhysicalOf(const MachineState& state, std::uint32_t linear,
                                        const MemoryReader& physical) {
    if (!state.paging())
        return linear;
    if (state.control[4] & PhysicalAddressExtension)
        return std::nullopt;
    // A page that is not present and an entry that could not be read in full both come out as
    // none; WalkPage itself tells them apart.
    return WalkPage(state, linear, physical).physical;
}

// Does not look at whether paging or PAE is on; the caller checks that.
PageWalk WalkPage(const MachineState& state, std::uint32_t linear, const MemoryReader& physical) {
    PageWalk walk;
    const std::uint32_t directory = state.control[3] & 0xFFFFF000;
    // The top ten bits of the address choose the directory entry, the next ten the table entry,
    // and the last twelve are the offset: 00403025h uses directory entry 1, table entry 3 and
    // offset 25h.
    walk.directoryEntryAddress = directory + (linear >> 22) * 4;
    walk.directoryEntry = ReadPagingEntry(physical, walk.directoryEntryAddress);
    const auto pde = walk.directoryEntry;
    if (!pde || !(*pde & EntryPresent))
        return walk;
    if ((state.control[4] & PageSizeExtensions) && (*pde & LargePageEntry)) {
        walk.largePage = true;
        // The directory entry gives the top ten bits and the address the other 22, with no table
        // in between.
        walk.physical = (*pde & 0xFFC00000) | (linear & 0x003FFFFF);
        return walk;
    }
    walk.tableEntryAddress = (*pde & 0xFFFFF000) + ((linear >> 12) & 0x3FF) * 4;
    walk.tableEntry = ReadPagingEntry(physical, *walk.tableEntryAddress);
    const auto pte = walk.tableEntry;
    if (pte && (*pte & EntryPresent))
        walk.physical = (*pte & 0xFFFFF000) | (linear & 0xFFF);
    return walk;
}

std::vector<PageRange> PageMappings(const MachineState& state, const MemoryReader& physical) {
    constexpr std::uint32_t Flags = 0x7F; // P RW US PWT PCD A D
    std::vector<PageRange> ranges;
    const auto add = [&ranges](std::uint32_t linear, std::uint32_t to, std::uint64_t size,
                               std::uint32_t flags) {
        if (!ranges.empty()) {
            PageRange& last = ranges.back();
            // The sizes are 64-bit, so these sums do not wrap at 4 GiB. Accessed and dirty are
            // among the flags, so neighbouring pages that differ only there stay separate ranges.
            if (last.flags == flags && last.linear + last.size == linear &&
                last.physical + last.size == to) {
                last.size += size;
                return;
            }
        }
        ranges.push_back({linear, to, size, flags});
    };
    if (!state.paging() || (state.control[4] & PhysicalAddressExtension))
        return ranges;
    const std::string directory = physical(state.control[3] & 0xFFFFF000, 4096);
    // A short read is taken as far as it holds whole entries.
    for (std::uint32_t i = 0; i + 4 <= directory.size(); i += 4) {
        const std::uint32_t pde = LittleEndianWord(directory.substr(i, 4));
        if (!(pde & EntryPresent))
            continue;
        const std::uint32_t base = (i / 4) << 22;
        if ((state.control[4] & PageSizeExtensions) && (pde & LargePageEntry)) {
            // Keeping the page size bit in the flags prevents a 4 MiB page from merging with a run
            // of 4 KiB pages.
            add(base, pde & 0xFFC00000, 0x400000, pde & (Flags | LargePageEntry));
            continue;
        }
        const std::string table = physical(pde & 0xFFFFF000, 4096);
        for (std::uint32_t j = 0; j + 4 <= table.size(); j += 4) {
            const std::uint32_t pte = LittleEndianWord(table.substr(j, 4));
            if (pte & EntryPresent)
                add(base + ((j / 4) << 12), pte & 0xFFFFF000, 0x1000, pte & Flags);
        }
    }
    return ranges;
}

std::string ReadLinear(const MachineState& state, std::uint32_t linear, std::uint32_t size,
                       const MemoryReader& physical) {
    constexpr std::uint32_t PageSize = 0x1000;
    std::string bytes;
    while (bytes.size() < size) {
        const std::uint32_t at = linear + static_cast<std::uint32_t>(bytes.size());
        // Stops at the page's end, since the next linear page may lie anywhere in physical memory:
        // 20h bytes from 1FF0h are read as 10h and 10h.
        const std::uint32_t inPage = std::min<std::uint32_t>(
            PageSize - (at & (PageSize - 1)), size - static_cast<std::uint32_t>(bytes.size()));
        const auto mapped = PhysicalOf(state, at, physical);
        if (!mapped)
            throw std::runtime_error(
                QStringLiteral("线性地址 %1 没有映射到物理内存")
                    .arg(QStringLiteral("%1").arg(at, 8, 16, QLatin1Char('0')).toUpper())
                    .toStdString());
        const std::string part = physical(*mapped, inPage);
        bytes += part;
        // A short read ends the loop and the result is shorter than asked; going on could repeat
        // an empty read for ever.
        if (part.size() < inPage)
            break;
    }
    return bytes;
}

std::optional<std::uint32_t> InstructionAddress(const MachineState& state) {
    // In 16-bit code only IP counts, so the upper half of EIP is cut off.
    const std::uint32_t ip = state.codeSize() == 32 ? state.eip : state.eip & 0xFFFF;
    return LinearOf(state, Segment::CS, ip);
}

std::optional<std::uint32_t> StackAddress(const MachineState& state) {
    // The stack's width comes from SS and not from the code segment; outside protected mode it is
    // SP alone.
    const bool wide = InProtectedMode(state) && state.segment(Segment::SS).cache.big();
    const std::uint32_t esp = state[Register::ESP];
    return LinearOf(state, Segment::SS, wide ? esp : esp & 0xFFFF);
}
