/*
 * Keeps a record for each open document beside the tab widget that shows its editor. The editor
 * pointer is the only tie between record and page, so lookups and tab changes go by that pointer,
 * not by an index. A document enters through add(), either from addNew() with an empty editor or
 * from open() once its file is read, and leaves through close(). While add(), show() and close()
 * change the current tab, the widget's signals are blocked; the first two then emit activated()
 * themselves, whereas activate() lets both the widget and this list tell the change.
 */
#include "documents/DocumentList.h"

#include "documents/DocumentFile.h"
#include "documents/SameFile.h"
#include "platform/AccessKeys.h"
#include "platform/editor/AsmLexer.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

DocumentList::DocumentList(QTabWidget& tabs, QObject* parent) : QObject(parent), m_tabs(tabs) {}

// The editors are the tab widget's children and go with it; the records go here.
DocumentList::~DocumentList() = default;

::Document* DocumentList::of(const QWidget* page) const {
    for (const auto& document : m_documents)
        if (document->Editor == page)
            return document.get();
    return nullptr;
}

::Document* DocumentList::active() const {
    return of(m_tabs.currentWidget());
}

::Document* DocumentList::ofFile(const QString& fileName) const {
    for (const auto& document : m_documents)
        if (SameFile(document->FileName, fileName))
            return document.get();
    return nullptr;
}

std::unique_ptr<SourceEditor> DocumentList::makeEditor() const {
    auto editor = std::make_unique<SourceEditor>();
    // The font first: the lexer takes the editor's font when it is set.
    editor->setEditorFont(m_font);
    if (m_syntax)
        editor->setHighlighter(new AsmLexer(*m_syntax));
    return editor;
}

::Document& DocumentList::addNew(const QString& caption) {
    auto document = std::make_unique<::Document>();
    // The record holds a plain pointer. The editor has no owner until add() puts it in the tab
    // widget, which becomes its parent.
    document->Editor = makeEditor().release();
    document->Encoding = "utf8";
    return add(std::move(document), caption);
}

::Document& DocumentList::open(const QString& fileName, const std::string& encoding) {
    if (::Document* open = ofFile(fileName)) {
        activate(open->Editor);
        return *open;
    }
    auto document = std::make_unique<::Document>();
    std::unique_ptr<SourceEditor> editor = makeEditor();
    // The local pointer still owns the editor, so a throw from the read frees it before any tab
    // exists. After discard() has reset it, the record's Editor must not be used.
    document->Editor = editor.get();
    {
        emit readBegun();
        // Runs when the block is left, by a throw too, so each readBegun() gets its readEnded(),
        // and a successful read gets it before added().
        const auto ended = qScopeGuard([this] { emit readEnded(); });
        ReadDocument(
            *document, fileName, encoding,
            [this](qint64 done, qint64 total) { emit readAdvanced(done, total); },
            [&editor] { editor.reset(); });
    }
    editor.release();
    return add(std::move(document), EscapeCaption(QFileInfo(fileName).fileName()));
}

::Document& DocumentList::add(std::unique_ptr<::Document> document, const QString& caption) {
    ::Document& added = *m_documents.emplace_back(std::move(document));
    // The handler refers to the record itself, which stays in place on the heap when the vector
    // grows.
    connect(added.Editor, &QsciScintilla::modificationChanged, this,
            [this, &added] { emit modified(&added); });
    {
        // Covers addTab() as well, since adding the first page to an empty tab widget already
        // changes the current one.
        const QSignalBlocker blocker(m_tabs);
        m_tabs.setCurrentIndex(m_tabs.addTab(added.Editor, caption));
    }
    emit this->added(&added);
    emit activated(&added);
    return added;
}

void DocumentList::show(::Document& document) {
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs.setCurrentWidget(document.Editor);
    }
    emit activated(&document);
}

void DocumentList::rename(::Document& document, const QString& fileName, const QString& caption) {
    document.FileName = fileName;
    m_tabs.setTabText(m_tabs.indexOf(document.Editor), caption);
    emit renamed(&document);
}

void DocumentList::setUnsavedOutsideText(::Document& document, bool unsaved) {
    if (document.UnsavedOutsideText == unsaved)
        return;
    document.UnsavedOutsideText = unsaved;
    emit modified(&document);
}

void DocumentList::close(::Document& document, EditorEnd editorEnd) {
    SourceEditor* editor = document.Editor;
    // An editor deleted later must not tell about a record that is gone.
    disconnect(editor, nullptr, this, nullptr);
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs.removeTab(m_tabs.indexOf(editor));
    }
    // Receivers can still read the record here, and count() still includes it, though its tab is
    // gone.
    emit closed(&document);
    const auto found =
        std::find_if(m_documents.begin(), m_documents.end(),
                     [&document](const auto& own) { return own.get() == &document; });
    // This destroys the record and leaves the document reference dangling, which is why the editor
    // was fetched at the start.
    m_documents.erase(found);
    if (editorEnd == EditorEnd::Now)
        delete editor;
    else
        editor->deleteLater();
}

std::vector<OpenDocuments::Document> DocumentList::documents() const {
    std::vector<OpenDocuments::Document> open;
    open.reserve(m_documents.size());
    for (const auto& document : m_documents)
        open.push_back({document->Editor, document->FileName});
    return open;
}

SourceEditor* DocumentList::activeEditor() const {
    const ::Document* document = active();
    return document ? document->Editor : nullptr;
}

SourceEditor* DocumentList::openFile(const QString& path) {
    return open(path, std::string()).Editor;
}

void DocumentList::activate(SourceEditor* editor) {
    // Unlike show(), the tab widget tells the change: the window treats it as the user's.
    m_tabs.setCurrentWidget(editor);
    // Sent even when the editor was already current and the tab widget had no change to tell.
    if (::Document* document = of(editor))
        emit activated(document);
}
