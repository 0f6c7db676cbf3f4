#include "platform/ProcessGroup.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// How long the group has to end by itself before it is killed.
constexpr int GraceMilliseconds = 500;

} // namespace

ProcessGroup::~ProcessGroup() {
    end();
}

void ProcessGroup::prepare(QProcess& process, int pipeBytes) {
#ifdef Q_OS_UNIX
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([pipeBytes, parent] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        // The process is killed when the thread that started it ends, however the program
        // ends (kill -9 included), instead of running on under init. The signal follows that
        // thread, not the process: every group is started from the GUI thread, which lives as
        // long as the program does. A parent that was gone before the signal was set is seen
        // here, since the process has then been handed to another parent.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
#ifdef F_SETPIPE_SZ
        // A smaller limit on the machine leaves the pipe as it was.
        if (pipeBytes > 0)
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipeBytes);
#endif
    });
#else
    Q_UNUSED(process);
    Q_UNUSED(pipeBytes);
#endif
}

void ProcessGroup::adopt(qint64 leader) {
    end();
    m_leader = leader;
}

void ProcessGroup::end() {
    if (m_leader <= 0)
        return;
#ifdef Q_OS_UNIX
    // The group keeps the leader's id while any process is in it, even after the leader has
    // been reaped, so the id cannot name anyone else's processes meanwhile.
    const auto group = static_cast<pid_t>(m_leader);
    if (::kill(-group, SIGTERM) == 0) {
        const QDeadlineTimer grace(GraceMilliseconds);
        while (::kill(-group, 0) == 0 && !grace.hasExpired())
            QThread::msleep(10);
        ::kill(-group, SIGKILL);
    }
#endif
    m_leader = 0;
}

void ProcessGroup::forgetIfGone() {
#ifdef Q_OS_UNIX
    if (m_leader > 0 && ::kill(-static_cast<pid_t>(m_leader), 0) != 0 && errno == ESRCH)
        m_leader = 0;
#endif
}
