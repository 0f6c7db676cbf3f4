#pragma once

#include "debugging/Address.h"
#include "debugging/BreakpointList.h"
#include "debugging/MachineState.h"

#include <QString>

#include <cstdint>
#include <optional>

// A line typed in the 调试命令 console, in the words of the course books' debugger, as a command
// to run: which one and what it was given.
struct ConsoleCommand {
    enum class Kind {
        Continue,         // c
        Step,             // s [n]
        Next,             // n
        Break,            // b, pb, vb, lb ADDR
        InfoBreak,        // info break
        Delete,           // d N
        Enable,           // bpe N
        Disable,          // bpd N
        Watch,            // watch read|write ADDR [LEN]
        ModeBreak,        // modebp
        Registers,        // r
        SegmentRegisters, // sreg
        ControlRegisters, // creg
        InfoTable,        // info gdt|idt|ldt|tss|tab
        Examine,          // x, xp /nuf ADDR
        Disassemble,      // u [/n] [ADDR]
        Page,             // page ADDR
        SetMemory,        // setpmem ADDR SIZE VALUE
        SetRegister,      // set $reg = VALUE
        Help,             // help [CMD]
    };
    enum class Table { Gdt, Idt, Ldt, Tss, Tab };

    // Part of a register that set writes: `bits` wide from bit `shift` (ah: 8 from 8).
    struct RegisterPart {
        Register which = Register::EAX;
        int bits = 32;
        int shift = 0;
        QString name; // as the student wrote it, lower case
    };

    Kind kind = Kind::Help;
    QString word;    // the command's word as written, lower case: "xp", "vb"
    int count = 1;   // s: the steps; x, xp: the units; u: the instructions
    Address address; // breakpoints, watch, x, xp, u, page, setpmem
    bool hasAddress = false;
    int number = 0;           // d, bpe, bpd
    std::uint32_t length = 1; // watch: bytes; setpmem: 1, 2 or 4
    Breakpoint::Access access = Breakpoint::Access::Write;
    int unitBytes = 4; // x, xp: 1, 2, 4 or 8
    char format = 'x'; // x, xp: x d u o t c
    Table table = Table::Gdt;
    RegisterPart part;       // set
    std::uint32_t value = 0; // set, setpmem
    QString topic;           // help CMD
};

// A line parsed: the command, or what was wrong with it followed by the command's usage
// (Chinese, for the console).
struct ConsoleParse {
    std::optional<ConsoleCommand> command;
    QString error;
};
ConsoleParse ParseConsoleLine(const QString& line);

// A number as the books write it: 0x7c00, 31744 or NASM's 7c00h (a leading minus allowed where
// `negative` is); none when it is none of them or does not fit 32 bits.
std::optional<std::uint32_t> ParseConsoleNumber(QString text, bool negative = false);

// "用法：xp /nuf ADDR" and what it does: the lines help CMD answers; empty for an unknown word.
QString ConsoleUsage(const QString& word);
// Every command, a line each, in Chinese.
QString ConsoleHelp();
