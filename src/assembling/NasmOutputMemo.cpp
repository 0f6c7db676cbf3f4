#include "assembling/NasmOutputMemo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

NasmOutputMemo::NasmOutputMemo(QPlainTextEdit* memo)
    : Memo(memo), UndoWasEnabled(memo->document()->isUndoRedoEnabled()) {
    Memo->document()->setUndoRedoEnabled(false);
    Memo->clear();
}

NasmOutputMemo::~NasmOutputMemo() {
    Memo->document()->setUndoRedoEnabled(UndoWasEnabled);
}

void NasmOutputMemo::add(QStringList lines) {
    if (lines.isEmpty())
        return;
    Printed = true;
    for (const QString& line : std::as_const(lines))
        WaitingCharacters += line.size() + 1;
    Waiting += std::move(lines);
    dropWaiting();
}

void NasmOutputMemo::dropWaiting() {
    // What the memo's bounds would drop once shown need not wait; the last line always does.
    qsizetype excess = std::max<qsizetype>(Waiting.size() - MaxLines, 0);
    for (qsizetype i = 0; i < excess; ++i)
        WaitingCharacters -= Waiting[i].size() + 1;
    while (excess < Waiting.size() - 1 && WaitingCharacters > MaxCharacters)
        WaitingCharacters -= Waiting[excess++].size() + 1;
    if (excess == 0)
        return;
    Waiting.erase(Waiting.begin(), Waiting.begin() + excess);
    Dropped += excess;
}

void NasmOutputMemo::show() {
    if (Waiting.isEmpty())
        return;
    Memo->appendPlainText(Waiting.join(QLatin1Char('\n')));
    Waiting.clear();
    WaitingCharacters = 0;
    dropShown();
}

void NasmOutputMemo::dropShown() {
    QTextDocument* document = Memo->document();
    // The first line to keep: the one that leaves at most MaxLines, moved on while the lines
    // from it still hold too many characters; the last line always stays.
    QTextBlock keep = document->findBlockByNumber(std::max(document->blockCount() - MaxLines, 0));
    const qsizetype excessCharacters = document->characterCount() - MaxCharacters;
    if (excessCharacters > keep.position()) {
        const QTextBlock within = document->findBlock(static_cast<int>(excessCharacters));
        keep = within.next().isValid() ? within.next() : document->lastBlock();
    }
    const int dropped = keep.blockNumber();
    if (dropped <= 0)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    Dropped += dropped;
}

void NasmOutputMemo::finish(const QString& closingLine) {
    show();
    if (Dropped > 0)
        Memo->appendPlainText(QStringLiteral("以上输出之前另有 %1 行，已略去。").arg(Dropped));
    if (!closingLine.isEmpty())
        Memo->appendPlainText(closingLine);
}
