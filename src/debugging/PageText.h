#pragma once

#include "debugging/MachineState.h"
#include "debugging/Translation.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The page tables told for the 页表 dock.

QStringList PageColumnNames();
// 线性地址 (the range), 物理地址, 大小, then P RW US A D as 1 or 0.
QStringList PageRangeColumns(const PageRange& range);

// A linear address typed in the dock: its physical address and the entries that gave it, or
// the entry that is missing; lines joined by '\n'.
QString PageWalkText(const MachineState& state, std::uint32_t linear, const PageWalk& walk);
