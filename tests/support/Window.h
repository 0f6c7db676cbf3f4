#pragma once

#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <QStringList>
#include <QTabWidget>

// Typing at the end of the document, so that it counts as modified.
inline void Type(SourceEditor* editor, const char* text) {
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, text);
}

// Replaces the whole text as typing would.
inline void Retype(SourceEditor* editor, const char* text) {
    editor->SendScintilla(QsciScintillaBase::SCI_SELECTALL);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, text);
}

// The tabs' captions, left to right.
inline QStringList Captions(const TForm1& form) {
    QStringList captions;
    for (int i = 0; i < form.PageControl1->count(); ++i)
        captions << form.PageControl1->tabText(i);
    return captions;
}

// The active document's text, as the bytes its editor holds.
inline QByteArray ActiveText(TForm1& form) {
    return QByteArray::fromStdString(form.ActiveDoc()->Editor->documentText());
}

inline QString ActiveCaption(const TForm1& form) {
    return form.PageControl1->tabText(form.PageControl1->currentIndex());
}
