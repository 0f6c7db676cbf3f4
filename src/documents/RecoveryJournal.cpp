#include "documents/RecoveryJournal.h"

#include "platform/editor/ChangedSpan.h"

#include <algorithm>

namespace {

// Copied on the window's thread: a larger change (a paste of megabytes) is written whole by
// the forked child instead, which copies nothing there.
constexpr std::size_t MaximumEditBytes = std::size_t{1} << 20;
// Below this, reading the edits costs nothing worth a rewrite, however small the text.
constexpr std::size_t MinimumRewriteCost = std::size_t{4} << 20;

std::string Identity(RecoveryIndex index) {
    index.time = QDateTime();
    index.textBytes = 0;
    return FormatRecoveryIndex(index);
}

// The bytes from `from` on, `bytes` of them, of a text held in two pieces.
std::array<std::string_view, 2> Slice(const std::array<std::string_view, 2>& text, std::size_t from,
                                      std::size_t bytes) {
    std::array<std::string_view, 2> slice;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (from >= text[i].size()) {
            from -= text[i].size();
            continue;
        }
        slice[i] = text[i].substr(from, bytes);
        bytes -= slice[i].size();
        from = 0;
    }
    return slice;
}

} // namespace

std::optional<JournalEdit>
RecoveryJournal::edit(const RecoveryIndex& index, const ChangedSpan& changes,
                      const std::array<std::string_view, 2>& text) const {
    const std::size_t length = text[0].size() + text[1].size();
    if (!m_kept || !changes.seen() || Identity(index) != m_identity)
        return std::nullopt;
    if (!changes.changed())
        return length == m_length ? std::optional<JournalEdit>(JournalEdit{}) : std::nullopt;
    const std::size_t from = changes.from();
    const std::size_t tail = changes.tail();
    // What was seen does not fit what was kept: a change went by unseen after all.
    if (from + tail > std::min(length, m_length))
        return std::nullopt;
    JournalEdit edit;
    edit.at = from;
    edit.inserted = length - from - tail;
    if (edit.inserted > MaximumEditBytes)
        return std::nullopt;
    edit.bytes = FormatRecoveryEdit(from, m_length - from - tail, Slice(text, from, edit.inserted));
    return edit;
}

void RecoveryJournal::appended(const JournalEdit& edit, std::size_t length) {
    if (edit.bytes.empty())
        return;
    m_cost += edit.bytes.size() + (edit.at > m_gap ? edit.at - m_gap : m_gap - edit.at);
    m_gap = edit.at + edit.inserted;
    m_length = length;
}

void RecoveryJournal::keptWhole(const RecoveryIndex& index, std::size_t length) {
    m_kept = true;
    m_identity = Identity(index);
    m_length = length;
    rewritten();
}

void RecoveryJournal::rewritten() {
    // Reading puts its gap after the text.
    m_gap = m_length;
    m_cost = 0;
}

bool RecoveryJournal::rewriteDue() const {
    return m_cost > std::max(MinimumRewriteCost, 2 * m_length);
}
