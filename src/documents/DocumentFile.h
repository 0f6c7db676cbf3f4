#pragma once

#include "documents/Document.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/TextFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

// The one way a document's text comes from its file, for a file opened and for one read again,
// and the one way it goes back: the text streams between the file and the editor with the
// progress of the read or write, never held whole beside it unless an encoding makes it other
// bytes, and running out of memory is told as the file's error.
//
// Reads the file into the editor, in the given encoding or, when that is empty, in the one
// guessed with the system's code page for text that is not UTF-8. Throws FileError, with the
// reason "内存不足" when the text does not fit in memory. A name that is no regular file, or a
// file too large, is refused before the editor's text is touched, which then stays as it was.
// A read that fails once the old text has gone calls discard() before it throws: the editor
// holds only part of the file, which must not pass for the whole, and the memory it holds is
// wanted for telling the error. discard() must let the editor go, and may close the document
// fileName belongs to.
TextFileInfo ReadDocumentFile(SourceEditor& editor, const QString& fileName,
                              const std::string& encoding, const WriteProgress& progress,
                              const std::function<void()>& discard);

// Reads the document's text from the file (a full path), as ReadDocumentFile does, into its
// editor: the document is then as the file is, unmodified, named by the file, and the file's
// stamp is remembered as it was before the read, so that a change made during it is noticed; its
// lines' ends are the file's.
void ReadDocument(Document& document, const QString& fileName, const std::string& encoding,
                  const WriteProgress& progress, const std::function<void()>& discard);

// A document's text on its way to a file. The text is encoded first, so that what the
// encoding would lose can be asked about before anything is written; then write() streams it
// to the file with the write's progress.
class DocumentSave {
public:
    // Encodes the document's text in its encoding, every line ended by lineEnd; UTF-8 text
    // written with CR LF is taken as it is, not copied. Throws FileError, with the reason
    // "内存不足" when the encoded text does not fit in memory, which leaves the file untouched.
    DocumentSave(Document& document, const QString& fileName, LineEnd lineEnd);

    // Characters that the encoding cannot hold would be left out.
    bool lostCharacters() const { return m_bytes->lostCharacters(); }
    // Writes the file. The document is then as its file is: unmodified, the characters that
    // were lost gone from its text (one undo brings them back), its lines' ends those written,
    // and the file's stamp remembered as our own write. Throws FileError.
    void write(const WriteProgress& progress);

private:
    Document& m_document;
    QString m_fileName;
    LineEnd m_lineEnd;
    std::unique_ptr<EncodedText> m_bytes;
};
