#pragma once

#include "debugging/StubRegisters.h"

#include <QString>

#include <vector>

// One line of the register list: a register or a flag, its value as shown, and whether it
// changed since the previous stop.
struct RegisterRow {
    QString name;
    QString value;
    bool changed = false;
};

// AX BX CX DX SI DI BP SP IP CS DS ES SS FS GS and FLAGS in hexadecimal (the 32-bit value where
// the high half is not zero), then each flag, CF PF AF ZF SF TF IF DF OF, as 1 (set) or 0.
std::vector<RegisterRow> RegisterRows(const StubRegisters& now, const StubRegisters& before);
