/*
 * Turns a text table of message patterns into entries, then finds for one NASM message the first
 * entry whose explanation can be filled in. Load decodes the file and hands the text to Parse,
 * which gathers lines into an entry up to a blank line, compiles its patterns and files it by the
 * start of its message. hintFor lets candidates narrow the entries, then tries each in table order
 * against the message and, where the entry asks for it, against the source line. The names a hint
 * uses are checked while the table is read, so at lookup a placeholder can be empty but not
 * unknown.
 */
#include "assembling/NasmHints.h"

#include "assembling/SourceStatement.h"
#include "platform/files/WholeFile.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>

const QString NasmHints::LinePrefix = QStringLiteral("提示：");

namespace {

// How many characters of a pattern's literal start the entries are indexed by.
constexpr qsizetype HintStartLength = 4;

const QString MessageKey = QStringLiteral("消息");
const QString SourceKey = QStringLiteral("源行");
const QString HintKey = QStringLiteral("提示");

// The placeholders that come from the source line rather than from the message.
const QString StatementName = QStringLiteral("源行");
const QString InstructionName = QStringLiteral("指令");
const QString MnemonicName = QStringLiteral("助记符");
const QString OperandsName = QStringLiteral("操作数");
const QString ByteFormName = QStringLiteral("字节写法");
const QString WordFormName = QStringLiteral("字写法");
const QString DwordFormName = QStringLiteral("双字写法");

// Parse accepts a hint's placeholder on the strength of this list, and SourceParts::value supplies
// it. A new name belongs in both: listed here alone it would stay empty, and its entry would never
// give a hint.
bool IsSourcePlaceholder(const QString& name) {
    for (const QString* known : {&StatementName, &InstructionName, &MnemonicName, &OperandsName,
                                 &ByteFormName, &WordFormName, &DwordFormName})
        if (name == *known)
            return true;
    return false;
}

// NASM ends a warning with the option that controls it ("[-w+number-overflow]"); the table's
// patterns leave it out.
QStringView WithoutWarningOption(QStringView text) {
    // The message patterns are anchored at the end, so the option has to go before matching:
    // "value overflow [-w+number-overflow]" becomes "value overflow". A text that ends in "]" but
    // holds no "[-w" stays whole.
    if (!text.endsWith(u']'))
        return text;
    const qsizetype open = text.lastIndexOf(u"[-w");
    if (open < 0)
        return text;
    return text.first(open).trimmed();
}

// The parts of the source line that placeholders name, worked out once and only when asked.
class SourceParts {
public:
    // Keeps only a view, so the line's characters must outlive this object.
    explicit SourceParts(QStringView line) : m_line(line) {}

    const QString& instruction() {
        if (!m_ready) {
            m_ready = true;
            m_statement = SourceStatement(m_line);
            m_instruction = StatementInstruction(m_statement);
            const qsizetype space = m_instruction.indexOf(u' ');
            // The split is at the first space only: "mov byte [x],1" gives "mov" and "byte [x],1".
            // An instruction without a space, such as "ret", has no operands, so a hint that asks
            // for them is not filled.
            m_mnemonic = space < 0 ? m_instruction : m_instruction.first(space);
            m_operands = space < 0 ? QString() : m_instruction.sliced(space + 1);
        }
        return m_instruction;
    }

    QString value(const QString& name) {
        // Fills the cached members that the branches below return.
        instruction();
        if (name == StatementName)
            return m_statement;
        if (name == InstructionName)
            return m_instruction;
        if (name == MnemonicName)
            return m_mnemonic;
        if (name == OperandsName)
            return m_operands;
        if (name == ByteFormName)
            return WithOperandSize(m_instruction, u"byte");
        if (name == WordFormName)
            return WithOperandSize(m_instruction, u"word");
        if (name == DwordFormName)
            return WithOperandSize(m_instruction, u"dword");
        return {};
    }

private:
    QStringView m_line;
    bool m_ready = false;
    QString m_statement;
    QString m_instruction;
    QString m_mnemonic;
    QString m_operands;
};

// Reads one table: its entries line by line, each fault named with the file and the line.
class HintTableReader {
public:
    explicit HintTableReader(const QString& fileName)
        : m_fileName(QDir::toNativeSeparators(fileName)) {}

    // Does not return, which its callers count on: Parse goes on to write through pointers that
    // are still null when the key is unknown.
    [[noreturn]] void fail(qsizetype line, const QString& reason) const {
        throw NasmHintsError(QStringLiteral("%1:%2: %3").arg(m_fileName).arg(line).arg(reason));
    }

    // A text with {name} placeholders ({{ and }} stand for braces) as literal text and names.
    template <typename Piece>
    QList<Piece> pieces(QStringView text, qsizetype line, const QString& key) const {
        QList<Piece> parts;
        QString literal;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Doubled braces are tested first, reading from the left, so "{{{x}" is a literal "{"
            // followed by the placeholder x. With the tests below first, "{{" would open a
            // placeholder.
            if ((c == u'{' || c == u'}') && i + 1 < text.size() && text[i + 1] == c) {
                literal += c;
                ++i;
            } else if (c == u'}') {
                fail(line, QStringLiteral("“%1”里的“}”前没有“{”（字面的花括号写成“}}”）").arg(key));
            } else if (c == u'{') {
                const qsizetype close = text.indexOf(u'}', i + 1);
                if (close < 0)
                    fail(line, QStringLiteral("“%1”里的“{”没有配对的“}”（字面的花括号写成“{{”）")
                                   .arg(key));
                const QString name = text.sliced(i + 1, close - i - 1).trimmed().toString();
                if (name.isEmpty() || name.contains(u'{'))
                    fail(line, QStringLiteral("“%1”里有一个没有名字的占位符").arg(key));
                // The text gathered so far becomes a piece of its own, and the exchange leaves
                // literal empty for what follows. Two literal pieces therefore never stand side by
                // side.
                if (!literal.isEmpty())
                    parts.append({std::exchange(literal, {}), false});
                parts.append({name, true});
                i = close;
            } else {
                literal += c;
            }
        }
        if (!literal.isEmpty())
            parts.append({literal, false});
        return parts;
    }

private:
    QString m_fileName;
};

} // namespace

NasmHints NasmHints::Load(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so the type must be
    // spelled out here: with auto, hasError below would be asked before any byte was decoded.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw NasmHintsError(QStringLiteral("%1: 不是 UTF-8 文本，请以 UTF-8 编码保存")
                                 .arg(QDir::toNativeSeparators(fileName)));
    return Parse(text, fileName);
}

NasmHints NasmHints::Parse(QStringView text, const QString& fileName) {
    const HintTableReader reader(fileName);
    NasmHints table;

    // The entry being read: its three lines' values and where each was.
    QString message, source, hint;
    // Lines count from 1, so 0 means that the entry has no such line yet.
    qsizetype messageLine = 0, sourceLine = 0, hintLine = 0, firstLine = 0;
    // Closes the entry being read and clears the state for the next one. With no entry begun it
    // does nothing, so several blank lines in a row are harmless.
    const auto finishEntry = [&] {
        if (firstLine == 0)
            return;
        if (messageLine == 0)
            reader.fail(firstLine, QStringLiteral("这一条没有“消息：”"));
        if (hintLine == 0)
            reader.fail(firstLine, QStringLiteral("这一条没有“提示：”"));

        Entry entry;
        QString pattern = QStringLiteral("^");
        QString literalStart;
        bool literalOnly = true;
        for (const Piece& piece : reader.pieces<Piece>(message, messageLine, MessageKey)) {
            if (!piece.placeholder) {
                pattern += QRegularExpression::escape(piece.text);
                // Only text before the first placeholder is certain to start the message, so only
                // that may serve as the index key.
                if (literalOnly)
                    literalStart += piece.text;
                continue;
            }
            literalOnly = false;
            // hintFor finds a value by the name's first position in messageNames, so a second
            // group of the same name could never be reached.
            if (entry.messageNames.contains(piece.text))
                reader.fail(messageLine,
                            QStringLiteral("“消息”里的占位符 {%1} 出现了不止一次").arg(piece.text));
            entry.messageNames.append(piece.text);
            // As little as will do, so that the literal text after it finds its place; it may
            // be empty ("parameter{s}"), but an empty value fills no hint.
            pattern += QStringLiteral("(.*?)");
        }
        // Anchored at both ends, the pattern must cover the whole message. Without the "$" a lazy
        // group at the end would match nothing and its value would be empty. Escaped literals add
        // no groups, which keeps group i + 1 in step with messageNames[i].
        entry.message.setPattern(pattern + u'$');

        if (sourceLine != 0) {
            QRegularExpression expression(source, QRegularExpression::CaseInsensitiveOption);
            if (!expression.isValid())
                reader.fail(sourceLine,
                            QStringLiteral("“源行”的正则表达式有误（第 %1 个字符处）：%2")
                                .arg(expression.patternErrorOffset() + 1)
                                .arg(expression.errorString()));
            // Unnamed groups appear in this list as empty strings. They match no placeholder,
            // since pieces refuses an empty name.
            entry.sourceNames = expression.namedCaptureGroups();
            entry.source = std::move(expression);
        }

        entry.hint = reader.pieces<Piece>(hint, hintLine, HintKey);
        for (const Piece& piece : std::as_const(entry.hint))
            if (piece.placeholder && !entry.messageNames.contains(piece.text) &&
                !entry.sourceNames.contains(piece.text) && !IsSourcePlaceholder(piece.text))
                reader.fail(hintLine,
                            QStringLiteral("“提示”里的 {%1} 既不是“消息”里的占位符，也不是"
                                           "“源行”的命名分组，也不是源行的内置占位符")
                                .arg(piece.text));

        table.m_entries.append(std::move(entry));
        // Entries are indexed in the order they are appended, so the numbers in each index list
        // rise; the merge in candidates depends on that.
        table.index(table.m_entries.size() - 1, literalStart);
        message.clear();
        source.clear();
        hint.clear();
        messageLine = sourceLine = hintLine = firstLine = 0;
    };

    qsizetype lineNumber = 0;
    for (QStringView rawLine : text.tokenize(u'\n')) {
        // Blank lines and comments count too, so that an error names the line an editor shows.
        ++lineNumber;
        if (rawLine.endsWith(u'\r'))
            rawLine.chop(1);
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty()) {
            finishEntry();
            continue;
        }
        // A comment does not end the entry: it may stand between an entry's lines.
        if (line.startsWith(u'#'))
            continue;
        // Whichever colon comes first ends the key, full-width or ASCII, and later ones belong to
        // the value: "消息: a：b" has the value "a：b". A line with neither gets an empty key and is
        // refused below.
        qsizetype colon = line.indexOf(u'：');
        const qsizetype ascii = line.indexOf(u':');
        if (colon < 0 || (ascii >= 0 && ascii < colon))
            colon = ascii;
        const QString key = colon < 0 ? QString() : line.first(colon).trimmed().toString();
        const QString value = colon < 0 ? QString() : line.sliced(colon + 1).trimmed().toString();
        QString* into = nullptr;
        qsizetype* at = nullptr;
        if (key == MessageKey) {
            into = &message;
            at = &messageLine;
        } else if (key == SourceKey) {
            into = &source;
            at = &sourceLine;
        } else if (key == HintKey) {
            into = &hint;
            at = &hintLine;
        } else {
            reader.fail(lineNumber, QStringLiteral("这一行应以“消息：”“源行：”或“提示：”开头，"
                                                   "或以 # 开头作为注释"));
        }
        if (*at != 0)
            reader.fail(
                lineNumber,
                QStringLiteral("这一条已有“%1：”（第 %2 行）；两条之间要空一行").arg(key).arg(*at));
        // An empty value is refused, so a line number other than 0 also means that there is text.
        if (value.isEmpty())
            reader.fail(lineNumber, QStringLiteral("“%1：”后面是空的").arg(key));
        *into = value;
        *at = lineNumber;
        if (firstLine == 0)
            firstLine = lineNumber;
    }
    // The last entry need not be followed by a blank line.
    finishEntry();
    return table;
}

void NasmHints::index(qsizetype entry, QStringView literalStart) {
    // With a length of 4, a pattern starting "symbol {x}" is filed under "symb", while "{x}
    // symbol" or "no {x}" goes to the list that is tried for every message.
    if (literalStart.size() >= HintStartLength)
        m_byStart[literalStart.first(HintStartLength).toString()].append(entry);
    else
        m_anyStart.append(entry);
}

QList<qsizetype> NasmHints::candidates(QStringView text) const {
    // A message shorter than the key cannot match an indexed pattern, which needs at least that
    // many literal characters. The lookup is case-sensitive, as the message patterns are.
    const auto found = text.size() >= HintStartLength
                           ? m_byStart.constFind(text.first(HintStartLength).toString())
                           : m_byStart.constEnd();
    if (found == m_byStart.constEnd())
        return m_anyStart;
    QList<qsizetype> both;
    both.reserve(found->size() + m_anyStart.size());
    // Both lists rise, so merging them by number restores the table's order, and an earlier entry
    // wins whichever list holds it.
    std::merge(found->begin(), found->end(), m_anyStart.begin(), m_anyStart.end(),
               std::back_inserter(both));
    return both;
}

std::optional<QString> NasmHints::hintFor(const NasmMessage& message,
                                          QStringView sourceLine) const {
    if (message.kind == NasmMessageKind::Note)
        return std::nullopt;
    const QStringView text = WithoutWarningOption(message.text);
    // Shared by all candidates, so the source line is taken apart at most once per message, and
    // not at all if no entry needs it.
    SourceParts source(sourceLine);
    for (const qsizetype index : candidates(text)) {
        const Entry& entry = m_entries[index];
        const QRegularExpressionMatch found = entry.message.match(text);
        if (!found.hasMatch())
            continue;
        QRegularExpressionMatch sourceMatch;
        if (entry.source) {
            // Without an instruction the entry is passed over, even if its expression would match
            // an empty text.
            if (source.instruction().isEmpty())
                continue;
            // The expression is searched for anywhere in the instruction, not in the raw line; an
            // entry that means the whole instruction must anchor it itself.
            sourceMatch = entry.source->match(source.instruction());
            if (!sourceMatch.hasMatch())
                continue;
        }
        QString hint;
        bool filled = true;
        for (const Piece& piece : entry.hint) {
            if (!piece.placeholder) {
                hint += piece.text;
                continue;
            }
            QString value;
            // A name in several places is taken from the message first, then from the expression's
            // groups, then from the built-in parts. An entry without an expression has no
            // sourceNames, so the empty sourceMatch is never asked.
            if (const qsizetype group = entry.messageNames.indexOf(piece.text); group >= 0)
                value = found.captured(group + 1);
            else if (entry.sourceNames.contains(piece.text))
                value = sourceMatch.captured(piece.text);
            else
                value = source.value(piece.text);
            // One empty value, such as a named group that took no part in the match, drops the
            // entry rather than leaving a gap in the sentence. The search goes on, so a later,
            // more general entry can still answer.
            if (value.isEmpty()) {
                filled = false;
                break;
            }
            hint += value;
        }
        if (filled)
            return hint;
    }
    return std::nullopt;
}
