#pragma once

#include "documents/RecoveryFile.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class ChangedSpan;

// An edit of a kept text, as RecoveryJournal makes it.
struct JournalEdit {
    std::string bytes; // FormatRecoveryEdit's; empty when nothing changed
    std::size_t at = 0;
    std::size_t inserted = 0;
};

// What one document's recovery file holds, so that keeping it writes what changed since the
// last keep, not the whole text each time: the text whole first, then the edits appended to it,
// and whole again once reading the edits would cost more than reading the text twice.
class RecoveryJournal {
public:
    // The edit that makes the kept text the given one (in the editor's pieces), changed from it
    // where the span says; nothing when the text must be written whole: none is kept, the
    // index is another, a change was not seen where it was made, or the edit is too large to
    // copy on the window's thread.
    std::optional<JournalEdit> edit(const RecoveryIndex& index, const ChangedSpan& changes,
                                    const std::array<std::string_view, 2>& text) const;
    // The edit is being appended (an empty one is not); the text is this long with it.
    void appended(const JournalEdit& edit, std::size_t length);
    // The file is being written whole with this index and a text this long.
    void keptWhole(const RecoveryIndex& index, std::size_t length);
    // The file no longer holds what was kept: it was removed, or a write failed.
    void lost() { m_kept = false; }
    bool kept() const { return m_kept; }

    // The edits cost more to read than reading the text twice: the file is to be written whole
    // again from what it holds.
    bool rewriteDue() const;
    // It is being written whole again.
    void rewritten();

private:
    bool m_kept = false;
    std::string m_identity; // the index, its time and length left out
    std::size_t m_length = 0;
    // Where reading leaves its gap after the last edit, and what the edits cost it: their
    // bytes and the bytes it moves to go from one to the next.
    std::size_t m_gap = 0;
    std::size_t m_cost = 0;
};
