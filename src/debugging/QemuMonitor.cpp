/*
 * Talks to QEMU's machine protocol in a blocking way, one JSON object per line. A command is
 * written as a line, then messages are read until one is not an event, and that one is taken as
 * the answer. Received bytes gather in one buffer that outlasts a single call, so a partial line
 * or several messages arriving together are kept for later reads. Failures found here end in a
 * thrown MonitorError. connectTo has to succeed before commands are sent.
 */
#include "debugging/QemuMonitor.h"

#include "debugging/SocketConnect.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

void QemuMonitor::connectTo(const QString& socketPath, int timeoutMs) {
    m_path = socketPath;
    // Bytes left from an earlier connection would otherwise be read as this one's greeting.
    m_input.clear();
    // One deadline covers both connecting and the greeting: if connecting takes 300 of 1000 ms,
    // 700 are left for the greeting. The handshake command after them has its own ReplyTimeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QString reason;
    if (!ConnectWithin(m_socket, socketPath, deadline, &reason))
        fail(QStringLiteral("无法连接（%1）").arg(reason));
    // The greeting, then the handshake that lets commands in.
    if (!nextMessage(static_cast<int>(deadline.remainingTime())).contains(QStringLiteral("QMP")))
        fail(QStringLiteral("没有问候"));
    call({{QStringLiteral("execute"), QStringLiteral("qmp_capabilities")}});
}

std::string QemuMonitor::human(const QString& commandLine) {
    const QJsonObject answer =
        call({{QStringLiteral("execute"), QStringLiteral("human-monitor-command")},
              {QStringLiteral("arguments"),
               QJsonObject{{QStringLiteral("command-line"), commandLine}}}});
    // An answer whose return value is missing or not a string gives an empty string, not an error.
    return answer.value(QStringLiteral("return")).toString().toStdString();
}

QJsonObject QemuMonitor::call(const QJsonObject& command) {
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
    if (m_socket.write(line) != line.size())
        fail(QStringLiteral("写入失败（%1）").arg(m_socket.errorString()));
    m_socket.flush();
    // Set once outside the loop, so a stream of events cannot prolong the wait.
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    for (;;) {
        const QJsonObject message = nextMessage(static_cast<int>(deadline.remainingTime()));
        // Events may come between a command and its answer.
        if (message.contains(QStringLiteral("event")))
            continue;
        if (message.contains(QStringLiteral("error")))
            fail(message.value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("desc"))
                     .toString());
        return message;
    }
}

QJsonObject QemuMonitor::nextMessage(int timeoutMs) {
    // A negative time would make QDeadlineTimer never expire, so it is raised to 0.
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        // Buffered lines are served before the connection and the deadline are checked, so a
        // message already received is still returned after a disconnect or with no time left.
        const qsizetype end = m_input.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_input.left(end).trimmed();
            // Taken out before parsing, so a line that fails to parse is not met again by the next
            // call.
            m_input.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (!document.isObject())
                fail(QStringLiteral("应答无法识别（%1）").arg(error.errorString()));
            return document.object();
        }
        if (m_socket.state() != QLocalSocket::ConnectedState)
            fail(QStringLiteral("连接已断开"));
        if (deadline.hasExpired())
            fail(QStringLiteral("%1 秒内没有应答").arg(ReplyTimeoutMs / 1000));
        // The result is not needed: after a timeout or a disconnect the next pass finds no full
        // line and fails with the matching reason.
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        m_input += m_socket.readAll();
    }
}

void QemuMonitor::fail(const QString& reason) const {
    throw MonitorError(QStringLiteral("QEMU 监视器 %1：%2").arg(m_path, reason).toStdString());
}
