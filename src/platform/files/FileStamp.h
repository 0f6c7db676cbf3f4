#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What a file on disk was at one moment: enough to tell that another program changed, replaced,
// moved or removed it since. Size and modification time catch most writes; the change time
// catches a time set back by hand; a hash of the content catches a rewrite of the same size
// within one tick of the file system's clock (files of ordinary source size only: it is taken
// at every check); device and inode catch a file replaced by renaming another over it; the link
// flag catches a file that became a symbolic link.
struct FileStamp {
    bool exists = false;
    bool symbolicLink = false; // the name itself is a link; the rest describes what it points to
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::size_t contentHash = 0; // 0 for files that are not regular or above HashedBytes

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

inline constexpr std::int64_t HashedBytes = 4 << 20;

// The file's stamp now; a name that leads to no file (a dangling link included) gives one that
// does not exist.
FileStamp StampFile(const QString& fileName);
