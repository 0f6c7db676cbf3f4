#pragma once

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
