/*
 * Keeps the model's list of breakpoints in step with the editors' margins, which hold the real
 * state. A change in a followed editor only starts a timer; when it fires, the list is rebuilt
 * from all open documents and handed over whole. Requests from the model go the other way, to the
 * margin of the document they name.
 */
#include "debugging/MarginBreakpoints.h"

#include "debugging/BreakpointModel.h"
#include "debugging/DebugMargins.h"
#include "documents/OpenDocuments.h"
#include "platform/editor/SourceEditor.h"

namespace {

constexpr const char* Followed = "vexloMarginFollowed";

} // namespace

MarginBreakpoints::MarginBreakpoints(OpenDocuments& documents, BreakpointModel& model,
                                     QObject* parent)
    : QObject(parent), m_documents(documents), m_model(model) {
    // Starting a running timer restarts it, so ten markers changed in one turn still give one
    // tell().
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &MarginBreakpoints::tell);
    connect(&m_model, &BreakpointModel::lineEnableAsked, this,
            [this](const MarginLine& line, bool enabled) {
                if (SourceEditor* editor = editorOf(line.document))
                    DebugMargins::EnableBreakpoint(editor, line.line, enabled);
            });
    connect(&m_model, &BreakpointModel::lineRemovalAsked, this, [this](const MarginLine& line) {
        if (SourceEditor* editor = editorOf(line.document))
            DebugMargins::RemoveBreakpoint(editor, line.line);
    });
}

void MarginBreakpoints::follow(SourceEditor* editor) {
    // Comes before the early return, so that a renamed document's new file name reaches the model
    // without its signals being connected twice.
    schedule();
    if (editor->property(Followed).toBool())
        return;
    editor->setProperty(Followed, true);
    // The editor leaves the text's own notices out (SourceEditor), so lines moving come as the
    // change of their count once the edit is done.
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (type & QsciScintilla::SC_MOD_CHANGEMARKER)
            schedule();
    });
    connect(editor, &QsciScintilla::linesChanged, this, &MarginBreakpoints::schedule);
    // Closed: its breakpoints go from the list.
    connect(editor, &QObject::destroyed, this, &MarginBreakpoints::schedule);
}

void MarginBreakpoints::tell() {
    std::vector<MarginLine> lines;
    for (const OpenDocuments::Document& doc : m_documents.documents())
        for (const auto& [line, enabled] : DebugMargins::MarkedBreakpoints(doc.editor))
            lines.push_back({doc.editor, doc.fileName, line, enabled});
    m_model.setLines(std::move(lines));
}

// Compares pointers only and never follows the one given, so a line whose document has since
// closed yields null and the request is dropped.
SourceEditor* MarginBreakpoints::editorOf(const QObject* document) const {
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (doc.editor == document)
            return doc.editor;
    return nullptr;
}
