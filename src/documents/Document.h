#pragma once

#include "documents/DiskState.h"
#include "documents/RecoveryJournal.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/LineEnds.h"

#include <QString>

#include <string>

// One open document: its text lives in the editor it is shown in, and with the text its
// breakpoints, which are the editor's markers so that they move with their lines. The window
// knows it by its designer's name, TDocWin, whose field names it keeps.
struct Document {
    SourceEditor* Editor = nullptr;
    QString FileName;             // full native path; empty until the document is first saved
    std::string Encoding;         // the encoding it was read in and is written back in
    bool DroppedBytes = false;    // reading left out bytes that the encoding could not decode
    bool RewrittenBreaks = false; // reading made the breaks of bytes holding NUL CR LF
    bool ByteOrderMark = false; // "ucs2le"/"ucs2be": the file starts with a mark, kept out of text
    // How the file's lines end (most of them, when MixedLineEnds): the editor's text has CR LF
    // whatever the file holds.
    LineEnd LineEnding = LineEnd::CRLF;
    bool MixedLineEnds = false;
    // The file must be written again for a reason outside the text: a new encoding, or a file
    // that went away.
    bool UnsavedOutsideText = false;
    DiskState Disk;     // the file as last read or written, to notice other programs' changes
    int RecoveryId = 0; // names its recovery file
    bool RecoveryDirty = false;   // the text changed since its recovery file was last written
    RecoveryJournal RecoveryKept; // what its recovery file holds

    bool IsModified() const { return UnsavedOutsideText || Editor->isModified(); }
};
