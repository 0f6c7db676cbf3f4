#include "mainwindow/Unit1.h"

#include "running/RunPerspective.h"

#include "documents/DocumentFile.h"
#include "documents/DocumentList.h"
#include "documents/SaveRules.h"
#include "platform/AccessKeys.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileError.h"
#include "platform/files/FileStamp.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTabWidget>

QString TForm1::activeCaption() const {
    return UnescapeCaption(PageControl1->tabText(PageControl1->currentIndex()));
}

bool TForm1::DoSaveFile() {
    TDocWin* doc = ActiveDoc();
    if (!doc)
        return false;
    const bool named = !doc->FileName.isEmpty();
    switch (RouteSave(named, named && doc->Disk.overwritesChange(StampFile(doc->FileName)),
                      activeCaption(), Asking)) {
    case SaveRoute::SaveAs:
        return saveAs(*doc);
    case SaveRoute::Stop:
        return false;
    case SaveRoute::Write:
        break;
    }
    return writeDocument(*doc, doc->FileName);
}

bool TForm1::saveAs(TDocWin& doc) {
    QFileDialog* dialog = saveDialog();
    dialog->selectFile(doc.FileName.isEmpty() ? activeCaption() : doc.FileName);
    // The dialog itself asks before replacing a file that exists.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    const QString fileName = QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
    if (!writeDocument(doc, fileName))
        return false;
    Tabs->rename(doc, fileName, EscapeCaption(QFileInfo(fileName).fileName()));
    noteRecentlyOpened(fileName);
    return true;
}

bool TForm1::writeDocument(TDocWin& doc, const QString& fileName) {
    // The editor's text stays as it is until the file is written: the questions below are
    // modal.
    DocumentSave save(doc, fileName, WrittenLineEnd(GetLineEndChoice(), doc.LineEnding));
    // Characters the encoding cannot hold, bytes that could not be read, and breaks rewritten
    // among NUL bytes are given up only with the user's consent.
    if (!MayWriteWithLosses(save.lostCharacters(), doc.DroppedBytes, doc.RewrittenBreaks,
                            activeCaption(), QString::fromStdString(doc.Encoding), Asking))
        return false;
    {
        BusyProgress busy = longWork();
        save.write([&busy](qint64 done, qint64 total) { busy.advance(done, total); });
    }
    // The mark goes also when only a reason outside the text made the document modified.
    EditorModificationChanged(doc.Editor);
    forgetRecovery(doc);
    ShowStatus();
    return true;
}

void TForm1::MenuItem4Click() {
    DoSaveFile();
}

void TForm1::MenuItem14Click() {
    if (TDocWin* doc = ActiveDoc())
        saveAs(*doc);
}

void TForm1::N2Click() {
    MenuItem13Click();
}

void TForm1::MenuItem13Click() {
    TDocWin* doc = ActiveDoc();
    if (!doc)
        return;
    if (!mayClose(*doc))
        return;
    forgetRecovery(*doc);
    closePage(PageControl1->currentWidget());
    ShowStatus();
    focusActiveEditor();
}

void TForm1::PageControl1TabClose(int index, QWidget* inViewBefore) {
    if (index < 0 || index >= Tabs->count())
        return;
    // Closing a tab in the background leaves the one in view as it is.
    const QPointer<QWidget> inView = inViewBefore;
    QWidget* closing = PageControl1->widget(index);
    Tabs->show(Tabs->at(index));
    // The question's title is the window title, which must name this document.
    ShowStatus();
    MenuItem13Click();
    if (inView && inView != closing) {
        if (TDocWin* doc = DocOf(inView)) {
            Tabs->show(*doc);
            ShowStatus();
            focusActiveEditor();
        }
    }
}

void TForm1::SaveAllClick() {
    for (int i = 0; i < Tabs->count(); ++i) {
        TDocWin& doc = Tabs->at(i);
        if (!doc.IsModified())
            continue;
        Tabs->show(doc);
        ShowStatus();
        // A cancelled dialog or declined question stops here, with that document in view.
        if (!DoSaveFile())
            return;
    }
    ShowStatus();
}

bool TForm1::hasChangesToLose(const TDocWin& doc) {
    // A file that went away holds the text no more: the window's copy is all that is left.
    return doc.IsModified() || (!doc.FileName.isEmpty() && !QFileInfo::exists(doc.FileName));
}

bool TForm1::mayClose(const TDocWin& doc) {
    return MayClose(hasChangesToLose(doc), activeCaption(), Asking,
                    [this] { return DoSaveFile(); });
}

void TForm1::closePage(QWidget* page) {
    if (page == StartupPage)
        StartupPage = nullptr;
    Running->endIfFrom(page);
    // Qt makes the right neighbour active, or the left one for the rightmost tab.
    Tabs->close(*DocOf(page));
}

void TForm1::MenuItem12Click() {
    if (TDocWin* doc = ActiveDoc())
        reloadDocument(*doc, doc->Encoding);
}

void TForm1::reloadDocument(TDocWin& doc, const std::string& encoding) {
    if (!MayReload(doc.IsModified(), activeCaption(), Asking))
        return;
    readDocument(doc, encoding);
}

void TForm1::readDocument(TDocWin& doc, const std::string& encoding) {
    if (doc.FileName.isEmpty())
        throw FileOpenError(QStringLiteral("无法打开文件"), activeCaption(),
                            QStringLiteral("它还没有保存过，没有可以重新加载的文件"));
    {
        BusyProgress busy = longWork();
        // A document left with part of its file closes, as a file that cannot be read leaves
        // no tab: its text was given up for the file's already.
        ReadDocument(
            doc, doc.FileName, encoding,
            [&busy](qint64 done, qint64 total) { busy.advance(done, total); },
            [this, &doc] {
                closePage(doc.Editor);
                ShowStatus();
            });
    }
    forgetRecovery(doc);
    ShowStatus();
}
