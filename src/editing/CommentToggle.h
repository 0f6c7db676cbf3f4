#pragma once

class QsciScintilla;

// Comments out the lines of the selection (the caret's line without one) with "; " at their
// common indentation, or, when every line with text is commented already, takes the ";" and
// one space after it away again. Blank lines are left alone; a selection that ends at the
// start of a line leaves that line out. A selection is then laid over the whole lines toggled, so
// that toggling again gives them back. One undo step takes it all back.
void ToggleLineComments(QsciScintilla& editor);
