#pragma once

#include "assembling/NasmInvocation.h"
#include "assembling/NasmOutputMemo.h"

#include <QElapsedTimer>
#include <QTimer>

class QPlainTextEdit;

// What a running program writes to its output, in the memo under NASM's lines, each line marked
// as the program's, within the memo's bounds for the compiler's output. A line of UTF-8 is
// taken as such; any other is read in code page 437, the PC's own, control codes included.
class ProgramOutput {
public:
    explicit ProgramOutput(QPlainTextEdit* memo);

    void add(const QByteArray& bytes);
    // The rest of the output, then the line that tells how the run ended.
    void finish(const QString& closingLine);

private:
    void addLines(const QStringList& lines);
    void show();

    NasmOutputDecoder m_decoder{437};
    NasmOutputMemo m_memo;
    QTimer m_show;
    QElapsedTimer m_sinceShown;
    bool m_waiting = false; // lines given to the memo and not shown yet
};
