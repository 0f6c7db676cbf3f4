#include "running/RunFolder.h"

#include "platform/files/RegularFile.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new folder is locked this many times before the run gives up: only a start that removes
// it in the moment between its making and its lock takes one attempt away.
constexpr int LockAttempts = 3;

// The folder, opened for its lock without following a link.
int OpenFolder(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes what the open folder holds, through its descriptor rather than by name (QDir's way):
// a name checked once could lead elsewhere by the time it is removed, a descriptor cannot.
// Sub-folders are entered only where they are not links. False when anything stays.
bool EmptyFolder(int folder) {
    DIR* entries = ::fdopendir(::dup(folder));
    if (!entries)
        return false;
    bool emptied = true;
    while (const dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int inner = OpenFolder(folder, name);
            const bool inside = inner >= 0 && EmptyFolder(inner);
            if (inner >= 0)
                ::close(inner);
            emptied = inside && ::unlinkat(folder, name, AT_REMOVEDIR) == 0 && emptied;
        } else {
            emptied = ::unlinkat(folder, name, 0) == 0 && emptied;
        }
    }
    ::closedir(entries);
    return emptied;
}

} // namespace

RunFolder::RunFolder(const QString& prefix) {
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        m_folder.emplace(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
        if (!m_folder->isValid()) {
            m_error = m_folder->errorString();
            m_folder.reset();
            return;
        }
        const int lock = OpenFolder(AT_FDCWD, QFile::encodeName(m_folder->path()).constData());
        if (lock < 0) {
            m_error = QStringLiteral("%1：%2").arg(m_folder->path(), SystemReason(errno));
            m_folder.reset();
            return;
        }
        // Where the file system takes no locks at all, the folder is used unlocked: no start
        // can take its lock either, so none removes it.
        const bool taken = ::flock(lock, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat info {};
        // A folder that another start removed before it was locked has no links left.
        if (taken && ::fstat(lock, &info) == 0 && info.st_nlink > 0) {
            m_lock = lock;
            return;
        }
        ::close(lock);
        m_error = QStringLiteral("%1：刚创建就被另一个 VEXLO 启动时删除了").arg(m_folder->path());
        // Whatever has that name now is not this run's.
        m_folder->setAutoRemove(false);
        m_folder.reset();
    }
}

RunFolder::~RunFolder() {
    // The folder goes before its lock, so that no start finds it unlocked meanwhile.
    m_folder.reset();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString RunFolder::path() const {
    return m_folder ? m_folder->path() : QString();
}

QString RunFolder::filePath(const QString& name) const {
    return m_folder ? m_folder->filePath(name) : QString();
}

int RemoveAbandonedRunFolders(const QString& temporaryFolder) {
    // QTemporaryDir's names: the prefix, a dash and six letters or digits.
    static const QRegularExpression Name(
        QStringLiteral("^(%1|%2|%3)-[A-Za-z0-9]{6}$")
            .arg(MachineFolderPrefix, DosFolderPrefix, MapFolderPrefix));
    const QByteArray parentName = QFile::encodeName(temporaryFolder);
    const int parent = ::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return 0;
    int removed = 0;
    DIR* entries = ::fdopendir(::dup(parent));
    while (entries) {
        const dirent* entry = ::readdir(entries);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (!Name.match(name).hasMatch())
            continue;
        const int folder = OpenFolder(parent, entry->d_name);
        if (folder < 0)
            continue;
        struct stat info {};
        // The lock is held while the folder goes, so that a run cannot take it meanwhile.
        if (::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 07777) == 0700 && ::flock(folder, LOCK_EX | LOCK_NB) == 0 &&
            EmptyFolder(folder) && ::unlinkat(parent, entry->d_name, AT_REMOVEDIR) == 0)
            ++removed;
        ::close(folder);
    }
    if (entries)
        ::closedir(entries);
    ::close(parent);
    return removed;
}
