/*
 * Keeps the list of recent paths in a single settings string. Nothing is cached here: each change
 * reads the list, edits it and stores it whole, and an unchanged list is not written.
 */
#include "settings/RecentlyOpened.h"

#include "documents/SameFile.h"
#include "settings/Config.h"

namespace {

bool Keepable(const QString& path) {
    return !path.isEmpty() && !path.contains(QLatin1Char(';')) &&
           !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

void StorePaths(const QStringList& paths) {
    std::string value;
    for (const QString& path : paths)
        value += path.toStdString() + ';';
    SetRecentlyOpened(value);
}

} // namespace

QStringList RecentlyOpened() {
    QStringList paths;
    // Text after the last ";" names nothing, as in RecentFile.
    const QStringList parts = QString::fromStdString(GetRecentlyOpened()).split(QLatin1Char(';'));
    // The last part is skipped: "a;b;" splits into "a", "b" and "", while "a;b" yields only "a".
    // The limit counts accepted paths, so blanks and duplicates use up no places.
    for (qsizetype i = 0; i + 1 < parts.size() && paths.size() < MaxRecentlyOpened; ++i)
        if (!parts[i].trimmed().isEmpty() && !paths.contains(parts[i]))
            paths << parts[i];
    return paths;
}

void NoteRecentlyOpened(const QString& path) {
    if (!Keepable(path))
        return;
    QStringList paths = RecentlyOpened();
    if (!paths.isEmpty() && paths.first() == path)
        return;
    // A link and its target, or two paths to one file, are one file to open.
    paths.removeIf(
        [&path](const QString& listed) { return listed == path || SameFile(listed, path); });
    paths.prepend(path);
    // A new path before ten listed ones makes eleven, and the oldest drops off.
    StorePaths(paths.mid(0, MaxRecentlyOpened));
}

// Matches the exact string only; another name of the same file stays listed.
void ForgetRecentlyOpened(const QString& path) {
    QStringList paths = RecentlyOpened();
    if (paths.removeAll(path) > 0)
        StorePaths(paths);
}
