/*
 * Drives the main form by clicks, key presses and menu actions, then compares captions, focus,
 * window title, files on disk and the recent lists with what is expected. Answers to dialogs are
 * queued in m_modals before the action that raises them, because a modal dialog holds that action
 * up until it is answered; done() is checked afterwards. Two stored lists are involved:
 * GetRecentFiles and SetRecentFiles hold the documents reopened at start, while RecentlyOpened is
 * the history behind the menu. Tests that need three open tabs share the ThreeTabs fixture, the
 * others build a Workspace and a form themselves.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "settings/RecentlyOpened.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

// The file and tab commands a student reaches for: closing and switching tabs from the tab
// strip and the keyboard, 全部保存, answering for all documents when quitting, and
// 最近打开的文件.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row as well as each test, so answers queued
    // for one row cannot reach the next.
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void tabsCloseFromTheStrip_data();
    void tabsCloseFromTheStrip();
    void keysSwitchTabs_data();
    void keysSwitchTabs();
    void saveAllWritesEveryModifiedDocument();
    void quitAnswersForAll_data();
    void quitAnswersForAll();
    void recentFilesAreListedNewestFirst();
    void recentFilesListAFileOnce();
    void missingRecentFileIsSaidAndRemoved();

private:
    std::optional<ModalScript> m_modals;
};

namespace {

// Three named documents, the middle one modified, the window shown and active.
struct ThreeTabs {
    ThreeTabs() {
        for (const char* name : {"a.asm", "b.asm", "c.asm"})
            files << ws.write(name, "nop\r\n");
        // The form is not told to open these files: it takes them from this list when it is
        // constructed, so the list must be set before emplace. Each path is followed by ';', the
        // last one included.
        SetRecentFiles((files.join(';') + ';').toStdString());
        form.emplace();
        form->resize(900, 600);
        form->show();
        // The tests check focusWidget, which needs an active window. QVERIFY would only return
        // from this constructor and let the test run on, so qFatal ends the run instead.
        if (!QTest::qWaitForWindowActive(&*form))
            qFatal("the window did not become active");
    }
    Workspace ws;
    QStringList files;
    // Optional so that construction can wait until the files and the list exist. Declared last, it
    // is destroyed first, while the workspace is still there.
    std::optional<TForm1> form;
};

// How a tab is closed from the strip.
enum class TabClose { Button, MiddleClick };

} // namespace

// Lets the enum be a test data column. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TabClose)

void TestFileCommands::tabsCloseFromTheStrip_data() {
    QTest::addColumn<TabClose>("how");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("inView"); // the active tab before
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("active"); // and after
    QTest::newRow("close button") << TabClose::Button << false << 2 << 0 << "c.asm";
    QTest::newRow("close button, modified: asks") << TabClose::Button << true << 2 << 0 << "c.asm";
    QTest::newRow("close button, right of the active")
        << TabClose::Button << false << 0 << 2 << "a.asm";
    // With b.asm both active and closed, a.asm and c.asm remain and c.asm moves into index 1.
    QTest::newRow("close button of the active: its right neighbour")
        << TabClose::Button << false << 1 << 1 << "c.asm";
    QTest::newRow("middle click") << TabClose::MiddleClick << false << 2 << 0 << "c.asm";
    QTest::newRow("middle click, modified: asks")
        << TabClose::MiddleClick << true << 0 << 1 << "a.asm";
}

void TestFileCommands::tabsCloseFromTheStrip() {
    QFETCH(TabClose, how);
    QFETCH(bool, modified);
    QFETCH(int, inView);
    QFETCH(int, closed);
    QFETCH(QString, active);
    ThreeTabs t;
    TForm1& form = *t.form;
    form.PageControl1->setCurrentIndex(inView);
    const QString closedName = QStringList{"a.asm", "b.asm", "c.asm"}[closed];
    if (modified) {
        Type(form.DocOf(form.PageControl1->widget(closed))->Editor, "x");
        // Answering No lets the tab close without saving.
        m_modals->press(QMessageBox::No);
    }
    QTabBar* bar = form.PageControl1->tabBar();
    if (how == TabClose::Button) {
        // The style decides which side of the tab holds the close button, so both are tried.
        QWidget* button = bar->tabButton(closed, QTabBar::RightSide);
        if (!button)
            button = bar->tabButton(closed, QTabBar::LeftSide);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(closed).center());
    }
    // Checked in the unmodified rows too, where no answer was queued.
    QVERIFY2(m_modals->done(), m_modals->fault());
    if (modified)
        QCOMPARE(m_modals->texts(), QStringList{"文件" + closedName + "已经改变，是否保存？"});
    QStringList left{"a.asm", "b.asm", "c.asm"};
    left.removeAt(closed);
    QCOMPARE(Captions(form), left);
    QCOMPARE(ActiveCaption(form), active);
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + t.ws.path(active) + "]");
    // Offscreen nothing activates the window again after the question; a window manager does.
    if (!form.isActiveWindow()) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    // Closing must leave the keyboard in the remaining document, not on the tab strip or its
    // button.
    QCOMPARE(QApplication::focusWidget(), form.ActiveDoc()->Editor);
}

void TestFileCommands::keysSwitchTabs_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Ctrl+Tab") << QKeySequence("Ctrl+Tab") << 0 << 1;
    QTest::newRow("Ctrl+Tab round the end") << QKeySequence("Ctrl+Tab") << 2 << 0;
    QTest::newRow("Ctrl+PgDown") << QKeySequence("Ctrl+PgDown") << 1 << 2;
    // Qt reports Shift+Tab as the key Backtab, so the sequence has to name that key.
    QTest::newRow("Ctrl+Shift+Tab") << QKeySequence("Ctrl+Shift+Backtab") << 1 << 0;
    QTest::newRow("Ctrl+PgUp round the start") << QKeySequence("Ctrl+PgUp") << 0 << 2;
}

void TestFileCommands::keysSwitchTabs() {
    QFETCH(QKeySequence, keys);
    QFETCH(int, from);
    QFETCH(int, to);
    ThreeTabs t;
    TForm1& form = *t.form;
    form.PageControl1->setCurrentIndex(from);
    QCOMPARE(QApplication::focusWidget(), form.ActiveDoc()->Editor);
    // Sent to the focused editor, not the form, since the editor is where a tab character could be
    // typed by mistake.
    QTest::keySequence(QApplication::focusWidget(), keys);
    QCOMPARE(form.PageControl1->currentIndex(), to);
    QCOMPARE(QApplication::focusWidget(), form.ActiveDoc()->Editor);
    QCOMPARE(form.ActiveDoc()->Editor->text(), QString("nop\r\n")); // nothing typed
}

void TestFileCommands::saveAllWritesEveryModifiedDocument() {
    ThreeTabs t;
    TForm1& form = *t.form;
    Type(form.DocOf(form.PageControl1->widget(0))->Editor, "; a");
    Type(form.DocOf(form.PageControl1->widget(2))->Editor, "; c");
    // The new document becomes the active one and has no file name yet.
    form.MenuItem2->trigger();
    Type(form.ActiveDoc()->Editor, "; new");
    // One file dialog is expected, for the unnamed document; the other two already have paths. The
    // name is given without an extension and the file is read back below as new.asm.
    m_modals->choose(t.ws.path("new"));
    form.SaveAll->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    // The typed text follows the existing line, and saving ends it with a line break of its own.
    QCOMPARE(t.ws.read("a.asm"), QByteArray("nop\r\n; a\r\n"));
    QCOMPARE(t.ws.read("b.asm"), QByteArray("nop\r\n"));
    QCOMPARE(t.ws.read("c.asm"), QByteArray("nop\r\n; c\r\n"));
    QCOMPARE(t.ws.read("new.asm"), QByteArray("; new\r\n"));
    for (int i = 0; i < form.PageControl1->count(); ++i)
        QVERIFY(!form.DocOf(form.PageControl1->widget(i))->IsModified());
}

void TestFileCommands::quitAnswersForAll_data() {
    QTest::addColumn<QString>("answer");     // to the first question
    QTest::addColumn<QByteArray>("written"); // what each of the three files holds after
    QTest::addColumn<bool>("closed");
    QTest::newRow("全部保存") << "全部保存" << QByteArray("nop\r\nx\r\n") << true;
    QTest::newRow("全部不保存") << "全部不保存" << QByteArray("nop\r\n") << true;
    QTest::newRow("取消") << "取消" << QByteArray("nop\r\n") << false;
}

void TestFileCommands::quitAnswersForAll() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, written);
    QFETCH(bool, closed);
    ThreeTabs t;
    TForm1& form = *t.form;
    for (int i = 0; i < 3; ++i)
        Type(form.DocOf(form.PageControl1->widget(i))->Editor, "x");
    QStringList buttons;
    // The buttons are found by their text because the two answers for all documents have captions
    // of their own. The captured locals stay valid, as the box is shown during close() below.
    m_modals->then<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Mnemonic marks are stripped before comparing. Cancel is also matched by role, so its
        // caption may differ from 取消.
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove('&') == answer ||
                (answer == "取消" && box->buttonRole(button) == QMessageBox::RejectRole))
                return button->click();
    });
    // close() returns false when the form refuses, which is what cancelling must cause.
    QCOMPARE(form.close(), closed);
    QVERIFY2(m_modals->done(), m_modals->fault()); // one question for all three
    QVERIFY2(buttons.contains("全部保存") && buttons.contains("全部不保存"),
             qPrintable(buttons.join(',')));
    for (const char* name : {"a.asm", "b.asm", "c.asm"})
        QCOMPARE(t.ws.read(name), written);
    QCOMPARE(form.isVisible(), !closed);
    // After a completed quit the list still names the same three files in tab order, ready for the
    // next start.
    if (closed)
        QCOMPARE(QString::fromStdString(GetRecentFiles()), t.files.join(';') + ';');
}

void TestFileCommands::recentFilesAreListedNewestFirst() {
    Workspace ws;
    TForm1 form;
    form.show();
    QStringList files;
    // Two more than the ten entries the history keeps, so the oldest must fall out.
    for (int i = 0; i < 12; ++i)
        files << ws.write(QStringLiteral("f%1.asm").arg(i), "nop\r\n");
    form.OpenFiles(files);
    form.OpenFiles({files[3]}); // open already: first again
    form.MenuItem2->trigger();
    m_modals->choose(ws.path("saved.asm"));
    Type(form.ActiveDoc()->Editor, "x");
    // Saving under a new name also counts as opening: saved.asm goes to the front. With f3 moved
    // up before it, the order is saved, f3, then f11 down to f4, ten in all; f0, f1 and f2 are
    // gone.
    form.MenuItem4->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());

    const QStringList expected = QStringList{ws.path("saved.asm"),
                                             files[3],
                                             files[11],
                                             files[10],
                                             files[9],
                                             files[8],
                                             files[7],
                                             files[6],
                                             files[5],
                                             files[4]};
    QCOMPARE(RecentlyOpened(), expected);
    // The menu is filled when it is about to show, so the signal stands in for opening it.
    emit form.RecentFileMenu->aboutToShow();
    const QList<QAction*> items = form.RecentFileMenu->actions();
    QCOMPARE(items.size(), 10);
    QCOMPARE(items.first()->text(), "&1 " + ws.path("saved.asm"));
    // The tenth entry puts its mnemonic on the 0 of 10, since 1 already belongs to the first.
    QCOMPARE(items.last()->text(), "1&0 " + files[4]);
    // The files open at the quit are still the ones RecentFile names.
    QVERIFY(form.close());
    // f0 has left the history of ten but is still open, so it still leads this other list.
    QVERIFY(QString::fromStdString(GetRecentFiles()).startsWith(files[0] + ";"));
}

// A link and its target are one file: opened by either name, it is listed once, under the name
// it was last opened by.
void TestFileCommands::recentFilesListAFileOnce() {
    Workspace ws;
    const QString target = ws.write("book/boot.asm", "nop\r\n");
    const QString other = ws.write("other.asm", "nop\r\n");
    const QString link = ws.path("boot-link.asm");
    QVERIFY(QFile::link(target, link));
    TForm1 form;
    form.OpenFiles({target, other});
    form.MenuItem13Click(); // other.asm: the link below opens the target again, not a tab
    form.MenuItem13Click();
    form.OpenFiles({link});
    // Two entries, not three: the link took the place of the target's entry and moved to the
    // front.
    QCOMPARE(RecentlyOpened(), (QStringList{link, other}));
    form.MenuItem13Click();
    // The same file again through the open dialog, now by its real path, so the entry changes back
    // to that name.
    m_modals->choose(target);
    form.MenuItem3->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(RecentlyOpened(), (QStringList{target, other}));
}

void TestFileCommands::missingRecentFileIsSaidAndRemoved() {
    Workspace ws;
    const QString kept = ws.write("kept.asm", "nop\r\n");
    const QString gone = ws.write("gone.asm", "nop\r\n");
    NoteRecentlyOpened(kept);
    // Noted last, so it is the first menu entry, the one triggered below. The file is deleted only
    // afterwards.
    NoteRecentlyOpened(gone);
    QFile::remove(gone);
    TForm1 form;
    form.show();
    emit form.RecentFileMenu->aboutToShow();
    m_modals->press(QMessageBox::Ok);
    form.RecentFileMenu->actions().first()->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    // value(0) yields an empty string if no text was recorded, where first() would be invalid.
    QVERIFY2(m_modals->texts().value(0).contains(gone), qPrintable(m_modals->texts().value(0)));
    QCOMPARE(RecentlyOpened(), QStringList{kept});
    // The missing file got no tab; only the blank starting document is there.
    QCOMPARE(Captions(form), QStringList{"新文件1"});

    // The menu is rebuilt without the removed entry, so its first action is now kept.asm, which
    // replaces the untouched blank document.
    emit form.RecentFileMenu->aboutToShow();
    form.RecentFileMenu->actions().first()->trigger();
    QCOMPARE(Captions(form), QStringList{"kept.asm"});
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
