#include "platform/files/AtomicFile.h"

#include "platform/files/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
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

// False with errno set. Progress, when given, is told the bytes written so far and the total.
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
    return ::fsync(fd) == 0;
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
    // A link is written through to its target, as before.
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : fileName);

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

    // The whole new content first, beside the file.
    QByteArray copyName = target + ".XXXXXX";
    FileDescriptor copy(::mkostemp(copyName.data(), O_CLOEXEC));
    if (copy.get() < 0)
        return fail(errno);
    const auto removeCopy = [&] {
        ::unlink(copyName.constData());
    };
    if (!WriteAll(copy.get(), pieces, progress)) {
        const int error = errno;
        removeCopy();
        return fail(error);
    }

    // Replaced when nothing is lost by it: a new file, or one whose single name, owner, group,
    // mode and attributes the copy can take on.
    const bool replace = !exists ? ::fchmod(copy.get(), NewFileMode()) == 0
                                 : oldInfo.st_nlink == 1 && old.get() >= 0 &&
                                       ReadAttributes(old.get(), attributes) &&
                                       CarryIdentity(copy.get(), oldInfo, attributes);
    if (replace) {
        if (!copy.close() || ::rename(copyName.constData(), target.constData()) != 0) {
            const int error = errno;
            removeCopy();
            return fail(error);
        }
        return true;
    }

    // Written into the file itself, which keeps all it is. Should this fail halfway, the copy
    // stays, whole, and the message says where.
    FileDescriptor in(::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) {
        const int error = errno;
        removeCopy();
        return fail(error);
    }
    if (!WriteAll(in.get(), pieces) || !in.close()) {
        *reason = QStringLiteral("%1；新内容已完整保存在“%2”")
                      .arg(SystemReason(errno), QFile::decodeName(copyName));
        return false;
    }
    removeCopy();
    return true;
}
