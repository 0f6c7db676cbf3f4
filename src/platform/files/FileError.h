#pragma once

#include "platform/GoOnOnly.h"

#include <QString>

#include <stdexcept>

// A file that could not be read or written. The text names the file and the system's reason,
// since it is shown to the user as it stands.
class FileError : public std::runtime_error {
public:
    FileError(const QString& what, const QString& fileName, const QString& reason)
        : std::runtime_error(
              QStringLiteral("%1“%2”：%3").arg(what, fileName, reason).toStdString()) {}
    // A text that names the file itself.
    explicit FileError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A file that could not be opened or read: the command that wanted it ends and the program goes
// on, so its report offers nothing but going on.
class FileOpenError : public FileError, public GoOnOnly {
public:
    using FileError::FileError;
};
