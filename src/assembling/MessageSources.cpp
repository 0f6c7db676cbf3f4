#include "assembling/MessageSources.h"

#include "assembling/NasmMessage.h"
#include "platform/files/FileError.h"
#include "platform/files/WholeFile.h"

QString MessageSources::line(QStringView file, int line) {
    if (line <= 0)
        return {};
    const QString name = file.toString();
    auto lines = m_files.constFind(name);
    if (lines == m_files.constEnd()) {
        QStringList read;
        const QString path = ResolveMessageFile(file, m_folder);
        if (!path.isEmpty()) {
            try {
                // A hint quotes the line's code, which is ASCII but for its strings; the strings
                // of a source that is not UTF-8 show as replacement characters.
                read = QString::fromUtf8(ReadWholeFile(path)).split(u'\n');
            } catch (const FileError&) {
                // A file that cannot be read gives no line, and so no hint that quotes one.
            }
        }
        lines = m_files.insert(name, read);
    }
    QString text = lines->value(line - 1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}
