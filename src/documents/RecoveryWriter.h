#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// One document's text to keep: the index (FormatRecoveryIndex), then the text in the pieces the
// editor holds it in; the writer adds the checksum after them.
struct RecoverySnapshot {
    std::string file; // the recovery file's path, in the file system's encoding
    std::string index;
    std::array<std::string_view, 2> text;
};

// Writes recovery files without making the window wait. A child process is forked to write
// them: it sees the memory as it was at the fork, copied by the system page by page only where
// the window changes it afterwards, so no text is copied on the window's thread and the window
// may type on at once. The child does only what is safe after a fork in a threaded program
// (system calls on paths and bytes prepared before it). Each file is written beside its name
// and renamed over it once complete, so a kill at any moment leaves the previous file or the
// new one, never a part.
class RecoveryWriter : public QObject {
    Q_OBJECT
public:
    explicit RecoveryWriter(QObject* parent = nullptr);
    ~RecoveryWriter() override;

    // Starts writing; false when a write is still under way or no child could be made (then
    // finished() tells the reason as usual, later).
    bool start(std::vector<RecoverySnapshot> snapshots);
    bool isRunning() const { return m_child > 0; }
    // Waits for the write under way, at most the given time, then kills it.
    void wait(int milliseconds);

    // Writes on this thread: for the very end, when nothing else is left to wait for. The
    // system's error number of the first failure, or 0.
    static int WriteNow(const std::vector<RecoverySnapshot>& snapshots);

signals:
    // The write is over: 0, or the system's error number of what failed.
    void finished(int error);

private:
    void poll();

    pid_t m_child = 0;
    std::vector<RecoverySnapshot> m_snapshots;
    QTimer m_poll;
};
