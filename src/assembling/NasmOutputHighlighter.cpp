/*
 * Each change to the document's text leads from its contentsChange signal to the lines touched,
 * and each line is judged on its own, by its block mark or its text. No state passes between
 * lines, so colouring one again gives the same result.
 */
#include "assembling/NasmOutputHighlighter.h"

#include "assembling/NasmMessage.h"
#include "assembling/NasmOutputMemo.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// Dark shades, so that the text stays readable on the memo's light background.
const QColor NasmOutputHighlighter::ErrorColour(0x9c, 0x00, 0x00);
const QColor NasmOutputHighlighter::WarningColour(0xb3, 0x59, 0x00);
// Blue, apart from both, and in italics: the program's words, not the compiler's.
const QColor NasmOutputHighlighter::HintColour(0x1f, 0x5a, 0x96);

NasmOutputHighlighter::NasmOutputHighlighter(QTextDocument* output)
    : QObject(output), Output(output) {
    ErrorFormat.setForeground(ErrorColour);
    WarningFormat.setForeground(WarningColour);
    HintFormat.setForeground(HintColour);
    HintFormat.setFontItalic(true);
    // The document lays out the changed lines after this signal, formats set here included.
    connect(output, &QTextDocument::contentsChange, this,
            [this](int from, int, int added) { colourChange(from, added); });
}

void NasmOutputHighlighter::colourChange(int from, int added) {
    // The end of the change can lie past the last character, where no block is found; the last
    // line then bounds the loop. A pure removal adds 0, so just the line at from is coloured anew.
    QTextBlock last = Output->findBlock(from + added);
    if (!last.isValid())
        last = Output->lastBlock();
    for (QTextBlock line = Output->findBlock(from); line.isValid(); line = line.next()) {
        colourLine(line);
        if (line == last)
            break;
    }
}

void NasmOutputHighlighter::colourLine(const QTextBlock& line) {
    const QString text = line.text();
    const bool hint = NasmOutputMemo::IsHintLine(line);
    const std::optional<NasmMessage> message = hint ? std::nullopt : ParseNasmMessage(text);
    const QTextCharFormat* format = hint ? &HintFormat : nullptr;
    // A line without a message counts as a Note, which leaves format as set above: the hint format
    // for a hint, null for plain output.
    switch (message ? message->kind : NasmMessageKind::Note) {
    case NasmMessageKind::Error:
    case NasmMessageKind::Fatal:
        format = &ErrorFormat;
        break;
    case NasmMessageKind::Warning:
        format = &WarningFormat;
        break;
    case NasmMessageKind::Note:
        break;
    }

    QTextLayout* layout = line.layout();
    if (!format) {
        // A line that was a message before a change would otherwise keep its old colour.
        if (!layout->formats().isEmpty())
            layout->clearFormats();
        return;
    }
    layout->setFormats({{0, static_cast<int>(text.size()), *format}});
}
