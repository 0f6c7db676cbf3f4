#pragma once

#include <QKeySequence>
#include <QList>

class QsciScintilla;

// Unbinds the editor's own commands from these keys, so that they reach the window's actions:
// the editor claims every key bound to one of its commands before any shortcut sees it.
void LeaveKeysToTheWindow(QsciScintilla& editor, const QList<QKeySequence>& keys);
