/*
 * Looks up instruction words in a reference book, both for tips and for a dock beside the editor.
 * Both paths go through reference(), which loads the book on first use and keeps it for later
 * calls.
 */
#include "mainwindow/Unit1.h"

#include "platform/DesignedPixels.h"
#include "platform/editor/SourceEditor.h"
#include "reference/EditorWord.h"
#include "reference/ReferenceBook.h"
#include "reference/ReferenceDock.h"
#include "reference/ReferencePage.h"
#include "settings/Config.h"

#include <QAction>

const ReferenceBook& TForm1::reference() {
    if (Reference)
        return *Reference;
    // Set before a file is tried: if all of them fail, this book stays and later calls do not try
    // again.
    Reference = std::make_unique<ReferenceBook>();
    QStringList failures;
    for (const QString& file : ReferenceFiles) {
        try {
            Reference->LoadFromFile(file);
            // The first file that loads wins, and messages from earlier failures are dropped.
            return *Reference;
        } catch (const std::exception& error) {
            failures << QString::fromUtf8(error.what());
        }
    }
    ReferenceLoadError = failures.join(QLatin1Char('\n'));
    return *Reference;
}

QString TForm1::referenceTip(const QString& word) {
    // Tested first, so that a tip request with the option off does not load the book.
    if (!OptionsReferenceTips->isChecked())
        return {};
    const ReferenceEntry* entry = reference().find(word);
    return entry ? ReferenceTipHtml(*entry) : QString();
}

void TForm1::HelpReferenceClick() {
    QString word;
    if (SourceEditor* editor = activeEditor())
        word = EditorWordAt(*editor, editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
                            false);
    if (!ReferenceDock1) {
        ReferenceDock1 = new ReferenceDock(reference(), ReferenceLoadError, this);
        addDockWidget(Qt::RightDockWidgetArea, ReferenceDock1);
        // A width is kept only for a dock that is shown already.
        ReferenceDock1->show();
        // Sized only when made, so later calls leave a width the user dragged.
        resizeDocks({ReferenceDock1}, {Designed(480)}, Qt::Horizontal);
    }
    ReferenceDock1->show();
    ReferenceDock1->raise();
    ReferenceDock1->showWord(word);
}

void TForm1::OptionsReferenceTipsClick() {
    SetReferenceTips(OptionsReferenceTips->isChecked());
}
