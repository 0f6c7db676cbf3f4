#pragma once

#include "documents/Questions.h"

#include <QList>
#include <QString>

#include <functional>

// When saving, closing, reloading and quitting ask the user, and what the answers lead to. The
// callers do the work (the writing, the dialogs, the closing); these decide.

// How a save of a document goes on.
enum class SaveRoute {
    Write,  // write it to its file
    SaveAs, // it has no file yet: choose a name first
    Stop,   // the user declined to write over another program's change
};
// named: the document has a file; changedOnDisk: another program changed that file since it was
// last read or written.
SaveRoute RouteSave(bool named, bool changedOnDisk, const QString& caption, Questions& questions);

// Whether a document may be written when the encoding cannot hold some of its characters
// (lostCharacters), bytes that could not be read would be dropped (droppedBytes), or the breaks
// of bytes that hold NUL would be written as reading made them (rewrittenBreaks): each is asked
// about, in that order.
bool MayWriteWithLosses(bool lostCharacters, bool droppedBytes, bool rewrittenBreaks,
                        const QString& caption, const QString& encoding, Questions& questions);

// Whether a document may close: an unmodified one may; a modified one when the user says not to
// save it, or says to and save() succeeds.
bool MayClose(bool modified, const QString& caption, Questions& questions,
              const std::function<bool()>& save);

// Whether the document may be read again on the user's command: unsaved changes are given up
// only when the user says so.
bool MayReload(bool modified, const QString& caption, Questions& questions);

// Whether the window may quit with the documents open, modified[i] telling whether the i-th (in
// tab order) has changes to lose. Every modified document is asked about first, in tab order,
// before anything closes: show(i) brings it into view and gives its caption, save(i) saves it.
// While more modified documents follow, the question also offers to save all the rest or none
// of them. A Cancel, or a save that fails or is declined, stops the quit there. Then
// storeOpenFiles() keeps the list of open files; when it throws, the user is asked whether to
// quit all the same, with the exception's text as the reason.
bool MayQuit(const QList<bool>& modified, const std::function<QString(int)>& show,
             const std::function<bool(int)>& save, const std::function<void()>& storeOpenFiles,
             Questions& questions);
