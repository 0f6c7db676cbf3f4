#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <stdexcept>
#include <string>

// A failure of QEMU's monitor: no answer in time, an error answer, the connection gone. The
// text names the socket and the reason.
class MonitorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The debugger's own connection to QEMU's machine protocol, on a socket of its own: what the
// debug stub does not send (segment caches, descriptor tables) comes from the monitor's
// "info registers" at a stop. Unlike the run's QmpClient, it waits for each answer (at most
// ReplyTimeoutMs), as the stop it serves is handled in one go, and the run's connection keeps
// to its screen reads.
class QemuMonitor {
public:
    static constexpr int ReplyTimeoutMs = 2000;

    // Waits up to timeoutMs for the socket (QEMU makes it while starting) and the protocol's
    // handshake.
    void connectTo(const QString& socketPath, int timeoutMs);
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void close() { m_socket.abort(); }

    // A command of the human monitor ("info registers"), and its text.
    std::string human(const QString& commandLine);

private:
    QJsonObject call(const QJsonObject& command);
    QJsonObject nextMessage(int timeoutMs);
    [[noreturn]] void fail(const QString& reason) const;

    QLocalSocket m_socket;
    QString m_path;
    QByteArray m_input;
};
