#include "mainwindow/TabDocuments.h"

#include "mainwindow/Unit1.h"
#include "platform/SourceEditor.h"

#include <QTabWidget>

std::vector<OpenDocuments::Document> TabDocuments::documents() const {
    std::vector<Document> open;
    for (int i = 0; i < Form.PageControl1->count(); ++i)
        if (const TDocWin* doc = Form.DocOf(Form.PageControl1->widget(i)))
            open.push_back({doc->Editor, doc->FileName});
    return open;
}

SourceEditor* TabDocuments::activeEditor() const {
    const TDocWin* doc = Form.ActiveDoc();
    return doc ? doc->Editor : nullptr;
}

SourceEditor* TabDocuments::openFile(const QString& path) {
    Form.DoLoadFile(path, QString());
    return Form.ActiveDoc()->Editor;
}

void TabDocuments::activate(SourceEditor* editor) {
    Form.PageControl1->setCurrentWidget(editor);
}
