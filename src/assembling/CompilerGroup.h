#pragma once

#include "platform/ProcessGroup.h"

// The processes of a compiler run, ended together (ProcessGroup).
class CompilerGroup : public ProcessGroup {
public:
    // Makes the process, once started, lead a group of its own, and widens its output pipe
    // (NASM stops once the pipe is full, after 64 KiB on Linux: while the memo takes in a batch
    // of lines, a larger pipe lets it go on).
    static void prepare(QProcess& process) { ProcessGroup::prepare(process, 1 << 20); }
};
