#pragma once

#include <QColor>
#include <QObject>
#include <QTextCharFormat>

class QTextBlock;
class QTextDocument;

// Colours NASM's output as it arrives: errors and fatal errors read as errors, warnings as
// warnings, the hint lines under them (NasmOutputMemo::IsHintLine) as hints. Only the formats of
// the lines' layouts change, so the text stays exactly what NASM printed. Not a QSyntaxHighlighter:
// that keeps a format for every character of a changed line, which for a long output costs more
// than appending it; one range per line is enough.
class NasmOutputHighlighter : public QObject {
    Q_OBJECT
public:
    static const QColor ErrorColour;
    static const QColor WarningColour;
    static const QColor HintColour;

    // Lives as long as the document, as its child.
    explicit NasmOutputHighlighter(QTextDocument* output);

private:
    void colourChange(int from, int added);
    void colourLine(const QTextBlock& line);

    QTextDocument* Output;
    QTextCharFormat ErrorFormat;
    QTextCharFormat WarningFormat;
    QTextCharFormat HintFormat;
};
