#pragma once

#include "debugging/ListingMap.h"
#include "debugging/StubRegisters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

// The linear address of what the memory view was asked for: "段:偏移" (each part hexadecimal or
// a 16-bit register, "B800:0000", "ss:sp"), a linear address in hexadecimal ("7C00", "7C00h",
// "0x7C00") or a label of the program.
std::optional<std::uint32_t> ParseMemoryAddress(QString text, const ListingMap& map,
                                                const StubRegisters& registers);

// The memory as lines of 16 bytes: linear address, hexadecimal, and the bytes as characters
// (printable ASCII, others as '.').
QStringList MemoryLines(std::uint32_t linear, std::string_view bytes);
