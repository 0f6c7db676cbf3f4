/*
 * Keeps the text each followed editor had when following began and compares it with the present
 * text only when asked. The line map and the differs answer are both cached, and the signals
 * connected in follow() drop them at a change, so the next question works them out afresh. An
 * entry lives until clear() or the end of its editor.
 */
#include "debugging/SessionSources.h"

#include "platform/editor/SourceEditor.h"

#include <algorithm>

namespace {

// The editor hands out its text in two pieces, compared in turn without joining them. The sizes go
// first, as they keep both comparisons within text.
bool HoldsText(const SourceEditor& editor, const std::string& text) {
    const auto parts = editor.contentsAroundGap();
    return parts[0].size() + parts[1].size() == text.size() &&
           std::equal(parts[0].begin(), parts[0].end(), text.begin()) &&
           std::equal(parts[1].begin(), parts[1].end(), text.begin() + long(parts[0].size()));
}

} // namespace

void SessionSources::clear() {
    // Disconnect before the entries go: a change signal arriving later would look its editor up
    // with at(), which throws when there is none.
    for (const auto& [editor, source] : m_sources)
        disconnect(editor, nullptr, this, nullptr);
    m_sources.clear();
}

void SessionSources::follow(SourceEditor* editor) {
    // Following again keeps the first text and avoids connecting twice.
    if (follows(editor))
        return;
    Source& source = m_sources[editor];
    // Decided once: saving the document later does not make it known.
    source.known = !editor->isModified();
    if (source.known)
        source.assembled = std::string(editor->contents());
    const auto forget = [this, editor] {
        Source& changed = m_sources.at(editor);
        changed.lines.reset();
        changed.differs.reset();
    };
    // Told before each change, so that nothing reads the lines as they were in between: the
    // editor's textChanged comes later, once the change is done. A load (a reload from disk)
    // tells only that.
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this, [forget](int, int type) {
        if (type & (QsciScintilla::SC_MOD_BEFOREINSERT | QsciScintilla::SC_MOD_BEFOREDELETE))
            forget();
    });
    connect(editor, &QsciScintilla::textChanged, this, [this, forget] {
        // Forget before telling, so that a slot asking stale() gets an answer for the new text.
        forget();
        emit edited();
    });
    // The pointer serves only as a key here, since the editor is already being destroyed.
    connect(editor, &QObject::destroyed, this, [this, editor] { m_sources.erase(editor); });
}

// The result points into the cache and lasts only until the editor's next change.
const EditedLines* SessionSources::linesOf(SourceEditor* editor) const {
    const auto found = m_sources.find(editor);
    if (found == m_sources.end() || !found->second.known)
        return nullptr;
    const Source& source = found->second;
    if (!source.lines)
        source.lines.emplace(source.assembled, editor->contents());
    return &*source.lines;
}

std::optional<int> SessionSources::editorLineOf(SourceEditor* editor, int listingLine) const {
    const EditedLines* lines = linesOf(editor);
    return lines ? lines->afterOf(listingLine - 1) : std::nullopt;
}

std::optional<int> SessionSources::listingLineOf(SourceEditor* editor, int editorLine) const {
    const EditedLines* lines = linesOf(editor);
    if (!lines)
        return std::nullopt;
    const auto line = lines->beforeOf(editorLine);
    return line ? std::optional<int>(*line + 1) : std::nullopt;
}

bool SessionSources::stale() const {
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [this](const auto& followed) { return differs(followed); });
}

std::vector<SourceEditor*> SessionSources::changed() const {
    std::vector<SourceEditor*> editors;
    for (const auto& followed : m_sources)
        if (differs(followed))
            editors.push_back(followed.first);
    return editors;
}

bool SessionSources::differs(const std::pair<SourceEditor* const, Source>& followed) const {
    const Source& source = followed.second;
    // An unknown document differs without a comparison, as its empty assembled text would match an
    // empty editor. Undoing an edit can bring the answer back to false.
    if (!source.differs)
        source.differs = !source.known || !HoldsText(*followed.first, source.assembled);
    return *source.differs;
}
