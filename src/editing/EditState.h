#pragma once

class QsciScintilla;

// Which editing commands can act on the active editor (none without one).
struct EditState {
    bool undo = false;
    bool redo = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool erase = false;
    bool selectAll = false;
    bool find = false;
    bool findAgain = false;
    bool goToLine = false;
};

// haveQuery: the find bar holds something to look for. clipboardHasText comes from the caller,
// which learns it when the clipboard changes: asking the clipboard at every keystroke would
// ask the window system each time.
EditState EditStateOf(const QsciScintilla* editor, bool haveQuery, bool clipboardHasText);
