#pragma once

#include "debugging/MachineState.h"

#include <QString>

#include <vector>

// One line of the register list: a register or a flag, its value as shown, and whether it
// changed since the previous stop.
struct RegisterRow {
    QString name;
    QString value;
    bool changed = false;
};

struct RegisterGroup {
    QString name;
    std::vector<RegisterRow> rows;
};

// The registers by group, in hexadecimal (the 32-bit value where the high half is not zero):
// 通用 (AX BX CX DX SI DI BP SP IP), 段 (CS DS ES SS FS GS), outside real mode 控制 (CR0 CR2
// CR3 CR4), and 标志 (FLAGS, then each flag, CF PF AF ZF SF TF IF DF OF, as 1 or 0).
std::vector<RegisterGroup> RegisterGroups(const MachineState& now, const MachineState& before);
