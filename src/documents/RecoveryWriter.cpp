#include "documents/RecoveryWriter.h"

#include "documents/RecoveryFile.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int PollMilliseconds = 20;

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Only async-signal-safe calls: this runs in the forked child too. The temporary name is the
// final one with a fixed suffix, so a write killed half-way leaves one file that the next write
// of the same document replaces.
int WriteOne(const RecoverySnapshot& snapshot, const char* temporary) {
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, snapshot.index);
    std::uint32_t checksum = 0;
    for (const std::string_view piece : snapshot.text) {
        checksum = RecoveryChecksum(checksum, piece);
        if (error == 0)
            error = WriteAll(fd, piece);
    }
    char trailer[RecoveryTrailerBytes];
    FormatRecoveryTrailer(checksum, trailer);
    if (error == 0)
        error = WriteAll(fd, std::string_view(trailer, RecoveryTrailerBytes));
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary, snapshot.file.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary);
    return error;
}

std::vector<std::string> TemporaryNames(const std::vector<RecoverySnapshot>& snapshots) {
    std::vector<std::string> names;
    names.reserve(snapshots.size());
    for (const RecoverySnapshot& snapshot : snapshots)
        names.push_back(snapshot.file + ".part");
    return names;
}

int WriteEach(const std::vector<RecoverySnapshot>& snapshots,
              const std::vector<std::string>& temporaries) {
    int first = 0;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const int error = WriteOne(snapshots[i], temporaries[i].c_str());
        if (first == 0)
            first = error;
    }
    return first;
}

} // namespace

RecoveryWriter::RecoveryWriter(QObject* parent) : QObject(parent) {
    m_poll.setInterval(PollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &RecoveryWriter::poll);
}

RecoveryWriter::~RecoveryWriter() {
    wait(2000);
}

bool RecoveryWriter::start(std::vector<RecoverySnapshot> snapshots) {
    if (isRunning())
        return false;
    m_snapshots = std::move(snapshots);
    // Everything the child needs is made before the fork: it must not allocate.
    const std::vector<std::string> temporaries = TemporaryNames(m_snapshots);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(std::min(WriteEach(m_snapshots, temporaries), 255));
    if (child < 0) {
        const int error = errno;
        QMetaObject::invokeMethod(
            this, [this, error] { emit finished(error); }, Qt::QueuedConnection);
        return false;
    }
    m_child = child;
    m_poll.start();
    return true;
}

void RecoveryWriter::poll() {
    if (m_child <= 0)
        return;
    int status = 0;
    const pid_t done = ::waitpid(m_child, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR))
        return;
    m_child = 0;
    m_poll.stop();
    m_snapshots.clear();
    int error = EIO;
    if (done > 0 && WIFEXITED(status))
        error = WEXITSTATUS(status);
    emit finished(error);
}

void RecoveryWriter::wait(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (m_child > 0 && !deadline.hasExpired()) {
        poll();
        if (m_child > 0)
            QThread::msleep(5);
    }
    if (m_child <= 0)
        return;
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    m_child = 0;
    m_poll.stop();
    m_snapshots.clear();
}

int RecoveryWriter::WriteNow(const std::vector<RecoverySnapshot>& snapshots) {
    return WriteEach(snapshots, TemporaryNames(snapshots));
}
