#pragma once

#include <optional>

class QWidget;
class QsciScintilla;

// Asks for a line number of the editor's document (1 to its number of lines, starting at the
// caret's line); none when the user cancels.
std::optional<int> AskLineNumber(QWidget* parent, const QsciScintilla& editor);

// Puts the caret at the start of a line (counted from 1) and scrolls the line into view, to the
// middle of the editor when it was out of sight.
void GoToLine(QsciScintilla& editor, int line);
