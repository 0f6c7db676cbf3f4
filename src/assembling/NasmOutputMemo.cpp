#include "assembling/NasmOutputMemo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The block property that marks a hint line. A property of the block rather than anything in
// its text, so that no output line, whatever it holds, passes for a hint or a hint for output.
constexpr int HintLineProperty = QTextFormat::UserProperty + 0x68;

QTextBlockFormat LineFormat(bool hint) {
    QTextBlockFormat format;
    if (hint)
        format.setProperty(HintLineProperty, true);
    return format;
}

} // namespace

NasmOutputMemo::NasmOutputMemo(QPlainTextEdit* memo, Start start, Hinter hinter)
    : m_memo(memo), m_undoWasEnabled(memo->document()->isUndoRedoEnabled()),
      m_hinter(std::move(hinter)) {
    m_memo->document()->setUndoRedoEnabled(false);
    if (start == Start::Clear)
        m_memo->clear();
}

NasmOutputMemo::~NasmOutputMemo() {
    m_memo->document()->setUndoRedoEnabled(m_undoWasEnabled);
}

bool NasmOutputMemo::IsHintLine(const QTextBlock& line) {
    return line.blockFormat().boolProperty(HintLineProperty);
}

void NasmOutputMemo::add(QStringList lines) {
    if (lines.isEmpty())
        return;
    m_printed = true;
    for (QString& line : lines) {
        m_waitingCharacters += line.size() + 1;
        std::optional<QString> hint = m_hinter ? m_hinter(line) : std::nullopt;
        m_waiting.append(std::move(line));
        m_waitingHints.append(false);
        if (hint) {
            m_waitingCharacters += hint->size() + 1;
            m_waiting.append(std::move(*hint));
            m_waitingHints.append(true);
        }
    }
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
    m_waitingHints.erase(m_waitingHints.begin(), m_waitingHints.begin() + excess);
    m_dropped += excess;
}

// Each line goes in with the block format of its kind, so that a hint line is one before the
// highlighter sees it and a line after a hint is not one.
void NasmOutputMemo::append(const QStringList& lines, const QList<bool>& hints) {
    QTextDocument* document = m_memo->document();
    QScrollBar* scroll = m_memo->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    bool first = document->isEmpty();
    // Lines of a kind go in together: a long output is mostly one run of compiler lines.
    for (qsizetype from = 0; from < lines.size();) {
        const bool hint = hints[from];
        qsizetype to = from + 1;
        while (to < lines.size() && hints[to] == hint)
            ++to;
        if (first)
            cursor.setBlockFormat(LineFormat(hint));
        else
            cursor.insertBlock(LineFormat(hint), QTextCharFormat());
        first = false;
        cursor.insertText(lines.sliced(from, to - from).join(QLatin1Char('\n')));
        from = to;
    }
    cursor.endEditBlock();
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void NasmOutputMemo::show() {
    if (m_waiting.isEmpty())
        return;
    append(m_waiting, m_waitingHints);
    m_waiting.clear();
    m_waitingHints.clear();
    m_waitingCharacters = 0;
    dropShown();
}

void NasmOutputMemo::dropShown() {
    QTextDocument* document = m_memo->document();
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
    const QTextBlockFormat kept = keep.blockFormat();
    QTextCursor cursor(document);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The line that is first now keeps its own kind, not that of the first line removed.
    if (cursor.blockFormat() != kept)
        cursor.setBlockFormat(kept);
    m_dropped += dropped;
}

void NasmOutputMemo::finish(const QString& closingLine) {
    show();
    QStringList notes;
    if (m_dropped > 0)
        notes << QStringLiteral("以上输出之前另有 %1 行，已略去。").arg(m_dropped);
    if (!closingLine.isEmpty())
        notes << closingLine;
    if (!notes.isEmpty())
        append(notes, QList<bool>(notes.size(), false));
}
