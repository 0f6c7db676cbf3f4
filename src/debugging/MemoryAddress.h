#pragma once

#include "debugging/Address.h"
#include "debugging/MachineState.h"
#include "debugging/ProgramSet.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

// The address the memory view was asked for: "段:偏移" as a logical address (each part
// hexadecimal or a register, "B800:0000", "ss:sp"; in protected mode a selector and a 32-bit
// offset, "0008:00000010", "ds:esi"), a linear address in hexadecimal ("7C00", "7C00h",
// "0x7C00"), a physical one with p before it ("p 100000h") or a label of a program.
std::optional<Address> ParseMemoryAddress(QString text, const ProgramSet& programs,
                                          const MachineState& state);

// The memory as lines of 16 bytes: linear address, hexadecimal, and the bytes as characters
// (printable ASCII, others as '.').
QStringList MemoryLines(std::uint32_t linear, std::string_view bytes);
