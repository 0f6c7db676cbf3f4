#pragma once

#include <cstdint>

// The three kinds of address of the i386: a logical one (a segment, or in protected mode a
// selector, and an offset), the linear one that segmentation makes of it, and the physical one
// that paging makes of that. An address always says which it is.
enum class AddressSpace { Logical, Linear, Physical };

struct Address {
    AddressSpace space = AddressSpace::Linear;
    std::uint16_t segment = 0; // the segment or selector of a logical address
    std::uint32_t offset = 0;  // its offset, or the linear or physical address itself

    static constexpr Address logical(std::uint16_t segment, std::uint32_t offset) {
        return {AddressSpace::Logical, segment, offset};
    }
    static constexpr Address linear(std::uint32_t address) {
        return {AddressSpace::Linear, 0, address};
    }
    static constexpr Address physical(std::uint32_t address) {
        return {AddressSpace::Physical, 0, address};
    }
    bool operator==(const Address&) const = default;
};
