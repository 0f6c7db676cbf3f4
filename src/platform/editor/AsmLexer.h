#pragma once

#include <Qsci/qscilexercustom.h>

#include <cstdint>
#include <vector>

class SyntaxDefinition;

// Colours one editor with the shared syntax definition, which must outlive the lexer. Only the
// range that Scintilla asks for is styled, a whole line at a time, straight from Scintilla's
// bytes. With an empty definition (a failed load) all text keeps the default style.
class AsmLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit AsmLexer(const SyntaxDefinition& definition, QObject* parent = nullptr);

    using QsciLexer::defaultColor;
    using QsciLexer::defaultFont;
    using QsciLexer::defaultPaper;

    const char* language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

    // Test-only: the font for the text, given to every style with the style's own weight and
    // slant.
    void setBaseFont(const QFont& font);

public slots:
    // For every style (style -1) the font keeps each style's bold and italic, so that a
    // caller that knows nothing of this lexer can still change the font safely.
    void setFont(const QFont& font, int style = -1) override;

private:
    int styleCount() const;
    QFont styledFont(QFont font, int style) const;

    const SyntaxDefinition& m_definition;
    std::vector<char> m_text;
    std::vector<std::uint8_t> m_styles;
};
