#pragma once

#include <QString>

class QsciScintilla;

// The reference's word (see ReferenceWordAt) at a byte position of an editor's text; empty
// where there is none. With codeOnly, a word in a comment or a string counts as none. Only the
// bytes near the position are read, so a line of megabytes costs no more than a short one.
QString EditorWordAt(const QsciScintilla& editor, long position, bool codeOnly);
