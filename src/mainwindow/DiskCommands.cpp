#include "mainwindow/Unit1.h"

#include "assembling/NasmInvocation.h"
#include "disks/NewLayoutDialog.h"
#include "documents/DocumentList.h"

#include <QDir>
#include <QFileInfo>

void TForm1::NewDiskLayoutClick() {
    // The open sources beside the active one are the rows to start from; the layout goes there.
    const TDocWin* active = Tabs->active();
    const QString folder = active && !active->FileName.isEmpty()
                               ? QFileInfo(active->FileName).absolutePath()
                               : QDir::currentPath();
    QStringList sources;
    for (int i = 0; i < Tabs->count(); ++i) {
        const QFileInfo file(Tabs->at(i).FileName);
        if (!Tabs->at(i).FileName.isEmpty() && file.absolutePath() == folder &&
            file.suffix().compare(QLatin1String("disk"), Qt::CaseInsensitive) != 0)
            sources << file.absoluteFilePath();
    }
    TFDiskLayout dialog(
        sources, folder,
        [](const QString& source) {
            const QFileInfo binary(AssembledBinaryPath(source));
            return binary.isFile() ? binary.size() : qint64{-1};
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        DoLoadFile(QDir::toNativeSeparators(dialog.layoutFile()), QString());
}
