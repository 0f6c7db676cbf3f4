#include "debugging/DebugMargins.h"

#include "platform/editor/SourceEditor.h"

#include <QFontMetrics>

namespace DebugMargins {

namespace {

constexpr unsigned OurMarkers = 1u << BreakpointMarker | 1u << ArrowMarker | 1u << ArrowLineMarker;
constexpr const char* ShowingCode = "vexloShowingCode";

// Lines whose whole text, break included, a deletion removes. Scintilla would move their
// markers onto the line that follows; a breakpoint belongs to its own line only.
void DropBreakpointsOfDeletedLines(SourceEditor* editor, int position, int length) {
    const int first =
        static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position));
    const int last = static_cast<int>(
        editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position + length));
    for (int line = first; line < last; ++line) {
        const long start = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
        if (start >= position)
            editor->markerDelete(line, BreakpointMarker);
    }
}

} // namespace

void Prepare(SourceEditor* editor) {
    editor->markerDefine(QsciScintilla::Circle, BreakpointMarker);
    editor->setMarkerBackgroundColor(QColor(0xC0, 0x10, 0x10), BreakpointMarker);
    editor->setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), BreakpointMarker);
    editor->markerDefine(QsciScintilla::RightArrow, ArrowMarker);
    editor->setMarkerBackgroundColor(QColor(0xF0, 0xC0, 0x00), ArrowMarker);
    editor->setMarkerForegroundColor(QColor(0x60, 0x40, 0x00), ArrowMarker);
    editor->markerDefine(QsciScintilla::Background, ArrowLineMarker);
    editor->setMarkerBackgroundColor(QColor(0xFF, 0xF2, 0xB0), ArrowLineMarker);
    // The message margin shows the rest.
    editor->setMarginMarkerMask(1, editor->marginMarkerMask(1) & ~static_cast<int>(OurMarkers));
    editor->setMarginType(BreakpointMargin, QsciScintilla::SymbolMargin);
    editor->setMarginMarkerMask(BreakpointMargin, static_cast<int>(OurMarkers));
    editor->setMarginWidth(BreakpointMargin, QFontMetrics(editor->editorFont()).height());
    editor->setMarginSensitivity(BreakpointMargin, true);
    editor->setMarginType(CodeMargin, QsciScintilla::TextMargin);
    editor->setMarginMarkerMask(CodeMargin, 0);
    editor->setMarginWidth(CodeMargin, 0);
    QObject::connect(editor, &QsciScintilla::marginClicked, editor,
                     [editor](int margin, int line, Qt::KeyboardModifiers) {
                         if (margin == BreakpointMargin)
                             ToggleBreakpoint(editor, line);
                     });
    QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED, editor,
                     [editor](int position, int type, const char*, int length) {
                         if (type & QsciScintilla::SC_MOD_BEFOREDELETE)
                             DropBreakpointsOfDeletedLines(editor, position, length);
                     });
    QObject::connect(editor, &QsciScintilla::textChanged, editor, [editor] {
        if (ShowsCode(editor))
            HideCode(editor);
    });
}

void ToggleBreakpoint(SourceEditor* editor, int line) {
    if (editor->markersAtLine(line) & (1 << BreakpointMarker))
        editor->markerDelete(line, BreakpointMarker);
    else
        editor->markerAdd(line, BreakpointMarker);
}

std::vector<int> BreakpointLines(SourceEditor* editor) {
    std::vector<int> lines;
    for (int line = editor->markerFindNext(0, 1 << BreakpointMarker); line >= 0;
         line = editor->markerFindNext(line + 1, 1 << BreakpointMarker))
        lines.push_back(line);
    return lines;
}

void MoveBreakpoint(SourceEditor* editor, int from, int to) {
    editor->markerDelete(from, BreakpointMarker);
    if (!(editor->markersAtLine(to) & (1 << BreakpointMarker)))
        editor->markerAdd(to, BreakpointMarker);
}

void ShowArrow(SourceEditor* editor, int line) {
    HideArrow(editor);
    editor->markerAdd(line, ArrowMarker);
    editor->markerAdd(line, ArrowLineMarker);
}

void HideArrow(SourceEditor* editor) {
    editor->markerDeleteAll(ArrowMarker);
    editor->markerDeleteAll(ArrowLineMarker);
}

void ShowCode(SourceEditor* editor, const std::vector<std::pair<int, QString>>& lines) {
    editor->clearMarginText();
    int widest = 0;
    for (const auto& [line, text] : lines) {
        editor->setMarginText(line, text, QsciScintillaBase::STYLE_LINENUMBER);
        widest = std::max(widest, static_cast<int>(text.size()));
    }
    editor->setMarginWidth(CodeMargin,
                           QFontMetrics(editor->editorFont())
                               .horizontalAdvance(QString(widest + 1, QLatin1Char('0'))));
    editor->setProperty(ShowingCode, true);
}

void HideCode(SourceEditor* editor) {
    editor->clearMarginText();
    editor->setMarginWidth(CodeMargin, 0);
    editor->setProperty(ShowingCode, false);
}

bool ShowsCode(SourceEditor* editor) {
    return editor->property(ShowingCode).toBool();
}

} // namespace DebugMargins
