/*
 * Asks for a line number in a dialog and moves the caret there, converting between lines counted
 * from 1 for the user and from 0 in Scintilla.
 */
#include "editing/GoToLine.h"

#include <Qsci/qsciscintilla.h>

#include <QInputDialog>

#include <algorithm>

std::optional<int> AskLineNumber(QWidget* parent, const QsciScintilla& editor) {
    int line = 0;
    int index = 0;
    editor.getCursorPosition(&line, &index);
    const int lines = std::max(editor.lines(), 1);
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("GoToLineDialog"));
    dialog.setWindowTitle(QStringLiteral("转到行"));
    dialog.setLabelText(QStringLiteral("行号（1 - %1）：").arg(lines));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, lines);
    dialog.setIntValue(line + 1);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

void GoToLine(QsciScintilla& editor, int line) {
    const long target = std::clamp(line, 1, std::max(editor.lines(), 1)) - 1;
    // Read before the jump, because SCI_GOTOLINE may scroll by itself.
    const long first = editor.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
    const long shown = editor.SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
    editor.SendScintilla(QsciScintilla::SCI_GOTOLINE, static_cast<unsigned long>(target));
    if (target < first || target >= first + shown)
        editor.SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE,
                             static_cast<unsigned long>(std::max(0L, target - shown / 2)));
}
