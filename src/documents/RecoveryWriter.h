#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// One document's text to keep: the index (FormatRecoveryIndex), then the text in the pieces the
// editor holds it in; the writer adds the checksum after them.
struct RecoverySnapshot {
    std::string file; // the recovery file's path, in the file system's encoding
    std::string index;
    std::array<std::string_view, 2> text;
};

// An edit to append to a document's recovery file (FormatRecoveryEdit's bytes).
struct RecoveryEdit {
    std::string file; // the recovery file's path, in the file system's encoding
    std::string bytes;
    // Afterwards the file is written whole again from what it holds, its edits applied.
    bool rewrite = false;
};

// Writes recovery files without making the window wait, one write at a time.
//
// Whole texts are written by a forked child process, with any edits to append beside them: it sees
// the memory as it was at the fork, copied by the system page by page only where the window changes
// it afterwards, so no text is copied on the window's thread and the window may type on at once.
// The child does only what is safe after a fork in a threaded program (system calls on paths and
// bytes prepared before it). Each file is written beside its name and renamed over it once
// complete, so a kill at any moment leaves the previous file or the new one, never a part.
//
// Edits are appended by a thread of the writer's own, which also writes a file whole again
// from what it holds when asked to: nothing of it is done on the window's thread. A kill while
// an edit is appended leaves it cut short, which reading leaves out.
class RecoveryWriter : public QObject {
    Q_OBJECT
public:
    explicit RecoveryWriter(QObject* parent = nullptr);
    ~RecoveryWriter() override;

    // Starts writing whole texts in a child, which appends the edits as well (a rewrite it
    // leaves out); false when a write is still under way or no child could be made (then
    // finished() tells the reason as usual, later).
    bool start(std::vector<RecoverySnapshot> snapshots, std::vector<RecoveryEdit> edits);
    // Starts appending edits on the writer's thread; false when a write is still under way.
    bool append(std::vector<RecoveryEdit> edits);
    bool isRunning() const { return m_child > 0 || m_appending; }
    // Waits for the write under way, at most the given time, then kills the child or leaves the
    // thread to end without renaming anything more. False when a write was cut short so.
    bool wait(int milliseconds);

    // Writes on this thread: for the very end, when nothing else is left to wait for. The
    // system's error number of the first failure, or 0.
    static int WriteNow(const std::vector<RecoverySnapshot>& snapshots,
                        const std::vector<RecoveryEdit>& edits);

signals:
    // The write is over: 0, or the system's error number of what failed.
    void finished(int error);

private:
    void poll();
    void work(const std::stop_token& stop);
    int rewrite(const std::string& file);
    // Takes the thread's result once it has one.
    void collect();

    pid_t m_child = 0;
    std::vector<RecoverySnapshot> m_snapshots;
    std::vector<RecoveryEdit> m_edits;
    QTimer m_poll;
    bool m_appending = false;

    // Shared with the thread.
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_done;
    std::vector<RecoveryEdit> m_queue;
    std::optional<int> m_result;
    bool m_stopped = false; // wait() gave up: nothing more is renamed or appended
    std::jthread m_thread;  // last: ends before what it uses goes
};
