#pragma once

#include <QString>

class QsciScintilla;

// "行 N，列 M" for the caret, both counted from 1; the column counts characters, a tab
// reaching to the next tab stop.
QString CaretPosition(const QsciScintilla& editor);
