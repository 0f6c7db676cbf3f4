/*
 * Drives the main window over files that another program changes on disk, and checks which message
 * box comes up, how often, and what is left in the editor and on disk. A test writes a file into a
 * Workspace, opens it in a TForm1, usually alters it with ChangeFile, and then activates the
 * window, switches tabs or saves. The answer has to be planned in m_modals before that step, since
 * the box opens while the step is still running. Box texts are compared whole, so their wording is
 * part of what is checked.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/ModalScript.h"
#include "support/OtherProgram.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QTabWidget>
#include <QTest>

#include <optional>

namespace {

// Ends in CRLF so that text typed after it starts on a line of its own; the expected file contents
// are built by appending to it.
const QByteArray Original("mov ax, 1\r\n");

// The window comes to the front again, as when the user returns from another program.
void Activate(TForm1& form) {
    // sendEvent runs the window's handler before it returns; processEvents then runs whatever that
    // handler posted, so a question asked by way of the event queue has also been dealt with when
    // Activate returns.
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &event);
    QCoreApplication::processEvents();
}

// The row's name for what the other program did.
const char* NameOf(OtherProgram how) {
    switch (how) {
    case OtherProgram::Appends:
        return "appended";
    case OtherProgram::RewritesSameSize:
        return "same-size rewrite";
    case OtherProgram::RenamesOver:
        return "replaced by rename";
    case OtherProgram::LinksInstead:
        return "symbolic link swapped in";
    case OtherProgram::Deletes:
        return "deleted";
    default:
        // qFatal ends the program, so a change added to a data table without a name here stops the
        // run instead of giving an unnamed row.
        qFatal("no row for this change");
    }
}

// The question whose default is tried.
enum class Asking { ChangedElsewhere, ChangedBothPlaces, Reload, LossySave };

} // namespace

// Needed for these enums to be stored in test data columns. The macro specializes a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(OtherProgram)
Q_DECLARE_METATYPE(Asking)

class TestDiskChanges : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row, so planned answers and recorded texts
    // cannot carry over from one row to the next.
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }

    void changesMadeElsewhereAreAskedAboutOnce_data();
    void changesMadeElsewhereAreAskedAboutOnce();
    void aNoHoldsUntilTheNextChange();
    void noQuestionInTheMiddleOfAnOpenOrSave();
    void ownSavesAndReloadsDoNotCount();
    void activeTabIsCheckedWhenItBecomesActive();
    void saveOverAChangedFileAsksFirst_data();
    void saveOverAChangedFileAsksFirst();
    void enterKeepsTheTextInTheWindow_data();
    void enterKeepsTheTextInTheWindow();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

void TestDiskChanges::changesMadeElsewhereAreAskedAboutOnce_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<OtherProgram>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // Gives 18 rows: for an unmodified and a modified document, four changes with two answers each
    // and the deletion once.
    for (const bool modified : {false, true})
        for (const OtherProgram how :
             {OtherProgram::Appends, OtherProgram::RewritesSameSize, OtherProgram::RenamesOver,
              OtherProgram::LinksInstead, OtherProgram::Deletes})
            for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
                // The answer in the remaining deletion row is only a filler: the test presses Ok
                // there.
                if (how == OtherProgram::Deletes && answer == QMessageBox::No)
                    continue; // told, not asked
                QTest::addRow("%s, %s, %s", modified ? "modified" : "unmodified", NameOf(how),
                              answer == QMessageBox::Yes ? "yes" : "no")
                    << modified << how << answer;
            }
}

void TestDiskChanges::changesMadeElsewhereAreAskedAboutOnce() {
    QFETCH(bool, modified);
    QFETCH(OtherProgram, how);
    QFETCH(QMessageBox::StandardButton, answer);
    // Declared before the form, so that the form is destroyed first, while the workspace still
    // exists.
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    if (modified)
        Type(form.ActiveDoc()->Editor, "; mine\r\n");
    // Taken after the typing, so in the modified rows it includes the user's own line.
    const QByteArray before = ActiveText(form);
    // ChangeFile returns the bytes it leaves in the file; they are what a reload must show and
    // what a No must leave on disk.
    const QByteArray now = ChangeFile(ws.path("boot.asm"), how);

    m_modals->press(how == OtherProgram::Deletes ? QMessageBox::Ok : answer);
    Activate(form);
    Activate(form); // the same change: not asked again

    // A deletion has one text whether or not the document was edited; otherwise edits add the
    // warning that reloading loses them.
    const QString question =
        how == OtherProgram::Deletes ? "文件boot.asm已被删除或移动。"
        : modified                   ? "文件boot.asm已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？"
                   : "文件boot.asm已被其他程序修改。是否重新加载？";
    // Comparing the whole list catches a second box as well as a wrong one, so this also covers
    // the repeated activation.
    QCOMPARE(m_modals->texts(), QStringList{question});
    TDocWin* doc = form.ActiveDoc();
    if (how == OtherProgram::Deletes) {
        // The text stays and counts as unsaved, so that saving writes the file again.
        QCOMPARE(ActiveText(form), before);
        QVERIFY(doc->IsModified());
        // No further answer is planned, so writing the deleted file again must happen without a
        // question.
        QVERIFY(form.DoSaveFile());
        QCOMPARE(ws.read("boot.asm"), before);
    } else if (answer == QMessageBox::Yes) {
        // After a reload the document counts as unmodified even in the rows where the user had
        // typed something.
        QCOMPARE(ActiveText(form), now);
        QVERIFY(!doc->IsModified());
    } else {
        QCOMPARE(ActiveText(form), before);
        // No changes nothing: an edited document stays modified and an unedited one does not
        // become so.
        QCOMPARE(doc->IsModified(), modified);
        QCOMPARE(ws.read("boot.asm"), now);
    }
    // Counted again because the save in the deletion branch could have brought up another box
    // since the first check.
    QCOMPARE(m_modals->texts().size(), 1);
}

void TestDiskChanges::aNoHoldsUntilTheNextChange() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    // Answers are used in the order the boxes appear: one for each append, then Ok for the
    // deletion.
    m_modals->press(QMessageBox::No).press(QMessageBox::No).press(QMessageBox::Ok);

    ChangeFile(ws.path("boot.asm"), OtherProgram::Appends);
    Activate(form);
    // boot.asm is tab 1, behind the document the window starts with. Leaving it and coming back is
    // another occasion for the check, and the earlier No has to hold there too.
    form.PageControl1->setCurrentIndex(0);
    form.PageControl1->setCurrentIndex(1);
    Activate(form);
    QCOMPARE(m_modals->texts().size(), 1);

    // A second append gives the file a state the first No was not about, so the question comes
    // once more.
    ChangeFile(ws.path("boot.asm"), OtherProgram::Appends);
    Activate(form);
    Activate(form);
    QCOMPARE(m_modals->texts().size(), 2);

    ChangeFile(ws.path("boot.asm"), OtherProgram::Deletes);
    Activate(form);
    Activate(form);
    QCOMPARE(m_modals->texts(), (QStringList{"文件boot.asm已被其他程序修改。是否重新加载？",
                                             "文件boot.asm已被其他程序修改。是否重新加载？",
                                             "文件boot.asm已被删除或移动。"}));
    // Two refusals and a deletion later, the editor still holds the text as it was first loaded.
    QCOMPARE(ActiveText(form), Original);
}

// The window is activated while a long read or write runs (its progress lets events through):
// the question waits for the end of that work, then comes.
void TestDiskChanges::noQuestionInTheMiddleOfAnOpenOrSave() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    ChangeFile(ws.path("boot.asm"), OtherProgram::Appends);
    {
        // The braces set how long the work lasts: it ends when this object is destroyed, and the
        // question may come only after that.
        BusyProgress work(form.StatusBar1, {form.PageControl1}, std::chrono::milliseconds(0));
        Activate(form);
        // Runs the event loop for a while, so that a question that does not wait for the end of
        // the work has time to show up.
        QTest::qWait(200);
        QVERIFY2(m_modals->done(), m_modals->fault());
        QCOMPARE(m_modals->texts(), QStringList());
        // Planned while the work still runs, because the question may come as soon as the block is
        // left.
        m_modals->press(QMessageBox::No);
    }
    // The question comes through the event loop at some later moment, so this polls instead of
    // checking once.
    QTRY_VERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(), QStringList{"文件boot.asm已被其他程序修改。是否重新加载？"});
}

void TestDiskChanges::ownSavesAndReloadsDoNotCount() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());

    Type(form.ActiveDoc()->Editor, "; mine\r\n");
    QVERIFY(form.DoSaveFile());
    // The save has just altered the file; unless the window took the new state as its own, this
    // activation would ask about it.
    Activate(form);
    Type(form.ActiveDoc()->Editor, "; again\r\n");
    QVERIFY(form.DoSaveFile());
    // This is the reload command. The document was just saved, so there are no edits to ask about.
    form.MenuItem12->trigger();
    Activate(form);

    QCOMPARE(m_modals->texts(), QStringList());
    QCOMPARE(ws.read("boot.asm"), Original + "; mine\r\n; again\r\n");
}

void TestDiskChanges::activeTabIsCheckedWhenItBecomesActive() {
    Workspace ws;
    const QString first = ws.write("first.asm", Original);
    const QString second = ws.write("second.asm", Original);
    TForm1 form;
    form.DoLoadFile(first, QString());
    form.DoLoadFile(second, QString());
    // Planned for the switch of tabs further down, not for the activation, which has to stay
    // silent.
    m_modals->press(QMessageBox::Yes);

    const QByteArray now = ChangeFile(ws.path("first.asm"), OtherProgram::Appends);
    Activate(form); // second.asm is in view and unchanged
    QCOMPARE(m_modals->texts(), QStringList());
    // first.asm is tab 1, after the window's starting document. The switch alone has to bring the
    // question, with no activation event.
    form.PageControl1->setCurrentIndex(1);
    QCOMPARE(m_modals->texts(), QStringList{"文件first.asm已被其他程序修改。是否重新加载？"});
    QCOMPARE(ActiveText(form), now);
}

void TestDiskChanges::saveOverAChangedFileAsksFirst_data() {
    QTest::addColumn<OtherProgram>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // Deletion has no row here, since saving a deleted file writes it again without asking, as the
    // first test shows.
    for (const OtherProgram how : {OtherProgram::Appends, OtherProgram::RewritesSameSize,
                                   OtherProgram::RenamesOver, OtherProgram::LinksInstead})
        for (const auto answer : {QMessageBox::Yes, QMessageBox::No})
            QTest::addRow("%s, %s", NameOf(how), answer == QMessageBox::Yes ? "yes" : "no")
                << how << answer;
}

void TestDiskChanges::saveOverAChangedFileAsksFirst() {
    QFETCH(OtherProgram, how);
    QFETCH(QMessageBox::StandardButton, answer);
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "; mine\r\n");
    const QByteArray now = ChangeFile(ws.path("boot.asm"), how);

    m_modals->press(answer);
    // The window is not activated in between, so it is the save itself that has to notice the
    // change. A refused save returns false.
    QCOMPARE(form.DoSaveFile(), answer == QMessageBox::Yes);

    QCOMPARE(m_modals->texts(),
             QStringList{"文件boot.asm已被其他程序修改。是否用当前内容覆盖它？"});
    // Yes leaves the loaded text plus the typed line, dropping what the other program wrote; No
    // leaves that program's bytes as they were.
    QCOMPARE(ws.read("boot.asm"), answer == QMessageBox::Yes ? Original + "; mine\r\n" : now);
    QCOMPARE(form.ActiveDoc()->IsModified(), answer == QMessageBox::No);
    if (how == OtherProgram::LinksInstead && answer == QMessageBox::No)
        QCOMPARE(ws.read("target.asm"), now);
}

void TestDiskChanges::enterKeepsTheTextInTheWindow_data() {
    QTest::addColumn<Asking>("what");
    QTest::addColumn<QString>("question");

    QTest::newRow("changed elsewhere")
        << Asking::ChangedElsewhere << "文件boot.asm已被其他程序修改。是否重新加载？";
    QTest::newRow("changed elsewhere, edited here")
        << Asking::ChangedBothPlaces
        << "文件boot.asm已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？";
    QTest::newRow("reload command, edited here")
        << Asking::Reload << "文件boot.asm已经改变，放弃这些修改并重新加载文件内容？";
    QTest::newRow("save that drops characters")
        << Asking::LossySave
        << "文件boot.asm中有字符无法用编码cp1252保存，保存后这些字符将会丢失。是否仍然保存？";
}

// Every question whose Yes throws away text in the window has the button that keeps it as its
// default, so that Enter pressed in a hurry loses nothing.
void TestDiskChanges::enterKeepsTheTextInTheWindow() {
    QFETCH(Asking, what);
    QFETCH(QString, question);
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    // cp1252 has no Chinese characters, so the text typed below cannot be saved in it without
    // loss.
    form.DoLoadFile(file, what == Asking::LossySave ? QStringLiteral("cp1252") : QString());
    if (what != Asking::ChangedElsewhere)
        Type(form.ActiveDoc()->Editor, "; 中文\r\n");
    const QByteArray before = ActiveText(form);
    // What the file must hold at the end. It stays at the original text for the reload and the
    // lossy save, as neither may touch the disk once Enter has declined it.
    QByteArray onDisk = Original;
    const bool changed = what == Asking::ChangedElsewhere || what == Asking::ChangedBothPlaces;
    if (changed)
        onDisk = ChangeFile(ws.path("boot.asm"), OtherProgram::Appends);

    // Presses whatever button is the default instead of naming one, so making Yes the default
    // would fail the checks below.
    m_modals->pressEnter();
    if (changed)
        Activate(form);
    else if (what == Asking::Reload)
        form.MenuItem12->trigger();
    else
        QVERIFY(!form.DoSaveFile());

    QCOMPARE(m_modals->texts(), QStringList{question});
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ActiveText(form), before);
    QCOMPARE(ws.read("boot.asm"), onDisk);
}

// Supplies main with a QApplication, which the widgets need. The moc file has to be included after
// it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDiskChanges)
#include "tst_diskchanges.moc"
