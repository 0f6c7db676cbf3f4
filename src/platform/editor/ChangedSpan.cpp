#include "platform/editor/ChangedSpan.h"

#include <algorithm>

void ChangedSpan::inserting(std::size_t at, std::size_t length) {
    // What follows the inserted bytes is only moved, however many they are.
    touch(at, length - std::min(at, length));
}

void ChangedSpan::deleting(std::size_t at, std::size_t bytes, std::size_t length) {
    touch(at, length - std::min(at + bytes, length));
}

void ChangedSpan::touch(std::size_t from, std::size_t tail) {
    if (!m_changed) {
        m_changed = true;
        m_from = from;
        m_tail = tail;
        return;
    }
    m_from = std::min(m_from, from);
    m_tail = std::min(m_tail, tail);
}
