#pragma once

#include "platform/files/FileStamp.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

// What a recovery file says about the document whose text it holds: a short index of text lines
// before the text itself, so that one rename makes both appear together.
struct RecoveryIndex {
    QString fileName;           // full native path; empty for a document never saved
    QString caption;            // the tab's caption, which names a document never saved
    std::string encoding;       // the encoding the document is written in when saved
    bool byteOrderMark = false; // "ucs2le"/"ucs2be": the file starts with a mark
    FileStamp disk;             // the file as the document last read or wrote it
    QDateTime time;             // when the text was taken
};

// A recovery file read back: the index and the editor's text, byte for byte.
struct RecoveryRecord {
    RecoveryIndex index;
    std::string text;
};

// The bytes that precede the text in a recovery file.
std::string FormatRecoveryIndex(const RecoveryIndex& index);

// Reads a recovery file; nothing when it is not one (a foreign or damaged file).
std::optional<RecoveryRecord> ReadRecoveryFile(const QString& path);
