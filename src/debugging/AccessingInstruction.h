#pragma once

#include "debugging/MachineState.h"
#include "debugging/ProgramSet.h"
#include "debugging/Translation.h"

#include <cstdint>
#include <optional>

// Where the instruction starts that made an access to a watched range, the machine stopped
// after it (as the debug stub stops), found from the machine alone, without stepping:
// - a rep string instruction about to run again (its count not yet 0) whose last element,
//   at ES:DI or DS:SI before the step the direction flag gives, lies in the range: that one;
// - a call or an int whose return address is on the top of the stack, the range holding that
//   top: the call or the int that pushed it, as the listing places it just before that address;
// - else the program's line whose bytes end where the machine stopped.
// None where none of these holds (a stop outside the programs' bytes). A jump taken by the
// accessing instruction itself (jmp [table], ret, iret) cannot be told: the line before where
// it went is named.
std::optional<std::uint32_t> AccessingInstruction(const ProgramSet& programs,
                                                  const MachineState& state, std::uint32_t watched,
                                                  std::uint32_t length, const MemoryReader& linear);
