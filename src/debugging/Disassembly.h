#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Machine code read back as instructions, by Capstone, in NASM's way of writing them.
struct Instruction {
    std::uint32_t address = 0;
    std::string bytes;
    QString text; // "mov ax, 0x7c0"; "db 0xff" for a byte that starts no instruction
};

// Up to `count` instructions from the bytes, the first at `address`, decoded as 16-bit or
// 32-bit code (`codeSize`). A byte that starts no instruction is one of its own, and the next
// byte is tried; an instruction the bytes end in the middle of is left out.
std::vector<Instruction> Disassemble(std::string_view bytes, std::uint32_t address, int codeSize,
                                     int count);

// The bytes as lower-case hexadecimal without spaces: "b8c007".
QString HexBytes(std::string_view bytes);
