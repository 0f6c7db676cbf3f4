#include "mainwindow/Unit1.h"
#include "platform/SourceEditor.h"
#include "settings/config.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QTabWidget>
#include <QTest>

#include <optional>

class TestQuitting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noDocumentClosesAndRemembersNothing();
    void namedDocumentsAreRememberedInTabOrder();
    void modifiedDocumentsAreAskedAboutLeftToRight();
    void cancelStopsQuittingWithTheRestOpen();
    void failedSaveStopsQuitting();
    void unwritableSettingsStopQuittingUntilWritable();
    void rememberedFilesOpenAtTheNextStart();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> modals_;
};

void TestQuitting::init() {
    modals_.emplace();
}

void TestQuitting::cleanup() {
    modals_.reset();
}

void TestQuitting::noDocumentClosesAndRemembersNothing() {
    Workspace ws("[Options]\r\nRecentFile=old;\r\n");
    TForm1 form;
    form.show();
    QCOMPARE(form.PageControl1->count(), 0); // "old" does not exist
    form.MenuItem6->trigger();
    QVERIFY(!form.isVisible());
    QCOMPARE(ws.read("vexlo2.ini"), QByteArray("[Options]\r\nRecentFile=\r\n"));
}

void TestQuitting::namedDocumentsAreRememberedInTabOrder() {
    Workspace ws;
    const QString b = ws.write("b.asm", "nop\r\n");
    const QString a = ws.write("semi;colon.asm", "nop\r\n");
    TForm1 form; // 新文件1, never saved: not remembered
    form.DoLoadFile(b, QString());
    form.DoLoadFile(a, QString());
    form.PageControl1->setCurrentIndex(0);
    form.show();

    QVERIFY(form.close());
    QCOMPARE(form.PageControl1->count(), 0);
    // A ";" inside a path is written as it is.
    QCOMPARE(QString::fromStdString(GetRecentFiles()), b + ";" + a + ";");
}

void TestQuitting::modifiedDocumentsAreAskedAboutLeftToRight() {
    Workspace ws;
    const QString named = ws.write("named.asm", "old\r\n");
    TForm1 form;
    Type(form.ActiveDoc()->Editor, "new file"); // 新文件1: Yes, named by the save dialog
    form.DoLoadFile(named, QString());
    Type(form.ActiveDoc()->Editor, "changed"); // named.asm: No, still remembered
    form.show();

    modals_->press(QMessageBox::Yes).choose(ws.path("saved.asm")).press(QMessageBox::No);
    QVERIFY(form.close());

    QVERIFY2(modals_->done(), modals_->fault());
    QCOMPARE(modals_->titles().size(), 3);
    QCOMPARE(modals_->titles()[0], QString("VEXLO-2020-[新文件1]"));
    QCOMPARE(modals_->titles()[2], "VEXLO-2020-[" + QDir::toNativeSeparators(named) + "]");
    QCOMPARE(ws.read("saved.asm"), QByteArray("new file\r\n"));
    QCOMPARE(ws.read("named.asm"), QByteArray("old\r\n"));
    QCOMPARE(QString::fromStdString(GetRecentFiles()),
             QDir::toNativeSeparators(ws.path("saved.asm")) + ";" + named + ";");
}

void TestQuitting::cancelStopsQuittingWithTheRestOpen() {
    Workspace ws("[Options]\r\nRecentFile=before;\r\n"); // no such file: no tab at start
    TForm1 form;
    for (int i = 0; i < 3; ++i)
        form.MenuItem2->trigger();
    for (int i = 0; i < 3; ++i)
        Type(form.DocOf(form.PageControl1->widget(i))->Editor, "x");
    form.show();

    modals_->press(QMessageBox::No).press(QMessageBox::Cancel);
    QVERIFY(!form.close());

    QVERIFY(form.isVisible());
    QCOMPARE(modals_->titles(), (QStringList{"VEXLO-2020-[新文件1]", "VEXLO-2020-[新文件2]"}));
    QCOMPARE(Captions(form), (QStringList{"新文件2", "新文件3"}));
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QVERIFY(form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ws.read("vexlo2.ini"), QByteArray("[Options]\r\nRecentFile=before;\r\n"));
}

void TestQuitting::failedSaveStopsQuitting() {
    Workspace ws("[Options]\r\nRecentFile=before;\r\n");
    const QString file = ws.write("gone/a.asm", "a\r\n");
    TForm1 form;
    form.MenuItem13->trigger();
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "x");
    QVERIFY(QDir(ws.path("gone")).removeRecursively());
    form.show();

    modals_->press(QMessageBox::Yes).press("继续"); // save, then the report of the failure
    QVERIFY(!form.close());

    QVERIFY2(modals_->done(), modals_->fault());
    const QString report = modals_->texts().value(1);
    QVERIFY2(report.contains(QDir::toNativeSeparators(file)), qPrintable(report));
    QCOMPARE(Captions(form), QStringList{"a.asm"});
    QVERIFY(form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ws.read("vexlo2.ini"), QByteArray("[Options]\r\nRecentFile=before;\r\n"));
}

void TestQuitting::unwritableSettingsStopQuittingUntilWritable() {
    Workspace ws;
    const QString file = ws.write("a.asm", "a\r\n");
    ws.write("conf/vexlo2.ini", "[Options]\r\n");
    OpenSettings(ws.path("conf/vexlo2.ini").toStdString());
    TForm1 form;
    form.DoLoadFile(file, QString());
    form.show();
    // A file where the folder was: even root cannot write there now.
    QVERIFY(QDir(ws.path("conf")).removeRecursively());
    ws.write("conf", "a file, not a folder");

    modals_->press("继续");
    QVERIFY(!form.close());
    QVERIFY2(modals_->done(), modals_->fault());
    QVERIFY2(modals_->texts()[0].contains("vexlo2.ini"), qPrintable(modals_->texts()[0]));
    QCOMPARE(form.PageControl1->count(), 0);
    QVERIFY(form.isVisible());

    // With no tab left, the next attempt goes straight to writing the settings.
    QVERIFY(QFile::remove(ws.path("conf")));
    QVERIFY(form.close());
    QCOMPARE(ws.read("conf/vexlo2.ini"), "[Options]\r\nRecentFile=" + file.toUtf8() + ";\r\n");
}

void TestQuitting::rememberedFilesOpenAtTheNextStart() {
    Workspace ws;
    const QString second = ws.write("z.asm", "z\r\n");
    const QString first = ws.write("文件 一.asm", "a\r\n");
    {
        TForm1 form;
        form.DoLoadFile(second, QString());
        form.DoLoadFile(first, QString());
        form.MenuItem13->trigger(); // the active one, 文件 一.asm
        form.DoLoadFile(first, QString());
        form.show();
        QVERIFY(form.close());
    }
    OpenSettings(ws.path("vexlo2.ini").toStdString());
    TForm1 next;
    QCOMPARE(Captions(next), (QStringList{"新文件1", "z.asm", "文件 一.asm"}).mid(1));
    QCOMPARE(next.windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(first) + "]");
}

QTEST_MAIN(TestQuitting)
#include "tst_quitting.moc"
