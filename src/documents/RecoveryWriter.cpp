#include "documents/RecoveryWriter.h"

#include "documents/RecoveryFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int PollMilliseconds = 20;

// A write may take fewer bytes than it was given, so the loop goes on with the rest; one
// interrupted by a signal is tried again.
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

// Only async-signal-safe calls: this runs in the forked child too. Removes the temporary when
// it could not be written whole.
int WriteTemporary(const RecoverySnapshot& snapshot, const char* temporary) {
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
    if (error != 0)
        ::unlink(temporary);
    return error;
}

// The temporary name is the final one with a fixed suffix, so a write killed half-way leaves
// one file that the next write of the same document replaces.
int WriteOne(const RecoverySnapshot& snapshot, const char* temporary) {
    int error = WriteTemporary(snapshot, temporary);
    if (error == 0 && std::rename(temporary, snapshot.file.c_str()) != 0) {
        error = errno;
        ::unlink(temporary);
    }
    return error;
}

std::vector<std::string> TemporaryNames(const std::vector<RecoverySnapshot>& snapshots) {
    std::vector<std::string> names;
    names.reserve(snapshots.size());
    for (const RecoverySnapshot& snapshot : snapshots)
        names.push_back(snapshot.file + ".part");
    return names;
}

// Opens the edit's file and appends the edit to it: the descriptor, for Finish(), or -1 with
// nothing to finish (the file gone) or the error in *error.
int AppendEdit(const RecoveryEdit& edit, int* error) {
    *error = 0;
    // Without O_CREAT: an edit alone is no recovery file.
    const int fd = ::open(edit.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        // Saved or closed since the edit was taken, the document has nothing left to keep (the
        // window writes a file that went otherwise whole again).
        *error = errno == ENOENT ? 0 : errno;
        return -1;
    }
    struct stat before = {};
    *error = ::fstat(fd, &before) != 0 ? errno : WriteAll(fd, edit.bytes);
    // A part of an edit would hide every later one from reading: the file goes back to what it
    // was.
    if (*error != 0 && before.st_size > 0 && ::ftruncate(fd, before.st_size) != 0)
        *error = errno;
    return fd;
}

// Syncs and closes the descriptor of an edit appended; the first error.
int Finish(int fd, int error) {
    if (fd < 0)
        return error;
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Only async-signal-safe calls, as WriteTemporary.
int WriteEach(const std::vector<RecoverySnapshot>& snapshots,
              const std::vector<std::string>& temporaries, const std::vector<RecoveryEdit>& edits) {
    int first = 0;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const int error = WriteOne(snapshots[i], temporaries[i].c_str());
        if (first == 0)
            first = error;
    }
    for (const RecoveryEdit& edit : edits) {
        int error = 0;
        const int fd = AppendEdit(edit, &error);
        error = Finish(fd, error);
        if (first == 0)
            first = error;
    }
    return first;
}

} // namespace

RecoveryWriter::RecoveryWriter(QObject* parent)
    : QObject(parent), m_thread([this](const std::stop_token& stop) { work(stop); }) {
    m_poll.setInterval(PollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &RecoveryWriter::poll);
}

RecoveryWriter::~RecoveryWriter() {
    wait(2000);
}

bool RecoveryWriter::start(std::vector<RecoverySnapshot> snapshots,
                           std::vector<RecoveryEdit> edits) {
    if (isRunning())
        return false;
    m_snapshots = std::move(snapshots);
    m_edits = std::move(edits);
    // Everything the child needs is made before the fork: it must not allocate.
    const std::vector<std::string> temporaries = TemporaryNames(m_snapshots);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(std::min(WriteEach(m_snapshots, temporaries, m_edits), 255));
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

bool RecoveryWriter::append(std::vector<RecoveryEdit> edits) {
    if (isRunning())
        return false;
    m_appending = true;
    const std::lock_guard lock(m_mutex);
    m_queue = std::move(edits);
    m_wake.notify_one();
    return true;
}

void RecoveryWriter::work(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    while (m_wake.wait(lock, stop, [this] { return !m_queue.empty(); })) {
        const std::vector<RecoveryEdit> edits = std::move(m_queue);
        m_queue.clear();
        lock.unlock();
        int first = 0;
        for (const RecoveryEdit& edit : edits) {
            int error = 0;
            int fd = -1;
            {
                // Once wait() has given up, the window may write the file whole itself: no
                // edit may come after that.
                const std::lock_guard held(m_mutex);
                if (m_stopped)
                    break;
                fd = AppendEdit(edit, &error);
            }
            error = Finish(fd, error);
            if (error == 0 && edit.rewrite)
                error = rewrite(edit.file);
            if (first == 0)
                first = error;
        }
        lock.lock();
        m_result = first;
        m_done.notify_all();
        QMetaObject::invokeMethod(
            this, [this] { collect(); }, Qt::QueuedConnection);
    }
}

int RecoveryWriter::rewrite(const std::string& file) {
    const QString path = QFile::decodeName(file.c_str());
    const std::optional<RecoveryRecord> record = ReadRecoveryFile(path);
    if (!record)
        return QFileInfo::exists(path) ? EIO : 0;
    if (record->condition != RecoveryCondition::Whole)
        return EIO;
    RecoveryIndex index = record->index;
    index.time = QDateTime::currentDateTimeUtc();
    index.textBytes = qint64(record->text.size());
    const RecoverySnapshot snapshot{file, FormatRecoveryIndex(index), {record->text, {}}};
    // A name of its own: a write of the whole text at the very end may use the other at once.
    const std::string temporary = file + ".rewrite";
    int error = WriteTemporary(snapshot, temporary.c_str());
    const std::lock_guard lock(m_mutex);
    if (error == 0 && (m_stopped || std::rename(temporary.c_str(), file.c_str()) != 0)) {
        error = m_stopped ? 0 : errno;
        ::unlink(temporary.c_str());
    }
    return error;
}

void RecoveryWriter::collect() {
    std::optional<int> result;
    {
        const std::lock_guard lock(m_mutex);
        result.swap(m_result);
    }
    if (!result)
        return;
    m_appending = false;
    emit finished(*result);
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
    m_edits.clear();
    int error = EIO;
    if (done > 0 && WIFEXITED(status))
        error = WEXITSTATUS(status);
    emit finished(error);
}

bool RecoveryWriter::wait(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    bool whole = true;
    while (m_child > 0 && !deadline.hasExpired()) {
        poll();
        if (m_child > 0)
            QThread::msleep(5);
    }
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        m_child = 0;
        m_poll.stop();
        m_snapshots.clear();
        m_edits.clear();
        whole = false;
    }
    if (!m_appending)
        return whole;
    {
        std::unique_lock lock(m_mutex);
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (!m_done.wait_for(lock, left, [this] { return m_result.has_value(); })) {
            m_stopped = true;
            m_queue.clear();
            return false;
        }
    }
    collect();
    return whole;
}

int RecoveryWriter::WriteNow(const std::vector<RecoverySnapshot>& snapshots,
                             const std::vector<RecoveryEdit>& edits) {
    return WriteEach(snapshots, TemporaryNames(snapshots), edits);
}
