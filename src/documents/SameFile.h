#pragma once

#include <QString>

// Whether two names lead to one file on disk: the same path, another path to it, a symbolic
// link to it or another hard link. False when either leads to no file.
bool SameFile(const QString& a, const QString& b);
