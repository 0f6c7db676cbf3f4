#pragma once

#include "reference/ReferenceEntry.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

// Raised when the reference cannot be read; what() reads "file:line: reason" ("file: reason"
// when the file cannot be read at all).
class ReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entries of a reference file (UTF-8, format in data/x86-reference-format.md), in file
// order; path names the file in errors. Throws ReferenceError on the first line it cannot use.
std::vector<ReferenceEntry> ReadReference(const QByteArray& bytes, const QString& path);
