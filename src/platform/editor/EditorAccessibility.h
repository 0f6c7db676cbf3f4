#pragma once

// QScintilla reports every change of the text and every move of the caret to assistive
// technology, each with a position counted in characters from the start of the text: work that
// grows with the text, done whether anyone listens or not. While no assistive technology is
// active, editors get a plain accessible object, which QScintilla does not report to; once one
// becomes active, they get QScintilla's own again.
void InstallEditorAccessibility();

// The changes Scintilla reports to an editor: all of them while assistive technology listens;
// else only those before a change, which carry no text and are not passed on to it.
long EditorModificationEvents();
