/*
 * Builds a stamp of what a path refers to now from the system's metadata, adding a content hash
 * for a regular file of at most HashedBytes. A symbolic link is noted and then followed, so the
 * other fields describe its target.
 */
#include "platform/files/FileStamp.h"

#include <QFile>
#include <QHashFunctions>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Read with O_NONBLOCK: the file may have become a FIFO since it was stamped.
std::size_t ContentHash(const QByteArray& name, std::int64_t size) {
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // One byte more than the stamped size, so that growth since the stat changes what is hashed:
    // for size 10, up to 11 bytes are read.
    QByteArray bytes(static_cast<qsizetype>(size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        // A file that shrank ends the loop early, and the hash covers only the bytes that arrived.
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    return qHashBits(bytes.constData(), static_cast<std::size_t>(got));
}

} // namespace

// QFileInfo has neither the inode nor the change time, and no nanoseconds: the stamp comes
// from the system directly.
FileStamp StampFile(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    FileStamp stamp;
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return stamp;
    stamp.symbolicLink = S_ISLNK(info.st_mode);
    // A dangling link returns here with symbolicLink set but exists never set to true.
    if (stamp.symbolicLink && ::stat(name.constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    if (S_ISREG(info.st_mode) && stamp.size <= HashedBytes)
        stamp.contentHash = ContentHash(name, stamp.size);
    return stamp;
}
