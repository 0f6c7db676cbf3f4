#pragma once

#include <QByteArray>

#include <span>
#include <string_view>

// Whether the file holds exactly these bytes, the pieces one after another, and nothing more.
// False as well when it cannot be read or is no regular file: only a file read whole can be
// said to hold them. Read in blocks and compared as it goes, so a large file is never held in
// memory.
bool FileHoldsExactly(const QByteArray& nativeName, std::span<const std::string_view> pieces);
