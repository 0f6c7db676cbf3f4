/*
 * Keeps breakpoints, the arrow at the current line and a column of code text in an editor's
 * margins, with Scintilla's markers as the store of the breakpoints. Prepare defines the markers
 * and margins and connects the editor's signals, so it comes before the other calls. Breakpoints
 * on lines about to be deleted are taken off and recorded, and an undo or redo that inserts the
 * same text there brings them back. The code column is hidden at the next change of the text.
 */
#include "debugging/DebugMargins.h"

#include "platform/editor/SourceEditor.h"

#include <QFontMetrics>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

namespace DebugMargins {

namespace {

// A marker's number is its bit in Scintilla's masks, both for margins and for the markers found on
// a line.
constexpr unsigned OurMarkers = 1u << BreakpointMarker | 1u << ArrowMarker | 1u << ArrowLineMarker |
                                1u << DisabledBreakpointMarker;
constexpr int AnyBreakpoint = 1 << BreakpointMarker | 1 << DisabledBreakpointMarker;
// Names a dynamic property of the editor, so each editor carries its own state.
constexpr const char* ShowingCode = "vexloShowingCode";

// A deletion that took breakpoints with its lines. Markers are not in the editor's undo
// history, so the breakpoints come back when the same text is put back at the same place by
// undo (or by redo, for a deletion that was itself an undo).
struct Taken {
    // Position and length count bytes, as Scintilla's notices do, not characters.
    long position;
    long length;
    std::size_t text;                        // a hash of the deleted text
    std::vector<std::pair<int, bool>> lines; // with whether each was enabled
};

std::size_t HashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// Lines whose whole text, break included, a deletion removes. Scintilla would move their
// markers onto the line that follows; a breakpoint belongs to its own line only.
void DropBreakpointsOfDeletedLines(SourceEditor* editor, long position, long length,
                                   std::vector<Taken>& taken) {
    const int first =
        static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position));
    const int last = static_cast<int>(
        editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position + length));
    std::vector<std::pair<int, bool>> dropped;
    for (int line = editor->markerFindNext(first, AnyBreakpoint); line >= 0 && line < last;
         line = editor->markerFindNext(line + 1, AnyBreakpoint)) {
        const long start = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
        if (start >= position)
            dropped.emplace_back(line,
                                 (editor->markersAtLine(line) & (1 << BreakpointMarker)) != 0);
    }
    if (dropped.empty())
        return;
    for (const auto& [line, enabled] : dropped)
        RemoveBreakpoint(editor, line);
    // The notice comes before the deletion, so the text can still be read here.
    const QByteArray text =
        editor->bytes(static_cast<int>(position), static_cast<int>(position + length));
    taken.push_back({position, length,
                     HashOf(std::string_view(text.constData(), std::size_t(text.size()))),
                     std::move(dropped)});
}

// After an insertion by undo or redo at `position`: a deletion of this very text here took
// breakpoints, which come back. The notice before the insertion carries no text, so the text is
// compared once it is in.
void GiveBackBreakpoints(SourceEditor* editor, long position, long length,
                         const std::shared_ptr<std::vector<Taken>>& taken) {
    // Only place and length can be compared this early; without a record that fits them, no call
    // is queued.
    if (std::none_of(taken->begin(), taken->end(), [&](const Taken& deletion) {
            return deletion.position == position && deletion.length == length;
        }))
        return;
    // Queued, so it runs from the event loop after the insertion is done. With the editor as
    // context, the call is dropped if the editor is destroyed first, and the captured pointer
    // keeps the records alive until then.
    QMetaObject::invokeMethod(
        editor,
        [editor, position, length, taken] {
            const QByteArray text =
                editor->bytes(static_cast<int>(position), static_cast<int>(position + length));
            const std::size_t hash =
                HashOf(std::string_view(text.constData(), std::size_t(text.size())));
            // Searched from the newest record back, so the latest of several equal deletions is
            // taken.
            const auto match =
                std::find_if(taken->rbegin(), taken->rend(), [&](const Taken& deletion) {
                    return deletion.position == position && deletion.length == length &&
                           deletion.text == hash;
                });
            if (match == taken->rend())
                return;
            for (const auto& [line, enabled] : match->lines)
                if (line < editor->lines() && !(editor->markersAtLine(line) & AnyBreakpoint))
                    editor->markerAdd(line, enabled ? BreakpointMarker : DisabledBreakpointMarker);
            // A reverse iterator's base is one element further on, so the next one's base points
            // at the match itself. The record is erased because it serves one return.
            taken->erase(std::next(match).base());
        },
        Qt::QueuedConnection);
}

} // namespace

// Meant to run once for an editor: a second call would connect the click twice, and each click
// would then set a breakpoint and remove it again.
void Prepare(SourceEditor* editor) {
    editor->markerDefine(QsciScintilla::Circle, BreakpointMarker);
    editor->setMarkerBackgroundColor(QColor(0xC0, 0x10, 0x10), BreakpointMarker);
    editor->setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), BreakpointMarker);
    // The same circle, only its outline in colour: hollow, filled with the text's background.
    editor->markerDefine(QsciScintilla::Circle, DisabledBreakpointMarker);
    editor->setMarkerBackgroundColor(editor->paper(), DisabledBreakpointMarker);
    editor->setMarkerForegroundColor(QColor(0xC0, 0x10, 0x10), DisabledBreakpointMarker);
    editor->markerDefine(QsciScintilla::RightArrow, ArrowMarker);
    editor->setMarkerBackgroundColor(QColor(0xF0, 0xC0, 0x00), ArrowMarker);
    editor->setMarkerForegroundColor(QColor(0x60, 0x40, 0x00), ArrowMarker);
    // The arrow is made of two markers, the sign in the margin and this one, which colours the
    // line.
    editor->markerDefine(QsciScintilla::Background, ArrowLineMarker);
    editor->setMarkerBackgroundColor(QColor(0xFF, 0xF2, 0xB0), ArrowLineMarker);
    // The message margin shows the rest.
    editor->setMarginMarkerMask(1, editor->marginMarkerMask(1) & ~static_cast<int>(OurMarkers));
    editor->setMarginType(BreakpointMargin, QsciScintilla::SymbolMargin);
    editor->setMarginMarkerMask(BreakpointMargin, static_cast<int>(OurMarkers));
    // As wide as the font is high, so the circle has a square to fit in.
    editor->setMarginWidth(BreakpointMargin, QFontMetrics(editor->editorFont()).height());
    // Without this, Scintilla reports no clicks in the margin.
    editor->setMarginSensitivity(BreakpointMargin, true);
    editor->setMarginType(CodeMargin, QsciScintilla::TextMargin);
    editor->setMarginMarkerMask(CodeMargin, 0);
    // A width of 0 keeps the column hidden until ShowCode sets one.
    editor->setMarginWidth(CodeMargin, 0);
    QObject::connect(editor, &QsciScintilla::marginClicked, editor,
                     [editor](int margin, int line, Qt::KeyboardModifiers) {
                         if (margin == BreakpointMargin)
                             ToggleBreakpoint(editor, line);
                     });
    // Shared by the handler below and the queued calls it leads to, so the list lives as long as
    // either needs it.
    auto taken = std::make_shared<std::vector<Taken>>();
    QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED, editor,
                     [editor, taken](int position, int type, const char*, int length) {
                         constexpr int Replayed =
                             QsciScintilla::SC_PERFORMED_UNDO | QsciScintilla::SC_PERFORMED_REDO;
                         // Every deletion is looked at, replayed ones included, but insertions
                         // only when undo or redo makes them: typing the same text again brings no
                         // breakpoint back.
                         if (type & QsciScintilla::SC_MOD_BEFOREDELETE)
                             DropBreakpointsOfDeletedLines(editor, position, length, *taken);
                         else if ((type & QsciScintilla::SC_MOD_BEFOREINSERT) && (type & Replayed))
                             GiveBackBreakpoints(editor, position, length, taken);
                     });
    QObject::connect(editor, &QsciScintilla::textChanged, editor, [editor] {
        if (ShowsCode(editor))
            HideCode(editor);
    });
}

// A disabled breakpoint counts as one here, so a click on it removes it and does not enable it.
void ToggleBreakpoint(SourceEditor* editor, int line) {
    if (editor->markersAtLine(line) & AnyBreakpoint)
        RemoveBreakpoint(editor, line);
    else
        editor->markerAdd(line, BreakpointMarker);
}

// Enabled breakpoints only, in rising order of lines; the search answers with a negative number
// after the last.
std::vector<int> BreakpointLines(SourceEditor* editor) {
    std::vector<int> lines;
    for (int line = editor->markerFindNext(0, 1 << BreakpointMarker); line >= 0;
         line = editor->markerFindNext(line + 1, 1 << BreakpointMarker))
        lines.push_back(line);
    return lines;
}

std::vector<std::pair<int, bool>> MarkedBreakpoints(SourceEditor* editor) {
    std::vector<std::pair<int, bool>> lines;
    for (int line = editor->markerFindNext(0, AnyBreakpoint); line >= 0;
         line = editor->markerFindNext(line + 1, AnyBreakpoint))
        lines.emplace_back(line, (editor->markersAtLine(line) & (1 << BreakpointMarker)) != 0);
    return lines;
}

void EnableBreakpoint(SourceEditor* editor, int line, bool enabled) {
    const int markers = editor->markersAtLine(line);
    // Nothing happens on a line without a breakpoint or with one already in the wanted state, so
    // this does not create breakpoints.
    if (!(markers & AnyBreakpoint) || ((markers & (1 << BreakpointMarker)) != 0) == enabled)
        return;
    // The two markers are exchanged, which leaves the line with one of them.
    editor->markerDelete(line, enabled ? DisabledBreakpointMarker : BreakpointMarker);
    editor->markerAdd(line, enabled ? BreakpointMarker : DisabledBreakpointMarker);
}

void RemoveBreakpoint(SourceEditor* editor, int line) {
    // Both kinds are deleted without asking which is there, since deleting a marker the line lacks
    // changes nothing.
    editor->markerDelete(line, BreakpointMarker);
    editor->markerDelete(line, DisabledBreakpointMarker);
}

void MoveBreakpoint(SourceEditor* from, int fromLine, SourceEditor* to, int toLine) {
    // Taken off before the target is looked at, so a move onto the same line puts the marker back.
    from->markerDelete(fromLine, BreakpointMarker);
    // The moved one is enabled, and a line has one breakpoint: it takes a disabled one's place.
    to->markerDelete(toLine, DisabledBreakpointMarker);
    // Scintilla would hold a second marker of the same number as a separate copy, and one delete
    // would leave the other behind.
    if (!(to->markersAtLine(toLine) & (1 << BreakpointMarker)))
        to->markerAdd(toLine, BreakpointMarker);
}

void ShowArrow(SourceEditor* editor, int line) {
    // Clears the old place first, so the editor has one arrow at most.
    HideArrow(editor);
    editor->markerAdd(line, ArrowMarker);
    editor->markerAdd(line, ArrowLineMarker);
}

void HideArrow(SourceEditor* editor) {
    editor->markerDeleteAll(ArrowMarker);
    editor->markerDeleteAll(ArrowLineMarker);
}

void ShowCode(SourceEditor* editor, const std::vector<std::pair<int, QString>>& lines) {
    // Lines not in the new list must not keep text from an earlier call.
    editor->clearMarginText();
    int widest = 0;
    for (const auto& [line, text] : lines) {
        editor->setMarginText(line, text, QsciScintillaBase::STYLE_LINENUMBER);
        widest = std::max(widest, static_cast<int>(text.size()));
    }
    // One digit wider than the longest text: 8 characters get the width of 9 zeros.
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
    // Before the first ShowCode the property does not exist, and its invalid value reads as false.
    return editor->property(ShowingCode).toBool();
}

} // namespace DebugMargins
