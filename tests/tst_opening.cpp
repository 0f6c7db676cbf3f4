/*
 * Hands files to the main window through the remembered list, the open dialog and OpenFiles, then
 * compares the tabs' captions, the active tab and the text in it. A test sets up its files, and
 * the remembered list where it needs one, before it builds the window. Dialogs are planned in
 * m_modals before the action that raises them, because that action returns only once they are
 * closed. done() then tells whether the plan was carried out.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <optional>

// Which tab a file handed to the window ends up in: one per file, however it is named, and the
// untouched start-up document gives way to the files named at start.
class TestOpening : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init and cleanup around each row of a data table, so no planned window is left
    // over for the next row.
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void fileAlreadyOpenIsActivated_data();
    void fileAlreadyOpenIsActivated();
    void namedFilesReplaceTheUntouchedStartDocument_data();
    void namedFilesReplaceTheUntouchedStartDocument();
    void openDialogLeavesNoPopupBehind();

private:
    std::optional<ModalScript> m_modals;
};

// The names differ, but each one leads to the same boot.asm on disk.
void TestOpening::fileAlreadyOpenIsActivated_data() {
    QTest::addColumn<QString>("name"); // how the second opening names boot.asm
    QTest::addColumn<bool>("dialog");  // through 打开源文件 instead of from outside
    QTest::newRow("same path") << "boot.asm" << false;
    QTest::newRow("another path") << "sub/../boot.asm" << false;
    QTest::newRow("symbolic link") << "link.asm" << false;
    QTest::newRow("same path, open dialog") << "boot.asm" << true;
    QTest::newRow("symbolic link, open dialog") << "link.asm" << true;
}

void TestOpening::fileAlreadyOpenIsActivated() {
    QFETCH(QString, name);
    QFETCH(bool, dialog);
    Workspace ws;
    const QString boot = ws.write("boot.asm", "org 7c00h\r\n");
    // Written for its folder: "sub/../boot.asm" leads to a file only if sub exists.
    ws.write("sub/other.asm", "nop\r\n");
    QVERIFY(QFile::link(boot, ws.path("link.asm")));
    const QString other = ws.write("other.asm", "hlt\r\n");
    // Has to come before the window is built, since that is when the remembered files are opened,
    // here as tabs 0 and 1. Each path ends with ";".
    SetRecentFiles((boot + ";" + other + ";").toStdString());
    TForm1 form;
    form.show();
    // The unsaved text marks this tab. Loading the file anew instead of activating it would lose
    // the "; mine" looked for at the end.
    Type(form.DocOf(form.PageControl1->widget(0))->Editor, "; mine");

    if (dialog) {
        m_modals->choose(ws.path(name));
        form.MenuItem3->trigger();
    } else {
        form.OpenFiles({ws.path(name)});
    }
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(Captions(form), (QStringList{"boot.asm", "other.asm"}));
    // Remembered files open with the last one active, so index 0 shows that the opening changed
    // the tab.
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QVERIFY(form.ActiveDoc()->Editor->text().endsWith("; mine"));
}

// What happened to 新文件1 before the files are opened.
enum class StartDocument { Untouched, Typed, TypedAndUndone, SecondNew, NothingOpened };
Q_DECLARE_METATYPE(StartDocument)

void TestOpening::namedFilesReplaceTheUntouchedStartDocument_data() {
    QTest::addColumn<StartDocument>("before");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("untouched") << StartDocument::Untouched << QStringList{"a.asm", "b.asm"};
    QTest::newRow("typed in") << StartDocument::Typed << QStringList{"新文件1", "a.asm", "b.asm"};
    // Undoing brings the text back but does not make the document untouched again, so it stays.
    QTest::newRow("typed in and undone")
        << StartDocument::TypedAndUndone << QStringList{"新文件1", "a.asm", "b.asm"};
    // Only the start document gives way. 新文件2 was asked for, so it stays although nothing was
    // typed in it.
    QTest::newRow("a second new one")
        << StartDocument::SecondNew << QStringList{"新文件2", "a.asm", "b.asm"};
    // The start document goes only when a file has really been opened, so a failed opening does
    // not leave the window without a tab.
    QTest::newRow("nothing opened") << StartDocument::NothingOpened << QStringList{"新文件1"};
}

void TestOpening::namedFilesReplaceTheUntouchedStartDocument() {
    QFETCH(StartDocument, before);
    QFETCH(QStringList, captions);
    Workspace ws;
    QStringList files{ws.write("a.asm", "nop\r\n"), ws.write("b.asm", "hlt\r\n")};
    TForm1 form;
    form.show();
    SourceEditor* start = form.ActiveDoc()->Editor;
    switch (before) {
    case StartDocument::Untouched:
        break;
    case StartDocument::Typed:
        Type(start, "x");
        break;
    case StartDocument::TypedAndUndone:
        Type(start, "x");
        start->undo();
        break;
    case StartDocument::SecondNew:
        form.MenuItem2->trigger();
        break;
    case StartDocument::NothingOpened:
        files = QStringList{ws.path("missing.asm")};
        // The report of the missing file has to be answered, or OpenFiles would not return.
        m_modals->press("继续");
        break;
    }

    form.OpenFiles(files);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(Captions(form), captions);
    // An empty FileName means that the start document is still the active one.
    QCOMPARE(form.ActiveDoc()->FileName.isEmpty(), before == StartDocument::NothingOpened);
    QCOMPARE(form.windowTitle().endsWith(captions.last() + "]"), true);
}

// The name field's completion list goes with the dialog instead of staying over the editor.
void TestOpening::openDialogLeavesNoPopupBehind() {
    Workspace ws;
    const QString boot = ws.write("boot.asm", "nop\r\n");
    ws.write("bootloader.asm", "nop\r\n");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Set inside the dialog's handler and read after trigger(), which does not return before the
    // handler has run.
    bool listShown = false;
    m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(ws.path(QString()));
        // The list needs the folder read first, which the dialog does in the background.
        auto* model = dialog->findChild<QFileSystemModel*>();
        // More than one row means that both files are listed. A timeout only warns, because the
        // missing list then leads to the skip below.
        if (model &&
            !QTest::qWaitFor([&] { return model->rowCount(model->index(ws.path(QString()))) > 1; }))
            qWarning("the folder was not listed");
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        // "boot" begins both file names, so the completion has something to offer.
        QTest::keyClicks(name, "boot");
        listShown = QTest::qWaitFor(
            [name] { return name->completer() && name->completer()->popup()->isVisible(); });
        name->setText(boot);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    form.MenuItem3->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    // If the list never appeared, its absence afterwards would prove nothing.
    if (!listShown)
        QSKIP("the file dialog showed no completion list on this platform");
    QCOMPARE(ActiveCaption(form), QString("boot.asm"));
    QCoreApplication::processEvents();
    // The completion list is a top-level window of its own, so one left open would turn up here.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible() || window == &form,
                 qPrintable(window->metaObject()->className()));
}

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
