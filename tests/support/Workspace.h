#pragma once

#include "Files.h"
#include "settings/Config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A temporary working folder, made current, with its own vexlo2.ini and (unless told
// otherwise) a copy of the shipped asm8086.xml: the editor's start-up folder in a test.
class Workspace {
public:
    explicit Workspace(const QByteArray& settings = {}, bool withSyntax = true)
        : m_previous(QDir::currentPath()) {
        QDir::setCurrent(m_dir.path());
        if (withSyntax)
            QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"), path("asm8086.xml"));
        if (!settings.isEmpty())
            write("vexlo2.ini", settings);
        OpenSettings(path("vexlo2.ini").toStdString());
    }
    ~Workspace() { QDir::setCurrent(m_previous); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString file = path(name);
        WriteBytes(file, bytes);
        return file;
    }

    QByteArray read(const QString& name) const {
        QFile in(path(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};
