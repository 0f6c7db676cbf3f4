#pragma once

#include "debugging/MachineState.h"

#include <string_view>

// Whether the single step from `before` to `after` of the instruction that `bytes` begin with
// may have written to memory, or to a port (through which the display can change what its own
// memory reads as). False only where it certainly wrote neither:
// - it is one of the instructions that write nothing but registers and flags (a move into a
//   register other than a segment register, arithmetic on one, a comparison, a relative jump),
//   by its mnemonic and operands as Capstone decodes them;
// - paging is off, since with it on the processor writes the page tables' accessed and dirty
//   bits;
// - the machine stands where that instruction leads, in the same code segment, its stack where
//   it was unless the instruction sets the stack pointer itself: an exception or an interrupt
//   would have gone to its handler, pushing its frame.
// Anything else counts as written: bytes that start no instruction, string instructions and
// prefixes, push, call, int, ret, port I/O, segment loads.
bool StepMayHaveWritten(std::string_view bytes, const MachineState& before,
                        const MachineState& after);
