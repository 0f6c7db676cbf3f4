#pragma once

#include "documents/DiskState.h"
#include "platform/editor/SourceEditor.h"

#include <QString>

#include <string>

// One open document: the record behind one tab.
struct TDocWin {
    SourceEditor* Editor = nullptr;
    QString FileName;           // full native path; empty until the document is first saved
    std::string Encoding;       // the encoding it was read in and is written back in
    bool DroppedBytes = false;  // reading left out bytes that the encoding could not decode
    bool ByteOrderMark = false; // "ucs2le"/"ucs2be": the file starts with a mark, kept out of text
    // The file must be written again for a reason outside the text: a new encoding, or a file
    // that went away.
    bool UnsavedOutsideText = false;
    DiskState Disk; // the file as last read or written, to notice other programs' changes

    bool IsModified() const { return UnsavedOutsideText || Editor->isModified(); }
};
