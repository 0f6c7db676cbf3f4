#pragma once

#include <QString>

#include <functional>
#include <span>
#include <string_view>

// Where nothing is lost by it, writes a new file beside the old one and puts it in the old
// one's place only once it is complete, so a write that fails (full disk, no permission, missing
// folder) leaves the old file as it was. The new file takes on the old one's owner, group, mode
// (set-id bits included) and extended attributes. Where it cannot (another user's file, a group
// this user is not in) or the old file has more names than one (hard links), the old file is
// written into instead, once the whole new content is on disk beside it; that copy goes when the
// write succeeded. When the write into the file fails, the file may hold part of the new content:
// the copy then stays, named in the reason. False with the system's reason when it fails.
bool WriteFileAtomically(const QString& fileName, std::string_view bytes, QString* reason);
// The same for bytes given in pieces, written one after another; progress, when given, is told
// the bytes written so far and the total after each write of the new file (a write into the old
// file that follows it is not told).
bool WriteFileAtomically(const QString& fileName, std::span<const std::string_view> pieces,
                         QString* reason, const std::function<void(qint64, qint64)>& progress = {});
