/*
 * Turns the registers the debug stub sent into a machine state. What the stub leaves out is
 * derived from the selectors where the mode allows it, and marked unknown otherwise.
 */
#include "debugging/StubRegisters.h"

#include "debugging/Translation.h"

MachineState StateOfStub(const StubRegisters& registers) {
    MachineState state;
    for (int i = 0; i < 8; ++i)
        state.general[static_cast<std::size_t>(i)] = registers.values[static_cast<std::size_t>(i)];
    state.eip = registers[Register::EIP];
    state.eflags = registers[Register::EFLAGS];
    if (registers.control)
        state.control = *registers.control;
    constexpr std::pair<Register, Segment> Selectors[] = {
        {Register::CS, Segment::CS}, {Register::SS, Segment::SS}, {Register::DS, Segment::DS},
        {Register::ES, Segment::ES}, {Register::FS, Segment::FS}, {Register::GS, Segment::GS},
    };
    // Asked only after EFLAGS and the control registers are filled in, since on the i386 these
    // decide the mode.
    const bool segmented = state.mode() == CpuMode::Real || state.mode() == CpuMode::Virtual8086;
    for (const auto& [which, segment] : Selectors) {
        SegmentRegister& held = state.segment(segment);
        held.selector = static_cast<std::uint16_t>(registers[which]);
        if (segmented) {
            held.cache = RealModeSegment(held.selector);
        } else {
            held.cache = SegmentCache{};
            held.cache.known = false;
        }
    }
    // Marked unknown in protected mode, which makes LinearOf give none for a selector into the
    // LDT.
    state.ldtr.cache.known = segmented;
    state.tr.cache.known = segmented;
    return state;
}
