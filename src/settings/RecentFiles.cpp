/*
 * Turns a list of file names into one settings string and back, with ";" closing each name in both
 * directions.
 */
#include "settings/RecentFiles.h"

#include "platform/AsciiText.h"
#include "settings/Config.h"

#include <string>
#include <string_view>

std::optional<QStringList> ReadRecentFiles() {
    const std::string stored = GetRecentFiles();
    const std::string_view list = TrimControlBytes(stored);
    if (list.empty())
        return std::nullopt;
    QStringList names;
    for (std::size_t start = 0;;) {
        // For "a.asm;;b.asm;x" this gives a.asm and b.asm: the empty name fails end > start, and x
        // has no ";" behind it.
        const std::size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            break;
        if (end > start)
            names << QString::fromUtf8(list.data() + start, static_cast<qsizetype>(end - start));
        start = end + 1;
    }
    return names;
}

void WriteRecentFiles(const QStringList& names) {
    std::string list;
    for (const QString& name : names) {
        if (!name.isEmpty() && !name.contains(QLatin1Char('\n')) &&
            !name.contains(QLatin1Char('\r')))
            list += name.toStdString() + ';';
    }
    SetRecentFiles(list);
}
