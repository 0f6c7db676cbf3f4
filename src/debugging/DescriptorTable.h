#pragma once

#include "debugging/MachineState.h"
#include "debugging/ProgramSet.h"
#include "debugging/Translation.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The descriptor tables the processor uses, entry by entry, as the 描述符表 dock shows them.

enum class TableKind { Global, Local, Interrupt };

struct TableEntry {
    int index = 0;
    std::uint32_t linear = 0; // where its bytes start
    std::string bytes;        // 8, or 4 for a real-mode interrupt vector
    QString kind;             // DescriptorKind, 空 for all zeros, 中断向量 in real mode
    std::optional<SegmentCache> segment; // a segment, a TSS or an LDT
    std::optional<GateDescriptor> gate;
    QString problem;                // why the processor would refuse it; empty when it would not
    QStringList users;              // the registers holding a selector of it: CS, DS, …, LDTR, TR
    std::optional<SourceLine> line; // where its bytes are in a program
};

struct DescriptorTable {
    QString name; // GDT, LDT, IDT, or 中断向量表 in real mode
    std::uint32_t base = 0;
    std::uint32_t limit = 0;
    QString unreadable; // why the entries could not be read, or why there are none
    std::vector<TableEntry> entries;
};

// GDT, LDT, IDT, or 中断向量表 where the IDT is the vector table (real and virtual-8086 mode).
QString DescriptorTableName(const MachineState& state, TableKind kind);

// The table as the machine's registers place it (GDTR, LDTR's cache, IDTR; in real mode and
// virtual-8086 mode the IDT is the interrupt vector table), read at its linear base through the
// page walk from `physical`; each entry's line looked up by the physical address of its bytes.
DescriptorTable ReadDescriptorTable(const MachineState& state, TableKind kind,
                                    const MemoryReader& physical, const ProgramSet& programs);

// The columns of an entry as the dock shows them, in the order of DescriptorColumnNames.
QStringList DescriptorColumns(const DescriptorTable& table, const TableEntry& entry);
QStringList DescriptorColumnNames();
// The entry's tip: its selector's parts (or a gate's target's), its attributes spelt out.
QString DescriptorTip(const DescriptorTable& table, const TableEntry& entry);
