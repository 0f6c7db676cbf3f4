/*
 * Keeps the numbered entries in a vector, in the order they were added, and finds them by a linear
 * search. A call that alters the list emits changed() after the vector is updated, so a slot that
 * runs at once sees the new state. Pointers from find() lead into the vector and last only until
 * the next add, remove or clear.
 */
#include "debugging/BreakpointList.h"

#include <algorithm>
#include <utility>

int BreakpointList::add(const Breakpoint& breakpoint) {
    // The counter only grows, through remove() and clear() too: with 1, 2 and 3 added and 3
    // deleted, the next is 4.
    m_entries.push_back({++m_last, breakpoint, 0});
    emit changed();
    return m_last;
}

bool BreakpointList::remove(int number) {
    const Entry* found = find(number);
    if (!found)
        return false;
    // The vector is contiguous, so the difference of the pointers is the entry's index.
    m_entries.erase(m_entries.begin() + (found - m_entries.data()));
    emit changed();
    return true;
}

const BreakpointList::Entry* BreakpointList::find(int number) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [number](const Entry& e) { return e.number == number; });
    return found == m_entries.end() ? nullptr : &*found;
}

BreakpointList::Entry* BreakpointList::entry(int number) {
    // Entries are the list's own; only the const lookup is shared.
    return const_cast<Entry*>(std::as_const(*this).find(number));
}

bool BreakpointList::setEnabled(int number, bool enabled) {
    Entry* found = entry(number);
    if (!found)
        return false;
    found->breakpoint.enabled = enabled;
    emit changed();
    return true;
}

bool BreakpointList::setCondition(int number, const QString& condition) {
    Entry* found = entry(number);
    if (!found)
        return false;
    found->breakpoint.condition = condition;
    emit changed();
    return true;
}

void BreakpointList::hit(int number) {
    if (Entry* found = entry(number)) {
        ++found->hits;
        emit changed();
    }
}

void BreakpointList::resetHits() {
    if (std::none_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.hits; }))
        return;
    for (Entry& entry : m_entries)
        entry.hits = 0;
    emit changed();
}

void BreakpointList::clear() {
    if (m_entries.empty())
        return;
    m_entries.clear();
    emit changed();
}
