#pragma once

#include "debugging/MachineState.h"

#include <optional>
#include <string>
#include <string_view>

// One stop of DOSBox's debugger as its LOGL command writes it into LOGCPU.TXT: the instruction
// about to run (CS:EIP, its disassembly and its bytes) and the processor's state.
struct DosBoxStop {
    MachineState machine;
    std::string instruction; // its bytes, as many as DOSBox decoded
    std::string text;        // DOSBox's disassembly, for a message
};

// The stop of one line of LOGCPU.TXT; none when the line is not one (cut short, or another
// format). Segment caches are those of real and virtual-8086 mode: the line has no others.
std::optional<DosBoxStop> ParseDosBoxLog(std::string_view line);
