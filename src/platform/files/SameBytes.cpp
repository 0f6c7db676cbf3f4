/*
 * Compares a file with the pieces by checking its type and length first, then reading it block by
 * block against each piece in turn. A mismatch, a failed read or an early end clears same, which
 * stops both loops but still reaches the close of the descriptor taken over from RegularFile.
 */
#include "platform/files/SameBytes.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr std::size_t CompareBytes = 1 << 20;

// Up to size bytes from where the file stands; -1 when the read fails.
ssize_t ReadSome(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

bool FileHoldsExactly(const QByteArray& nativeName, std::span<const std::string_view> pieces) {
    RegularFile opened(nativeName);
    if (opened.result() != RegularFile::Result::Opened)
        return false;
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    if (opened.info().st_size != static_cast<off_t>(total))
        return false;
    const int fd = opened.takeDescriptor();
    // At least one byte even when the pieces are empty, since the check for the file's end reads
    // one into it.
    std::string block(std::max<std::size_t>(std::min(total, CompareBytes), 1), '\0');
    bool same = true;
    for (auto piece = pieces.begin(); same && piece != pieces.end(); ++piece) {
        for (std::size_t at = 0; same && at < piece->size();) {
            const ssize_t n = ReadSome(fd, block.data(), std::min(piece->size() - at, CompareBytes));
            same = n > 0 &&
                   std::memcmp(block.data(), piece->data() + at, static_cast<std::size_t>(n)) == 0;
            // A read may give less than was asked, so at moves by what came; a failed read's -1
            // must not become a huge unsigned step.
            at += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        }
    }
    // A file that grew while it was read holds more than the pieces.
    same = same && ReadSome(fd, block.data(), 1) == 0;
    ::close(fd);
    return same;
}
