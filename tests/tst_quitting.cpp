/*
 * Closes the main window with its documents in different states and checks what is asked, what
 * reaches the disk and which files are remembered. A test writes its files into a Workspace, loads
 * them into a TForm1 and plans the answers in m_modals in the order the questions will come; only
 * then does it close the window. The tabs are gone through from left to right, and a single Cancel
 * or failed save stops the whole quit. The remembered list is written only when the close goes
 * through, so an unchanged vexlo2.ini is the sign of a quit that was stopped.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QTabWidget>
#include <QTest>

#include <optional>
#include <utility>

#include <unistd.h>

// A question is due for a document that is modified, and also for one whose file has vanished from
// the disk.
class TestQuitting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noDocumentClosesAndRemembersNothing();
    void namedDocumentsAreRememberedInTabOrder();
    void modifiedDocumentsAreAskedAboutLeftToRight();
    void aDocumentWhoseFileIsGoneIsAskedAbout_data();
    void aDocumentWhoseFileIsGoneIsAskedAbout();
    void answerForAllTakesInAFileThatIsGone_data();
    void answerForAllTakesInAFileThatIsGone();
    void cancelLeavesEveryTabOpen_data();
    void cancelLeavesEveryTabOpen();
    void failedSaveStopsQuitting();
    void unwritableSettingsAskOnce_data();
    void unwritableSettingsAskOnce();
    void nameWithALineBreakIsNotRemembered();
    void rememberedFilesOpenAtTheNextStart();
    void endProgramClosesAsTheCloseBoxDoes_data();
    void endProgramClosesAsTheCloseBoxDoes();
    void fileThatCannotBeOpenedOffersOnlyGoingOn();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

void TestQuitting::init() {
    // A new plan for each test and each row, so that an answer left unused cannot serve a later
    // one.
    m_modals.emplace();
}

void TestQuitting::cleanup() {
    m_modals.reset();
}

void TestQuitting::noDocumentClosesAndRemembersNothing() {
    Workspace ws("[Options]\r\nRecentFile=old;\r\n");
    TForm1 form;
    form.show();
    QCOMPARE(form.PageControl1->count(), 0); // "old" does not exist
    form.MenuItem6->trigger();
    QVERIFY(!form.isVisible());
    // The key stays with an empty value, so the old entry is gone for the next start.
    QCOMPARE(ws.read("vexlo2.ini"), QByteArray("[Options]\r\nRecentFile=\r\n"));
}

void TestQuitting::namedDocumentsAreRememberedInTabOrder() {
    Workspace ws;
    const QString b = ws.write("b.asm", "nop\r\n");
    const QString a = ws.write("semi;colon.asm", "nop\r\n");
    TForm1 form; // 新文件1, never saved: not remembered
    form.DoLoadFile(b, QString());
    form.DoLoadFile(a, QString());
    // Another tab than the last is active at closing, which shows that the list follows the tabs
    // and not the active document.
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

    // Three windows in order: the question about 新文件1, the save dialog it leads to because the
    // document has no name yet, and the question about named.asm.
    m_modals->press(QMessageBox::Yes).choose(ws.path("saved.asm")).press(QMessageBox::No);
    QVERIFY(form.close());

    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->titles().size(), 3);
    // The title names the document that is asked about. The entry between these two belongs to the
    // save dialog and is not compared.
    QCOMPARE(m_modals->titles()[0], QString("VEXLO-2020-[新文件1]"));
    QCOMPARE(m_modals->titles()[2], "VEXLO-2020-[" + QDir::toNativeSeparators(named) + "]");
    // The typed text had no line end; the save added one.
    QCOMPARE(ws.read("saved.asm"), QByteArray("new file\r\n"));
    QCOMPARE(ws.read("named.asm"), QByteArray("old\r\n"));
    // The document saved just now is remembered under its new name, in the place of its tab.
    // Answering No does not keep named.asm off the list.
    QCOMPARE(QString::fromStdString(GetRecentFiles()),
             QDir::toNativeSeparators(ws.path("saved.asm")) + ";" + named + ";");
}

void TestQuitting::aDocumentWhoseFileIsGoneIsAskedAbout_data() {
    QTest::addColumn<bool>("quit"); // else the tab is closed
    QTest::newRow("closing the tab") << false;
    QTest::newRow("quitting") << true;
}

// The window's text is all that is left of a file removed behind its back: unmodified or not,
// closing asks before it goes.
void TestQuitting::aDocumentWhoseFileIsGoneIsAskedAbout() {
    QFETCH(bool, quit);
    Workspace ws;
    const QString file = ws.write("gone.asm", "mov ax, 1\r\n");
    TForm1 form;
    form.DoLoadFile(file, QString());
    form.show();
    // The window's activation is handled while the file is still there, so the question below
    // comes from the closing alone.
    QCoreApplication::processEvents();
    QVERIFY(QFile::remove(file));
    // Counted rather than written as a number, so that the check holds whether or not the start
    // document is still open.
    const int tabs = form.PageControl1->count();
    // Both ways answer true when the closing went through; for the menu that means exactly one tab
    // fewer.
    const auto close = [&] {
        if (quit)
            return form.close();
        form.MenuItem13->trigger();
        return form.PageControl1->count() == tabs - 1;
    };

    m_modals->press(QMessageBox::Cancel);
    QVERIFY(!close());
    QCOMPARE(m_modals->texts(), QStringList("文件gone.asm已经改变，是否保存？"));
    QCOMPARE(form.PageControl1->count(), tabs);

    // After the Cancel the same question comes again. Yes writes the window's text back under the
    // old name, although it was never modified.
    m_modals->press(QMessageBox::Yes);
    QVERIFY(close());
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ws.read("gone.asm"), QByteArray("mov ax, 1\r\n"));
}

void TestQuitting::answerForAllTakesInAFileThatIsGone_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("gone"); // what the removed file's name holds after
    QTest::newRow("全部保存: written back") << "全部保存" << QByteArray("mov ax, 1\r\n");
    // An empty result from read() is what the test expects where no file was written back.
    QTest::newRow("全部不保存: left gone") << "全部不保存" << QByteArray();
}

// An answer for all the documents covers one whose file was removed as it covers the modified.
void TestQuitting::answerForAllTakesInAFileThatIsGone() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, gone);
    Workspace ws;
    TForm1 form;
    for (const char* name : {"a.asm", "b.asm"}) {
        form.DoLoadFile(ws.write(name, "nop\r\n"), QString());
        Type(form.ActiveDoc()->Editor, "x");
    }
    // Left unmodified, unlike the other two, so only its missing file makes it part of the
    // question.
    const QString file = ws.write("gone.asm", "mov ax, 1\r\n");
    form.DoLoadFile(file, QString());
    form.show();
    QCoreApplication::processEvents();
    QVERIFY(QFile::remove(file));

    // One answer is planned for three documents, so a second question would fail the test.
    m_modals->press(answer);
    QVERIFY(form.close());
    QVERIFY2(m_modals->done(), m_modals->fault()); // one question for all three
    QCOMPARE(ws.read("gone.asm"), gone);
}

void TestQuitting::cancelLeavesEveryTabOpen_data() {
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

// Each row answers the tabs before cancelAt and cancels there. With cancelAt 2, a.asm gets Yes,
// b.asm gets No and c.asm gets Cancel.
void TestQuitting::cancelLeavesEveryTabOpen() {
    QFETCH(int, cancelAt);
    const QByteArray settings("[Options]\r\nRecentFile=before;\r\n"); // no such file: no tab
    Workspace ws(settings);
    TForm1 form;
    const QStringList names{"a.asm", "b.asm", "c.asm"};
    for (const QString& name : names) {
        form.DoLoadFile(ws.write(name, "nop\r\n"), QString());
        Type(form.ActiveDoc()->Editor, "x");
    }
    form.show();

    // Yes for the first, No for the second, up to the Cancel.
    const QMessageBox::StandardButton before[] = {QMessageBox::Yes, QMessageBox::No};
    for (int i = 0; i < cancelAt; ++i)
        m_modals->press(before[i]);
    m_modals->press(QMessageBox::Cancel);
    QVERIFY(!form.close());

    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY(form.isVisible());
    QCOMPARE(Captions(form), names);
    // The tab whose question was cancelled is left active.
    QCOMPARE(form.PageControl1->currentIndex(), cancelAt);
    // A save made before the Cancel is not taken back, so a.asm holds the new line "x" once its
    // question has been answered with Yes.
    QCOMPARE(ws.read("a.asm"), QByteArray(cancelAt > 0 ? "nop\r\nx\r\n" : "nop\r\n"));
    QCOMPARE(ws.read("b.asm"), QByteArray("nop\r\n"));
    // b.asm is still modified even after a No: the answer drops nothing as long as the window
    // stays open.
    for (int i = 1; i < 3; ++i)
        QVERIFY(form.DocOf(form.PageControl1->widget(i))->IsModified());
    QCOMPARE(ws.read("vexlo2.ini"), settings);

    // The next quit asks about those still modified, and remembers every file.
    for (int i = cancelAt == 0 ? 3 : 2; i > 0; --i)
        m_modals->press(QMessageBox::No);
    // With cancelAt 0 nothing was saved, so all three are asked about. Otherwise the Yes saved
    // a.asm and two questions remain.
    QVERIFY(form.close());
    QString remembered;
    for (const QString& name : names)
        remembered += QDir::toNativeSeparators(ws.path(name)) + ";";
    QCOMPARE(QString::fromStdString(GetRecentFiles()), remembered);
}

void TestQuitting::failedSaveStopsQuitting() {
    Workspace ws("[Options]\r\nRecentFile=before;\r\n");
    const QString file = ws.write("gone/a.asm", "a\r\n");
    TForm1 form;
    form.MenuItem13->trigger();
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "x");
    form.show();
    // The window's activation is handled (and its file checked) before the folder goes, as it
    // would be for a user; the missing file is then met by the save alone.
    QCoreApplication::processEvents();
    // The whole folder goes, not just the file. A file alone could be written back, as
    // aDocumentWhoseFileIsGoneIsAskedAbout shows, but here there is nowhere to put it.
    QVERIFY(QDir(ws.path("gone")).removeRecursively());

    m_modals->press(QMessageBox::Yes).press("继续"); // save, then the report of the failure
    QVERIFY(!form.close());

    QVERIFY2(m_modals->done(), m_modals->fault());
    // Entry 0 is the question and entry 1 the report. value() gives an empty string if there was
    // no report, so the next check fails instead of reading past the list.
    const QString report = m_modals->texts().value(1);
    QVERIFY2(report.contains(QDir::toNativeSeparators(file)), qPrintable(report));
    QCOMPARE(Captions(form), QStringList{"a.asm"});
    // The document must still count as modified after the failed save, or the next quit would drop
    // its text without asking.
    QVERIFY(form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ws.read("vexlo2.ini"), QByteArray("[Options]\r\nRecentFile=before;\r\n"));
}

// What keeps the settings file from being written.
enum class Unwritable { FolderInItsPlace, FileInPlaceOfItsFolder, ReadOnlyFolder };
Q_DECLARE_METATYPE(Unwritable)

void TestQuitting::unwritableSettingsAskOnce_data() {
    QTest::addColumn<Unwritable>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // Three obstacles with two answers each make six rows.
    for (const auto& [how, name] :
         {std::pair{Unwritable::FolderInItsPlace, "folder named vexlo2.ini"},
          std::pair{Unwritable::FileInPlaceOfItsFolder, "file in place of the folder"},
          std::pair{Unwritable::ReadOnlyFolder, "read-only folder"}})
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes})
            QTest::addRow("%s, %s", name, answer == QMessageBox::Yes ? "yes" : "no")
                << how << answer;
}

void TestQuitting::unwritableSettingsAskOnce() {
    QFETCH(Unwritable, how);
    QFETCH(QMessageBox::StandardButton, answer);
    // Permission bits do not hold root back, so the write would succeed and no question would
    // come.
    if (how == Unwritable::ReadOnlyFolder && geteuid() == 0)
        QSKIP("root writes into read-only folders; the other rows cover the failure");
    Workspace ws;
    const QString file = ws.write("a.asm", "a\r\n");
    ws.write("conf/vexlo2.ini", "[Options]\r\n");
    // The settings get a folder of their own, which can be spoiled without touching a.asm. They
    // are opened and the window is built while all is still in order, so that only the write at
    // closing fails.
    OpenSettings(ws.path("conf/vexlo2.ini").toStdString());
    TForm1 form;
    form.DoLoadFile(file, QString());
    form.show();
    switch (how) {
    case Unwritable::FolderInItsPlace:
        // A folder now has the settings file's name, so no file can be written under it.
        QVERIFY(QFile::remove(ws.path("conf/vexlo2.ini")) &&
                QDir().mkpath(ws.path("conf/vexlo2.ini")));
        break;
    case Unwritable::FileInPlaceOfItsFolder:
        // A plain file now has the folder's name, so no path below it can exist.
        QVERIFY(QDir(ws.path("conf")).removeRecursively() &&
                !ws.write("conf", "a file, not a folder").isEmpty());
        break;
    case Unwritable::ReadOnlyFolder:
        // Reading and entering the folder stay allowed; creating, renaming and removing files in
        // it do not.
        QVERIFY(QFile::setPermissions(ws.path("conf"), QFile::ReadOwner | QFile::ExeOwner));
        break;
    }

    // A single answer is planned, so the question may come only once, also after a Yes.
    m_modals->press(answer);
    QCOMPARE(form.close(), answer == QMessageBox::Yes);
    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString text = m_modals->texts().value(0);
    // Only the fixed parts are compared, because what stands between them depends on the obstacle.
    QVERIFY2(text.startsWith("无法保存设置：") && text.contains("vexlo2.ini") &&
                 text.endsWith("，仍然退出吗？"),
             qPrintable(text));
    QCOMPARE(form.isVisible(), answer == QMessageBox::No);
    // No keeps the start document and a.asm. Neither is modified, so the settings question is the
    // only one in this test.
    QCOMPARE(form.PageControl1->count(), answer == QMessageBox::No ? 2 : 0);
    // Files in a folder without write permission cannot be deleted, so it is given back before the
    // workspace goes. In the other rows the call does no harm.
    QFile::setPermissions(ws.path("conf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestQuitting::nameWithALineBreakIsNotRemembered() {
    Workspace ws;
    // The settings file holds one entry to a line, so a path with a line break would run on into
    // the next line. Such a name is left out and the others are kept.
    const QString odd = ws.write("two\nlines.asm", "a\r\n");
    const QString plain = ws.write("plain.asm", "b\r\n");
    TForm1 form;
    form.DoLoadFile(odd, QString());
    form.DoLoadFile(plain, QString());
    form.show();
    QVERIFY(form.close());
    QCOMPARE(ws.read("vexlo2.ini"), "[Options]\r\nRecentFile=" + plain.toUtf8() + ";\r\n");
}

void TestQuitting::rememberedFilesOpenAtTheNextStart() {
    Workspace ws;
    const QString second = ws.write("z.asm", "z\r\n");
    const QString first = ws.write("文件 一.asm", "a\r\n");
    {
        TForm1 form;
        form.DoLoadFile(second, QString());
        form.DoLoadFile(first, QString());
        // Closing the tab and loading the file again puts it at the end once more, so the order on
        // disk is z.asm, then 文件 一.asm.
        form.MenuItem13->trigger(); // the active one, 文件 一.asm
        form.DoLoadFile(first, QString());
        form.show();
        QVERIFY(form.close());
    }
    // The settings are read from the file again, so the list has to come from the disk and not
    // from memory.
    OpenSettings(ws.path("vexlo2.ini").toStdString());
    TForm1 next;
    // mid(1) drops 新文件1, so two captions are expected: remembered files that open leave no start
    // document beside them.
    QCOMPARE(Captions(next), (QStringList{"新文件1", "z.asm", "文件 一.asm"}).mid(1));
    // The last file in the list is the active one.
    QCOMPARE(next.windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(first) + "]");
}

void TestQuitting::endProgramClosesAsTheCloseBoxDoes_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to both save questions
    QTest::newRow("cancel keeps everything") << QMessageBox::Cancel;
    QTest::newRow("no closes and remembers") << QMessageBox::No;
}

// 结束程序 in an error report takes the way of the close box: every modified document is asked
// about, Cancel goes back to the window, and the open files are remembered.
void TestQuitting::endProgramClosesAsTheCloseBoxDoes() {
    QFETCH(QMessageBox::StandardButton, answer);
    const QByteArray settings("[Options]\r\nRecentFile=before;\r\n");
    Workspace ws(settings);
    const QString kept = ws.write("kept.asm", "k\r\n");
    const QString gone = ws.write("gone/a.asm", "a\r\n");
    TForm1 form;
    form.MenuItem13->trigger();
    // The file in the doomed folder is loaded last, so it is the active one that the failing save
    // below works on.
    for (const QString& file : {kept, gone}) {
        form.DoLoadFile(file, QString());
        Type(form.ActiveDoc()->Editor, "x");
    }
    form.show();
    QCoreApplication::processEvents();
    QVERIFY(QDir(ws.path("gone")).removeRecursively());

    // The save fails with a report that offers to end the program.
    m_modals->press("结束程序").press(answer);
    // Cancel stops at the first question. After No the second document is asked about too, so it
    // needs an answer of its own.
    if (answer == QMessageBox::No)
        m_modals->press(QMessageBox::No);
    form.MenuItem4->trigger();

    // The closing may come after trigger() has returned, so these checks wait, handling events,
    // until they hold.
    QTRY_VERIFY2(m_modals->done(), m_modals->fault());
    QTRY_COMPARE(form.isVisible(), answer == QMessageBox::Cancel);
    // Entry 0 is the report of the failed save; only the questions after it are compared.
    QCOMPARE(m_modals->texts().mid(1), answer == QMessageBox::Cancel
                                           ? QStringList{"文件kept.asm已经改变，是否保存？"}
                                           : (QStringList{"文件kept.asm已经改变，是否保存？",
                                                          "文件a.asm已经改变，是否保存？"}));
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(Captions(form), (QStringList{"kept.asm", "a.asm"}));
        QVERIFY(form.DocOf(form.PageControl1->widget(0))->IsModified());
        QVERIFY(form.DocOf(form.PageControl1->widget(1))->IsModified());
        QCOMPARE(ws.read("vexlo2.ini"), settings);
    } else {
        // a.asm is remembered although its file no longer exists.
        QCOMPARE(QString::fromStdString(GetRecentFiles()), kept + ";" + gone + ";");
    }
}

// A file that cannot be opened ends only the opening: there is nothing to end the program for.
void TestQuitting::fileThatCannotBeOpenedOffersOnlyGoingOn() {
    Workspace ws;
    TForm1 form;
    form.show();
    QStringList buttons;
    // Runs while the box is open. The captions are read before the click, because the click closes
    // the box and lets OpenFiles return.
    m_modals->then<QMessageBox>([&buttons](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->buttons().first()->click();
    });
    form.OpenFiles({ws.path("missing.asm")});
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY2(m_modals->texts().value(0).contains("missing.asm"),
             qPrintable(m_modals->texts().value(0)));
    // The list must match as a whole, so a second button such as 结束程序, which the report of a
    // failed save has, would fail here.
    QCOMPARE(buttons, QStringList{"继续"});
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestQuitting)
#include "tst_quitting.moc"
