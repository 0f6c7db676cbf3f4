#pragma once

#include "debugging/BreakpointList.h"
#include "debugging/MachineState.h"
#include "debugging/ProgramSet.h"
#include "debugging/Translation.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The programs' lines whose instruction can change the processor's mode or what its addresses
// mean, from their listings: mov cr0, reg (protection, paging), mov cr3, reg (another page
// directory), a direct far jmp (into code of another size), lgdt and lidt (other descriptor
// tables). Where each one's bytes start, and how many there are.
struct ModeInstruction {
    enum class Kind { ControlRegister, FarJump, TableLoad };
    std::uint32_t linear = 0;
    std::uint32_t length = 0;
    Kind kind = Kind::ControlRegister;
    bool operator==(const ModeInstruction&) const = default;
};
std::vector<ModeInstruction> ModeInstructions(const ProgramSet& programs);

// What the instruction about to run (its bytes) does to the mode of the machine that is about
// to run it, its descriptor tables read by linear address: none where it changes nothing.
struct ModeStep {
    bool toProtected = false;
    bool toReal = false;
    bool pagingOn = false;
    bool pagingOff = false;
    // A page directory of its own, or code of the other size: counted under Any only.
    bool other = false;
    QString text; // "从实模式进入保护模式"

    bool matches(Breakpoint::Mode mode) const;
};
std::optional<ModeStep> ModeStepOf(std::string_view instruction, const MachineState& state,
                                   const MemoryReader& linear);
