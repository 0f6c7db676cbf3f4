#pragma once

#include "documents/Document.h"
#include "documents/OpenDocuments.h"

#include <QFont>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QTabWidget;
class SyntaxDefinition;

// The open documents, owned here in the order of their tabs, each shown as a page of the tab
// widget given, whose current page is the active document. Documents are made and opened here,
// with no window needed: the window reacts to the signals (it follows a new document's editor
// and shows a long read's progress); the navigation and the debugger reach the documents
// through OpenDocuments. (OpenDocuments has a Document of its own: the record here is
// ::Document.)
class DocumentList : public QObject, public OpenDocuments {
    Q_OBJECT
public:
    // The tabs are the window's; they must outlive this list.
    DocumentList(QTabWidget& tabs, QObject* parent);
    ~DocumentList() override;

    int count() const { return static_cast<int>(m_documents.size()); }
    // In tab order; index must be below count().
    ::Document& at(int index) const { return *m_documents[static_cast<std::size_t>(index)]; }
    // The document shown in the page, or nullptr when the page shows none.
    ::Document* of(const QWidget* page) const;
    // The active document, or nullptr with none open.
    ::Document* active() const;
    // The document whose file this is, under this name or another; nullptr when none.
    ::Document* ofFile(const QString& fileName) const;

    // What the editor of a document made from now on is made with: the font, and the colouring
    // rules that every editor shares, which must outlive the editors. Until told, a plain
    // editor in Qt's default font.
    void setEditorFont(const QFont& font) { m_font = font; }
    void setSyntax(const SyntaxDefinition& syntax) { m_syntax = &syntax; }
    // A new empty document under the caption (escaped for the tab bar already), named by no
    // file and in UTF-8, as a new last tab made active as add() does.
    ::Document& addNew(const QString& caption);
    // Opens the file (a full native path) as a new last tab made active as add() does, its
    // caption the file's name. The text is read in the given encoding or, when that is empty,
    // in the one guessed, as ReadDocument does, straight into the editor, which becomes a tab
    // only once the whole file is read. A file that is open already, under this name or
    // another, is made active instead (as activate() does) and not read twice: two documents
    // of one file would each take the other's saves for changes on disk. Throws FileError,
    // naming the file and the reason, and leaves no tab behind.
    ::Document& open(const QString& fileName, const std::string& encoding);

    // Takes the document, its editor becoming a new last tab under the caption (escaped for
    // the tab bar already), and makes it active without the tab widget telling its change.
    ::Document& add(std::unique_ptr<::Document> document, const QString& caption);
    // Makes the document active without the tab widget telling its change.
    void show(::Document& document);
    // The document's file is now this one (a full native path), its tab the caption.
    void rename(::Document& document, const QString& fileName, const QString& caption);
    // The file must be written again for a reason outside the text, or need not any more.
    void setUnsavedOutsideText(::Document& document, bool unsaved);
    // When a closed document's editor goes: at once, or once the event it may still be
    // delivering is over.
    enum class EditorEnd { Now, Later };
    // Removes the document's tab without the tab widget telling its change (Qt makes a
    // neighbour active), then deletes the document and its editor.
    void close(::Document& document, EditorEnd editorEnd = EditorEnd::Now);

    std::vector<OpenDocuments::Document> documents() const override;
    SourceEditor* activeEditor() const override;
    SourceEditor* openFile(const QString& path) override;
    void activate(SourceEditor* editor) override;

    // In tab order, as pointers that own them.
    auto begin() const { return m_documents.cbegin(); }
    auto end() const { return m_documents.cend(); }

signals:
    void added(::Document* document);
    // By activate() or show(); the user's change of tab is the tab widget's own signal.
    void activated(::Document* document);
    // Its modified state, the editor's or the one outside its text, changed.
    void modified(::Document* document);
    void renamed(::Document* document);
    // About to be deleted.
    void closed(::Document* document);
    // A file is read into a new document: readBegun(), then readAdvanced() between the pieces
    // of the read (done of total bytes), then readEnded(), read or not. The read runs on the
    // caller's thread: the window shows it as long work.
    void readBegun();
    void readAdvanced(qint64 done, qint64 total);
    void readEnded();

private:
    QTabWidget& m_tabs;
    std::vector<std::unique_ptr<::Document>> m_documents;
    QFont m_font;
    const SyntaxDefinition* m_syntax = nullptr;

    // An editor as setEditorFont() and setSyntax() have it, in no tab yet.
    std::unique_ptr<SourceEditor> makeEditor() const;
};
