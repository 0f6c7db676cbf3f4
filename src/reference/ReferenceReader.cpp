/*
 * Parses the reference text line by line into entries. A line starting with @ opens an entry, and
 * the keyed lines after it fill the last one opened; indented lines continue the pseudo-code or
 * example above them. Flags rows are checked token by token by ReferenceLines, which also holds
 * the path for error messages. Once all lines are read, a second pass checks that each entry is
 * complete. The first error throws, so a caller gets the whole list or none of it.
 */
#include "reference/ReferenceReader.h"

#include <QRegularExpression>
#include <QStringDecoder>

// A format of its own rather than XML or JSON: the entries are written by hand, their
// pseudo-code is full of <, & and quotes, and a line-based text keeps each entry readable in a
// diff.

namespace {

const QStringList KnownFlags = {QStringLiteral("OF"), QStringLiteral("DF"),   QStringLiteral("IF"),
                                QStringLiteral("TF"), QStringLiteral("SF"),   QStringLiteral("ZF"),
                                QStringLiteral("AF"), QStringLiteral("PF"),   QStringLiteral("CF"),
                                QStringLiteral("NT"), QStringLiteral("IOPL"), QStringLiteral("RF"),
                                QStringLiteral("VM")};
// FlagEffectText and FlagsSummary handle the same five characters; a new effect has to be added
// there too.
const QString KnownEffects = QStringLiteral("*01?R");

class ReferenceLines {
public:
    explicit ReferenceLines(const QString& path) : m_path(path) {}

    // Never returns, so the code after a call may rely on the condition that was checked.
    [[noreturn]] void fail(int line, const QString& reason) const {
        throw ReferenceError(
            QStringLiteral("%1:%2: %3").arg(m_path).arg(line).arg(reason).toStdString());
    }

    FlagsRow flagsRow(int line, const QString& value) const {
        FlagsRow row;
        QString tokens = value;
        // An ASCII or a full-width colon ends the condition: “移 1 位：OF=* CF=*” gives the condition
        // “移 1 位” and two tokens. Without a colon the whole value is tokens and the condition
        // stays empty.
        const qsizetype colon = value.indexOf(QRegularExpression(QStringLiteral("[:：]")));
        if (colon >= 0) {
            row.when = value.left(colon).trimmed();
            tokens = value.mid(colon + 1);
        }
        for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype equals = token.indexOf(QLatin1Char('='));
            const QString flag = token.left(equals);
            // Exactly one character must follow the equals sign: CF=* has it at 2 and a size of 4.
            // Both “CF=” and “CF=01” fail.
            if (equals < 0 || token.size() != equals + 2 || !KnownFlags.contains(flag) ||
                !KnownEffects.contains(token.back()))
                fail(
                    line,
                    QStringLiteral("标志“%1”应写成 标志=效果（效果为 * 0 1 ? R 之一）").arg(token));
            if (row.effects.contains(flag))
                fail(line, QStringLiteral("标志 %1 写了两次").arg(flag));
            row.effects.insert(flag, token.back());
        }
        return row;
    }

private:
    QString m_path;
};

// Lines of one text join with a space, but for a Chinese full stop, after which none is set.
void AppendText(QString& text, const QString& more) {
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("。")))
        text += QLatin1Char(' ');
    text += more;
}

} // namespace

std::vector<ReferenceEntry> ReadReference(const QByteArray& bytes, const QString& path) {
    const ReferenceLines lines(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        lines.fail(1, QStringLiteral("不是 UTF-8 文本"));
    std::vector<ReferenceEntry> entries;
    // Runs parallel to entries: the line of each @, for errors found after the loop.
    std::vector<int> starts;
    // The block that indented lines belong to: pseudo-code or the example.
    QString* block = nullptr;
    int number = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++number;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Tested before blank lines and #, so a block can hold both when they are indented. Only
        // two spaces are removed; deeper indentation stays in the text.
        if (line.startsWith(QLatin1String("  "))) {
            if (!block)
                lines.fail(number, QStringLiteral("缩进的行只能跟在 code 或 example 之后"));
            if (!block->isEmpty())
                *block += QLatin1Char('\n');
            *block += line.mid(2);
            continue;
        }
        // Any line that is not indented ends the block, even an empty one. This also drops the
        // pointer into the last entry before push_back can move the entries.
        block = nullptr;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('@'))) {
            ReferenceEntry entry;
            entry.names = line.mid(1).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (entry.names.isEmpty())
                lines.fail(number, QStringLiteral("@ 后面缺少名称"));
            entries.push_back(std::move(entry));
            starts.push_back(number);
            continue;
        }
        if (entries.empty())
            lines.fail(number, QStringLiteral("第一个条目（@名称）之前不能有内容"));
        ReferenceEntry& entry = entries.back();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString key = space < 0 ? line : line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1).trimmed();
        // A repeated zh, kind, cpu or example replaces the earlier value, while form, does, row
        // and flags add to it.
        if (key == QLatin1String("zh"))
            entry.chinese = value;
        else if (key == QLatin1String("kind"))
            entry.kind = value;
        else if (key == QLatin1String("cpu"))
            entry.processor = value;
        else if (key == QLatin1String("form"))
            entry.forms << value;
        else if (key == QLatin1String("does"))
            AppendText(entry.description, value);
        else if (key == QLatin1String("row"))
            entry.rows.push_back(value.split(QLatin1Char('|')));
        else if (key == QLatin1String("flags")) {
            // “flags -” sets hasFlags but adds no row, which records that the instruction leaves
            // all flags alone.
            entry.hasFlags = true;
            if (value != QLatin1String("-"))
                entry.flags.push_back(lines.flagsRow(number, value));
        } else if (key == QLatin1String("code") && value.isEmpty())
            block = &entry.pseudoCode;
        else if (key == QLatin1String("example")) {
            entry.example = value;
            block = &entry.example;
        } else
            lines.fail(number, QStringLiteral("不认识的项“%1”").arg(key));
    }
    // Checked only now because an entry's items may come in any order.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ReferenceEntry& entry = entries[i];
        if (entry.chinese.isEmpty() || entry.description.isEmpty())
            lines.fail(starts[i],
                       QStringLiteral("条目 %1 缺少 zh 或 does").arg(entry.names.front()));
        // A processor marks an instruction, which must state its flags, if only with “-”;
        // otherwise a forgotten line would look like no change.
        if (!entry.processor.isEmpty() && !entry.hasFlags)
            lines.fail(starts[i], QStringLiteral("指令 %1 缺少 flags 行").arg(entry.names.front()));
    }
    return entries;
}
