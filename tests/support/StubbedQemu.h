/*
 * Runs an emulator for a test to drive from outside through two Unix sockets. start() writes the
 * disk image and launches the process; the socket paths, the image and the process then last as
 * long as the object.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// qemu-system-i386 held before its first instruction (-S) with its debug stub and a QMP socket
// in a private folder, booting a flat binary from a floppy image; ended by its own process id.
class StubbedQemu {
public:
    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    }

    // Returns false with the reason in error().
    bool start(const QByteArray& binary) {
        if (program().isEmpty()) {
            m_error = QStringLiteral("qemu-system-i386 is not on PATH");
            return false;
        }
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QByteArray image = binary;
        // Pads the image with zeros to 2880 sectors of 512 bytes, a 1.44 MB floppy: a 512-byte
        // binary gains 1474048 bytes. A longer binary would be cut at that size.
        image.resize(1474560, '\0');
        QFile file(m_dir.filePath(QStringLiteral("floppy.img")));
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
            m_error = QStringLiteral("cannot write %1").arg(file.fileName());
            return false;
        }
        // Flushes what QFile still buffers, so that the emulator opens a complete image.
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(
            program(),
            {QStringLiteral("-S"), QStringLiteral("-nodefaults"), QStringLiteral("-nic"),
             QStringLiteral("none"), QStringLiteral("-vga"), QStringLiteral("std"),
             QStringLiteral("-display"), QStringLiteral("none"), QStringLiteral("-drive"),
             QStringLiteral("file=%1,format=raw,if=floppy").arg(file.fileName()),
             QStringLiteral("-boot"), QStringLiteral("a"), QStringLiteral("-gdb"),
             QStringLiteral("unix:%1,server=on,wait=off").arg(socketPath()), QStringLiteral("-qmp"),
             QStringLiteral("unix:%1,server=on,wait=off").arg(monitorPath())});
        // Success means only that the process runs. The emulator creates the sockets itself a
        // little later, so a client may have to retry its first connection.
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        return true;
    }

    QString socketPath() const { return m_dir.filePath(QStringLiteral("gdb.sock")); }
    QString monitorPath() const { return m_dir.filePath(QStringLiteral("monitor.sock")); }
    const QString& error() const { return m_error; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }

    ~StubbedQemu() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        // Reaps the killed process before the members go.
        m_process.waitForFinished(5000);
    }

private:
    // Declared before m_process, so it is destroyed after it and the folder outlasts the process
    // using it.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};
