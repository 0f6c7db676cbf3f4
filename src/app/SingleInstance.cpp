#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int AnswerMilliseconds = 1000;
const QByteArray Taken = QByteArrayLiteral("taken");

// The settings file need not exist yet, nor its folder: the nearest folder that does is made
// canonical, so that every way of naming the same file (links, "..", a relative start-up
// folder) gives the same name.
QString CanonicalPath(const QString& file) {
    QString rest;
    QFileInfo info(QFileInfo(file).absoluteFilePath());
    while (!info.exists() && !info.isRoot()) {
        rest = QLatin1Char('/') + info.fileName() + rest;
        info = QFileInfo(info.absolutePath());
    }
    return info.canonicalFilePath() + rest;
}

// In the user's own runtime folder, which no one else may enter: another user can neither take
// the name first nor learn which files are handed over. Where that folder is shared after all
// (Qt's fallback when the system sets none), the user id keeps the names apart. The hash keeps the
// name short and free of the path's characters.
QString ServerName(const QString& settingsFile) {
    const QString key = QStringLiteral("%1:%2").arg(getuid()).arg(CanonicalPath(settingsFile));
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("vexlo-") + QString::fromLatin1(hash));
}

bool SendTo(QLocalSocket& socket, const QStringList& files) {
    QDeadlineTimer deadline(AnswerMilliseconds);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << files;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < Taken.size()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.read(Taken.size()) == Taken;
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), m_name(ServerName(settingsFile)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList& files) {
    // Two starts at the same moment must not both find nobody and both become the server.
    QLockFile lock(m_name + QStringLiteral(".lock"));
    lock.tryLock(AnswerMilliseconds);

    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (SendTo(socket, files))
        return true;
    socket.abort();

    // Whoever holds the name did not answer: a socket left by a crash, or a run that hangs.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // Without the name this run still works; only later starts open windows of their own.
    m_server->listen(m_name);
    return false;
}

void SingleInstance::serve(std::function<void(const QStringList&)> open) {
    m_open = std::move(open);
    accept();
}

void SingleInstance::accept() {
    if (!m_open || !m_server)
        return;
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        receive(socket);
    }
}

void SingleInstance::receive(QLocalSocket* socket) {
    QDataStream in(socket);
    in.startTransaction();
    QStringList files;
    in >> files;
    if (!in.commitTransaction()) {
        if (in.status() != QDataStream::ReadPastEnd)
            socket->abort();
        return;
    }
    socket->write(Taken);
    socket->disconnectFromServer();
    // Opening may ask the user something; the other start must not wait for that.
    QMetaObject::invokeMethod(
        this, [this, files] { m_open(files); }, Qt::QueuedConnection);
}
