#pragma once

#include <QString>

#include <functional>
#include <span>
#include <string_view>

// Writes a new file beside the old one and puts it in the old one's place only once it is
// complete, so a write that fails (full disk, no permission, missing folder) leaves the old file
// as it was. The new file takes on the old one's owner, group, mode (set-id bits included) and
// extended attributes. Where it cannot (another user's file, a group this user is not in), the
// old file has more names than one (hard links) or its folder takes no new file, the old file is
// written into instead: room for the whole new length is made first and the old content kept
// aside (beside it, else in memory), so that a write that fails puts it back. Should even that
// fail, the kept copy stays, named in the reason, until the next successful write of the file.
// A symbolic link, or a chain of them, is written through to its final target. False with the
// system's reason when it fails.
// The files made beside the old one carry this process's id in their names (SaveNames.h), and
// while it writes, the save leaves a marker in the folder set by SetSaveMarkerFolder: temporaries
// of a writer that no longer runs are removed at the next save of the file, and a start after a
// kill finds, through the marker, a file left half-written beside its kept copy.
bool WriteFileAtomically(const QString& fileName, std::string_view bytes, QString* reason);
// The same for bytes given in pieces, written one after another; progress, when given, is told
// the bytes written so far and the total after each write of the new file (a write into the old
// file that follows it is not told).
bool WriteFileAtomically(const QString& fileName, std::span<const std::string_view> pieces,
                         QString* reason, const std::function<void(qint64, qint64)>& progress = {});
