#pragma once

#include "Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

// What another program does to a file that is open here.
enum class OtherProgram {
    Untouched,
    Appends,
    // One letter changed and the modification time put back: only what else the file's stamp
    // holds can tell.
    RewritesSameSize,
    // A new file with more text renamed over it, as many editors save.
    RenamesOver,
    // The same text in a new file renamed over it: only the file's identity changed.
    RenamesOverSameText,
    // A symbolic link to the same text, in target.asm beside it, put in its place.
    LinksInstead,
    Deletes,
    MovesAway,
};

// Does it to the file; the content it has then, or nothing when it is gone.
inline QByteArray ChangeFile(const QString& file, OtherProgram how) {
    const QByteArray path = QFile::encodeName(file);
    const QByteArray before = ReadBytes(file);
    const QDir folder = QFileInfo(file).dir();
    switch (how) {
    case OtherProgram::Untouched:
        return before;
    case OtherProgram::Appends:
        WriteBytes(file, before + "; added\r\n");
        return before + "; added\r\n";
    case OtherProgram::RewritesSameSize: {
        struct stat old {};
        ::stat(path.constData(), &old);
        QByteArray now = before;
        now[0] = now[0] == 'm' ? 'M' : 'm';
        WriteBytes(file, now);
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
        return now;
    }
    case OtherProgram::RenamesOver:
    case OtherProgram::RenamesOverSameText: {
        const QByteArray now =
            how == OtherProgram::RenamesOver ? before + "; renamed over\r\n" : before;
        const QString temporary = file + ".new";
        WriteBytes(temporary, now);
        if (std::rename(QFile::encodeName(temporary).constData(), path.constData()) != 0)
            qFatal("cannot rename %s over %s", qPrintable(temporary), qPrintable(file));
        return now;
    }
    case OtherProgram::LinksInstead: {
        const QString target = folder.filePath(QStringLiteral("target.asm"));
        WriteBytes(target, before);
        if (!QFile::remove(file) || !QFile::link(target, file))
            qFatal("cannot put a link to %s in place of %s", qPrintable(target), qPrintable(file));
        return before;
    }
    case OtherProgram::Deletes:
        if (!QFile::remove(file))
            qFatal("cannot remove %s", qPrintable(file));
        return {};
    case OtherProgram::MovesAway:
        if (!QFile::rename(file, folder.filePath(QStringLiteral("moved.asm"))))
            qFatal("cannot move %s away", qPrintable(file));
        return {};
    }
    qFatal("no such change");
}
