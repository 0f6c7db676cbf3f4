#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's bytes, or a text saying why there are none, which no expected content matches.
inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable: " + file.errorString().toUtf8() + ">";
    return file.readAll();
}
