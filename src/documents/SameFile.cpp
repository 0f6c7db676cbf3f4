#include "documents/SameFile.h"

#include <filesystem>
#include <system_error>

bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Device and inode, as the file system itself tells files apart; QFileInfo's canonical
    // paths would miss hard links.
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                       std::filesystem::path(b.toStdU16String()), error) &&
           !error;
}
