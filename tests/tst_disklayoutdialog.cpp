/*
 * Exercises the disk layout dialog and the source template menu against real files in a Workspace.
 * Two tests go through the main form: they queue answers in the ModalScript, trigger the menu
 * action that opens the modal window, then check done() and look at the files written and the tabs
 * opened. The answers must be queued before the trigger, since a modal window holds up the code
 * that opened it. The wrong-layout test builds the dialog itself and calls accept() without
 * showing it.
 */
#include "disks/NewLayoutDialog.h"
#include "disks/SourceTemplates.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "settings/Config.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Workspace.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <optional>

namespace {

// Reads through item(), which gives null for a cell that was never filled, so each column of the
// row must hold an item.
QStringList RowTexts(const QTableWidget* rows, int row) {
    QStringList texts;
    for (int column = 0; column < rows->columnCount(); ++column)
        texts << rows->item(row, column)->text();
    return texts;
}

} // namespace

class TestDiskLayoutDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row, so an answer
    // left over from one cannot reach the next.
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void filledFromTheOpenSourcesAndOpensWhatItWrites();
    void wrongLayoutKeepsTheDialogOpen_data();
    void wrongLayoutKeepsTheDialogOpen();
    void templateWritesItsFilesAndOpensThem();

private:
    std::optional<ModalScript> m_modals;
};

void TestDiskLayoutDialog::filledFromTheOpenSourcesAndOpensWhatItWrites() {
    Workspace ws;
    ws.write("ch8/mbr.asm", "org 7c00h\n");
    // 510 filler bytes and the two signature bytes make exactly 512, which marks this binary as a
    // boot sector.
    ws.write("ch8/mbr.bin", QByteArray(510, 'M') + "\x55\xAA");
    ws.write("ch8/user program.asm", "org 0\n");
    // 1500 bytes need three sectors (2 × 512 = 1024 is too few, 3 × 512 = 1536 is enough), hence
    // sectors 1–3 and a next free sector of 4.
    ws.write("ch8/user program.bin", QByteArray(1500, 'U'));
    ws.write("ch8/data.asm", "db 1\n"); // not assembled yet
    ws.write("other/elsewhere.asm", "nop\n");
    TForm1 form;
    // The boot sector goes first, though it is not the first open.
    for (const char* name :
         {"ch8/user program.asm", "ch8/mbr.asm", "other/elsewhere.asm", "ch8/data.asm"})
        form.DoLoadFile(ws.path(name), QString());
    m_modals->then<TFDiskLayout>([&](TFDiskLayout* dialog) {
        // A failed comparison leaves the answer early: the dialog must close all the same.
        const auto closing = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        // Four files are open but three rows are expected: the one in the other folder gets none.
        QCOMPARE(dialog->Rows->rowCount(), 3);
        QCOMPARE(RowTexts(dialog->Rows, 0),
                 (QStringList{"0", "mbr.asm", QStringLiteral("扇区 0（512 字节）")}));
        QCOMPARE(RowTexts(dialog->Rows, 1),
                 (QStringList{"1", "user program.asm", QStringLiteral("扇区 1–3（1500 字节）")}));
        QCOMPARE(RowTexts(dialog->Rows, 2),
                 (QStringList{"4", "data.asm", QStringLiteral("尚未汇编")}));
        // The suggested name comes from the boot sector's source, not from the file opened first
        // or last.
        QCOMPARE(dialog->FileName->text(), QString("mbr.disk"));
        // The user program moves to LBA 100; the preview follows.
        dialog->Rows->item(1, 0)->setText("100");
        QCOMPARE(dialog->Rows->item(1, 2)->text(), QStringLiteral("扇区 100–102（1500 字节）"));
        // Takes out data.asm, which has no binary yet; the text compared below has no line for it.
        dialog->Rows->removeRow(2);
        dialog->Image->setText("c08.img");
        // Typed without a suffix; the file is expected as c08.disk.
        dialog->FileName->setText("c08");
        dialog->accept();
    });
    form.NewDiskLayout->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString written = ws.path("ch8/c08.disk");
    QCOMPARE(QFileInfo(form.Tabs->active()->FileName).absoluteFilePath(), written);
    const QByteArray text = ReadBytes(written);
    // The name with a blank has to be quoted in the text, or the parser would take "program.asm"
    // for a separate word.
    QCOMPARE(text, QStringLiteral("; 磁盘布局：每行一个程序，扇区号是它的第一个逻辑扇区（LBA）\n"
                                  "disk = hard 10M\nsector 0 = mbr.asm\n"
                                  "sector 100 = \"user program.asm\"\nimage = c08.img\n")
                       .toUtf8());
    // Reading the text back shows that the quotes come off again and the name resolves against the
    // layout's own folder.
    const DiskLayout layout = ParseDiskLayout(written, QString::fromUtf8(text));
    QCOMPARE(layout.entries[1].source, ws.path("ch8/user program.asm"));
}

void TestDiskLayoutDialog::wrongLayoutKeepsTheDialogOpen_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a file on a hard disk")
        << 0 << "LOADER.BIN"
        << "new" << QStringLiteral("第 2 行：只有软盘才能有文件（file），硬盘请用 sector");
    QTest::newRow("a floppy sector past its end")
        << 1 << "3000"
        << "new"
        << QStringLiteral("第 2 行：扇区 3000 超出磁盘（共 2880 个扇区，最后一个是 2879）");
    // The test puts the workspace's cleaned path in place of %1, as it is known only at run time.
    QTest::newRow("the layout exists")
        << 0 << "100"
        << "old.disk" << QStringLiteral("文件已存在：%1/old.disk。请换一个名字。");
}

void TestDiskLayoutDialog::wrongLayoutKeepsTheDialogOpen() {
    QFETCH(int, kind);
    QFETCH(QString, place);
    QFETCH(QString, fileName);
    QFETCH(QString, problem);
    Workspace ws;
    ws.write("old.disk", "keep");
    // The callback reports no binary for either source, so a refusal cannot come from a binary's
    // size.
    TFDiskLayout dialog({ws.path("boot.asm"), ws.path("loader.asm")}, ws.path(""),
                        [](const QString&) { return DraftBinary{}; });
    dialog.Kind->setCurrentIndex(kind);
    dialog.Rows->item(1, 0)->setText(place);
    dialog.FileName->setText(fileName);
    dialog.accept();
    // A dialog that was never finished has result 0, which equals Rejected; a successful accept()
    // would have made it Accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.Problem->text(), problem.replace("%1", QDir::cleanPath(ws.path(""))));
    QVERIFY(!QFileInfo::exists(ws.path("new.disk")));
    QCOMPARE(ReadBytes(ws.path("old.disk")), QByteArray("keep"));
}

void TestDiskLayoutDialog::templateWritesItsFilesAndOpensThem() {
    Workspace ws;
    QDir().mkpath(ws.path("ch8"));
    TForm1 form;
    const QList<QAction*> items = form.TemplateMenu->actions();
    // Menu entries and templates are matched by index below, so their counts have to agree first.
    QCOMPARE(items.size(), SourceTemplates().size());
    QCOMPARE(items[1]->text(), QStringLiteral("主引导扇区和用户程序（含磁盘布局）(&M)"));
    m_modals->then<QFileDialog>(
        [&](QFileDialog* dialog) { ModalScript::ChooseFile(dialog, ws.path("ch8")); });
    items[1]->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    for (const TemplateFile& file : SourceTemplates()[1].files)
        QCOMPARE(ReadBytes(ws.path("ch8/" + file.name)), file.text);
    QCOMPARE(QFileInfo(form.Tabs->active()->FileName).fileName(), QString("disk.disk"));
    // The tabs are looked up by native path, so the separators are converted before the search.
    QVERIFY(form.Tabs->ofFile(QDir::toNativeSeparators(ws.path("ch8/mbr.asm"))));

    // A second time into the same folder: nothing is replaced.
    WriteBytes(ws.path("ch8/user.asm"), "mine");
    m_modals->then<QFileDialog>(
        [&](QFileDialog* dialog) { ModalScript::ChooseFile(dialog, ws.path("ch8")); });
    // The second run meets two windows in this order: the folder choice, then a message box to be
    // confirmed with OK.
    m_modals->press(QMessageBox::Ok);
    items[1]->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    // The content differs from the template's, so a silent overwrite would show here.
    QCOMPARE(ReadBytes(ws.path("ch8/user.asm")), QByteArray("mine"));
}

QTEST_MAIN(TestDiskLayoutDialog)
#include "tst_disklayoutdialog.moc"
