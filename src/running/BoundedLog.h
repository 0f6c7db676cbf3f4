#pragma once

#include <QString>

#include <cstdint>
#include <string>

// A log file that another program writes without end (QEMU's -D log), read as it grows and
// kept small on disk: what was read is given back to the file system (its blocks freed, its
// size and the writer's offset left as they were), and only its last TailBytes kept here.
class BoundedLog {
public:
    static constexpr std::int64_t TailBytes = 64 * 1024;
    // How much read is let stand on disk before its blocks are freed.
    static constexpr std::int64_t KeptOnDisk = 1024 * 1024;

    explicit BoundedLog(QString path) : m_path(std::move(path)) {}

    // Reads what was written since, and frees what was read once there is enough of it.
    void follow();
    // The end of what the log has held, as far as it was followed.
    const std::string& tail() const { return m_tail; }
    // How far the file has been read.
    std::int64_t read() const { return m_read; }

private:
    QString m_path;
    std::string m_tail;
    std::int64_t m_read = 0;
    std::int64_t m_freed = 0;
};
