/*
 * Turns "; " on or off over the selected lines in two passes. The first pass only reads: it finds
 * the smallest indentation and whether each line with text already starts with ';'. The second
 * pass edits, inside one undo action. Both passes go by line number, which the edits leave valid
 * because they add and remove no line break, while positions are asked for again on each line.
 */
#include "editing/CommentToggle.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <limits>

namespace {

long Send(QsciScintilla& editor, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return editor.SendScintilla(message, wParam, lParam);
}

// Where the line's text starts, after its indentation.
long TextStart(QsciScintilla& editor, long line) {
    return Send(editor, QsciScintilla::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
}

bool IsBlank(QsciScintilla& editor, long line) {
    // A line of only spaces and tabs is blank too, since its indentation ends where the line does.
    return TextStart(editor, line) ==
           Send(editor, QsciScintilla::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
}

char CharAt(QsciScintilla& editor, long position) {
    return static_cast<char>(
        Send(editor, QsciScintilla::SCI_GETCHARAT, static_cast<unsigned long>(position)));
}

} // namespace

void ToggleLineComments(QsciScintilla& editor) {
    const long start = Send(editor, QsciScintilla::SCI_GETSELECTIONSTART);
    const long end = Send(editor, QsciScintilla::SCI_GETSELECTIONEND);
    const long first =
        Send(editor, QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    long last = Send(editor, QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    const bool endsAtLineStart =
        last > first &&
        end == Send(editor, QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last));
    if (endsAtLineStart)
        --last;

    bool commented = true;
    bool anyText = false;
    long indentation = std::numeric_limits<long>::max();
    for (long line = first; line <= last; ++line) {
        if (IsBlank(editor, line))
            continue;
        anyText = true;
        // One uncommented line among commented ones makes the whole range be commented: "; a"
        // becomes "; ; a", and the next toggle takes one mark off again.
        commented = commented && CharAt(editor, TextStart(editor, line)) == ';';
        indentation = std::min(indentation, Send(editor, QsciScintilla::SCI_GETLINEINDENTATION,
                                                 static_cast<unsigned long>(line)));
    }
    // Returning before the undo action begins leaves no begin without its end.
    if (!anyText)
        return;

    Send(editor, QsciScintilla::SCI_BEGINUNDOACTION);
    for (long line = first; line <= last; ++line) {
        if (IsBlank(editor, line))
            continue;
        if (commented) {
            const long at = TextStart(editor, line);
            // After a lone ';' the next character is the line break, or 0 at the end of the text,
            // so the length is 1 and the break stays.
            const long length = CharAt(editor, at + 1) == ' ' ? 2 : 1;
            Send(editor, QsciScintilla::SCI_DELETERANGE, static_cast<unsigned long>(at), length);
        } else {
            // Columns, not bytes: a tab and spaces may indent the lines alike.
            const long at = Send(editor, QsciScintilla::SCI_FINDCOLUMN,
                                 static_cast<unsigned long>(line), indentation);
            editor.SendScintilla(QsciScintilla::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                 "; ");
        }
    }
    // The edits moved the selection's ends off the lines' starts; it is laid over the whole
    // lines again, so that the next toggle takes the same lines back.
    if (start != end) {
        const long from =
            Send(editor, QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first));
        // Line last + 1 exists here, because last was lowered by one above.
        const long to = endsAtLineStart ? Send(editor, QsciScintilla::SCI_POSITIONFROMLINE,
                                               static_cast<unsigned long>(last + 1))
                                        : Send(editor, QsciScintilla::SCI_GETLINEENDPOSITION,
                                               static_cast<unsigned long>(last));
        Send(editor, QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(from), to);
    }
    Send(editor, QsciScintilla::SCI_ENDUNDOACTION);
}
