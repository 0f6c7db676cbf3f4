#include "platform/editor/SourceEditor.h"

#include "platform/HeapBlocks.h"
#include "platform/editor/EditorAccessibility.h"

#include <Qsci/qscilexercustom.h>

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

SourceEditor::SourceEditor(QWidget* parent) : QsciScintilla(parent) {
    // A large file's text would otherwise leave the copies of Scintilla's growing buffers
    // resident after it loads.
    ReturnLargeBlocksWhenFreed();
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
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length) {
                // Scintilla tells of a change before it makes it: the length now is the one
                // it is made in.
                if (type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) {
                    const auto at = static_cast<std::size_t>(position);
                    const auto textLength = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
                    if (type & SC_MOD_BEFOREINSERT)
                        m_changes.inserting(at, textLength);
                    else
                        m_changes.deleting(at, static_cast<std::size_t>(length), textLength);
                }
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

void SourceEditor::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // Ctrl and Alt together are AltGr on Windows, which types characters.
    if ((control != alt) && !event->text().isEmpty()) {
        QKeyEvent bare(event->type(), event->key(), modifiers, QString(), event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
        QsciScintilla::keyPressEvent(&bare);
        event->setAccepted(bare.isAccepted());
        return;
    }
    QsciScintilla::keyPressEvent(event);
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

namespace {

std::size_t CharacterLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return lead >= 0xC0 ? 2 : 1;
}

// The runs of old (offset, length) whose removal leaves text; none when text is not what is
// left of old after removing whole characters.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> RemovedRuns(std::string_view old,
                                                                            std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < old.size()) {
        const std::size_t n =
            std::min(CharacterLength(static_cast<unsigned char>(old[i])), old.size() - i);
        if (old.substr(i, n) == text.substr(j, n)) {
            j += n;
        } else if (!runs.empty() && runs.back().first + runs.back().second == i) {
            runs.back().second += n;
        } else {
            runs.emplace_back(i, n);
        }
        i += n;
    }
    if (j != text.size())
        return std::nullopt;
    return runs;
}

} // namespace

void SourceEditor::changeTextTo(std::string_view utf8) {
    const std::string_view old = contents();
    const long firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long xOffset = SendScintilla(SCI_GETXOFFSET);
    SendScintilla(SCI_BEGINUNDOACTION);
    if (const auto runs = RemovedRuns(old, utf8)) {
        // From the end, so that the offsets of the runs before stay right. Scintilla moves the
        // caret and the selection with the text.
        for (auto run = runs->rbegin(); run != runs->rend(); ++run)
            SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(run->first),
                          static_cast<long>(run->second));
    } else {
        // Not a mere removal: what lies between the parts both share at either end is replaced.
        const auto continuation = [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        };
        const std::size_t shorter = std::min(old.size(), utf8.size());
        std::size_t prefix = 0;
        while (prefix < shorter && old[prefix] == utf8[prefix])
            ++prefix;
        while (prefix > 0 && prefix < old.size() && continuation(old[prefix]))
            --prefix;
        std::size_t suffix = 0;
        while (suffix < shorter - prefix &&
               old[old.size() - 1 - suffix] == utf8[utf8.size() - 1 - suffix])
            ++suffix;
        while (suffix > 0 && continuation(old[old.size() - suffix]))
            --suffix;
        const std::string_view replacement = utf8.substr(prefix, utf8.size() - prefix - suffix);
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(prefix),
                      static_cast<long>(old.size() - suffix));
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()),
                      replacement.data());
    }
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, firstLine);
    SendScintilla(SCI_SETXOFFSET, xOffset);
}

SourceEditor::Loader::Loader(SourceEditor& editor)
    : m_editor(editor), m_eventMask(editor.SendScintilla(SCI_GETMODEVENTMASK)) {
    // Each change notice carries the changed text, which QScintilla copies into a UTF-16
    // QString for assistive technology: twice the size of a large file, for nobody unless one
    // is listening. QsciScintilla's own signals for the change go out once, when the loader
    // goes.
    if (!QAccessible::isActive())
        m_editor.SendScintilla(SCI_SETMODEVENTMASK, 0L);
    m_editor.m_changes.unseen();
    // Without undo collection Scintilla keeps no second copy of a large text.
    m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, false);
    m_editor.SendScintilla(SCI_CLEARALL);
}

SourceEditor::Loader::~Loader() {
    if (m_lineBytes > m_longest.bytes)
        m_longest = {m_line, m_lineBytes, 0};
    const long start = m_editor.SendScintilla(SCI_POSITIONFROMLINE, m_longest.line);
    m_longest.characters =
        m_editor.SendScintilla(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start),
                               static_cast<long>(start + static_cast<long>(m_longest.bytes)));
    m_editor.m_longestLoaded = m_longest;
    m_editor.SendScintilla(SCI_EMPTYUNDOBUFFER);
    m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, true);
    m_editor.SendScintilla(SCI_SETMODEVENTMASK, m_eventMask);
    // The clearing put the caret at the start and the first line on top, and the text came in
    // behind it. Moving there once more would scroll the caret into view, which lays its line
    // out whole: for a file of one 20 MiB line, seconds spent before the first paint does it
    // again.
    m_editor.SendScintilla(SCI_SETEMPTYSELECTION, 0L);
    m_editor.SendScintilla(SCI_SETXOFFSET, 0L);
    m_editor.reportChange();
}

void SourceEditor::Loader::reserve(std::size_t bytes) {
    // One allocation for the text and its styles: growing by pieces would copy both again and
    // again. Room for typing comes with it: a buffer that is full is copied whole, text and
    // styles, at the first key, which for a large file is the peak of its memory.
    constexpr std::size_t RoomForEditing = 1 << 20;
    m_editor.setStyleStorage(bytes < ColouringLimit);
    m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, false);
    m_editor.SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes + RoomForEditing));
    throwIfOutOfMemory();
}

void SourceEditor::Loader::append(std::string_view utf8) {
    // APPENDTEXT takes a length, so NUL bytes in the file survive (SETTEXT would stop there).
    m_editor.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    throwIfOutOfMemory();
    noteLineLengths(utf8);
}

void SourceEditor::Loader::restart() {
    m_editor.SendScintilla(SCI_CLEARALL);
    m_line = 0;
    m_lineBytes = 0;
    m_pieceEndedInCR = false;
    m_longest = {};
}

void SourceEditor::Loader::noteLineLengths(std::string_view utf8) {
    // Lines end in LF: the reader has made every break CR LF, whose CR may end the piece
    // before.
    std::size_t from = 0;
    for (std::size_t at = utf8.find('\n'); at != std::string_view::npos;
         at = utf8.find('\n', from)) {
        std::size_t bytes = m_lineBytes + at - from;
        if (at > from ? utf8[at - 1] == '\r' : m_pieceEndedInCR)
            --bytes;
        if (bytes > m_longest.bytes)
            m_longest = {m_line, bytes, 0};
        ++m_line;
        m_lineBytes = 0;
        m_pieceEndedInCR = false;
        from = at + 1;
    }
    m_lineBytes += utf8.size() - from;
    if (from < utf8.size())
        m_pieceEndedInCR = utf8.back() == '\r';
}

void SourceEditor::Loader::throwIfOutOfMemory() {
    // Scintilla catches its own failed allocations and only notes them, which would leave a
    // document with part of its file, taken for the whole.
    if (m_editor.SendScintilla(SCI_GETSTATUS) != SC_STATUS_BADALLOC)
        return;
    m_editor.SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    throw std::bad_alloc();
}

bool SourceEditor::hasStyleStorage() const {
    return !(SendScintilla(SCI_GETDOCUMENTOPTIONS) & SC_DOCUMENTOPTION_STYLES_NONE);
}

void SourceEditor::setStyleStorage(bool styles) {
    if (hasStyleStorage() == styles)
        return;
    // The code page, the kind of line break and undo collection belong to Scintilla's
    // document, not to the editor: the new one starts with Scintilla's defaults.
    const long breaks = SendScintilla(SCI_GETEOLMODE);
    const bool collectsUndo = SendScintilla(SCI_GETUNDOCOLLECTION);
    void* document = reinterpret_cast<void*>(SendScintilla(
        SCI_CREATEDOCUMENT, 0UL,
        static_cast<long>(styles ? SC_DOCUMENTOPTION_DEFAULT : SC_DOCUMENTOPTION_STYLES_NONE)));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    // The editor holds its own reference now; the old document, which no other editor shows,
    // goes with the reference that creating it gave.
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
    SendScintilla(SCI_SETEOLMODE, breaks);
    SendScintilla(SCI_SETUNDOCOLLECTION, collectsUndo);
}

std::string_view SourceEditor::contents() const {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (length == 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return {bytes, length};
}

std::array<std::string_view, 2> SourceEditor::contentsAroundGap() const {
    const auto length = static_cast<long>(SendScintilla(SCI_GETLENGTH));
    const auto gap = static_cast<long>(SendScintilla(SCI_GETGAPPOSITION));
    const auto part = [this](long start, long size) -> std::string_view {
        if (size <= 0)
            return {};
        const auto* bytes = reinterpret_cast<const char*>(
            SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), size));
        return {bytes, static_cast<std::size_t>(size)};
    };
    return {part(0, gap), part(gap, length - gap)};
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

// Whether Scintilla, which is handed a family by its name alone, draws it with equal advances.
// Measured, since QFontInfo::fixedPitch() answers false for monospaced faces such as Noto Sans
// Mono and WenQuanYi Micro Hei Mono, whose fontconfig entries Qt does not read as such.
bool DrawsFixedPitch(const QString& family) {
    const QFontMetricsF metrics{QFont(family)};
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('m'));
    return metrics.horizontalAdvance(QLatin1Char('i')) == advance &&
           metrics.horizontalAdvance(QLatin1Char(' ')) == advance;
}

// The family that stands in for a face missing on this machine. What the font system offers for
// a monospaced request depends on the machine and on the language in LANG (under a Chinese one
// fontconfig puts CJK faces first) and need not be monospaced, so each candidate is measured,
// down to the faces that nearly every Linux desktop has.
QString FixedPitchFamilyFor(const QFont& missing) {
    QFont typewriter = missing;
    typewriter.setStyleHint(QFont::TypeWriter);
    typewriter.setFixedPitch(true);
    const QFont candidates[] = {typewriter, QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                QFont(QStringLiteral("DejaVu Sans Mono")),
                                QFont(QStringLiteral("monospace"))};
    for (const QFont& candidate : candidates) {
        const QString family = QFontInfo(candidate).family();
        if (DrawsFixedPitch(family))
            return family;
    }
    return QFontInfo(typewriter).family();
}

// A face that exists is kept, monospaced or not: the user chose it. Scintilla gets a family
// name that it finds without help, since it is handed no hints.
QFont WithFixedPitchFallback(QFont font) {
    font.setFamily(QFontDatabase::hasFamily(font.family()) ? QFontInfo(font).family()
                                                           : FixedPitchFamilyFor(font));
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
    passFamilyAsUTF8();
    updateLineNumberWidth();
}

void SourceEditor::setHighlighter(QsciLexerCustom* lexer) {
    lexer->setParent(this);
    lexer->setDefaultFont(m_font);
    lexer->setFont(m_font, -1);
    setLexer(lexer);
    passFamilyAsUTF8();
}

void SourceEditor::passFamilyAsUTF8() {
    // QsciScintilla hands Scintilla the family in Latin-1, and the font system names many CJK
    // faces in the language of LANG (文泉驿等宽微米黑): such a name would arrive as "????????"
    // and be drawn in some proportional face. Scintilla's Qt drawing reads the name as UTF-8.
    const QByteArray family = m_font.family().toUtf8();
    for (int style = 0; style <= STYLE_MAX; ++style)
        SendScintilla(SCI_STYLESETFONT, style, family.constData());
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
