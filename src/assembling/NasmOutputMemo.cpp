/*
 * Moves batches of output lines into a text widget within fixed bounds. Added lines join a queue
 * that is trimmed at once; showing appends the queue in one go and then trims the document. Both
 * trims count into m_dropped, which finish reports. The widget must outlive the object, whose
 * destructor still uses it.
 */
#include "assembling/NasmOutputMemo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

NasmOutputMemo::NasmOutputMemo(QPlainTextEdit* memo, Start start)
    : m_memo(memo), m_undoWasEnabled(memo->document()->isUndoRedoEnabled()) {
    m_memo->document()->setUndoRedoEnabled(false);
    if (start == Start::Clear)
        m_memo->clear();
}

NasmOutputMemo::~NasmOutputMemo() {
    m_memo->document()->setUndoRedoEnabled(m_undoWasEnabled);
}

void NasmOutputMemo::add(QStringList lines) {
    if (lines.isEmpty())
        return;
    m_printed = true;
    // The extra 1 stands for the line break. The lines are counted here because the next statement
    // moves them away.
    for (const QString& line : std::as_const(lines))
        m_waitingCharacters += line.size() + 1;
    m_waiting += std::move(lines);
    dropWaiting();
}

void NasmOutputMemo::dropWaiting() {
    // What the memo's bounds would drop once shown need not wait; the last line always does.
    qsizetype excess = std::max<qsizetype>(m_waiting.size() - MaxLines, 0);
    for (qsizetype i = 0; i < excess; ++i)
        m_waitingCharacters -= m_waiting[i].size() + 1;
    while (excess < m_waiting.size() - 1 && m_waitingCharacters > MaxCharacters)
        m_waitingCharacters -= m_waiting[excess++].size() + 1;
    if (excess == 0)
        return;
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + excess);
    m_dropped += excess;
}

void NasmOutputMemo::show() {
    if (m_waiting.isEmpty())
        return;
    m_memo->appendPlainText(m_waiting.join(QLatin1Char('\n')));
    m_waiting.clear();
    m_waitingCharacters = 0;
    dropShown();
}

void NasmOutputMemo::dropShown() {
    QTextDocument* document = m_memo->document();
    // The first line to keep: the one that leaves at most MaxLines, moved on while the lines
    // from it still hold too many characters; the last line always stays.
    QTextBlock keep = document->findBlockByNumber(std::max(document->blockCount() - MaxLines, 0));
    // Cutting at keep removes keep.position() characters, which must reach the excess. If an
    // excess of 500 falls in a line from 480 to 530, the cut goes to 531, since one at 480 would
    // remove too few.
    const qsizetype excessCharacters = document->characterCount() - MaxCharacters;
    if (excessCharacters > keep.position()) {
        const QTextBlock within = document->findBlock(static_cast<int>(excessCharacters));
        keep = within.next().isValid() ? within.next() : document->lastBlock();
    }
    const int dropped = keep.blockNumber();
    if (dropped <= 0)
        return;
    QTextCursor cursor(document);
    // A new cursor stands at 0, so keeping its anchor selects everything before the first kept
    // line.
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_dropped += dropped;
}

void NasmOutputMemo::finish(const QString& closingLine) {
    // Comes first, since showing can still raise m_dropped.
    show();
    if (m_dropped > 0)
        m_memo->appendPlainText(QStringLiteral("以上输出之前另有 %1 行，已略去。").arg(m_dropped));
    if (!closingLine.isEmpty())
        m_memo->appendPlainText(closingLine);
}
