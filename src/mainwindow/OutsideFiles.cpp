#include "mainwindow/Unit1.h"

#include "documents/DocumentList.h"
#include "platform/ErrorReport.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

namespace {

// The local files among dragged data; links to anything else are not ours to open.
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace

void TForm1::OpenFiles(const QStringList& fileNames) {
    // Queued before the close began: the documents are going, and the colouring with them.
    if (Closing)
        return;
    bool opened = false;
    for (const QString& name : fileNames) {
        const QString path = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
        RunCommand(this, QStringLiteral("打开源文件"), [this, &path, &opened] {
            DoLoadFile(path, QString());
            opened = true;
            noteRecentlyOpened(path);
        });
    }
    // The empty document of the start gives way to the files, unless the user has begun on it.
    const TDocWin* start = StartupPage ? DocOf(StartupPage) : nullptr;
    if (opened && start && start->FileName.isEmpty() && !start->IsModified() &&
        start->Editor->length() == 0 && !start->Editor->isUndoAvailable() &&
        !start->Editor->isRedoAvailable()) {
        // Not deleted at once: a drop on this very editor is still being delivered to it.
        Tabs->close(*DocOf(StartupPage), DocumentList::EditorEnd::Later);
        if (NewFileCounter == 2)
            NewFileCounter = 1;
        ShowStatus();
    }
    if (opened)
        StartupPage = nullptr;
    focusActiveEditor();
}

bool TForm1::handleFileDrop(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // Every event of the application passes here; only those of this window are ours.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    if (files.isEmpty() || Closing)
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        OpenFiles(files);
    return true;
}
