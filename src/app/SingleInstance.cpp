#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int AnswerMilliseconds = 1000;
const QByteArray Taken = QByteArrayLiteral("taken");

QLocalServer* AbandonedServer = nullptr;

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

// The user's own runtime folder, which no one else may enter: another user can neither take
// the name first nor learn which files are handed over. Checked as it is, not trusted by its
// name: a folder (not a link to one) of this user's with mode 0700. Empty, with the reason in
// why, when there is none such.
QString PrivateRuntimeFolder(QString& why) {
    const QString folder =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (folder.isEmpty() || folder == QStringLiteral(".")) {
        why = QStringLiteral("没有可用的运行时文件夹");
        return {};
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700) {
        why = QStringLiteral("运行时文件夹“%1”不是只属于本用户、权限为 0700 的文件夹").arg(folder);
        return {};
    }
    return folder;
}

// The hash keeps the name short and free of the path's characters.
QString ServerName(const QString& folder, const QString& settingsFile) {
    const QString key = QStringLiteral("%1:%2").arg(getuid()).arg(CanonicalPath(settingsFile));
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QStringLiteral("vexlo-") + QString::fromLatin1(hash));
}

// Why the name cannot be a socket of ours, or nothing when it can.
QString UnusableName(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    if (path.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return QStringLiteral("路径“%1”太长，不能用作套接字").arg(name);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return QStringLiteral("“%1”是一个文件夹").arg(name);
    return {};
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

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent) : QObject(parent) {
    const QString folder = PrivateRuntimeFolder(m_why);
    if (!folder.isEmpty())
        m_name = ServerName(folder, settingsFile);
}

SingleInstance::~SingleInstance() {
    // Closing a server removes the socket file by its name, which is now the newer window's:
    // a superseded server stays open until the process ends (held, so it is not a leak).
    if (m_server && superseded()) {
        m_server->setParent(nullptr);
        AbandonedServer = m_server;
    }
}

bool SingleInstance::handOver(const QStringList& files) {
    if (m_why.isEmpty())
        m_why = UnusableName(m_name);
    if (!m_why.isEmpty()) {
        // Said on stderr, where a user who misses the hand-over can look: the window itself works.
        qWarning(
            "%s",
            qPrintable(QStringLiteral("vexlo：%1，本次启动不与已运行的窗口交接文件。").arg(m_why)));
        return false;
    }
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
    struct stat info = {};
    if (m_server->listen(m_name) &&
        ::stat(QFile::encodeName(m_server->fullServerName()).constData(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    return false;
}

void SingleInstance::serve(std::function<void(const QStringList&)> open,
                           std::function<bool()> accepting) {
    m_open = std::move(open);
    m_accepting = std::move(accepting);
    accept();
}

bool SingleInstance::superseded() const {
    if (!m_server || m_inode == 0)
        return false;
    struct stat info = {};
    // A name that is gone is nobody's: removed by hand, or by a system that clears the folder.
    return ::stat(QFile::encodeName(m_server->fullServerName()).constData(), &info) == 0 &&
           (info.st_dev != m_device || info.st_ino != m_inode);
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
    if (superseded() || !m_accepting()) {
        socket->abort();
        return;
    }
    socket->write(Taken);
    socket->disconnectFromServer();
    // Opening may ask the user something; the other start must not wait for that.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            if (!superseded())
                m_open(files);
        },
        Qt::QueuedConnection);
}
