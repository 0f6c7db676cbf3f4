#include "platform/files/AtomicFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SaveHold.h"
#include "platform/files/SaveMarker.h"
#include "platform/files/SaveNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Not QSaveFile: it cannot carry over the owner, the set-id bits or the extended attributes,
// it breaks hard links, and its temporary file cannot outlive a write into the file itself,
// where it must stay as the whole copy until that write is done.

namespace {

// Writes of at most this many bytes, so that a large file reports its progress as it goes.
constexpr std::size_t WriteBytes = 16 << 20;

using Progress = std::function<void(qint64, qint64)>;

// Writes from where the file stands, without syncing; false with errno set. Progress, when given,
// is told the bytes written so far and the total.
bool WriteAll(int fd, std::span<const std::string_view> pieces, const Progress& progress = {}) {
    qint64 total = 0;
    for (const std::string_view bytes : pieces)
        total += static_cast<qint64>(bytes.size());
    qint64 written = 0;
    for (const std::string_view bytes : pieces) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n =
                ::write(fd, bytes.data() + done, std::min(bytes.size() - done, WriteBytes));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
            written += n;
            if (progress)
                progress(written, total);
        }
    }
    return true;
}

struct Attribute {
    std::string name;
    std::string value;
};

// The file's extended attributes; false with errno set when they cannot be read. A file system
// without them has none.
bool ReadAttributes(int fd, std::vector<Attribute>& attributes) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got < 0)
        return false;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        Attribute attribute{names.c_str() + at, {}};
        const ssize_t length = ::fgetxattr(fd, attribute.name.c_str(), nullptr, 0);
        if (length < 0)
            return false;
        attribute.value.resize(static_cast<std::size_t>(length));
        if (::fgetxattr(fd, attribute.name.c_str(), attribute.value.data(),
                        attribute.value.size()) != length)
            return false;
        attributes.push_back(std::move(attribute));
    }
    return true;
}

// Gives the new file what made the old one what it was: owner and group, extended attributes
// and mode bits. False when any of it cannot be had (another user's file, a group this user is
// not in, an attribute this file system or user may not set).
bool CarryIdentity(int fd, const struct stat& old, const std::vector<Attribute>& attributes) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    for (const Attribute& attribute : attributes)
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                        0) != 0)
            return false;
    // After the owner, whose change clears the set-id bits, and after an access list, which
    // sets the group bits from its own.
    constexpr mode_t ModeBits = 07777;
    if (::fchmod(fd, old.st_mode & ModeBits) != 0 || ::fstat(fd, &now) != 0)
        return false;
    // The system drops a set-group-id bit silently for a group the writer is not in.
    return (now.st_mode & ModeBits) == (old.st_mode & ModeBits) && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes it; false with errno set when the close reports a failed write.
    bool close() {
        if (m_fd < 0)
            return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The final file behind a chain of symbolic links, so that every link stays a link; a name that
// is no link is itself. False with errno set for a loop or a chain too long to follow.
bool FinalTarget(const QString& fileName, QByteArray& target) {
    // The system's own limit on links followed in one path.
    constexpr int MaxLinks = 40;
    QString name = fileName;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        const QFileInfo info(name);
        if (!info.isSymLink()) {
            target = QFile::encodeName(name);
            return true;
        }
        name = info.symLinkTarget();
    }
    errno = ELOOP;
    return false;
}

// A file beside the target made only once the marker naming it is left: a kill between the
// two leaves a marker without its file, which a later start forgets, never a file beside the
// target that no marker names. The template's last six characters are filled in as mkostemp
// fills them (mkostemp names the file only as it makes it). The descriptor, or -1 with errno
// set; `marker` is the marker's file, empty where none could be left.
int CreateMarked(QByteArray& name, SaveMarker facts, bool sync, QByteArray& marker) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int Attempts = 100;
    constexpr qsizetype Unique = 6;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        for (qsizetype i = name.size() - Unique; i < name.size(); ++i)
            name[i] = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
        facts.beside = name;
        marker = LeaveSaveMarker(facts, sync);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        const int error = errno;
        if (!marker.isEmpty())
            ::unlink(marker.constData());
        marker.clear();
        errno = error;
        if (error != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Copies the first size bytes of one file to the start of another; false with errno set.
bool CopyBytes(int from, int to, off_t size) {
    std::string buffer(static_cast<std::size_t>(std::min<off_t>(size, WriteBytes)), '\0');
    for (off_t at = 0; at < size;) {
        ssize_t n = ::pread(from, buffer.data(),
                            static_cast<std::size_t>(std::min<off_t>(size - at, WriteBytes)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t put =
                ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = EIO;
                return false;
            }
            done += put;
        }
        at += n;
    }
    return true;
}

// The old content of a file that is written into, kept until the write is complete: in a file
// beside it where one can be made, else in memory. A copy beside the file is named in a marker
// while it is kept, so that a start after a kill finds the file that was being written.
class OldContent {
public:
    // False with errno set when it cannot be read or kept. The marker tells the length the write
    // gives the file (-1 where the file's length cannot show how far it came).
    bool keep(int fd, const QByteArray& target, const struct stat& info, off_t length) {
        const off_t size = info.st_size;
        m_size = size;
        m_name = KeptCopyTemplate(target, ::getpid());
        FileDescriptor beside(CreateMarked(m_name,
                                           {SaveMarker::Kind::InPlace,
                                            ::getpid(),
                                            target,
                                            info.st_dev,
                                            info.st_ino,
                                            size,
                                            length,
                                            {}},
                                           true, m_marker));
        if (beside.get() >= 0) {
            if (CopyBytes(fd, beside.get(), size) && ::fsync(beside.get()) == 0 && beside.close())
                return true;
            return discard();
        }
        m_name.clear();
        // Only a folder that takes no new file sends it to memory; a full disk is a reason not
        // to write at all.
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return false;
        m_bytes.resize(static_cast<std::size_t>(size));
        for (off_t at = 0; at < size;) {
            const ssize_t n =
                ::pread(fd, m_bytes.data() + at, static_cast<std::size_t>(size - at), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return discard();
            }
            at += n;
        }
        return true;
    }

    // Puts the old content back into the file; false with errno set when that fails too.
    bool restore(int fd) const {
        if (!m_name.isEmpty()) {
            FileDescriptor beside(::open(m_name.constData(), O_RDONLY | O_CLOEXEC));
            if (beside.get() < 0 || !CopyBytes(beside.get(), fd, m_size))
                return false;
        } else {
            const std::string_view bytes = m_bytes;
            if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, std::span(&bytes, 1)))
                return false;
        }
        return ::ftruncate(fd, m_size) == 0 && ::fsync(fd) == 0;
    }

    // The file that holds the old content; empty when it is held in memory.
    const QByteArray& name() const { return m_name; }

    // Lets the kept content go. Always false, with errno as it was, for a caller's failure.
    bool discard() {
        const int error = errno;
        // The copy before its marker: a marker without its copy is one a later start forgets.
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
        m_name.clear();
        m_bytes.clear();
        releaseMarker();
        errno = error;
        return false;
    }

    // The write is over and told: a later start has nothing to find.
    void releaseMarker() {
        if (!m_marker.isEmpty())
            ::unlink(m_marker.constData());
        m_marker.clear();
    }

private:
    QByteArray m_name;
    QByteArray m_marker;
    std::string m_bytes;
    off_t m_size = 0;
};

// Makes room for the new length in the file without changing what it holds, so that writing
// it cannot run out of space halfway. False with errno set when there is no room; the file is
// then as it was.
bool Reserve(int fd, off_t oldSize, off_t length) {
    if (length == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // A file system without room kept beyond the end: glibc's posix_fallocate then writes the
    // blocks after the old end, which lengthens the file; cut back when even that fails.
    if (length <= oldSize)
        return true;
    const int error = ::posix_fallocate(fd, oldSize, length - oldSize);
    if (error == 0)
        return true;
    // Only blocks no one uses are left when this fails.
    static_cast<void>(::ftruncate(fd, oldSize) == 0);
    // Where nothing can be reserved at all, the old content kept aside is the only safeguard.
    if (error == EOPNOTSUPP || error == ENOSYS)
        return true;
    errno = error;
    return false;
}

// Old content kept beside a file whose write into itself failed and could not be undone, by the
// file's name: the next successful write of that file makes the copy pointless and removes it.
std::map<QByteArray, QByteArray>& KeptCopies() {
    static std::map<QByteArray, QByteArray> copies;
    return copies;
}

void ForgetKeptCopy(const QByteArray& target) {
    const auto kept = KeptCopies().find(target);
    if (kept == KeptCopies().end())
        return;
    ::unlink(kept->second.constData());
    KeptCopies().erase(kept);
}

// Written into the file itself, which keeps all it is: its links, owner, mode, attributes. Room
// for the whole new length is made and the old content kept aside first; a write that fails
// all the same puts the old content back.
bool WriteInPlace(const QByteArray& target, std::span<const std::string_view> pieces,
                  const Progress& progress, QString* reason) {
    const auto fail = [reason](int error) {
        *reason = SystemReason(error);
        return false;
    };
    // A file that may only be written cannot have its content kept: the room made for the new
    // one is then all that guards it.
    constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(target.constData(), O_RDWR | Flags);
    const bool readable = fd >= 0;
    if (!readable)
        fd = ::open(target.constData(), O_WRONLY | Flags);
    FileDescriptor in(fd);
    if (in.get() < 0)
        return fail(errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return fail(errno);
    if (!S_ISREG(info.st_mode))
        return fail(EINVAL);
    off_t length = 0;
    for (const std::string_view piece : pieces)
        length += static_cast<off_t>(piece.size());
    if (!Reserve(in.get(), info.st_size, length))
        return fail(errno);
    // Where making room lengthened the file, its length no longer tells how far the write came.
    struct stat reserved {};
    const off_t lengthTells =
        ::fstat(in.get(), &reserved) == 0 && reserved.st_size == info.st_size ? length : -1;
    OldContent old;
    if (readable && info.st_size > 0 && !old.keep(in.get(), target, info, lengthTells)) {
        const int error = errno;
        // Gives back what the room made for the new length added after the old end.
        static_cast<void>(::ftruncate(in.get(), info.st_size) == 0);
        return fail(error);
    }
    HoldSaveAt(SaveMoment::KeptCopy);
    const Progress told = [&progress](qint64 done, qint64 total) {
        if (done < total)
            HoldSaveAt(SaveMoment::HalfWritten);
        if (progress)
            progress(done, total);
    };
    if (::lseek(in.get(), 0, SEEK_SET) == 0 && WriteAll(in.get(), pieces, told) &&
        ::ftruncate(in.get(), length) == 0 && ::fsync(in.get()) == 0) {
        HoldSaveAt(SaveMoment::Written);
        old.discard();
        return in.close() || fail(errno);
    }
    const int error = errno;
    if (readable && old.restore(in.get())) {
        old.discard();
        return fail(error);
    }
    if (old.name().isEmpty()) {
        *reason = QStringLiteral("%1；文件可能已不完整").arg(SystemReason(error));
        return false;
    }
    // Told in the reason below, so not asked about again at the next start.
    old.releaseMarker();
    KeptCopies()[target] = old.name();
    *reason = QStringLiteral("%1；原内容已完整保存在“%2”")
                  .arg(SystemReason(error), QFile::decodeName(old.name()));
    return false;
}

} // namespace

bool WriteFileAtomically(const QString& fileName, std::string_view bytes, QString* reason) {
    return WriteFileAtomically(fileName, std::span(&bytes, 1), reason);
}

bool WriteFileAtomically(const QString& fileName, std::span<const std::string_view> pieces,
                         QString* reason, const std::function<void(qint64, qint64)>& progress) {
    const auto fail = [reason](int error) {
        *reason = SystemReason(error);
        return false;
    };
    QByteArray target;
    if (!FinalTarget(fileName, target))
        return fail(errno);

    // What the file is now. It is opened for its attributes when it may be read; one that may
    // only be written is written into.
    struct stat oldInfo {};
    const bool exists = ::stat(target.constData(), &oldInfo) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists && !S_ISREG(oldInfo.st_mode))
        return fail(S_ISDIR(oldInfo.st_mode) ? EISDIR : EINVAL);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(errno);
    FileDescriptor old(exists ? ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    std::vector<Attribute> attributes;
    const auto written = [&target] {
        ForgetKeptCopy(target);
        return true;
    };

    // What an earlier save of this file that was killed left beside it.
    RemoveDeadTemporaries(target);

    // The new content goes into a file beside the old one, which then takes its place. Where no
    // file can be made there, the file is written into.
    // Its marker not synced: it only serves after a kill, which leaves what was written in the
    // system's hands, and its name alone already proves the temporary this process's.
    QByteArray copyName = TemporaryTemplate(target, ::getpid());
    QByteArray marker;
    FileDescriptor copy(CreateMarked(copyName,
                                     {SaveMarker::Kind::Replace,
                                      ::getpid(),
                                      target,
                                      exists ? oldInfo.st_dev : 0,
                                      exists ? oldInfo.st_ino : 0,
                                      exists ? oldInfo.st_size : 0,
                                      0,
                                      {}},
                                     false, marker));
    if (copy.get() < 0) {
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return WriteInPlace(target, pieces, progress, reason) && written();
        return fail(errno);
    }
    const auto releaseMarker = [&marker] {
        if (!marker.isEmpty())
            ::unlink(marker.constData());
        marker.clear();
    };
    const auto removeCopy = [&] {
        ::unlink(copyName.constData());
        releaseMarker();
    };

    // Replaced when nothing is lost by it: a new file, or one whose single name, owner, group,
    // mode and attributes the copy can take on. That is tried before the content is written,
    // so that a file that is written into never needs the space of a second whole copy.
    const bool replace = !exists || (oldInfo.st_nlink == 1 && old.get() >= 0 &&
                                     ReadAttributes(old.get(), attributes) &&
                                     CarryIdentity(copy.get(), oldInfo, attributes));
    if (!replace) {
        removeCopy();
        return WriteInPlace(target, pieces, progress, reason) && written();
    }
    // Identity once more after the content: a write clears the set-id bits and capabilities.
    if (!WriteAll(copy.get(), pieces, progress) || ::fsync(copy.get()) != 0 ||
        !(exists ? CarryIdentity(copy.get(), oldInfo, attributes)
                 : ::fchmod(copy.get(), NewFileMode()) == 0) ||
        !copy.close() || ::rename(copyName.constData(), target.constData()) != 0) {
        const int error = errno;
        removeCopy();
        return fail(error);
    }
    releaseMarker();
    return written();
}
