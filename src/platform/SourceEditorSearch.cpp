#include "platform/SourceEditor.h"

namespace {

long ScintillaSearchFlags(SourceEditor::SearchFlags flags) {
    long result = 0;
    if (flags & SourceEditor::MatchCase)
        result |= QsciScintillaBase::SCFIND_MATCHCASE;
    if (flags & SourceEditor::WholeWord)
        result |= QsciScintillaBase::SCFIND_WHOLEWORD;
    return result;
}

} // namespace

// Scintilla's target search works on byte positions in its own buffer; nothing of the text is
// copied, whatever its size.
bool SourceEditor::findNext(const QString& text, SearchFlags flags) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return false;
    SendScintilla(SCI_SETSEARCHFLAGS, ScintillaSearchFlags(flags));
    const long length = SendScintilla(SCI_GETLENGTH);
    const long selectionStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selectionEnd = SendScintilla(SCI_GETSELECTIONEND);
    const bool backward = flags & Backward;
    // A target from a later position to an earlier one is searched backwards.
    const auto search = [&](long from, long to) {
        SendScintilla(SCI_SETTARGETRANGE, from, to);
        return SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(bytes.size()),
                             bytes.constData());
    };
    long found = backward ? search(selectionStart, 0) : search(selectionEnd, length);
    if (found < 0)
        found = backward ? search(length, selectionStart) : search(0, selectionEnd);
    if (found < 0)
        return false;
    const long end = SendScintilla(SCI_GETTARGETEND);
    // The match may sit on a folded or scrolled-away line: the caret goes to it and the view
    // follows.
    SendScintilla(SCI_ENSUREVISIBLEENFORCEPOLICY, SendScintilla(SCI_LINEFROMPOSITION, found));
    SendScintilla(SCI_SETSEL, found, end);
    return true;
}

qsizetype SourceEditor::replaceAll(const QString& text, const QString& replacement,
                                   SearchFlags flags) {
    const QByteArray bytes = text.toUtf8();
    const QByteArray with = replacement.toUtf8();
    if (bytes.isEmpty())
        return 0;
    SendScintilla(SCI_SETSEARCHFLAGS, ScintillaSearchFlags(flags));
    qsizetype count = 0;
    SendScintilla(SCI_BEGINUNDOACTION);
    long from = 0;
    for (;;) {
        SendScintilla(SCI_SETTARGETRANGE, from, SendScintilla(SCI_GETLENGTH));
        if (SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(bytes.size()),
                          bytes.constData()) < 0)
            break;
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
        // The search goes on after the replacement, so a replacement that holds the text is
        // not replaced again.
        from = SendScintilla(SCI_GETTARGETEND);
        ++count;
    }
    SendScintilla(SCI_ENDUNDOACTION);
    return count;
}
