#include "platform/editor/AsmLexer.h"

#include "platform/editor/syntax/LongLineRuns.h"
#include "platform/editor/syntax/SyntaxDefinition.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <string_view>

namespace {

// Text is fetched and styled in pieces of about this many bytes, always whole lines but for a
// long line's, so that colouring a huge document at once never copies all of it.
constexpr long ChunkBytes = AsmLexer::LongLineBytes;

} // namespace

AsmLexer::AsmLexer(const SyntaxDefinition& definition, QObject* parent)
    : QsciLexerCustom(parent), m_definition(definition) {
    if (!definition.styles().empty()) {
        setDefaultColor(defaultColor(0));
        setDefaultPaper(defaultPaper(0));
    }
}

const char* AsmLexer::language() const {
    return "NASM";
}

int AsmLexer::styleCount() const {
    return std::max<int>(1, static_cast<int>(m_definition.styles().size()));
}

QString AsmLexer::description(int style) const {
    // QsciScintilla gives a style its colours and font only when it has a description.
    if (style == SeparatorStyle)
        return description(0) + QStringLiteral(" (separators of a long line)");
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()))
        return QString::fromStdString(styles[style].name);
    return style == 0 ? QStringLiteral("default") : QString();
}

QColor AsmLexer::defaultColor(int style) const {
    style = lookOf(style);
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()))
        return QColor(static_cast<QRgb>(styles[style].colour));
    return QsciLexer::defaultColor();
}

QColor AsmLexer::defaultPaper(int style) const {
    style = lookOf(style);
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()) && styles[style].background)
        return QColor(static_cast<QRgb>(*styles[style].background));
    return QsciLexer::defaultPaper();
}

QFont AsmLexer::defaultFont(int style) const {
    return styledFont(QsciLexer::defaultFont(), style);
}

QFont AsmLexer::styledFont(QFont font, int style) const {
    style = lookOf(style);
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size())) {
        // A style's emphasis adds to the chosen font's: a bold font stays bold everywhere.
        font.setBold(font.bold() || styles[style].bold);
        font.setItalic(font.italic() || styles[style].italic);
    }
    return font;
}

void AsmLexer::setBaseFont(const QFont& font) {
    setDefaultFont(font);
    setFont(font, -1);
}

void AsmLexer::setFont(const QFont& font, int style) {
    if (style >= 0) {
        QsciLexer::setFont(font, style);
        return;
    }
    // The base class reaches every style it knows, Scintilla's default style included; the
    // definition's styles then get their weight and slant back.
    QsciLexer::setFont(font, -1);
    for (int i = 0; i < styleCount(); ++i)
        QsciLexer::setFont(styledFont(font, i), i);
    QsciLexer::setFont(styledFont(font, SeparatorStyle), SeparatorStyle);
}

void AsmLexer::styleText(int start, int end) {
    QsciScintilla* sci = editor();
    if (sci == nullptr || end <= start)
        return;
    if (sci->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
        QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE) {
        // A text held without styles (a very large one) has nothing to colour.
        startStyling(end);
        return;
    }
    const long length = sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long lineCount = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const auto lineOf = [sci](long position) {
        return sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
    };
    const auto lineStart = [sci, length, lineCount](long line) {
        return line < lineCount ? sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line)
                                : length;
    };
    // No state crosses a line break, so whole lines from the one holding start are enough.
    long position = lineStart(lineOf(start));
    const long stop = lineStart(lineOf(end - 1) + 1);
    while (position < stop) {
        const long nextLine = lineStart(lineOf(position) + 1);
        if (nextLine - position > LongLineBytes) {
            styleLongLine(position, nextLine);
            position = std::min(stop, nextLine);
            startStyling(static_cast<int>(position));
            continue;
        }
        // The chunk ends before the line that reaches past its size, which may be a long one.
        const long chunkEnd =
            std::min(stop, std::max(nextLine, lineStart(lineOf(position + ChunkBytes))));
        const std::string_view text = textRange(position, chunkEnd);
        m_definition.styleText(text, m_styles.data());
        startStyling(static_cast<int>(position));
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX,
                           static_cast<std::uintptr_t>(text.size()),
                           reinterpret_cast<const char*>(m_styles.data()));
        position = chunkEnd;
    }
}

std::string_view AsmLexer::textRange(long start, long end) {
    const auto size = static_cast<std::size_t>(end - start);
    // GETTEXTRANGE writes a terminating NUL after the bytes.
    m_text.resize(std::max(m_text.size(), size + 1));
    m_styles.resize(std::max(m_styles.size(), size));
    editor()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, m_text.data());
    return {m_text.data(), size};
}

bool AsmLexer::isSplit(long start, std::string_view text) {
    StyleLongLineRuns(text, m_styles.data(), 0, SeparatorStyle);
    // Each character comes with its style: two bytes a character, and two NULs at the end.
    m_cells.resize(std::max(m_cells.size(), 2 * text.size() + 2));
    editor()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, start,
                            static_cast<long>(start + text.size()), m_cells.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<std::uint8_t>(m_cells[2 * i + 1]) != m_styles[i])
            return false;
    }
    return true;
}

void AsmLexer::styleLongLine(long start, long end) {
    // A long line is not coloured: colouring it would cost as much as the line on every
    // keystroke in it, and a comment or string of megabytes is one run of one style, the
    // dearest to lay out. Where its runs recur it is split into words and separators that look
    // uncoloured; otherwise it keeps the styles it has (the default style, for a line read as
    // it is), since short runs that Scintilla cannot keep would make it dearer still.
    const std::string_view sample = textRange(start, std::min(end, start + ChunkBytes));
    if (!LongLineRunsRecur(sample))
        return;
    QsciScintilla* sci = editor();
    // QScintilla asks from the start of the line, but a key changes nothing before the place
    // Scintilla has styled up to, and a byte's style depends on that byte alone: the line is
    // styled from there when what lies before it in the sample is split already. It is not
    // when the line has just grown long, or its runs have just come to recur.
    long from = start;
    const long styled = sci->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styled > start && styled < end && isSplit(start, sample.substr(0, styled - start)))
        from = styled;
    for (long piece = from; piece < end; piece += ChunkBytes) {
        const std::string_view text = textRange(piece, std::min(end, piece + ChunkBytes));
        StyleLongLineRuns(text, m_styles.data(), 0, SeparatorStyle);
        startStyling(static_cast<int>(piece));
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX,
                           static_cast<std::uintptr_t>(text.size()),
                           reinterpret_cast<const char*>(m_styles.data()));
    }
}
