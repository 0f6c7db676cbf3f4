/*
 * Keeps recovery files in locked folders, one per window, and hands over the folders left by
 * processes that ended. A session makes the root, then its own folder, then takes the lock, and
 * the held lock alone marks it ready. A claimed orphan carries its lock with it: its files are
 * listed, then moved out by adopt() or keepAside(), and discard() comes last because it deletes
 * what is still there. Both sides rely on the same folder name, lock name and file suffix.
 */
#include "documents/RecoverySession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LockName = QStringLiteral("lock");
// Listings match on this ending, so the lock and a writer's "3.recovery.part" are never taken for
// recovery files.
const QString Suffix = QStringLiteral(".recovery");

// Made with no access for others from the start: a folder that existed with more is narrowed
// (and one the user made read-only stays so).
bool MakePrivateFolder(const QString& path, QString* reason) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    // mkpath makes the parents only; the last folder is left to mkdir, which sets its mode at
    // once. One that exists passes on to the mode check: 0755 becomes 0700, while 0500 has no bits
    // for others and is left alone.
    if (!QDir().mkpath(QFileInfo(path).path()) ||
        (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) ||
        ::stat(native.constData(), &info) != 0 ||
        ((info.st_mode & 077) != 0 && ::chmod(native.constData(), info.st_mode & 0700) != 0)) {
        *reason = QStringLiteral("%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

std::unique_ptr<QLockFile> LockFor(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(LockName));
    // Only a lock whose process is gone is stale, however long a window runs.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

QString DefaultRecoveryRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("recovery"));
}

RecoverySession::RecoverySession(const QString& root) {
    if (!MakePrivateFolder(root, &m_reason))
        return;
    m_folder = QDir(root).filePath(QStringLiteral("session-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QDateTime::currentMSecsSinceEpoch()));
    if (!MakePrivateFolder(m_folder, &m_reason))
        return;
    auto lock = LockFor(m_folder);
    if (!lock->tryLock(0)) {
        m_reason = QStringLiteral("%1：无法锁定").arg(m_folder);
        QDir(m_folder).removeRecursively();
        return;
    }
    m_lock = std::move(lock);
}

RecoverySession::~RecoverySession() {
    if (!m_lock)
        return;
    // Nothing of it is needed once the window ends normally: what was unsaved was asked about.
    // Files left on purpose (an ending by signal) keep the folder.
    QDir folder(m_folder);
    // Unfinished temporaries do not count and go with the folder. When recovery files remain,
    // destroying m_lock releases the lock, so a later start can claim them.
    if (folder.entryList({QStringLiteral("*") + Suffix}, QDir::Files).isEmpty()) {
        m_lock->unlock();
        folder.removeRecursively();
    }
}

QString RecoverySession::fileOf(int id) const {
    return QDir(m_folder).filePath(QString::number(id) + Suffix);
}

void RecoverySession::remove(int id) const {
    if (isReady())
        ::unlink(QFile::encodeName(fileOf(id)).constData());
}

// A rename replaces a file this id already has; when it fails, the orphan's file stays where it
// was.
bool RecoverySession::adopt(const QString& file, int id) const {
    return isReady() && std::rename(QFile::encodeName(file).constData(),
                                    QFile::encodeName(fileOf(id)).constData()) == 0;
}

OrphanedSession::OrphanedSession(QString folder, std::unique_ptr<QLockFile> lock)
    : m_folder(std::move(folder)), m_lock(std::move(lock)) {}

// Defaulted here, where QLockFile is a complete type, as the unique_ptr needs to delete it.
OrphanedSession::~OrphanedSession() = default;
OrphanedSession::OrphanedSession(OrphanedSession&&) noexcept = default;
OrphanedSession& OrphanedSession::operator=(OrphanedSession&&) noexcept = default;

pid_t OrphanedSession::owner() const {
    // "session-<pid>-<milliseconds>", as RecoverySession names it.
    const QStringList parts = QFileInfo(m_folder).fileName().split(QLatin1Char('-'));
    bool ok = false;
    // "session-4711-1700000000000" gives 4711; a part that is no number leaves ok false, and so 0.
    const int pid =
        parts.size() == 3 && parts[0] == QLatin1String("session") ? parts[1].toInt(&ok) : 0;
    return ok && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

QStringList OrphanedSession::files() const {
    QStringList files;
    // QDir::Time puts the newest first, so Reversed is what makes it oldest first.
    const QFileInfoList entries = QDir(m_folder).entryInfoList(
        {QStringLiteral("*") + Suffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries)
        files << entry.filePath();
    return files;
}

QString OrphanedSession::keepAside(const QString& file) {
    const QFileInfo folder(m_folder);
    const QString kept =
        folder.dir().filePath(folder.fileName() + QLatin1Char('-') + QFileInfo(file).fileName());
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) == 0)
        return kept;
    // Never reset: one failed move makes discard() leave the whole folder, unlocked, for a later
    // start to claim.
    m_holdsKept = true;
    return {};
}

void OrphanedSession::discard() {
    if (!m_lock)
        return;
    m_lock->unlock();
    m_lock.reset();
    if (!m_holdsKept)
        QDir(m_folder).removeRecursively();
}

std::vector<OrphanedSession> ClaimOrphanedSessions(const QString& root) {
    std::vector<OrphanedSession> claimed;
    const QFileInfoList folders =
        QDir(root).entryInfoList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                 QDir::Time | QDir::Reversed);
    for (const QFileInfo& folder : folders) {
        auto lock = LockFor(folder.filePath());
        // A running window holds its lock; a dead one's lock is taken over.
        if (lock->tryLock(0))
            claimed.emplace_back(folder.filePath(), std::move(lock));
    }
    return claimed;
}
