#pragma once

#include <QtGlobal>

class QProcess;

// The processes of one started program. The program leads a process group of its own, so that
// ending it ends whatever it started too: a wrapper script's children would otherwise keep
// running, and keep writing into the output. The last group is ended when this goes, and the
// leader when the program ends in any other way.
class ProcessGroup {
public:
    ProcessGroup() = default;
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // Makes the process, once started, lead a group of its own and end with the thread that
    // starts it, which must live as long as the program. A pipeBytes above zero widens its
    // output pipe to that size, where the system allows.
    static void prepare(QProcess& process, int pipeBytes = 0);
    // The started process leads the group to end.
    void adopt(qint64 leader);
    // Asks every process of the group to end, and kills those still there after a moment.
    void end();
    // Forgets a group that has no process left: its id may then go to someone else's.
    void forgetIfGone();
    // The leader's id while a group is held, else 0.
    qint64 leader() const { return m_leader; }

private:
    qint64 m_leader = 0;
};
