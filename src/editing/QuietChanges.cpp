/*
 * Silences Scintilla's change notices for a guard object's lifetime by zeroing its event mask, and
 * runs undo and redo under that guard.
 */
#include "editing/QuietChanges.h"

#include "platform/editor/SourceEditor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessible>

QuietChanges::QuietChanges(QsciScintilla& editor)
    : m_editor(editor), m_eventMask(editor.SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK)),
      m_lines(editor.SendScintilla(QsciScintilla::SCI_GETLINECOUNT)) {
    // The mask stays as it was, so the destructor's restore changes nothing and its textChanged
    // comes on top of the ordinary ones.
    if (QAccessible::isActive())
        return;
    m_editor.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, 0L);
    if (auto* source = qobject_cast<SourceEditor*>(&editor))
        source->changingUnseen();
}

QuietChanges::~QuietChanges() {
    // Restored before the signals, so that edits made by connected slots are reported again.
    m_editor.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, m_eventMask);
    emit m_editor.textChanged();
    if (m_editor.SendScintilla(QsciScintilla::SCI_GETLINECOUNT) != m_lines)
        emit m_editor.linesChanged();
}

void QuietUndo(QsciScintilla& editor) {
    // Destroyed after undo() returns, so slots see the finished text.
    const QuietChanges quiet(editor);
    editor.undo();
}

void QuietRedo(QsciScintilla& editor) {
    const QuietChanges quiet(editor);
    editor.redo();
}

void DropOwnUndoKeys(QsciScintilla& editor) {
    for (const auto command : {QsciCommand::Undo, QsciCommand::Redo}) {
        if (QsciCommand* bound = editor.standardCommands()->find(command)) {
            // Zero means no key; editor.undo() and editor.redo() work without one.
            bound->setKey(0);
            bound->setAlternateKey(0);
        }
    }
}
