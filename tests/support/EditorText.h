/*
 * Reads and sets an editor's selection and copies out its text, so that tests can compare them by
 * value.
 */
#pragma once

#include "platform/editor/SourceEditor.h"

#include <QByteArray>

// A selection as Scintilla's byte positions.
struct Range {
    long start;
    long end;
    bool operator==(const Range&) const = default;
};

inline Range Selection(const SourceEditor& editor) {
    return {editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
            editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
}

// The anchor goes to range.start and the caret to range.end; a reversed range reads back from
// Selection() in ascending order.
inline void Select(SourceEditor& editor, Range range) {
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(range.start),
                         range.end);
}

// The editor's whole text, as the bytes it holds.
inline QByteArray Text(const SourceEditor& editor) {
    const std::string_view text = editor.contents();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
