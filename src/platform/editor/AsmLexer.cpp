#include "platform/editor/AsmLexer.h"

#include "platform/editor/syntax/SyntaxDefinition.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <string_view>

namespace {

// Text is fetched and styled in pieces of about this many bytes, always whole lines, so that
// colouring a huge document at once never copies all of it.
constexpr long ChunkBytes = 64 * 1024;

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
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()))
        return QString::fromStdString(styles[style].name);
    return style == 0 ? QStringLiteral("default") : QString();
}

QColor AsmLexer::defaultColor(int style) const {
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()))
        return QColor(static_cast<QRgb>(styles[style].colour));
    return QsciLexer::defaultColor();
}

QColor AsmLexer::defaultPaper(int style) const {
    const auto& styles = m_definition.styles();
    if (style >= 0 && style < static_cast<int>(styles.size()) && styles[style].background)
        return QColor(static_cast<QRgb>(*styles[style].background));
    return QsciLexer::defaultPaper();
}

QFont AsmLexer::defaultFont(int style) const {
    return styledFont(QsciLexer::defaultFont(), style);
}

QFont AsmLexer::styledFont(QFont font, int style) const {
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
}

void AsmLexer::styleText(int start, int end) {
    QsciScintilla* sci = editor();
    if (sci == nullptr || end <= start)
        return;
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
        if (nextLine - position > ChunkBytes) {
            // A line longer than a chunk is not coloured: styling it whole would cost as much as
            // the line on every keystroke in it. It keeps the styles it has (the default style,
            // for a line read as it is); Scintilla only learns that it is done.
            position = std::min(stop, nextLine);
            startStyling(static_cast<int>(position));
            continue;
        }
        // The chunk ends before the line that reaches past its size, which may be a long one.
        const long chunkEnd =
            std::min(stop, std::max(nextLine, lineStart(lineOf(position + ChunkBytes))));
        const auto size = static_cast<std::size_t>(chunkEnd - position);
        // GETTEXTRANGE writes a terminating NUL after the bytes.
        m_text.resize(std::max(m_text.size(), size + 1));
        m_styles.resize(std::max(m_styles.size(), size));
        sci->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, position, chunkEnd, m_text.data());
        m_definition.styleText(std::string_view(m_text.data(), size), m_styles.data());
        startStyling(static_cast<int>(position));
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<std::uintptr_t>(size),
                           reinterpret_cast<const char*>(m_styles.data()));
        position = chunkEnd;
    }
}
