#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// The source lines that NASM's messages name, as NASM read them from disk: each file is read
// once, at its first message, and kept for the rest of the run.
class MessageSources {
public:
    // NASM ran in sourceFolder; the names in its messages are relative to it.
    explicit MessageSources(QString sourceFolder) : m_folder(std::move(sourceFolder)) {}

    // Line number line (from 1) of the file a message names; empty when there is no such
    // line or the file cannot be read.
    QString line(QStringView file, int line);

private:
    QString m_folder;
    QHash<QString, QStringList> m_files; // by the name as NASM printed it
};
