#pragma once

#include "debugging/Address.h"
#include "debugging/MachineState.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one home of the i386's address arithmetic: segment to linear, linear to physical.

// Reads bytes of the machine's memory, by linear address for the descriptor tables and by
// physical address for the page tables; throws std::runtime_error with the reason.
using MemoryReader = std::function<std::string(std::uint32_t address, std::uint32_t size)>;

// What a segment register holds in real mode and virtual-8086 mode after a segment value is
// loaded into it: the base is the value times 16.
SegmentCache RealModeSegment(std::uint16_t segment);

// The cache a segment descriptor (its 8 bytes as they lie in the table) gives when a selector
// naming it is loaded: its base, its limit in bytes (the granularity bit applied) and its
// attributes. None unless there are 8 bytes.
std::optional<SegmentCache> DecodeDescriptor(std::string_view bytes);

// A gate (call, interrupt, trap or task) as its 8 bytes lie in a table: the selector and the
// offset it leads to (a task gate's selector names a TSS and it has no offset), its access byte
// in the same place as a segment's attributes, and a call gate's count of parameters.
struct GateDescriptor {
    std::uint16_t selector = 0;
    std::uint32_t offset = 0;
    std::uint16_t attributes = 0;
    int parameters = 0;
    bool operator==(const GateDescriptor&) const = default;
};

// None unless there are 8 bytes. Whether the bytes are a gate at all is their type's to say
// (DescriptorKind).
std::optional<GateDescriptor> DecodeGate(std::string_view bytes);

// The offset in one of the state's segment registers as a linear address, through the
// register's cache; none when the engine could not read the cache.
std::optional<std::uint32_t> LinearOf(const MachineState& state, Segment segment,
                                      std::uint32_t offset);

// Any address as a linear one. A logical address: in real and virtual-8086 mode its segment
// times 16 plus its offset; in protected mode the base of the descriptor its selector names in
// the GDT or the LDT, read through `linear`. None for a null selector, one outside its table,
// a descriptor not present, or a physical address (paging maps linear to physical only).
std::optional<std::uint32_t> LinearOf(const MachineState& state, const Address& address,
                                      const MemoryReader& linear);

// A linear address as a physical one: the same without paging; with paging, through the page
// directory at CR3 and a page table (4 KiB pages), or the directory alone (4 MiB pages, with
// CR4.PSE), read through `physical`. None where an entry is not present, and under PAE, whose
// tables are not walked here.
std::optional<std::uint32_t> PhysicalOf(const MachineState& state, std::uint32_t linear,
                                        const MemoryReader& physical);

// Bytes at a linear address, each page through the page walk where paging is on and read by
// physical address. Throws std::runtime_error naming the first address that no entry maps.
std::string ReadLinear(const MachineState& state, std::uint32_t linear, std::uint32_t size,
                       const MemoryReader& physical);

// The two-level walk of a linear address under 32-bit paging (no PAE): the directory entry, and
// the table entry unless the directory entry maps a 4 MiB page; each entry's physical address
// and value as read, none where it was not reached. `physical` is set where the walk ends in a
// present page.
struct PageWalk {
    std::uint32_t directoryEntryAddress = 0;
    std::optional<std::uint32_t> directoryEntry;
    std::optional<std::uint32_t> tableEntryAddress;
    std::optional<std::uint32_t> tableEntry;
    bool largePage = false;
    std::optional<std::uint32_t> physical;
};
PageWalk WalkPage(const MachineState& state, std::uint32_t linear, const MemoryReader& physical);

// What the page directory at CR3 maps, present pages only: each run of pages whose linear and
// physical addresses go on together with the same flags as one range.
struct PageRange {
    std::uint32_t linear = 0;
    std::uint32_t physical = 0;
    std::uint64_t size = 0;
    std::uint32_t flags = 0; // the entry's low bits: P RW US PWT PCD A D (and PS for 4 MiB)
    bool operator==(const PageRange&) const = default;
};
std::vector<PageRange> PageMappings(const MachineState& state, const MemoryReader& physical);

// Where the instruction about to run is, and the top of the stack, as linear addresses: CS:IP
// and SS:SP, with EIP and ESP in 32-bit code.
std::optional<std::uint32_t> InstructionAddress(const MachineState& state);
std::optional<std::uint32_t> StackAddress(const MachineState& state);
