#include "mainwindow/Unit1.h"

#include "running/RunPerspective.h"

#include "assembling/CompilerGroup.h"
#include "documents/DocumentList.h"
#include "documents/SaveRules.h"
#include "mainwindow/DockSizes.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "settings/RecentFiles.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

void TForm1::MenuItem6Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A file being read or written must not lose its window under it: the request comes back
    // once the work is done.
    if (BusyProgress::AnyActive()) {
        event->ignore();
        QTimer::singleShot(100, this, &QWidget::close);
        return;
    }
    if (Ending) {
        event->accept();
        return;
    }
    // From here on nothing queued (a hand-over, a drop, a timer) starts work in the window:
    // the questions below run event loops, and the close takes the documents away.
    Closing = true;
    // Every way of closing (menu, close box, window system, logout) takes the same check.
    bool canClose = false;
    RunCommand(this, QStringLiteral("关闭窗口"), [this, &canClose] { FormCloseQuery(canClose); });
    Closing = canClose;
    event->setAccepted(canClose);
    // Whatever the last compiler run left behind would outlive the window.
    if (canClose) {
        Docks->remember();
        CompilerProcesses->end();
        Running->end();
    }
}

void TForm1::FormCloseQuery(bool& CanClose) {
    // Every modified document is asked about before any tab closes, so that a Cancel (or a save
    // that fails and throws) leaves them all open, and all remembered at the next quit.
    QList<bool> modified;
    for (int i = 0; i < PageControl1->count(); ++i)
        modified << hasChangesToLose(*DocOf(PageControl1->widget(i)));
    const auto show = [this](int i) {
        {
            const QSignalBlocker blocker(PageControl1);
            PageControl1->setCurrentIndex(i);
        }
        // The question's title is the window title, which must name this document.
        ShowStatus();
        return activeCaption();
    };
    const auto save = [this](int) {
        return DoSaveFile();
    };
    const auto storeOpenFiles = [this] {
        // A newer window that took this one's place (while it was stopped, say) keeps its own.
        if (MayRemember())
            WriteRecentFiles(openFileList());
    };
    CanClose = false;
    if (!MayQuit(modified, show, save, storeOpenFiles, Asking)) {
        focusActiveEditor();
        return;
    }
    // What was not saved was declined.
    for (const auto& doc : *Tabs)
        forgetRecovery(*doc);
    while (PageControl1->count() > 0)
        closePage(PageControl1->widget(0));
    ShowStatus();
    AsmHighlighter.reset();
    CanClose = true;
}

QStringList TForm1::openFileList() {
    QStringList remembered;
    for (int i = 0; i < PageControl1->count(); ++i)
        remembered << DocOf(PageControl1->widget(i))->FileName;
    return remembered;
}
