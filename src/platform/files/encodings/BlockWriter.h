#pragma once

#include <cstddef>
#include <string>

namespace encodings {

// Collects converted bytes in a block small enough to stay in the cache and appends each full
// block to the result with one copy: the result is never zero-filled ahead of the conversion and,
// reserved large enough, never reallocated, which matters for files of a hundred megabytes.
class BlockWriter {
public:
    explicit BlockWriter(std::string& out) : m_out(out) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    char* pos = m_block; // where the next byte goes

    char* limit() { return m_block + sizeof m_block; }
    std::size_t room() const { return static_cast<std::size_t>(m_block + sizeof m_block - pos); }

    // Makes room for at least n bytes (n at most a block).
    void Need(std::size_t n) {
        if (room() < n)
            Flush();
    }

    // Moves the block's bytes to the result; call it once more when the conversion is done.
    void Flush() {
        m_out.append(m_block, static_cast<std::size_t>(pos - m_block));
        pos = m_block;
    }

private:
    std::string& m_out;
    char m_block[1 << 16];
};

} // namespace encodings
