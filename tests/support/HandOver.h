#pragma once

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStringList>
#include <QTest>

// A running window's socket in the runtime folder (beside its lock file), once there is one.
inline QString WindowSocket(const QString& runtimeFolder) {
    for (const QFileInfo& entry :
         QDir(runtimeFolder).entryInfoList({"vexlo-*"}, QDir::System | QDir::Files)) {
        if (entry.suffix() != "lock")
            return entry.filePath();
    }
    return {};
}

// Hands the files to the window whose socket is in the runtime folder, as a second start does:
// true once it answers that it took them. A window still starting, or one with a message
// waiting for an answer, takes nothing yet, so this tries again until the time is up.
inline bool HandOver(const QString& runtimeFolder, const QStringList& files,
                     int milliseconds = 30000) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const QString name = WindowSocket(runtimeFolder);
        if (!name.isEmpty()) {
            QLocalSocket probe;
            probe.connectToServer(name);
            // A socket may still belong to a window that is stopped: each try is short.
            if (probe.waitForConnected(1000)) {
                QByteArray message;
                QDataStream out(&message, QIODevice::WriteOnly);
                out << files;
                probe.write(message);
                probe.flush();
                while (probe.bytesAvailable() < 5 && probe.waitForReadyRead(2000))
                    ;
                if (probe.readAll() == "taken")
                    return true;
            }
        }
        QTest::qWait(50);
    }
    return false;
}
