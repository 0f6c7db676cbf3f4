#pragma once

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QString>
#include <QThread>

// Connects the socket to the server at path, trying again until the deadline: QEMU makes its
// sockets while it starts, and until then there is nothing to wait on. False, with the
// system's reason, when the deadline passes first.
inline bool ConnectWithin(QLocalSocket& socket, const QString& path,
                          const QDeadlineTimer& deadline, QString* reason) {
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            return true;
        *reason = socket.errorString();
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}
