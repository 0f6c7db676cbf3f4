#pragma once

#include <array>
#include <cstdint>

// The i386 registers in the order the debug stub sends them ('g'), each 32 bits.
enum class Register {
    EAX,
    ECX,
    EDX,
    EBX,
    ESP,
    EBP,
    ESI,
    EDI,
    EIP,
    EFLAGS,
    CS,
    SS,
    DS,
    ES,
    FS,
    GS,
};
inline constexpr int RegisterCount = 16;

struct StubRegisters {
    std::array<std::uint32_t, RegisterCount> values{};

    std::uint32_t operator[](Register r) const { return values[static_cast<int>(r)]; }
    std::uint32_t& operator[](Register r) { return values[static_cast<int>(r)]; }
    // Where the next instruction is in real mode: CS×16 + IP.
    std::uint32_t linearIP() const {
        return (((*this)[Register::CS] & 0xFFFF) << 4) + ((*this)[Register::EIP] & 0xFFFF);
    }
    std::uint32_t linearSP() const {
        return (((*this)[Register::SS] & 0xFFFF) << 4) + ((*this)[Register::ESP] & 0xFFFF);
    }
    bool operator==(const StubRegisters&) const = default;
};
