#pragma once

#include "debugging/MachineState.h"
#include "debugging/Translation.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A breakpoint's condition as the student writes it: registers of 8, 16 and 32 bits, the
// segment registers, IP/EIP and FLAGS/EFLAGS, memory as `[seg:reg+disp]` (optionally `byte`,
// `word` or `dword` before it; without one a word in 16-bit code and a dword in 32-bit code),
// numbers in decimal, as 0x.. or ..h, compared with == != < > <= >=, joined by && and || and
// grouped in parentheses. A value alone holds where it is not zero. Parsed once, evaluated at
// each stop.
class BreakCondition {
public:
    // None, with `error` naming the character where the text goes wrong, where it is not one.
    static std::optional<BreakCondition> parse(const QString& text, QString* error);

    // Whether it holds in the machine, its memory read by linear address. Throws
    // std::runtime_error with the reason where a memory operand cannot be read.
    bool holds(const MachineState& state, const MemoryReader& linear) const;

    struct Node {
        enum class Kind { Number, Register, Memory, Compare, And, Or };
        enum class Compare { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
        Kind kind = Kind::Number;
        std::int64_t number = 0; // Number; Memory: the displacement
        // Register: which (an index into the table of names); Memory: the segment given, or -1.
        int reg = -1;
        std::vector<int> bases; // Memory: the registers added to the displacement
        int size = 0;           // Memory: bytes, 0 for the code's default
        Compare compare = Compare::Equal;
        int left = -1;
        int right = -1;
    };

private:
    std::int64_t value(int node, const MachineState& state, const MemoryReader& linear) const;

    std::vector<Node> m_nodes;
    int m_root = -1;
};
