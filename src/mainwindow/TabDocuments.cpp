/*
 * Answers for the open documents by asking the form's tabs on each call, so it keeps no list that
 * could go stale.
 */
#include "mainwindow/TabDocuments.h"

#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <QTabWidget>

std::vector<OpenDocuments::Document> TabDocuments::documents() const {
    std::vector<Document> open;
    for (int i = 0; i < m_form.PageControl1->count(); ++i)
        if (const TDocWin* doc = m_form.DocOf(m_form.PageControl1->widget(i)))
            open.push_back({doc->Editor, doc->FileName});
    return open;
}

SourceEditor* TabDocuments::activeEditor() const {
    const TDocWin* doc = m_form.ActiveDoc();
    return doc ? doc->Editor : nullptr;
}

SourceEditor* TabDocuments::openFile(const QString& path) {
    // If loading throws, the next line is not reached; otherwise the loaded document must be the
    // active one.
    m_form.DoLoadFile(path, QString());
    return m_form.ActiveDoc()->Editor;
}

void TabDocuments::activate(SourceEditor* editor) {
    m_form.PageControl1->setCurrentWidget(editor);
}
