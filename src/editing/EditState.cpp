/*
 * Derives the enabled state of each editing command from the editor's read-only flag, selection,
 * undo history and length, plus two facts passed in.
 */
#include "editing/EditState.h"

#include <Qsci/qsciscintilla.h>

EditState EditStateOf(const QsciScintilla* editor, bool haveQuery, bool clipboardHasText) {
    EditState state;
    if (!editor)
        return state;
    // Commands that change text need a writable editor; copying needs only a selection.
    const bool writable = !editor->isReadOnly();
    const bool selection = editor->hasSelectedText();
    state.undo = writable && editor->isUndoAvailable();
    state.redo = writable && editor->isRedoAvailable();
    state.cut = writable && selection;
    state.copy = selection;
    state.paste = writable && clipboardHasText;
    state.erase = writable && selection;
    state.selectAll = editor->length() > 0;
    state.find = true;
    state.findAgain = haveQuery;
    state.goToLine = true;
    return state;
}
