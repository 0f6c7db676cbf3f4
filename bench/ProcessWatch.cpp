#include "ProcessWatch.h"

#include "Measure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace {

QByteArray ReadProc(const QString& path) {
    QFile file(path);
    // A thread may end between listing and reading it: it then counts for nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ProcPath(pid_t pid) {
    return QStringLiteral("/proc/%1").arg(pid);
}

// The fields of a stat file after the command name, which may hold spaces; field 3 (the state)
// is the first.
QList<QByteArray> StatFields(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

QStringList Threads(pid_t pid) {
    return QDir(ProcPath(pid) + QStringLiteral("/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Whether any thread of the process is running or waiting for a CPU.
bool AnyRunnable(pid_t pid) {
    for (const QString& thread : Threads(pid)) {
        const QList<QByteArray> fields = StatFields(
            ReadProc(ProcPath(pid) + QStringLiteral("/task/") + thread + QStringLiteral("/stat")));
        if (!fields.isEmpty() && fields[0] == "R")
            return true;
    }
    return false;
}

} // namespace

double ProcessCpuMs(pid_t pid) {
    const QList<QByteArray> fields = StatFields(ReadProc(ProcPath(pid) + QStringLiteral("/stat")));
    // utime and stime are fields 14 and 15 of the file, 12 and 13 here.
    if (fields.size() < 13)
        Fail("cannot read the CPU time of process " + std::to_string(pid));
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ThreadsCpuMs(pid_t pid) {
    double ns = 0;
    for (const QString& thread : Threads(pid))
        ns += ReadProc(ProcPath(pid) + QStringLiteral("/task/") + thread +
                       QStringLiteral("/schedstat"))
                  .split(' ')[0]
                  .toDouble();
    return ns / 1e6;
}

double PeakResidentBytes(pid_t pid) {
    for (const QByteArray& line : ReadProc(ProcPath(pid) + QStringLiteral("/status")).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ')[0].toDouble() * 1024;
    Fail("no VmHWM for process " + std::to_string(pid));
}

bool WaitIdle(pid_t pid, pid_t server, int quietMs, int timeoutMs, double busyFrom) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    double last = ThreadsCpuMs(pid);
    while (total.elapsed() < timeoutMs) {
        QThread::msleep(20);
        const double now = ThreadsCpuMs(pid);
        if (now != last || now <= busyFrom || AnyRunnable(pid) || AnyRunnable(server)) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}
