#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a regular file, read whole. Throws FileOpenError naming the file and the system's
// reason when it is missing, a folder, a FIFO or a device (never waited on), or unreadable.
QByteArray ReadWholeFile(const QString& fileName);
