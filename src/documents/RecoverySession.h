#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>
#include <vector>

class QLockFile;

// The user's folder for recovery files, under the application's data location, made with mode
// 0700 when missing: the unsaved text of a document is nobody else's business.
QString DefaultRecoveryRoot();

// A running window's recovery files: a folder of its own under the root, held by a lock file
// that names this process. A folder whose lock names a process that no longer runs is an
// orphan, which the next start offers back.
class RecoverySession {
public:
    explicit RecoverySession(const QString& root);
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    // The folder could be made and locked; otherwise reason() tells why.
    bool isReady() const { return m_lock != nullptr; }
    const QString& reason() const { return m_reason; }
    const QString& folder() const { return m_folder; }

    // The recovery file of the document with this id.
    QString fileOf(int id) const;
    // Removes the document's recovery file, if any.
    void remove(int id) const;
    // Moves a recovery file (of an orphan) in as the file of this id.
    bool adopt(const QString& file, int id) const;

private:
    QString m_folder;
    QString m_reason;
    std::unique_ptr<QLockFile> m_lock;
};

// An orphaned session, locked for this window alone while it decides what becomes of it.
class OrphanedSession {
public:
    OrphanedSession(QString folder, std::unique_ptr<QLockFile> lock);
    ~OrphanedSession();
    OrphanedSession(OrphanedSession&&) noexcept;
    OrphanedSession& operator=(OrphanedSession&&) noexcept;

    const QString& folder() const { return m_folder; }
    // The process that made the folder, as its name tells; 0 when the name does not. Its lock
    // was taken over, so it no longer runs, whatever a signal to its id says (a zombie takes
    // them, and the id may be another process's by now).
    pid_t owner() const;
    // Its recovery files, oldest first.
    QStringList files() const;
    // Moves one of its files out of the folder, to the root beside it, where no start looks:
    // the file's new path, or empty when it could not be moved (the folder then stays).
    QString keepAside(const QString& file);
    // Removes its files and its folder.
    void discard();

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_holdsKept = false; // a file that must stay could not be moved out
};

// The sessions under root whose window no longer runs. Each is locked for the caller before it
// is returned, so two windows starting together never both take the same one.
std::vector<OrphanedSession> ClaimOrphanedSessions(const QString& root);
