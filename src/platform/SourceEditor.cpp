#include "platform/SourceEditor.h"

#include <Qsci/qscilexercustom.h>

#include <QFontMetrics>

SourceEditor::SourceEditor(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(EolWindows);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    updateLineNumberWidth();
    connect(this, &QsciScintilla::linesChanged, this, &SourceEditor::updateLineNumberWidth);
}

void SourceEditor::setDocumentText(std::string_view utf8) {
    // Without undo collection Scintilla keeps no second copy of a large text.
    SendScintilla(SCI_SETUNDOCOLLECTION, false);
    SendScintilla(SCI_CLEARALL);
    // APPENDTEXT takes a length, so NUL bytes in the file survive (SETTEXT would stop there).
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, true);
    SendScintilla(SCI_GOTOPOS, 0L);
}

std::string_view SourceEditor::contents() const {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (length == 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return {bytes, length};
}

std::string SourceEditor::documentText() const {
    const std::string_view bytes = contents();
    std::string text;
    const bool needsBreak = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
    text.reserve(bytes.size() + (needsBreak ? 2 : 0));
    text.append(bytes);
    if (needsBreak)
        text.append("\r\n");
    return text;
}

namespace {

QFont WithFixedPitchFallback(QFont font) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

void SourceEditor::setEditorFont(const QFont& font) {
    m_font = WithFixedPitchFallback(font);
    setFont(m_font);
    setMarginsFont(m_font);
    if (QsciLexer* current = lexer()) {
        current->setDefaultFont(m_font);
        current->setFont(m_font, -1);
        // Setting the lexer again makes the editor take the lexer's new fonts for every style.
        setLexer(current);
    }
    updateLineNumberWidth();
}

void SourceEditor::setHighlighter(QsciLexerCustom* lexer) {
    lexer->setParent(this);
    lexer->setDefaultFont(m_font);
    lexer->setFont(m_font, -1);
    setLexer(lexer);
}

void SourceEditor::updateLineNumberWidth() {
    const QString widest = QString::number(std::max(lines(), 1000));
    setMarginWidth(0, QFontMetrics(m_font).horizontalAdvance(widest) + 8);
}

QFont EditorFont(const QString& family, int pointSize) {
    QFont font(family);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return WithFixedPitchFallback(font);
}
