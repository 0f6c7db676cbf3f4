#pragma once

#include <cstdint>
#include <string_view>

// What stepping needs to know of the instruction about to run.
struct InstructionShape {
    enum class Kind {
        Plain,     // single-stepped
        Call,      // call near or far, direct or indirect
        Interrupt, // int n, int3, into: the handler is the BIOS's or DOS's
        Loop,      // loop, loope, loopne
        Repeated,  // a string instruction with rep, repe or repne
        Halt,      // hlt: a single step would wait for an interrupt that stepping masks
    };
    Kind kind = Kind::Plain;
    int length = 0; // bytes, prefixes included; 0 for Plain, which needs no length
};

// Reads the instruction at the start of the bytes, in code of this size (16 or 32): its
// operands and addresses have that size unless a 66h or 67h prefix switches to the other.
InstructionShape ShapeOf(std::string_view bytes, int codeSize);
