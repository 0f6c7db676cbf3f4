/*
 * Turns a raw source line into the short forms a hint can quote. SourceStatement drops the comment
 * and evens out blanks; StatementInstruction and WithOperandSize work on text cleaned that way,
 * taking off a label or putting in a size word. Nothing is kept between calls but the compiled
 * patterns.
 */
#include "assembling/SourceStatement.h"

#include <QRegularExpression>

namespace {

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'`';
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == u'\r';
}

// Where the first memory operand opens, outside quotes; -1 when there is none.
qsizetype FirstBracket(QStringView text) {
    // Null while outside quotes; otherwise the mark that must come again to close them.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == u'[') {
            return i;
        }
    }
    return -1;
}

} // namespace

QString SourceStatement(QStringView line) {
    QString statement;
    statement.reserve(line.size());
    QChar quote;
    bool blank = false;
    for (const QChar c : line) {
        if (quote.isNull()) {
            if (c == u';')
                break;
            // Blanks are held back as a flag and become one space before the next kept character,
            // so those at either end leave nothing.
            if (IsBlank(c)) {
                blank = true;
                continue;
            }
            // Inside quotes a semicolon or blank is kept: "db 'a;b' ; x" gives "db 'a;b'".
            if (IsQuote(c))
                quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
        if (blank && !statement.isEmpty())
            statement += u' ';
        blank = false;
        statement += c;
    }
    return statement;
}

QString StatementInstruction(QStringView statement) {
    // A name as NASM takes it for a label (a digit cannot start it), and the colon after it.
    static const QRegularExpression Label(QStringLiteral("^[A-Za-z_.?$][A-Za-z0-9_$#@~.?]*: ?"));
    const QRegularExpressionMatch label = Label.match(statement);
    return (label.hasMatch() ? statement.sliced(label.capturedLength()) : statement).toString();
}

QString WithOperandSize(QStringView instruction, QStringView size) {
    static const QRegularExpression SizeWord(
        QStringLiteral("\\b(byte|word|dword|qword|tword|oword|yword|zword)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype bracket = FirstBracket(instruction);
    if (bracket < 0 || SizeWord.match(instruction).hasMatch())
        return {};
    // In "mov [bx], 1" the bracket is at 4, so "mov " is followed by the size, a space and "[bx],
    // 1".
    QString sized = instruction.first(bracket).toString();
    sized.append(size).append(u' ').append(instruction.sliced(bracket));
    return sized;
}
