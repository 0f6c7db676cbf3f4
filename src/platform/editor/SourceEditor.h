#pragma once

#include "platform/editor/ChangedSpan.h"
#include "platform/files/TextFile.h"

#include <Qsci/qsciscintilla.h>

#include <array>
#include <string>
#include <string_view>

class QsciLexerCustom;

// The longest line of a text: its number from 0 and its length in bytes and in characters,
// break left out.
struct LongestLine {
    long line = 0;
    std::size_t bytes = 0;
    long characters = 0;
};

// The editor of one document. Text goes in and out as UTF-8 bytes through Scintilla's own
// byte interface, so a large file is never copied into a UTF-16 QString.
class SourceEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit SourceEditor(QWidget* parent = nullptr);

    // Texts from this size on are held without colouring: Scintilla keeps a style byte beside
    // every byte of text, which would double the memory of a large file.
    static constexpr std::size_t ColouringLimit = std::size_t{64} << 20;
    // Whether the text has its styles, that is whether it is coloured.
    bool hasStyleStorage() const;

    // Replaces the whole text. Lines are expected to end in CR LF; a break at the very end
    // adds no line to what documentText() gives back. The replacement cannot be undone.
    void setDocumentText(std::string_view utf8);

    // Makes the text the given one (which must not point into the editor) as one change that
    // one undo takes back. Where it only lacks some of the characters, just those are deleted,
    // so that the caret and the view stay where they were.
    void changeTextTo(std::string_view utf8);

    // Replaces the whole text, as setDocumentText does, with one that arrives in pieces (a file
    // being read): the old text goes at once, room for the new one is made once (Scintilla
    // makes more only for a text larger than it was told), and the editor is ready again when
    // the loader goes.
    class Loader : public TextSink {
    public:
        explicit Loader(SourceEditor& editor);
        ~Loader() override;
        Loader(const Loader&) = delete;
        Loader& operator=(const Loader&) = delete;
        void reserve(std::size_t bytes) override;
        void append(std::string_view utf8) override;
        void restart() override;

    private:
        void noteLineLengths(std::string_view utf8);
        // Throws std::bad_alloc when Scintilla could not make room for the text.
        void throwIfOutOfMemory();

        SourceEditor& m_editor;
        long m_eventMask;
        long m_line = 0;
        std::size_t m_lineBytes = 0; // of the line being read, so far
        bool m_pieceEndedInCR = false;
        LongestLine m_longest;
    };

    // The longest line of the text as last loaded; typing in a line of megabytes is slow,
    // since Scintilla lays out the whole line at every change.
    const LongestLine& longestLoadedLine() const { return m_longestLoaded; }

    // Test-only: the whole text, every line followed by CR LF (the last one as well); "" when
    // empty. Saving writes contents() and adds the last break on its own.
    std::string documentText() const;

    // The buffer as Scintilla holds it, without the final break that documentText() adds;
    // valid until the next change of the text.
    std::string_view contents() const;
    // The same bytes in the two parts around Scintilla's gap, taken without closing the gap:
    // contents() moves the text after the gap, which for a large document costs a keystroke
    // far more than the gap's own move back. Valid until the next change of the text.
    std::array<std::string_view, 2> contentsAroundGap() const;

    // Where the text changed since forgetChanges(), counted in bytes of contents().
    const ChangedSpan& changes() const { return m_changes; }
    void forgetChanges() { m_changes.clear(); }
    // Changes are to be made while Scintilla sends no notice of them (QuietChanges): where
    // they are made is not known.
    void changingUnseen() { m_changes.unseen(); }

    // The font for the text and for every colouring style. A face missing on this machine is
    // replaced with a monospaced one; a face that exists is kept, monospaced or not.
    void setEditorFont(const QFont& font);
    // The font set last; QsciScintilla's own font() does not follow once a lexer colours it.
    const QFont& editorFont() const { return m_font; }

    // Colours the text with the given lexer; the editor takes ownership of it.
    void setHighlighter(QsciLexerCustom* lexer);

protected:
    // A key held with Ctrl or Alt runs the editor's command for it, or does nothing: it never
    // types its character (Ctrl+= would put "=" into the text).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateLineNumberWidth();
    // Gives the editor an empty document with or without style storage, when it has not the
    // kind asked for.
    void setStyleStorage(bool styles);
    void passFamilyAsUTF8();
    void reportChange();

    QFont m_font;
    ChangedSpan m_changes;
    bool m_changePending = false;
    int m_lines = 1;
    LongestLine m_longestLoaded;
};

// The editor's font for a stored name and size, with the fixed-pitch fallback.
QFont EditorFont(const QString& family, int pointSize);
