#include "mainwindow/Unit1.h"

#include "assembling/CompilerGroup.h"
#include "platform/ErrorReport.h"
#include "platform/SourceEditor.h"
#include "platform/syntax/SyntaxDefinition.h"
#include "settings/config.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QTabWidget>

void TForm1::MenuItem6Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Every way of closing (menu, close box, window system, logout) takes the same check.
    bool canClose = false;
    RunCommand(this, QStringLiteral("关闭窗口"), [this, &canClose] { FormCloseQuery(canClose); });
    event->setAccepted(canClose);
    // Whatever the last compiler run left behind would outlive the window.
    if (canClose)
        Compiler->end();
}

void TForm1::FormCloseQuery(bool& CanClose) {
    CanClose = false;
    std::string remembered = UnwrittenRecentFiles;
    while (PageControl1->count() > 0) {
        QWidget* page = PageControl1->widget(0);
        {
            const QSignalBlocker blocker(PageControl1);
            PageControl1->setCurrentIndex(0);
        }
        // The question's title is the window title, which must name this document.
        ShowStatus();
        TDocWin* doc = DocOf(page);
        if (!mayClose(*doc))
            return;
        if (!doc->FileName.isEmpty())
            remembered += doc->FileName.toStdString() + ';';
        closePage(page);
        ShowStatus();
    }
    try {
        SetRecentFiles(remembered);
    } catch (...) {
        // Every page is closed by now; the retry must not forget what they were.
        UnwrittenRecentFiles = remembered;
        throw;
    }
    UnwrittenRecentFiles.clear();
    AsmHighlighter.reset();
    CanClose = true;
}
