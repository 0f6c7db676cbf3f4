#pragma once

#include <array>
#include <cstdint>

// The registers of the i386 that the debug stub numbers, each 32 bits: the general registers,
// EIP, EFLAGS and the segment registers' selectors.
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

enum class Segment { CS, SS, DS, ES, FS, GS };

// What a segment register holds besides its selector: the descriptor the processor cached when
// the selector was loaded (in real mode, what the selector itself gives).
struct SegmentCache {
    std::uint32_t base = 0;
    std::uint32_t limit = 0xFFFF;
    // The descriptor's access byte (type, S, DPL, P) in bits 0–7 and its flags (AVL, L, D/B, G)
    // in bits 12–15, as the processor's access-rights word holds them.
    std::uint16_t attributes = 0;
    // Whether the engine could read the cache; a protected-mode cache it cannot read translates
    // nothing, rather than something wrong.
    bool known = true;

    bool present() const { return (attributes & 0x0080) != 0; }
    bool big() const { return (attributes & 0x4000) != 0; } // D/B: 32-bit operands, addresses
    bool operator==(const SegmentCache&) const = default;
};

struct SegmentRegister {
    std::uint16_t selector = 0;
    SegmentCache cache;
    bool operator==(const SegmentRegister&) const = default;
};

// GDTR and IDTR.
struct TableRegister {
    std::uint32_t base = 0;
    std::uint16_t limit = 0;
    bool operator==(const TableRegister&) const = default;
};

enum class CpuMode { Real, Protected16, Protected32, Virtual8086 };

// The processor as a debugger sees it at a stop.
struct MachineState {
    static constexpr std::uint32_t ProtectionEnabled = 1u << 0; // CR0.PE
    static constexpr std::uint32_t PagingEnabled = 1u << 31;    // CR0.PG
    static constexpr std::uint32_t Virtual8086Flag = 1u << 17;  // EFLAGS.VM

    std::array<std::uint32_t, 8> general{}; // EAX ECX EDX EBX ESP EBP ESI EDI
    std::uint32_t eip = 0;
    std::uint32_t eflags = 0;
    std::array<SegmentRegister, 6> segments{}; // in the order of Segment
    std::array<std::uint32_t, 5> control{};    // CR0 to CR4 (CR1 is reserved)
    TableRegister gdtr;
    TableRegister idtr;
    SegmentRegister ldtr;
    SegmentRegister tr;

    // A register by the stub's number: a segment register gives its selector.
    std::uint32_t operator[](Register r) const;
    const SegmentRegister& segment(Segment s) const { return segments[static_cast<int>(s)]; }
    SegmentRegister& segment(Segment s) { return segments[static_cast<int>(s)]; }

    CpuMode mode() const;
    bool paging() const { return (control[0] & ProtectionEnabled) && (control[0] & PagingEnabled); }
    // The default operand and address size of the code about to run: 16 or 32.
    int codeSize() const;

    bool operator==(const MachineState&) const = default;
};
