#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>

// File names as the file system resolves them (links followed), each asked of it once: the
// debugger compares the open documents with the files of the programs at every command and
// stop. A file that is gone keeps its absolute path.
class CanonicalPaths {
public:
    QString of(const QString& path) {
        auto known = m_known.constFind(path);
        if (known == m_known.constEnd()) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            known = m_known.insert(path, canonical.isEmpty() ? QFileInfo(path).absoluteFilePath()
                                                             : canonical);
        }
        return *known;
    }
    void clear() { m_known.clear(); }

private:
    QHash<QString, QString> m_known;
};
