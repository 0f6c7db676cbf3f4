/*
 * Speaks QMP, one JSON object per line, over a local socket without blocking. Connecting is
 * retried until a deadline; the first object received is taken as the greeting and answered with
 * qmp_capabilities, and the answer to that releases the commands queued so far. Answers are
 * matched to callbacks by order alone, so each command written needs its entry in m_waiting, even
 * an empty one, in the same order.
 */
#include "running/QmpClient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

namespace {

constexpr int RetryPauseMilliseconds = 20;

} // namespace

QmpClient::QmpClient(QObject* parent) : QObject(parent) {
    // A deadline of 0 means that connecting is over; later errors are not retried.
    connect(&m_socket, &QLocalSocket::connected, this, [this] { m_deadline = 0; });
    connect(&m_socket, &QLocalSocket::readyRead, this, &QmpClient::readLines);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (m_deadline != 0 && !m_greeted) {
            if (QDateTime::currentMSecsSinceEpoch() < m_deadline) {
                // Tried again from the event loop, as QEMU may not have made its socket yet.
                QTimer::singleShot(RetryPauseMilliseconds, this, &QmpClient::tryConnect);
                return;
            }
            m_deadline = 0;
            failWaiting();
            emit disconnected();
        }
    });
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        m_ready = false;
        failWaiting();
        emit disconnected();
    });
}

QmpClient::~QmpClient() {
    // The socket outlives the queues as it closes, and would tell of its end to them.
    disconnect(&m_socket, nullptr, this, nullptr);
}

void QmpClient::connectTo(const QString& socketPath, int retryMilliseconds) {
    m_path = socketPath;
    m_deadline = QDateTime::currentMSecsSinceEpoch() + retryMilliseconds;
    tryConnect();
}

void QmpClient::tryConnect() {
    // Drops what is left of the failed attempt, since a socket has to be unconnected before it can
    // connect again.
    m_socket.abort();
    m_socket.connectToServer(m_path);
}

void QmpClient::send(const QString& command, const QJsonObject& arguments, Reply reply) {
    QJsonObject message{{QStringLiteral("execute"), command}};
    if (!arguments.isEmpty())
        message.insert(QStringLiteral("arguments"), arguments);
    if (!m_ready) {
        // m_queue and m_queuedReplies grow together: the entry at one index belongs to the entry
        // at the same index in the other.
        m_queue.append(message);
        m_queuedReplies.push_back(std::move(reply));
        return;
    }
    m_waiting.push_back(std::move(reply));
    write(message);
}

void QmpClient::write(const QJsonObject& message) {
    m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void QmpClient::readLines() {
    // Half a line stays in the socket's buffer until the rest arrives.
    while (m_socket.canReadLine()) {
        const QJsonDocument line = QJsonDocument::fromJson(m_socket.readLine());
        if (line.isObject())
            handle(line.object());
    }
}

void QmpClient::handle(const QJsonObject& message) {
    if (!m_greeted) {
        // The greeting; the protocol takes commands once its capabilities are negotiated.
        m_greeted = true;
        write({{QStringLiteral("execute"), QStringLiteral("qmp_capabilities")}});
        m_waiting.push_back([this](const QJsonValue&, const QJsonObject&) {
            m_ready = true;
            // Each reply moves over as its command is written, which keeps both orders equal.
            // ready comes last, so commands sent by its listeners follow the queued ones.
            for (qsizetype i = 0; i < m_queue.size(); ++i) {
                m_waiting.push_back(std::move(m_queuedReplies.front()));
                m_queuedReplies.pop_front();
                write(m_queue[i]);
            }
            m_queue.clear();
            emit ready();
        });
        return;
    }
    // Events can arrive between a command and its answer, and must not use up a waiting reply.
    if (message.contains(QStringLiteral("event"))) {
        emit event(message.value(QStringLiteral("event")).toString(),
                   message.value(QStringLiteral("data")).toObject());
        return;
    }
    if (m_waiting.empty())
        return;
    Reply reply = std::move(m_waiting.front());
    // Removed before it is called, so the callback can send further commands.
    m_waiting.pop_front();
    if (reply)
        reply(message.value(QStringLiteral("return")),
              message.value(QStringLiteral("error")).toObject());
}

void QmpClient::failWaiting() {
    const QJsonObject error{{QStringLiteral("class"), QStringLiteral("disconnected")}};
    std::deque<Reply> waiting;
    waiting.swap(m_waiting);
    // Commands already written are answered before those still queued, the order in which they
    // were given.
    for (const std::deque<Reply>* list : {&waiting, &m_queuedReplies})
        for (const Reply& reply : *list)
            if (reply)
                reply({}, error);
    m_queuedReplies.clear();
    m_queue.clear();
}
