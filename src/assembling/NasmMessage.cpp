#include "assembling/NasmMessage.h"

#include <QDir>
#include <QLatin1StringView>

namespace {

struct KindName {
    QLatin1StringView name; // what follows the colon that ends the file name or line number
    NasmMessageKind kind;
};

constexpr KindName Kinds[] = {
    {QLatin1StringView(" error:"), NasmMessageKind::Error},
    {QLatin1StringView(" warning:"), NasmMessageKind::Warning},
    {QLatin1StringView(" fatal:"), NasmMessageKind::Fatal},
    {QLatin1StringView(" note:"), NasmMessageKind::Note},
};

// More digits than this are no line number NASM would print, and would overflow an int.
constexpr qsizetype MaxLineDigits = 9;

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace {

// A disk layout's error as 运行 prints it, "c08.disk:3: text": an error at that line, so that it
// is coloured, marked and led to like NASM's own.
std::optional<NasmMessage> ParseLayoutMessage(QStringView line) {
    static constexpr QStringView Suffix = u".disk:";
    const qsizetype suffix = line.indexOf(Suffix, 0, Qt::CaseInsensitive);
    if (suffix <= 0)
        return std::nullopt;
    const qsizetype digits = suffix + Suffix.size();
    qsizetype end = digits;
    while (end < line.size() && IsAsciiDigit(line[end]))
        ++end;
    if (end == digits || end - digits > MaxLineDigits || !line.sliced(end).startsWith(u": "))
        return std::nullopt;
    NasmMessage message;
    message.file = line.first(digits - 1);
    message.line = line.sliced(digits, end - digits).toInt();
    message.text = line.sliced(end + 2);
    return message;
}

} // namespace

std::optional<NasmMessage> ParseNasmMessage(QStringView line) {
    // Starting at 1 keeps the name before the kind from being empty.
    for (qsizetype colon = line.indexOf(u':', 1); colon >= 0;
         colon = line.indexOf(u':', colon + 1)) {
        const QStringView after = line.sliced(colon + 1);
        for (const auto& [name, kind] : Kinds) {
            if (!after.startsWith(name))
                continue;
            NasmMessage message;
            message.kind = kind;
            QStringView text = after.sliced(name.size());
            if (text.startsWith(u' '))
                text = text.sliced(1);
            message.text = text;

            qsizetype digits = colon;
            while (digits > 0 && IsAsciiDigit(line[digits - 1]))
                --digits;
            const qsizetype count = colon - digits;
            if (count > 0 && count <= MaxLineDigits && digits >= 2 && line[digits - 1] == u':') {
                message.file = line.first(digits - 1);
                message.line = line.sliced(digits, count).toInt();
            } else {
                message.file = line.first(colon);
            }
            return message;
        }
    }
    return ParseLayoutMessage(line);
}

QString ResolveMessageFile(QStringView file, const QString& sourceFolder) {
    if (file.isEmpty())
        return {};
    const QString name = QDir::fromNativeSeparators(file.toString());
    // Qt takes a leading ':' for its own resources; to NASM it is the first letter of a name.
    if (!name.startsWith(u':') && QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    if (sourceFolder.isEmpty())
        return {};
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(sourceFolder)).absolutePath() + u'/' +
                           name);
}
