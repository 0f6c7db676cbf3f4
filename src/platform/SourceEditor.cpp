#include "platform/SourceEditor.h"

#include "platform/EditorAccessibility.h"

#include <Qsci/qscilexercustom.h>

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>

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
    InstallEditorAccessibility();
    SendScintilla(SCI_SETMODEVENTMASK, EditorModificationEvents());
    // Without the change notices, QsciScintilla's own textChanged and linesChanged stay silent:
    // they are sent from here instead, once the change is done.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if ((type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) && !m_changePending &&
            !(SendScintilla(SCI_GETMODEVENTMASK) & SC_MOD_INSERTTEXT)) {
            m_changePending = true;
            // A load in between has told of the change already.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_changePending)
                        reportChange();
                },
                Qt::QueuedConnection);
        }
    });
}

void SourceEditor::reportChange() {
    m_changePending = false;
    emit textChanged();
    if (lines() != m_lines) {
        m_lines = lines();
        emit linesChanged();
    }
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
    m_editor.reportChange();
}

void SourceEditor::Loader::reserve(std::size_t bytes) {
    // One allocation for the text and its styles: growing by pieces would copy both again and
    // again. Room for typing comes with it: a buffer that is full is copied whole, text and
    // styles, at the first key, which for a large file is the peak of its memory.
    constexpr std::size_t kRoomForEditing = 1 << 20;
    m_editor.SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes + kRoomForEditing));
}

void SourceEditor::Loader::append(std::string_view utf8) {
    // APPENDTEXT takes a length, so NUL bytes in the file survive (SETTEXT would stop there).
    m_editor.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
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
