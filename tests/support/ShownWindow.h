#pragma once

#include "Workspace.h"
#include "editing/Completion.h"
#include "editing/FindBar.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>

// The window shown and active, with one document holding text and the focus in its editor, in
// a workspace of its own.
class ShownWindow {
public:
    explicit ShownWindow(const QByteArray& text = {}) {
        form.resize(900, 600);
        form.show();
        if (!QTest::qWaitForWindowActive(&form))
            qFatal("the window did not become active");
        editor()->setDocumentText(text.toStdString());
        editor()->setFocus();
        QApplication::processEvents();
    }
    SourceEditor* editor() { return form.ActiveDoc()->Editor; }
    // Keys go where the user's would: to the widget with the focus.
    void press(const QKeySequence& keys) { QTest::keySequence(QApplication::focusWidget(), keys); }
    // The editor tells of a change once it is done, from the event loop, as it would for a user.
    void type(const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QCoreApplication::processEvents();
    }
    // A part of the find bar, by its object name.
    template <class T> T* findBarPart(const char* name) {
        return form.findBar()->findChild<T*>(QString::fromLatin1(name));
    }
    // The note about the last search in the status bar.
    QString note() const { return form.StatusPanels[4]->text(); }
    Completion* completion() { return editor()->findChild<Completion*>(); }
    bool completionShown() {
        return editor()->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0;
    }

    Workspace ws;
    TForm1 form;
};
