#pragma once

#include <cstddef>
#include <string>

namespace encodings {

// Collects converted bytes in a block small enough to stay in the cache and appends each full
// block to the result with one copy: the result is never zero-filled ahead of the conversion and,
// reserved large enough, never reallocated, which matters for files of a hundred megabytes.
class BlockWriter {
public:
    explicit BlockWriter(std::string& out) : out_(out) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    char* pos = block_; // where the next byte goes

    char* Limit() { return block_ + sizeof block_; }
    std::size_t Room() const { return static_cast<std::size_t>(block_ + sizeof block_ - pos); }

    // Makes room for at least n bytes (n at most a block).
    void Need(std::size_t n) {
        if (Room() < n)
            Flush();
    }

    // Moves the block's bytes to the result; call it once more when the conversion is done.
    void Flush() {
        out_.append(block_, static_cast<std::size_t>(pos - block_));
        pos = block_;
    }

private:
    std::string& out_;
    char block_[1 << 16];
};

} // namespace encodings
