/*
 * Opens a name without waiting, judges through the descriptor what it leads to, and keeps that
 * descriptor only for a regular file put back into blocking mode. In the other cases nothing stays
 * open after the constructor.
 */
#include "platform/files/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

RegularFile::RegularFile(const QByteArray& nativeName) {
    m_fd = ::open(nativeName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_error = errno;
        m_result = m_error == ENOENT || m_error == ENOTDIR ? Result::Missing : Result::Failed;
        return;
    }
    if (::fstat(m_fd, &m_info) != 0) {
        // Taken before the close below, which may overwrite errno.
        m_error = errno;
        m_result = Result::Failed;
    } else if (S_ISDIR(m_info.st_mode)) {
        m_result = Result::Folder;
    } else if (!S_ISREG(m_info.st_mode)) {
        m_result = Result::NotRegular;
    } else {
        // The flag was for the open only: a regular file under a mandatory lock would answer
        // reads with EAGAIN while it is set.
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            m_error = errno;
            m_result = Result::Failed;
        } else {
            m_result = Result::Opened;
            return;
        }
    }
    ::close(m_fd);
    m_fd = -1;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int RegularFile::takeDescriptor() {
    // Forgetting the descriptor keeps the destructor from closing what the caller now owns; a
    // second call gives -1.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
