#pragma once

#include "platform/editor/SourceEditor.h"
#include "platform/files/TextFile.h"

#include <QString>

#include <functional>
#include <string>

// The one way a document's text comes from its file, for a file opened and for one read again:
// the text streams from the file into the editor with the read's progress, never held whole
// beside it, and running out of memory is told as the file's error.
//
// Reads the file into the editor, in the given encoding or, when that is empty, in the one
// guessed with the system's code page for text that is not UTF-8. Throws FileError, with the
// reason "内存不足" when the text does not fit in memory. A name that is no regular file, or a
// file too large, is refused before the editor's text is touched, which then stays as it was.
// A read that fails once the old text has gone calls discard() before it throws: the editor
// holds only part of the file, which must not pass for the whole, and the memory it holds is
// wanted for telling the error. discard() must let the editor go.
TextFileInfo ReadDocumentFile(SourceEditor& editor, const QString& fileName,
                              const std::string& encoding, const WriteProgress& progress,
                              const std::function<void()>& discard);
