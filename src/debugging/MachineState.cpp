/*
 * Works out registers, mode and code size on demand from the stored state, so codeSize() follows
 * mode(), which reads CR0, EFLAGS and the cached CS descriptor.
 */
#include "debugging/MachineState.h"

std::uint32_t MachineState::operator[](Register r) const {
    switch (r) {
    case Register::EIP:
        return eip;
    case Register::EFLAGS:
        return eflags;
    case Register::CS:
        return segment(Segment::CS).selector;
    case Register::SS:
        return segment(Segment::SS).selector;
    case Register::DS:
        return segment(Segment::DS).selector;
    case Register::ES:
        return segment(Segment::ES).selector;
    case Register::FS:
        return segment(Segment::FS).selector;
    case Register::GS:
        return segment(Segment::GS).selector;
    default:
        // EAX to EDI are 0 to 7, the array's own order: EBX is general[3].
        return general[static_cast<std::size_t>(r)];
    }
}

CpuMode MachineState::mode() const {
    if (!(control[0] & ProtectionEnabled))
        return CpuMode::Real;
    // Tested before CS's D/B bit, which does not choose the code size in this mode.
    if (eflags & Virtual8086Flag)
        return CpuMode::Virtual8086;
    return segment(Segment::CS).cache.big() ? CpuMode::Protected32 : CpuMode::Protected16;
}

int MachineState::codeSize() const {
    return mode() == CpuMode::Protected32 ? 32 : 16;
}
