#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QTest>

// Whether the process has stopped (a SIGSTOP it raised itself, say) within the time, as /proc
// tells it; false at once when it no longer runs.
inline bool StoppedWithin(qint64 pid, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ...": the name may hold spaces and parentheses; the state follows
        // the last one.
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end > 0 && line.mid(end + 2, 1) == "T")
            return true;
        if (end > 0 && line.mid(end + 2, 1) == "Z")
            return false;
        QTest::qWait(20);
    }
    return false;
}
