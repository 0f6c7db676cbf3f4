#include "mainwindow/Unit1.h"

#include "documents/DocumentList.h"
#include "platform/ErrorReport.h"
#include "platform/files/FileStamp.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTimer>

bool TForm1::event(QEvent* event) {
    // Checked once the activation is over: the window also becomes active again as each of its
    // own dialogs closes, in the middle of the command that opened it.
    if (event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(
            this,
            [this] {
                RunCommand(this, QStringLiteral("检查文件是否被修改"), [this] { FormActivate(); });
            },
            Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void TForm1::FormActivate() {
    if (Closing)
        return;
    // An open or a save is under way: asked about halfway, the question would find the file
    // as that work leaves it half-written or half-read. The check comes right after it.
    if (BusyProgress::AnyActive()) {
        QTimer::singleShot(50, this, [this] {
            RunCommand(this, QStringLiteral("检查文件是否被修改"), [this] { FormActivate(); });
        });
        return;
    }
    // A dialog of ours is open (the next question of a command, say): its command comes first,
    // and the next activation or change of tab checks.
    if (!QApplication::activeModalWidget())
        checkDiskChange();
}

void TForm1::checkDiskChange() {
    TDocWin* doc = ActiveDoc();
    // Only the active document is checked, so that each change brings one question, about the
    // document in view; the others are checked when they become active.
    if (CheckingDisk || !doc || doc->FileName.isEmpty())
        return;
    const FileStamp now = StampFile(doc->FileName);
    const DiskState::Change change = doc->Disk.pending(now);
    if (change == DiskState::Change::None)
        return;
    // Whatever the answer, this state of the file is not asked about again.
    doc->Disk.decline(now);
    const QScopedValueRollback<bool> asking(CheckingDisk, true);
    if (change == DiskState::Change::Gone) {
        // Saving must write the file again.
        Tabs->setUnsavedOutsideText(*doc, true);
        QMessageBox box(QMessageBox::Information, windowTitle(),
                        QStringLiteral("文件%1已被删除或移动。").arg(activeCaption()),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (Asking.reloadChangedFile(activeCaption(), doc->IsModified()))
        readDocument(*doc, doc->Encoding);
}
