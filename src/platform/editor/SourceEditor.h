#pragma once

#include "platform/files/TextFile.h"

#include <Qsci/qsciscintilla.h>

#include <string>
#include <string_view>

class QsciLexerCustom;

// The editor of one document. Text goes in and out as UTF-8 bytes through Scintilla's own
// byte interface, so a large file is never copied into a UTF-16 QString.
class SourceEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit SourceEditor(QWidget* parent = nullptr);

    // Replaces the whole text. Lines are expected to end in CR LF; a break at the very end
    // adds no line to what documentText() gives back. The replacement cannot be undone.
    void setDocumentText(std::string_view utf8);

    // Makes the text the given one (which must not point into the editor) as one change that
    // one undo takes back. Where it only lacks some of the characters, just those are deleted,
    // so that the caret and the view stay where they were.
    void changeTextTo(std::string_view utf8);

    // Replaces the whole text, as setDocumentText does, with one that arrives in pieces (a file
    // being read): the old text goes at once, room for the new one is made once, and the
    // editor is ready again when the loader goes.
    class Loader : public TextSink {
    public:
        explicit Loader(SourceEditor& editor);
        ~Loader() override;
        Loader(const Loader&) = delete;
        Loader& operator=(const Loader&) = delete;
        void reserve(std::size_t bytes) override;
        void append(std::string_view utf8) override;

    private:
        // Throws std::bad_alloc when Scintilla could not make room for the text.
        void throwIfOutOfMemory();

        SourceEditor& m_editor;
        long m_eventMask;
    };

    // Test-only: the whole text, every line followed by CR LF (the last one as well); "" when
    // empty. Saving writes contents() and adds the last break on its own.
    std::string documentText() const;

    // The buffer as Scintilla holds it, without the final break that documentText() adds;
    // valid until the next change of the text.
    std::string_view contents() const;

    // The font for the text and for every colouring style. A face missing on this machine is
    // replaced with a monospaced one; a face that exists is kept, monospaced or not.
    void setEditorFont(const QFont& font);
    // The font set last; QsciScintilla's own font() does not follow once a lexer colours it.
    const QFont& editorFont() const { return m_font; }

    // Colours the text with the given lexer; the editor takes ownership of it.
    void setHighlighter(QsciLexerCustom* lexer);

private:
    void updateLineNumberWidth();
    void passFamilyAsUTF8();
    void reportChange();

    QFont m_font;
    bool m_changePending = false;
    int m_lines = 1;
};

// The editor's font for a stored name and size, with the fixed-pitch fallback.
QFont EditorFont(const QString& family, int pointSize);
