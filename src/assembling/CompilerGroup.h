#pragma once

#include <QtGlobal>

class QProcess;

// The processes of a compiler run. The compiler leads a process group of its own, so that
// ending the run ends whatever it started too: a wrapper script's children would otherwise
// keep running, and keep writing into the output. The last group is ended when this goes.
class CompilerGroup {
public:
    CompilerGroup() = default;
    ~CompilerGroup();
    CompilerGroup(const CompilerGroup&) = delete;
    CompilerGroup& operator=(const CompilerGroup&) = delete;

    // Makes the process, once started, lead a group of its own, and widens its output pipe
    // (NASM stops once the pipe is full, after 64 KiB on Linux: while the memo takes in a batch
    // of lines, a larger pipe lets it go on).
    static void prepare(QProcess& process);
    // The started process leads the group to end.
    void adopt(qint64 leader);
    // Asks every process of the group to end, and kills those still there after a moment.
    void end();
    // Forgets a group that has no process left: its id may then go to someone else's.
    void forgetIfGone();

private:
    qint64 m_leader = 0;
};
