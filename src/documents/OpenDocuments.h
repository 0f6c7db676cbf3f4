#pragma once

#include <QString>

#include <vector>

class SourceEditor;

// What the message navigation and the debugger need of the open documents.
class OpenDocuments {
public:
    struct Document {
        SourceEditor* editor;
        QString fileName; // full native path; empty for a document never saved
    };

    virtual ~OpenDocuments() = default;

    // Every open document, in the order of its tab.
    virtual std::vector<Document> documents() const = 0;
    // The active document's editor, or nullptr with none open.
    virtual SourceEditor* activeEditor() const = 0;
    // Opens the file (a full path) as a new active document, its encoding guessed, and returns
    // its editor; a file open already under another name is made active instead. Throws on a
    // file error, naming the file and the reason.
    virtual SourceEditor* openFile(const QString& path) = 0;
    // Makes the editor's document the active one.
    virtual void activate(SourceEditor* editor) = 0;
};
