/*
 * Creates new files through two dialogs and opens the results as documents. NewDiskLayoutClick
 * offers the open sources of one folder to TFDiskLayout and opens the layout file the dialog
 * names; newFromTemplate writes a template's files into a chosen folder and opens each of them.
 * Both start from the active document's folder if it has a file, and both finish in DoLoadFile.
 */
#include "mainwindow/Unit1.h"

#include "assembling/NasmInvocation.h"
#include "disks/NewLayoutDialog.h"
#include "disks/SourceTemplates.h"
#include "documents/DocumentList.h"
#include "running/BootImage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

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
            // A source whose binary cannot be opened, such as one not assembled yet, gets a
            // default DraftBinary.
            QFile binary(AssembledBinaryPath(source));
            if (!binary.open(QIODevice::ReadOnly))
                return DraftBinary{};
            // The size is the whole file's, but the signature is looked for in the first 512 bytes
            // only: a binary of 1024 bytes gives 1024 and a test of its first half.
            return DraftBinary{binary.size(), EndsWithBootSignature(binary.read(512))};
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        DoLoadFile(QDir::toNativeSeparators(dialog.layoutFile()), QString());
}

void TForm1::newFromTemplate(const SourceTemplate& source) {
    QFileDialog dialog(this, QStringLiteral("选择放模板文件的文件夹"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (const TDocWin* active = Tabs->active(); active && !active->FileName.isEmpty())
        dialog.setDirectory(QFileInfo(active->FileName).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QDir folder(dialog.selectedFiles().constFirst());
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    // All names are tested before anything is written, so a clash leaves the folder as it was.
    for (const TemplateFile& file : source.files)
        if (QFileInfo::exists(folder.filePath(file.name)))
            return notice(QStringLiteral("文件已存在：%1。请选择另一个文件夹。")
                              .arg(QDir::toNativeSeparators(folder.filePath(file.name))));
    for (const TemplateFile& file : source.files) {
        QSaveFile out(folder.filePath(file.name));
        // A short write counts as a failure. QSaveFile puts the file under its real name only at
        // commit, so a failed one never appears there half-written.
        if (!out.open(QIODevice::WriteOnly) || out.write(file.text) != file.text.size() ||
            !out.commit())
            return notice(QStringLiteral("无法写入“%1”：%2")
                              .arg(QDir::toNativeSeparators(out.fileName()), out.errorString()));
    }
    for (const TemplateFile& file : source.files)
        DoLoadFile(QDir::toNativeSeparators(folder.filePath(file.name)), QString());
}
