#include "platform/SourceEditor.h"

#include <Qsci/qscilexercustom.h>

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>

#include <new>

SourceEditor::SourceEditor(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(EolWindows);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    // The horizontal scroll bar follows the longest line shown, instead of a fixed 2000 pixels.
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, true);
    updateLineNumberWidth();
    connect(this, &QsciScintilla::linesChanged, this, &SourceEditor::updateLineNumberWidth);
}

void SourceEditor::setDocumentText(std::string_view utf8) {
    Loader loader(*this);
    loader.reserve(utf8.size());
    loader.append(utf8);
}

SourceEditor::Loader::Loader(SourceEditor& editor)
    : m_editor(editor), m_eventMask(editor.SendScintilla(SCI_GETMODEVENTMASK)) {
    // Each change notice carries the changed text, which QScintilla copies into a UTF-16
    // QString for assistive technology: twice the size of a large file, for nobody unless one
    // is listening. QsciScintilla's own signals for the change go out once, when the loader
    // goes.
    if (!QAccessible::isActive())
        m_editor.SendScintilla(SCI_SETMODEVENTMASK, 0L);
    // Without undo collection Scintilla keeps no second copy of a large text.
    m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, false);
    m_editor.SendScintilla(SCI_CLEARALL);
}

SourceEditor::Loader::~Loader() {
    m_editor.SendScintilla(SCI_EMPTYUNDOBUFFER);
    m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, true);
    m_editor.SendScintilla(SCI_SETMODEVENTMASK, m_eventMask);
    m_editor.SendScintilla(SCI_GOTOPOS, 0L);
    emit m_editor.textChanged();
    emit m_editor.linesChanged();
}

void SourceEditor::Loader::reserve(std::size_t bytes) {
    // One allocation for the text and its styles: growing by pieces would copy both again and
    // again. Scintilla grows the buffer once it is full, so it gets one byte more.
    m_editor.SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
    throwIfOutOfMemory();
}

void SourceEditor::Loader::append(std::string_view utf8) {
    // APPENDTEXT takes a length, so NUL bytes in the file survive (SETTEXT would stop there).
    m_editor.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    throwIfOutOfMemory();
}

void SourceEditor::Loader::throwIfOutOfMemory() {
    // Scintilla catches its own failed allocations and only notes them, which would leave a
    // document with part of its file, taken for the whole.
    if (m_editor.SendScintilla(SCI_GETSTATUS) != SC_STATUS_BADALLOC)
        return;
    m_editor.SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    throw std::bad_alloc();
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
    // Scintilla is handed the family by name alone, without the hint: give it the family that
    // the hint actually found, or a missing face falls back to a proportional one there.
    font.setFamily(QFontInfo(font).family());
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
