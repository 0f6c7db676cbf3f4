#pragma once

#include <cstddef>

// Where a text has changed since a moment: the bytes before from() and the last tail() bytes
// are as they were then, whatever happened in between. Told of each change before it is made,
// with the text's length at that time; a change whose place was not seen makes the whole text
// changed.
class ChangedSpan {
public:
    void inserting(std::size_t at, std::size_t length);
    void deleting(std::size_t at, std::size_t bytes, std::size_t length);
    void unseen() { m_seen = false; }
    // From now on nothing has changed.
    void clear() { *this = ChangedSpan(); }

    bool changed() const { return m_changed || !m_seen; }
    // Every change was seen where it was made; from() and tail() hold only then.
    bool seen() const { return m_seen; }
    std::size_t from() const { return m_from; }
    std::size_t tail() const { return m_tail; }

private:
    void touch(std::size_t from, std::size_t tail);

    bool m_changed = false;
    bool m_seen = true;
    std::size_t m_from = 0;
    std::size_t m_tail = 0;
};
