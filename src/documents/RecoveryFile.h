#pragma once

#include "platform/files/FileStamp.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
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
    QDateTime time;             // when the text was taken whole
    qint64 textBytes = 0;       // the length of the text that follows, before its edits
};

// What reading a recovery file found of its text.
enum class RecoveryCondition {
    // All of it, its checksum right, and every edit after it that was written whole (or a file
    // of the first format, which has no checksum).
    Whole,
    Cut, // the file ends before the text does: the text holds what there is of it
    // The length is there but the checksum is wrong or missing, the text's or that of an edit
    // that more follow; or an edit does not fit the text. The text holds the edits before.
    Corrupt,
    TooLarge, // more than an editor holds: nothing of it is read
};

// A recovery file read back: the index and the editor's text, byte for byte.
struct RecoveryRecord {
    RecoveryIndex index;
    std::string text;
    RecoveryCondition condition = RecoveryCondition::Whole;
    qint64 recordedBytes = 0; // the text's length as the file records it, or as it holds it
};

// The bytes that precede the text in a recovery file; index.textBytes must be the text's length.
std::string FormatRecoveryIndex(const RecoveryIndex& index);

// The CRC-32 (zlib's) of bytes, continued from crc (0 to begin). Pure code: the forked writer,
// which may not allocate, runs it.
std::uint32_t RecoveryChecksum(std::uint32_t crc, std::string_view bytes);

// The line after the text, which carries its checksum: RecoveryTrailerBytes written into out,
// without allocating.
constexpr std::size_t RecoveryTrailerBytes = 16;
void FormatRecoveryTrailer(std::uint32_t crc, char* out);

// An edit to append to a recovery file, after its text's checksum or the edit before: the
// removed bytes at `at` replaced with the inserted ones (in the pieces the editor holds them
// in), with a checksum of its own. A keep that changed a little of a large text writes this
// instead of the whole text again.
std::string FormatRecoveryEdit(std::size_t at, std::size_t removed,
                               const std::array<std::string_view, 2>& inserted);

// Reads a recovery file, its edits applied; nothing when it is not one (a foreign file, or an
// index that is damaged). A text over the editor's limit is not read; a cut or corrupt one is
// read as far as it goes, a UTF-8 character cut at its end left out.
std::optional<RecoveryRecord> ReadRecoveryFile(const QString& path);

// What the user is told of a record that is not whole, naming the document as given; empty for
// a whole one.
QString RecoveryWarning(const RecoveryRecord& record, const QString& name);
