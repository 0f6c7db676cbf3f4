/*
 * Asks Scintilla for the caret's byte position, then for the line and column there, and formats
 * both for display.
 */
#include "editing/CaretPosition.h"

#include <Qsci/qsciscintilla.h>

QString CaretPosition(const QsciScintilla& editor) {
    const long caret = editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                           static_cast<unsigned long>(caret));
    const long column =
        editor.SendScintilla(QsciScintilla::SCI_GETCOLUMN, static_cast<unsigned long>(caret));
    return QStringLiteral("行 %1，列 %2").arg(line + 1).arg(column + 1);
}
