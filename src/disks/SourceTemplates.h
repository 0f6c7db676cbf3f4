#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The sources 文件 > 从模板新建 writes for the course books' chapters: a boot sector, an MBR
// that loads a user program from LBA 100 with its disk layout, a protected-mode skeleton. Each
// prints through the screen and port E9h and ends the run with status 0 (port F4h).
struct TemplateFile {
    QString name;
    QByteArray text; // UTF-8, LF line ends
};

struct SourceTemplate {
    QString title;             // the menu item
    QList<TemplateFile> files; // the last is the one to run (and shown first)
};

const QList<SourceTemplate>& SourceTemplates();
