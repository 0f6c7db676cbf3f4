#pragma once

#include "debugging/BreakpointList.h"
#include "debugging/DescriptorTable.h"
#include "debugging/Disassembly.h"
#include "debugging/LineBreakpoint.h"
#include "debugging/MachineState.h"
#include "debugging/Translation.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// What the 调试命令 console prints, in the shape of the course books' debugger so that a student
// can follow the book line by line: English words and 0x%08x numbers where the book prints them,
// Chinese where the console speaks for itself.

// r: "eax: 0x00000000 0" for each general register, then EIP and EFLAGS with its flags named,
// capital where set.
QString RegistersText(const MachineState& state);
// sreg: each segment register, LDTR and TR as "cs:0x0008, dh=0x00cf9b00, dl=0x0000ffff, valid=1"
// with its descriptor told under it, then GDTR and IDTR.
QString SegmentRegistersText(const MachineState& state);
// Said under what real mode shows of the tables: the engine reads GDTR, IDTR and the caches only
// once CR0.PE is set.
QString RealModeTablesNote();
// creg: CR0 with its bits named (capital where set), CR2, CR3 and CR4.
QString ControlRegistersText(const MachineState& state);

// A descriptor's 8 bytes told: "Code segment, base=0x00000000, limit=0xffffffff, Execute/Read,
// Non-Conforming, Accessed, 32-bit"; "??? descriptor hi=…, lo=…" for one that is empty or not
// present.
QString DescriptorLine(std::string_view bytes);

// info gdt, info idt, info ldt: the table's head and an entry a line.
QString TableText(const DescriptorTable& table, TableKind kind);
// info tss: the task state segment TR names, field by field; `bytes` as read at its base.
QString TaskStateText(const MachineState& state, std::string_view bytes);
// info tab: what the page tables map, a range a line.
QString MappingsText(const MachineState& state, const std::vector<PageRange>& ranges);
// page: the linear address, its physical address and the entries of the walk.
QString PageWalkLines(const MachineState& state, std::uint32_t linear, const PageWalk& walk);

// x and xp: the units at the address, a row of them a line, each row headed by its address and
// the label at or before it (`labelOf` gives the name and its address; none: bogus, counted from
// the first row).
using LabelOf =
    std::function<std::optional<std::pair<QString, std::uint32_t>>(std::uint32_t address)>;
QString ExamineText(std::uint32_t address, std::string_view bytes, int unitBytes, char format,
                    const LabelOf& labelOf);

// info break: the margins' breakpoints, then the numbered ones.
QString BreakpointsText(const std::vector<LineBreakpoint>& lines,
                        const std::vector<BreakpointList::Entry>& entries);
// How the numbered breakpoint is told where it is set: "2 号断点：vbreakpoint 0x0008:0x00007c10".
QString BreakpointSetText(const BreakpointList::Entry& entry);

// The instruction about to run, as the books' debugger says where it stopped:
// "(0) [0x000000007c05] 0000:7c05 (unk. ctxt): mov ax, 0x7c0            ; b8c007".
QString StopLine(const MachineState& state, std::optional<std::uint32_t> physical,
                 const std::optional<Instruction>& instruction);
// u: "0x00007c05: mov ax, 0x7c0            ; b8c007", the source after it where there is one.
QString InstructionLine(const Instruction& instruction, const QString& source);
