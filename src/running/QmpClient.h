#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QObject>

#include <deque>
#include <functional>

// QEMU's machine protocol over its Unix socket: commands in the order given, each answer handed
// to its command's callback; events are signalled. Nothing waits: the window stays responsive
// whatever QEMU does.
class QmpClient : public QObject {
    Q_OBJECT
public:
    // The answer's "return" value, or its "error" ("class" and "desc"); an empty error on
    // success. A command still waiting when the connection goes is answered with the error
    // "disconnected".
    using Reply = std::function<void(const QJsonValue& result, const QJsonObject& error)>;

    explicit QmpClient(QObject* parent = nullptr);
    // Waiting callbacks are dropped unanswered: what they would reach may be gone.
    ~QmpClient() override;

    // Connects to the socket, which may appear only a moment after QEMU starts: tries again
    // until it is there or retryMilliseconds have passed.
    void connectTo(const QString& socketPath, int retryMilliseconds);
    // Connected, and QEMU has accepted the protocol's handshake.
    bool isReady() const { return m_ready; }
    // Commands given before the handshake is done wait for it.
    void send(const QString& command, const QJsonObject& arguments = {}, Reply reply = {});
    // Commands sent but not answered yet.
    qsizetype pending() const { return qsizetype(m_waiting.size()) + m_queue.size(); }

signals:
    void ready();
    // An asynchronous event of QEMU's ("STOP", "RESUME", ...) with its data.
    void event(const QString& name, const QJsonObject& data);
    // The socket could not be reached in time, or QEMU closed it.
    void disconnected();

private:
    void tryConnect();
    void readLines();
    void handle(const QJsonObject& message);
    void write(const QJsonObject& message);
    void failWaiting();

    QLocalSocket m_socket;
    QString m_path;
    qint64 m_deadline = 0;
    bool m_greeted = false;
    bool m_ready = false;
    std::deque<Reply> m_waiting;
    QList<QJsonObject> m_queue;
    std::deque<Reply> m_queuedReplies;
};
