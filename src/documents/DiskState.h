#pragma once

#include "platform/files/FileStamp.h"

#include <optional>

// What a document knows of its file: the file as it was last read or written by this program,
// and the state the user last declined to take. Our own reads and writes never count as
// changes; a state the user declined is not asked about again until the file changes once more.
class DiskState {
public:
    enum class Change {
        None,     // as read or written, or already declined in this state
        Modified, // another program changed, replaced or relinked it
        Gone,     // deleted or moved away
    };

    // The file was just read or written by us.
    void remember(const FileStamp& now) {
        m_known = now;
        m_declined.reset();
    }
    // The change to tell the user about, given the file as it is now.
    Change pending(const FileStamp& now) const;
    // The user said No (or was told the file is gone): quiet until the file changes again.
    void decline(const FileStamp& now) { m_declined = now; }
    // Writing now would replace a file that another program changed since it was read.
    bool overwritesChange(const FileStamp& now) const { return now.exists && now != m_known; }

private:
    FileStamp m_known;
    std::optional<FileStamp> m_declined;
};
