#pragma once

#include "debugging/MachineState.h"

#include <QString>

#include <vector>

// One line of the register list: a register or a flag, its value as shown, whether it changed
// since the previous stop, and what its tip spells out (empty where the name says it all).
struct RegisterRow {
    QString name;
    QString value;
    bool changed = false;
    QString tip;
};

struct RegisterGroup {
    QString name;
    std::vector<RegisterRow> rows;
};

// The registers by group, in hexadecimal: 通用 (AX BX CX DX SI DI BP SP IP; EAX … EIP in
// protected mode, and each whose high half is not zero), 段 (CS DS ES SS FS GS: outside real
// mode each with its selector, base, limit and attributes), outside real mode 系统 (GDTR IDTR
// LDTR TR) and 控制 (CR0 CR2 CR3 CR4, the bits set named), and 标志 (FLAGS or EFLAGS, then each
// flag as 1 or 0, outside real mode IOPL NT RF VM too).
std::vector<RegisterGroup> RegisterGroups(const MachineState& now, const MachineState& before);

// The current privilege level: CS's RPL in protected mode, 3 in virtual-8086 mode, 0 in real
// mode.
int CurrentPrivilege(const MachineState& state);

// For the status bar: 实模式, 16 位保护模式, 32 位保护模式 (with 分页 when paging is on) or
// 虚拟 8086, and CPL outside real mode.
QString ModeText(const MachineState& state);

// What happened to privilege and tasks between two stops, for the stop that follows: a task
// switch (TR changed; from a null TR, its first load), a change of CPL, named as through a gate
// where privilege rose (only a gate, or an interrupt through one, raises it). Empty where neither
// happened.
QString TransitionText(const MachineState& before, const MachineState& now);
