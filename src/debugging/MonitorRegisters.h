#pragma once

#include "debugging/MachineState.h"

#include <string_view>

// Fills in from the text of QEMU's "info registers" what its debug stub does not send: each
// segment register's selector and cache, LDTR, TR, GDTR, IDTR, and CR0 to CR4. False, the state
// left as it was, when the text lacks any of them.
bool ApplyMonitorRegisters(std::string_view text, MachineState& state);
