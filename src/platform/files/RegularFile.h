#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The system's reason for a failed call (an errno value), as the user reads it.
QString SystemReason(int error);

// A name opened for reading only if it is a regular file. It is opened without waiting and
// looked at through the open descriptor, so a FIFO (which a plain open would wait on for a
// writer) or a device is refused, and nothing can swap the name between the look and the read.
class RegularFile {
public:
    enum class Result {
        Opened,
        Missing,    // no such file, or a part of the path is not a folder (error says which)
        Folder,     // a folder, not a file
        NotRegular, // a FIFO, a device or a socket
        Failed,     // the system refused (error holds the reason)
    };

    explicit RegularFile(const QByteArray& nativeName);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Result result() const { return m_result; }
    // The errno value of a Missing or Failed result.
    int error() const { return m_error; }
    // What the file was when it was opened (Opened, Folder and NotRegular).
    const struct stat& info() const { return m_info; }
    // The descriptor of an opened file, in blocking mode; -1 otherwise. The caller who takes it
    // closes it.
    int takeDescriptor();

private:
    Result m_result = Result::Failed;
    int m_error = 0;
    int m_fd = -1;
    struct stat m_info {};
};
