#pragma once

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintillabase.h>

#include <cstdint>
#include <string_view>
#include <vector>

class SyntaxDefinition;

// Colours one editor with the shared syntax definition, which must outlive the lexer. Only the
// range that Scintilla asks for is styled, a whole line at a time (a long line from where a
// change began), straight from Scintilla's bytes. With an empty definition (a failed load) all
// text looks as the default style does.
class AsmLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    // Lines longer than this are not coloured, only split into runs where that makes them
    // cheaper to lay out (see styleLongLine).
    static constexpr long LongLineBytes = 64 * 1024;
    // The style of the separators in a long line split into runs (see LongLineRuns.h), its
    // words keeping style 0: the first number that neither a definition nor Scintilla's own
    // styles take. It looks like style 0 in every way.
    static constexpr int SeparatorStyle = QsciScintillaBase::STYLE_LASTPREDEFINED + 1;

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
    // The definition's style that the given one looks like.
    int lookOf(int style) const { return style == SeparatorStyle ? 0 : style; }
    QFont styledFont(QFont font, int style) const;
    void styleLongLine(long start, long end);
    // Whether the text, which starts at start, has the styles of a long line split into runs.
    bool isSplit(long start, std::string_view text);
    // Fetches Scintilla's bytes of the range into m_text.
    std::string_view textRange(long start, long end);

    const SyntaxDefinition& m_definition;
    std::vector<char> m_text;
    std::vector<std::uint8_t> m_styles;
    std::vector<char> m_cells;
};
