#pragma once

class QsciScintilla;

// Keeps Scintilla from reporting each change while a command makes many of them (replacing
// every match, undoing or redoing that). Each change notice becomes QsciScintilla's signals
// and, for assistive technology, a UTF-16 copy of the changed text with its offset counted
// from the start of the document: a million of them in a large file would take minutes. The
// signals go out once, when this goes. With assistive technology listening, every notice
// still goes out.
class QuietChanges {
public:
    explicit QuietChanges(QsciScintilla& editor);
    ~QuietChanges();
    QuietChanges(const QuietChanges&) = delete;
    QuietChanges& operator=(const QuietChanges&) = delete;

private:
    QsciScintilla& m_editor;
    long m_eventMask;
    long m_lines;
};

// Undo and redo of the editor, quietly: one step may hold a million changes.
void QuietUndo(QsciScintilla& editor);
void QuietRedo(QsciScintilla& editor);

// Takes the editor's own keys for undo and redo away, so that they reach the window's items,
// which undo and redo quietly.
void DropOwnUndoKeys(QsciScintilla& editor);
