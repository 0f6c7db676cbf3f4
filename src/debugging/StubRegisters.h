#pragma once

#include "debugging/MachineState.h"

#include <array>
#include <cstdint>
#include <optional>

// The registers as QEMU's i386 debug stub sends them in its answer to 'g': the sixteen that
// Register numbers, and the control registers where the answer holds them.
struct StubRegisters {
    std::array<std::uint32_t, RegisterCount> values{};
    std::optional<std::array<std::uint32_t, 5>> control; // CR0 to CR4 (CR1 reserved, 0)

    std::uint32_t operator[](Register r) const { return values[static_cast<int>(r)]; }
    std::uint32_t& operator[](Register r) { return values[static_cast<int>(r)]; }
    bool operator==(const StubRegisters&) const = default;
};

// What the stub's registers tell of the machine: the general registers, EIP, EFLAGS, the
// selectors and the control registers as sent. In real and virtual-8086 mode each segment's
// cache follows from its selector. In protected mode the stub sends no cache: they are left
// unknown, and nothing is translated through them.
MachineState StateOfStub(const StubRegisters& registers);
