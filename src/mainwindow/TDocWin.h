#pragma once

#include <QString>

#include <string>

class SourceEditor;

// One open document: the record behind one tab.
struct TDocWin {
    SourceEditor* Editor = nullptr;
    QString FileName;          // full native path; empty until the document is first saved
    std::string Encoding;      // the encoding it was read in and is written back in
    bool DroppedBytes = false; // reading left out bytes that the encoding could not decode
};
