#include "debugging/DataLabel.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace {

bool IsLabelChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'?' || c == u'@' ||
           c == u'#' || c == u'~';
}

// The size of a data directive's element, reserving ones ("resw") included; 0 for another word.
std::uint32_t ElementSize(const QString& word) {
    static const std::array<std::pair<QLatin1String, std::uint32_t>, 8> Sizes{{
        {QLatin1String("b"), 1},
        {QLatin1String("w"), 2},
        {QLatin1String("d"), 4},
        {QLatin1String("q"), 8},
        {QLatin1String("t"), 10},
        {QLatin1String("o"), 16},
        {QLatin1String("y"), 32},
        {QLatin1String("z"), 64},
    }};
    const QString lower = word.toLower();
    QString suffix;
    if (lower.size() == 2 && lower.front() == u'd')
        suffix = lower.mid(1);
    else if (lower.size() == 4 && lower.startsWith(QLatin1String("res")))
        suffix = lower.mid(3);
    for (const auto& [name, size] : Sizes)
        if (suffix == name)
            return size;
    return 0;
}

bool IsReserve(const QString& word) {
    return word.startsWith(QLatin1String("res"), Qt::CaseInsensitive);
}

// A plain decimal or hexadecimal count ("16", "10h", "0x10"); none for an expression.
std::optional<std::uint32_t> PlainCount(QString text) {
    text = text.trimmed();
    bool ok = false;
    std::uint32_t value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toUInt(&ok, 16);
    else if (text.endsWith(QLatin1Char('h'), Qt::CaseInsensitive) && !text.isEmpty() &&
             text.front().isDigit())
        value = text.chopped(1).toUInt(&ok, 16);
    else
        value = text.toUInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// The text before a comment; a ';' in a string is the string's.
QString WithoutComment(const QString& line) {
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == u'\\' && quote == u'`')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u';') {
            return line.left(i);
        }
    }
    return line;
}

// The operands split at the commas outside strings.
QStringList Items(const QString& operands) {
    QStringList items;
    QString item;
    QChar quote;
    for (qsizetype i = 0; i < operands.size(); ++i) {
        const QChar c = operands[i];
        if (!quote.isNull()) {
            if (c == u'\\' && quote == u'`' && i + 1 < operands.size()) {
                item += c;
                item += operands[++i];
                continue;
            }
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u',') {
            items << item.trimmed();
            item.clear();
            continue;
        }
        item += c;
    }
    items << item.trimmed();
    return items;
}

// The bytes of a string operand ('hi', "hi", `a\n`); none for another operand. A backquoted
// string's escape is one byte, as NASM makes it for all but \u and \U.
std::optional<std::uint32_t> StringBytes(const QString& item) {
    if (item.size() < 2 || item.back() != item.front())
        return std::nullopt;
    const QChar quote = item.front();
    if (quote != u'\'' && quote != u'"' && quote != u'`')
        return std::nullopt;
    const QString inner = item.mid(1, item.size() - 2);
    if (quote != u'`') {
        if (inner.contains(quote))
            return std::nullopt;
        return static_cast<std::uint32_t>(inner.toUtf8().size());
    }
    std::uint32_t bytes = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\') {
            ++i;
            if (i < inner.size() && (inner[i] == u'u' || inner[i] == u'U'))
                return std::nullopt;
            // \xHH and \ooo are one byte each, their digits with them.
            if (i < inner.size() && inner[i] == u'x')
                for (int digits = 0;
                     digits < 2 && i + 1 < inner.size() && std::isxdigit(inner[i + 1].toLatin1());
                     ++digits)
                    ++i;
            else if (i < inner.size() && inner[i] >= u'0' && inner[i] <= u'7')
                for (int digits = 1; digits < 3 && i + 1 < inner.size() && inner[i + 1] >= u'0' &&
                                     inner[i + 1] <= u'7';
                     ++digits)
                    ++i;
            ++bytes;
        } else {
            bytes += static_cast<std::uint32_t>(QString(inner[i]).toUtf8().size());
        }
    }
    return bytes;
}

// The bytes of a directive with its operands.
std::uint32_t DataBytes(const QString& directive, const QString& operands) {
    const std::uint32_t size = ElementSize(directive);
    if (IsReserve(directive)) {
        const auto count = PlainCount(operands);
        return count && *count > 0 ? *count * size : size;
    }
    std::uint32_t bytes = 0;
    for (const QString& item : Items(operands)) {
        if (item.isEmpty())
            return size;
        if (const auto string = StringBytes(item))
            bytes += (std::max<std::uint32_t>(*string, 1) + size - 1) / size * size;
        else if (item.contains(QLatin1String("dup"), Qt::CaseInsensitive))
            return size;
        else
            bytes += size;
    }
    return bytes;
}

// The first word of the text and the rest after it.
std::pair<QString, QString> FirstWord(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !trimmed[end].isSpace())
        ++end;
    return {trimmed.left(end), trimmed.mid(end).trimmed()};
}

struct Statement {
    QString label;     // as written, its colon gone; empty where the line has none
    QString directive; // a data directive; empty where the line has none
    std::uint32_t bytes = 0;
};

// A line's label and data directive: "[label[:]] [times N] dX items".
Statement Parse(const QString& line) {
    Statement statement;
    auto [word, rest] = FirstWord(WithoutComment(line));
    if (word.isEmpty())
        return statement;
    bool colon = word.endsWith(QLatin1Char(':'));
    if (colon) {
        word.chop(1);
    } else if (const qsizetype at = word.indexOf(QLatin1Char(':')); at > 0) {
        // "buffer:times 16 db 0": the colon within the first word.
        rest = word.mid(at + 1) + QLatin1Char(' ') + rest;
        word = word.left(at);
        colon = true;
    }
    const bool directiveFirst =
        ElementSize(word) > 0 || word.compare(QLatin1String("times"), Qt::CaseInsensitive) == 0;
    if (directiveFirst && !colon) {
        rest = word + QLatin1Char(' ') + rest;
    } else {
        if (word.isEmpty() || word.front().isDigit() ||
            !std::all_of(word.begin(), word.end(), IsLabelChar))
            return statement;
        // Without a colon, a first word is a label only before data: "mov ax, 1" has none.
        const QString next = FirstWord(rest).first;
        if (!colon && ElementSize(next) == 0 &&
            next.compare(QLatin1String("times"), Qt::CaseInsensitive) != 0)
            return statement;
        statement.label = word;
    }
    auto [next, after] = FirstWord(rest);
    std::optional<std::uint32_t> times = 1;
    if (next.compare(QLatin1String("times"), Qt::CaseInsensitive) == 0) {
        // The count runs to the directive: "times 510-($-$$) db 0" has no plain one.
        static const QRegularExpression Directive(
            QStringLiteral(R"((?<![\w.$?@#~])(d[bwdqtoyz]|res[bwdqtoyz])(?![\w.$?@#~]))"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = Directive.match(after);
        if (!match.hasMatch())
            return statement;
        times = PlainCount(after.left(match.capturedStart()));
        next = match.captured(1);
        after = after.mid(match.capturedEnd()).trimmed();
    }
    if (ElementSize(next) == 0)
        return statement;
    statement.directive = next;
    const std::uint32_t bytes = DataBytes(next, after);
    statement.bytes = times ? bytes * *times : ElementSize(next);
    if (statement.bytes == 0)
        statement.bytes = ElementSize(next);
    return statement;
}

// The word of label characters around the column; empty where there is none.
QString WordAt(const QString& line, int column) {
    qsizetype start = std::min<qsizetype>(column, line.size());
    qsizetype end = start;
    while (start > 0 && IsLabelChar(line[start - 1]))
        --start;
    while (end < line.size() && IsLabelChar(line[end]))
        ++end;
    return line.mid(start, end - start);
}

} // namespace

std::optional<DataLabel> DataLabelAt(const QString& text, int line, int column) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (line < 0 || line >= lines.size())
        return std::nullopt;
    QString word = WordAt(lines[line], column);
    if (word.isEmpty() || word.front().isDigit())
        return std::nullopt;
    // A local label is its label's: the one in effect where the word is.
    QString global;
    std::vector<std::pair<QString, Statement>> statements;
    statements.reserve(static_cast<std::size_t>(lines.size()));
    for (qsizetype at = 0; at < lines.size(); ++at) {
        Statement statement = Parse(lines[at]);
        if (!statement.label.isEmpty() && !statement.label.startsWith(QLatin1Char('.')))
            global = statement.label;
        if (at == line && word.startsWith(QLatin1Char('.')))
            word = global + word;
        const QString full = statement.label.startsWith(QLatin1Char('.')) ? global + statement.label
                                                                          : statement.label;
        statements.emplace_back(full, std::move(statement));
    }
    for (std::size_t at = 0; at < statements.size(); ++at) {
        const auto& [name, statement] = statements[at];
        if (name != word)
            continue;
        if (!statement.directive.isEmpty())
            return DataLabel{name, statement.bytes};
        // "buffer:" alone: the data of the next line with any, where that line has no label.
        const QString rest = FirstWord(WithoutComment(lines[qsizetype(at)])).second;
        if (!rest.isEmpty())
            return std::nullopt;
        for (std::size_t next = at + 1; next < statements.size(); ++next) {
            const Statement& following = statements[next].second;
            if (WithoutComment(lines[qsizetype(next)]).trimmed().isEmpty())
                continue;
            if (following.label.isEmpty() && !following.directive.isEmpty())
                return DataLabel{name, following.bytes};
            return std::nullopt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}
