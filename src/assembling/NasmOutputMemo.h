#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QTextBlock;

// NASM's output in the memo, within bounds whatever the compiler prints: the memo keeps the last
// MaxLines lines and at most MaxCharacters characters, and the lines that wait to be shown are
// held to the same bounds. What is dropped is counted and told at the end. Each line comes
// already cut to a length that a text layout handles (NasmOutputDecoder). A hint line that
// explains the line above it is a line of its own, marked as one so that nothing takes it for
// the compiler's.
class NasmOutputMemo {
public:
    static constexpr int MaxLines = 200000;
    static constexpr qsizetype MaxCharacters = qsizetype{32} << 20;

    // Whether the memo's text starts afresh or the output goes on under it.
    enum class Start { Clear, Append };
    // The hint line to show under an output line, if any.
    using Hinter = std::function<std::optional<QString>(const QString& line)>;

    // Clears the memo, or keeps its lines under the same bounds. Its undo history goes off
    // meanwhile, or it would keep every dropped line. Each line added is shown to hinter.
    explicit NasmOutputMemo(QPlainTextEdit* memo, Start start = Start::Clear, Hinter hinter = {});
    ~NasmOutputMemo();
    NasmOutputMemo(const NasmOutputMemo&) = delete;
    NasmOutputMemo& operator=(const NasmOutputMemo&) = delete;

    // Lines that wait for the next show(); the earliest go when too many wait.
    void add(QStringList lines);
    // Appends the waiting lines to the memo and drops its earliest beyond the bounds.
    void show();
    // Shows what waits, says how many lines were dropped, then gives the closing line, if any.
    void finish(const QString& closingLine);
    // Any output arrived, shown or dropped.
    bool printed() const { return m_printed; }

    // Whether a memo line is a hint rather than a line of output.
    static bool IsHintLine(const QTextBlock& line);

private:
    void dropWaiting();
    void dropShown();
    // Appends lines at the memo's end, the ones flagged in hints as hint lines.
    void append(const QStringList& lines, const QList<bool>& hints);

    QPlainTextEdit* m_memo;
    bool m_undoWasEnabled;
    Hinter m_hinter;
    QStringList m_waiting;
    QList<bool> m_waitingHints; // whether each waiting line is a hint
    qsizetype m_waitingCharacters = 0;
    qint64 m_dropped = 0;
    bool m_printed = false;
};
