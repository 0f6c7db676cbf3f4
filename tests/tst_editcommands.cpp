/*
 * Drives the edit commands of the main window as a user would, with keys, menu items, the wheel
 * and the find bar, and then checks the text, selection, captions and status panel that result.
 * Each test builds its own ShownWindow, so documents and undo history don't carry over from one
 * test to the next; the system clipboard does. Where a command opens a modal dialog, a ModalScript
 * with the answers is prepared before the command runs, because the dialog keeps control until it
 * is closed. Positions in expected selections are byte offsets that count both characters of a
 * line end.
 */
#include "editing/FindBar.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/EditorText.h"
#include "support/ModalScript.h"
#include "support/ShownWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table for the
// slot named without that ending, which then runs once per row and reads the row with QFETCH.
// Renaming one of the pair without the other breaks the link.
class TestEditCommands : public QObject {
    Q_OBJECT
private slots:
    void editMenuSitsBetweenFileAndOptions();
    void keysReachTheirCommands_data();
    void keysReachTheirCommands();
    void redoKeysRedo_data();
    void redoKeysRedo();
    void modifiedKeysTypeNothing_data();
    void modifiedKeysTypeNothing();
    void zoomKeys_data();
    void zoomKeys();
    void zoomWheelIsNotStored();
    void findBarFromTheKeyboard();
    void findBarReplacesAndSaysSo();
    void invalidRegexSaysSoAndReplacesNothing();
    void editItemsAreEnabledWhenTheyCanAct();
    void editorMenuOffersTheEditItems();
    void modifiedMarkOnTheTab();
    void goToLine_data();
    void goToLine();
    void caretPositionInPanel3_data();
    void caretPositionInPanel3();
};

// Compares whole lists of captions, so a moved, added or missing entry fails, and so does a
// changed mnemonic letter.
void TestEditCommands::editMenuSitsBetweenFileAndOptions() {
    ShownWindow w;
    QStringList menus;
    for (QAction* menu : w.form.MainMenu1->actions())
        menus << menu->text();
    QCOMPARE(menus,
             (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "运行(&R)", "选项(&O)", "帮助(&H)"}));
    QStringList items;
    // Separators are actions too and have no text, so the empty strings in the expected list fix
    // where the groups begin.
    for (QAction* item : w.form.EditMenu->actions())
        items << item->text();
    QCOMPARE(items, (QStringList{"撤销(&U)", "重做(&R)", "", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                 "删除(&L)", "", "全选(&A)", "", "查找(&F)…", "查找下一个(&N)",
                                 "查找上一个(&V)", "替换(&E)…", "", "转到行(&G)…", "",
                                 "注释/取消注释(&M)", "自动完成(&W)"}));
}

// Each row gives a key, the object name of the action it must trigger, and whether that action
// opens a dialog in the state the test sets up. Two keys may name the same action, as Ctrl+W and
// Ctrl+F4 do with N2.
void TestEditCommands::keysReachTheirCommands_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("opensDialog"); // cancelled at once

    QTest::newRow("new") << QKeySequence("Ctrl+N") << "MenuItem2" << false;
    QTest::newRow("open") << QKeySequence("Ctrl+O") << "MenuItem3" << true;
    QTest::newRow("save") << QKeySequence("Ctrl+S") << "MenuItem4" << true;
    QTest::newRow("close") << QKeySequence("Ctrl+W") << "N2" << true; // asks about saving
    QTest::newRow("close, Ctrl+F4") << QKeySequence("Ctrl+F4") << "N2" << true;
    QTest::newRow("assemble") << QKeySequence("F9") << "MenuItem5" << true;
    QTest::newRow("quit") << QKeySequence("Ctrl+Q") << "MenuItem6" << true;
    // No compiler is set here: running, like assembling, says so in a message box.
    QTest::newRow("run") << QKeySequence("Ctrl+F9") << "RunStart" << true;
    QTest::newRow("undo") << QKeySequence("Ctrl+Z") << "EditUndo" << false;
    QTest::newRow("undo, Alt+Backspace") << QKeySequence("Alt+Backspace") << "EditUndo" << false;
    QTest::newRow("redo") << QKeySequence("Ctrl+Y") << "EditRedo" << false;
    QTest::newRow("redo, Ctrl+Shift+Z") << QKeySequence("Ctrl+Shift+Z") << "EditRedo" << false;
    QTest::newRow("find") << QKeySequence("Ctrl+F") << "EditFind" << false;
    QTest::newRow("find next") << QKeySequence("F3") << "EditFindNext" << false;
    QTest::newRow("find previous") << QKeySequence("Shift+F3") << "EditFindPrevious" << false;
    QTest::newRow("replace") << QKeySequence("Ctrl+H") << "EditReplace" << false;
    QTest::newRow("go to line") << QKeySequence("Ctrl+G") << "EditGoToLine" << true;
}

// Brings the document into a state where the commands of the table can act, since a disabled
// action does not respond to its shortcut. Then it presses the key and counts how often the action
// was triggered.
void TestEditCommands::keysReachTheirCommands() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, item);
    QFETCH(bool, opensDialog);

    ShownWindow w("mov ax, 1\r\n");
    // A modified document (so that closing asks first), something to redo, something to find.
    w.type("nop");
    // The undo group makes the inserted "; " a step of its own. The undo below then takes back
    // just that step: there is something to redo, while the typed "nop" stays and keeps the
    // document modified. Without the group the insertion could merge with the typing and be undone
    // along with it.
    w.editor()->beginUndoAction();
    w.editor()->insert(QStringLiteral("; "));
    w.editor()->endUndoAction();
    w.editor()->undo();
    // Gives F3 and Shift+F3 a query to work with. Opening the bar may move the focus, so it is
    // handed back to the editor, and the check below makes sure that the key really starts from
    // there.
    w.form.findBar()->open(false, QStringLiteral("mov"));
    w.editor()->setFocus();
    QApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), w.editor());

    auto* action = w.form.findChild<QAction*>(item);
    QVERIFY(action);
    QVERIFY(action->shortcuts().contains(keys)); // and so the menu shows it
    // Exactly one signal is expected. If two actions claimed the same key, Qt would report the
    // shortcut as ambiguous and trigger neither, and the count would be 0.
    QSignalSpy triggered(action, &QAction::triggered);
    ModalScript script;
    // The answers must be queued before the key press, which does not return while a modal dialog
    // is open. Assembling and running need two, one for the message and one for the path dialog
    // after it.
    if (opensDialog)
        script.then<QDialog>(ModalScript::Dismiss);
    // No compiler is set: its path dialog follows the message.
    if (item == "MenuItem5" || item == "RunStart")
        script.then<QDialog>(ModalScript::Dismiss);
    w.press(keys);
    QCOMPARE(triggered.count(), 1);
    QVERIFY2(script.done(), script.fault());
}

void TestEditCommands::redoKeysRedo_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+Y") << QKeySequence("Ctrl+Y");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence("Ctrl+Shift+Z");
}

// The caret starts at the beginning of the text, so typing "x" gives "xnop". Ctrl+Z must bring
// back "nop" before the redo key is tried, otherwise the last comparison would prove nothing.
void TestEditCommands::redoKeysRedo() {
    QFETCH(QKeySequence, keys);
    ShownWindow w("nop\r\n");
    w.type("x");
    w.press(QKeySequence("Ctrl+Z"));
    QCOMPARE(Text(*w.editor()), QByteArray("nop\r\n"));
    w.press(keys);
    QCOMPARE(Text(*w.editor()), QByteArray("xnop\r\n"));
}

// The key column holds the key as Qt reports it with Shift applied: Shift and the semicolon key
// arrive as Key_Colon, Shift and 1 as Key_Exclam. The row names give the keys pressed, with the
// resulting character in brackets.
void TestEditCommands::modifiedKeysTypeNothing_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // These constants have the flags type of the column. A bare Qt::ControlModifier is a single
    // enum value of another type, and Qt Test stops the run when a streamed value does not match
    // its column.
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    QTest::newRow("Ctrl+;") << Qt::Key_Semicolon << ctrl;
    QTest::newRow("Ctrl+'") << Qt::Key_Apostrophe << ctrl;
    QTest::newRow("Ctrl+,") << Qt::Key_Comma << ctrl;
    QTest::newRow("Ctrl+.") << Qt::Key_Period << ctrl;
    QTest::newRow("Ctrl+`") << Qt::Key_QuoteLeft << ctrl;
    QTest::newRow("Ctrl+\\") << Qt::Key_Backslash << ctrl;
    QTest::newRow("Ctrl+Shift+; (:)") << Qt::Key_Colon << ctrlShift;
    QTest::newRow("Ctrl+Shift+1 (!)") << Qt::Key_Exclam << ctrlShift;
    QTest::newRow("Alt+;") << Qt::Key_Semicolon << alt;
    QTest::newRow("Alt+=") << Qt::Key_Equal << alt;
    QTest::newRow("Alt+1") << Qt::Key_1 << alt;
    QTest::newRow("Alt+Shift+3 (#)") << Qt::Key_NumberSign << (alt | Qt::ShiftModifier);
}

// A Ctrl or Alt combination runs a command or does nothing; it never types its character.
void TestEditCommands::modifiedKeysTypeNothing() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ShownWindow w("nop\r\n");
    // The caret stands behind "nop", so a character that slipped through would show up as, for
    // example, "nop;".
    w.editor()->setCursorPosition(0, 3);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCoreApplication::processEvents();
    QCOMPARE(Text(*w.editor()), QByteArray("nop\r\n"));
    QVERIFY(!w.editor()->isModified());
}

// The keys of a row are pressed in order, and the zoom column is the level after the last one,
// counted from 0. Each step changes it by one, so Ctrl+- twice gives -2, and Ctrl+0 goes back to 0
// from any level.
void TestEditCommands::zoomKeys_data() {
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<int>("zoom");
    QTest::newRow("Ctrl+=") << QList<QKeySequence>{QKeySequence("Ctrl+=")} << 1;
    QTest::newRow("Ctrl+Shift+= (Ctrl++)") << QList<QKeySequence>{QKeySequence("Ctrl++")} << 1;
    QTest::newRow("Ctrl+- twice") << QList<QKeySequence>{QKeySequence("Ctrl+-"),
                                                         QKeySequence("Ctrl+-")}
                                  << -2;
    QTest::newRow("Ctrl+= then Ctrl+0")
        << QList<QKeySequence>{QKeySequence("Ctrl+="), QKeySequence("Ctrl+0")} << 0;
}

void TestEditCommands::zoomKeys() {
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(int, zoom);
    ShownWindow w("nop\r\n");
    for (const QKeySequence& key : keys)
        w.press(key);
    // SendScintilla returns a long, so the expected value is converted to the same type for the
    // comparison.
    QCOMPARE(w.editor()->SendScintilla(QsciScintillaBase::SCI_GETZOOM), long(zoom));
    // The keys must not leave their "=", "-" or "0" in the text either.
    QCOMPARE(Text(*w.editor()), QByteArray("nop\r\n"));
}

// Ctrl and the wheel zoom the text; the font size setting stays as the font command set it.
void TestEditCommands::zoomWheelIsNotStored() {
    ShownWindow w("nop\r\n");
    // The settings file is read before and after the wheel event and compared byte for byte, so a
    // changed value anywhere in it would be noticed.
    const QByteArray settings = w.ws.read("vexlo2.ini");
    // In a scroll area the wheel events arrive at the viewport, not at the editor widget around
    // it.
    QWidget* viewport = w.editor()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user. The
    // empty point before it is the pixel delta, which such a wheel does not supply.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(w.editor()->SendScintilla(QsciScintillaBase::SCI_GETZOOM) > 0);
    QCOMPARE(w.ws.read("vexlo2.ini"), settings);
}

// Follows one search session from opening the bar to closing it. Each line is 9 characters and a
// two-byte line end, so the three "mov" start at 0, 11 and 22. The steps build on each other: each
// search goes on from the selection that the previous one left.
void TestEditCommands::findBarFromTheKeyboard() {
    ShownWindow w("mov ax, 1\r\nmov bx, 2\r\nmov cx, 3\r\n");
    auto* field = w.findBarPart<QLineEdit>("FindText");
    // The clear button's icon theme lookup waits until the bar is first shown.
    QVERIFY(!field->isClearButtonEnabled());

    w.press(QKeySequence::Find);
    QVERIFY(w.form.findBar()->isVisible());
    QVERIFY(field->isClearButtonEnabled());
    QCOMPARE(QApplication::focusWidget(), field);
    // Capitals on purpose: "MOV" finds "mov" as long as case is not matched, and finds nothing
    // once it is.
    w.type("MOV");
    w.press(QKeySequence(Qt::Key_Return));
    QCOMPARE(Selection(*w.editor()), (Range{0, 3}));
    w.press(QKeySequence(Qt::Key_Return));
    QCOMPARE(Selection(*w.editor()), (Range{11, 14}));
    w.press(QKeySequence(Qt::Key_F3));
    QCOMPARE(Selection(*w.editor()), (Range{22, 25}));
    // Three matches in a row without passing the end of the text, so no note about wrapping yet.
    QVERIFY(w.note().isEmpty());
    w.press(QKeySequence(Qt::Key_F3));
    QCOMPARE(Selection(*w.editor()), (Range{0, 3}));
    QCOMPARE(w.note(), QString("已查找到文档末尾，从开头继续"));
    // Going back from the first match at 0 passes the start of the text and lands on the last one
    // at 22, with a note of its own.
    w.press(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(Selection(*w.editor()), (Range{22, 25}));
    QCOMPARE(w.note(), QString("已查找到文档开头，从末尾继续"));
    // Wrapping around still counts as finding something, so the field must not be marked.
    QVERIFY(!w.form.findBar()->showsNotFound());

    // Matching case finds nothing: the field says so, nothing else changes.
    w.findBarPart<QCheckBox>("MatchCase")->setChecked(true);
    w.press(QKeySequence(Qt::Key_Return));
    QVERIFY(w.form.findBar()->showsNotFound());
    QCOMPARE(field->palette().color(QPalette::Base), QColor(255, 200, 200));
    QCOMPARE(Selection(*w.editor()), (Range{22, 25}));
    QVERIFY(!w.editor()->isModified());
    // Changing what to look for takes the mark away.
    w.findBarPart<QCheckBox>("MatchCase")->setChecked(false);
    QVERIFY(!w.form.findBar()->showsNotFound());

    // Escape hides the bar and must also return the focus to the text, otherwise the F3 below
    // would not be pressed there.
    w.press(QKeySequence(Qt::Key_Escape));
    QVERIFY(!w.form.findBar()->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.editor());
    // The query stays for F3 from the text.
    w.press(QKeySequence(Qt::Key_F3));
    // The failed search left the last match selected at 22 to 25, so the next one wraps to the
    // first.
    QCOMPARE(Selection(*w.editor()), (Range{0, 3}));
}

// Replaces with a regular expression, first everywhere at once and then match by match, undoing
// the first round in between so that both start from the same text.
void TestEditCommands::findBarReplacesAndSaysSo() {
    const QByteArray text("mov ax, 1\r\nmov bx, 2\r\nmov cx, 3\r\n");
    ShownWindow w(text);
    w.press(QKeySequence::Replace);
    QVERIFY(w.findBarPart<QLineEdit>("ReplaceText")->isVisible());
    w.type("mov (\\w+)");
    w.findBarPart<QCheckBox>("RegularExpression")->setChecked(true);
    // The backslash is doubled for C++ only. The replacement is "lea \1", where \1 stands for the
    // register name caught by the group in the pattern.
    w.findBarPart<QLineEdit>("ReplaceText")->setText("lea \\1");

    w.findBarPart<QPushButton>("ReplaceAllButton")->click();
    QCOMPARE(Text(*w.editor()), QByteArray("lea ax, 1\r\nlea bx, 2\r\nlea cx, 3\r\n"));
    QCOMPARE(w.note(), QString("已替换 3 处"));
    QVERIFY(!w.form.findBar()->showsNotFound());

    // A single undo must take back all three replacements and reach the unmodified state again, so
    // replacing all has to be one undo step.
    w.form.EditUndo->trigger();
    QCOMPARE(Text(*w.editor()), text);
    QVERIFY(!w.editor()->isModified());

    // Enter in the replace field: the first press selects a match, the next replaces it.
    w.editor()->setCursorPosition(0, 0);
    w.findBarPart<QLineEdit>("ReplaceText")->setFocus();
    w.press(QKeySequence(Qt::Key_Return));
    w.press(QKeySequence(Qt::Key_Return));
    // The first Enter selects "mov ax" and the second turns it into "lea ax" and moves on to the
    // next match. Both are six characters long, so the second line still starts at 11 and "mov bx"
    // is selected at 11 to 17.
    QCOMPARE(Text(*w.editor()), QByteArray("lea ax, 1\r\nmov bx, 2\r\nmov cx, 3\r\n"));
    QCOMPARE(Selection(*w.editor()), (Range{11, 17}));
    QCOMPARE(w.note(), QString("已替换 1 处"));
}

// An unclosed "[" is an error in a regular expression but ordinary text otherwise. Searching and
// replacing all must report the error, and neither of the two replace buttons may touch the
// document.
void TestEditCommands::invalidRegexSaysSoAndReplacesNothing() {
    const QByteArray text("mov ax, [bx\r\n");
    ShownWindow w(text);
    w.form.EditReplaceClick();
    w.type("[bx");
    w.findBarPart<QCheckBox>("RegularExpression")->setChecked(true);
    w.findBarPart<QLineEdit>("ReplaceText")->setText("si");

    w.form.EditFindNextClick();
    QCOMPARE(w.note(), QString("正则表达式无效：方括号不成对"));
    QVERIFY(w.form.findBar()->showsNotFound());
    w.findBarPart<QPushButton>("ReplaceAllButton")->click();
    QCOMPARE(w.note(), QString("正则表达式无效：方括号不成对"));
    w.findBarPart<QPushButton>("ReplaceButton")->click();
    QCOMPARE(Text(*w.editor()), text);
    QVERIFY(!w.editor()->isModified());

    // As plain text the same pattern is found.
    w.findBarPart<QCheckBox>("RegularExpression")->setChecked(false);
    w.findBarPart<QPushButton>("ReplaceAllButton")->click();
    QCOMPARE(Text(*w.editor()), QByteArray("mov ax, si\r\n"));
}

// Takes one window through a series of states and checks which edit items are enabled in each. The
// steps depend on their order, because the clipboard, the undo history and the query of one step
// carry over to the next.
void TestEditCommands::editItemsAreEnabledWhenTheyCanAct() {
    // The clipboard outlives the window and may hold text from an earlier test or another program,
    // which would enable EditPaste from the start.
    QGuiApplication::clipboard()->clear();
    ShownWindow w;
    TForm1& form = w.form;
    // Joins the object names of the enabled items in menu order. Comparing the whole string
    // catches an item that is wrongly enabled as well as one that is missing.
    const auto enabled = [&form] {
        QStringList names;
        for (QAction* item : form.EditMenu->actions())
            if (!item->isSeparator() && item->isEnabled())
                names << item->objectName();
        return names.join(' ');
    };

    // In an empty document there is nothing to undo, select or cut, but finding, going to a line,
    // commenting and completing remain available.
    QCOMPARE(enabled(),
             QString("EditFind EditReplace EditGoToLine EditToggleComment EditComplete"));
    w.type("mov ax, 1");
    QCOMPARE(enabled(), QString("EditUndo EditSelectAll EditFind EditReplace EditGoToLine "
                                "EditToggleComment EditComplete"));
    w.editor()->setSelection(0, 0, 0, 3);
    QCOMPARE(enabled(), QString("EditUndo EditCut EditCopy EditDelete EditSelectAll EditFind "
                                "EditReplace EditGoToLine EditToggleComment EditComplete"));
    form.EditCopy->trigger();
    QVERIFY(form.EditPaste->isEnabled());
    // Deleting the selected "mov" leaves " ax, 1" and no selection, so copying is disabled again.
    // The undo after it gives EditRedo something to do.
    form.EditDelete->trigger();
    QCOMPARE(Text(*w.editor()), QByteArray(" ax, 1"));
    QVERIFY(!form.EditCopy->isEnabled());
    form.EditUndo->trigger();
    QVERIFY(form.EditRedo->isEnabled());
    // EditPaste must follow the clipboard even when no key or command of this window changed it.
    QGuiApplication::clipboard()->clear();
    QVERIFY(!form.EditPaste->isEnabled());

    w.editor()->setCursorPosition(0, 0);
    form.EditFind->trigger();
    // With an empty query there is nothing to look for, so finding the next match is enabled only
    // after "ax" has been typed.
    QVERIFY(!form.EditFindNext->isEnabled());
    w.type("ax");
    QVERIFY(form.EditFindNext->isEnabled());
    QVERIFY(form.EditFindPrevious->isEnabled());

    // A fresh document has nothing to undo; with no document nothing can act.
    form.EditSelectAllClick();
    form.EditCutClick();
    QVERIFY(QGuiApplication::clipboard()->text() == "mov ax, 1");
    form.MenuItem2Click();
    // Pasting is possible because of the text just cut, and the query "ax" is still there for the
    // find items. Undo and select all are gone, since the new document is empty and untouched.
    QCOMPARE(enabled(), QString("EditPaste EditFind EditFindNext EditFindPrevious EditReplace "
                                "EditGoToLine EditToggleComment EditComplete"));
    form.EditPasteClick();
    QCOMPARE(Text(*form.ActiveDoc()->Editor), QByteArray("mov ax, 1"));
    ModalScript script;
    // Both documents are modified by now, the first by the cut and the second by the paste, so
    // closing them asks twice. Answering No closes each without saving.
    script.press(QMessageBox::No).press(QMessageBox::No);
    while (form.PageControl1->count() > 0)
        form.MenuItem13Click();
    QVERIFY2(script.done(), script.fault());
    QCOMPARE(enabled(), QString());
}

// Opens the context menu with an event sent straight to the viewport. The menu does not block: the
// code below runs while it is still open and can read it as the active popup.
void TestEditCommands::editorMenuOffersTheEditItems() {
    ShownWindow w("mov ax, 1\r\n");
    const QPoint at(40, 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w.editor()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.editor()->viewport(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu, w.form.EditorMenu);
    // The debugger's items on a label of data are not shown on an instruction.
    QStringList items;
    // Items that don't apply stay in the menu but are hidden, so the list is filtered by
    // visibility before it is compared.
    for (QAction* item : menu->actions())
        if (item->isVisible())
            items << item->text();
    QCOMPARE(items, (QStringList{"撤销(&U)", "重做(&R)", "", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                 "删除(&L)", "", "全选(&A)"}));
    QVERIFY(w.form.EditSelectAll->isEnabled());
    QVERIFY(!w.form.EditCopy->isEnabled());
    // An open popup would keep grabbing the input, so it is closed before the window goes away.
    menu->close();
}

// The mark is the tab's icon: none while the text equals the saved one, some icon otherwise. It
// must follow the save point through editing, saving and undoing in both directions.
void TestEditCommands::modifiedMarkOnTheTab() {
    ShownWindow w;
    const QString file = w.ws.write("a.asm", "mov ax, 1\r\n");
    w.form.DoLoadFile(file, QString());
    SourceEditor* editor = w.form.ActiveDoc()->Editor;
    QTabWidget* tabs = w.form.PageControl1;
    const int tab = tabs->currentIndex();
    const auto marked = [&] {
        return !tabs->tabIcon(tab).isNull();
    };

    QVERIFY(!marked());
    editor->insertAt(QStringLiteral("; "), 0, 0);
    QVERIFY(marked());
    QCOMPARE(tabs->tabText(tab), QString("a.asm")); // the caption the questions quote stays
    w.form.MenuItem4->trigger();
    QVERIFY(!marked());
    QCOMPARE(w.ws.read("a.asm"), QByteArray("; mov ax, 1\r\n"));

    editor->insertAt(QStringLiteral("x"), 0, 0);
    QVERIFY(marked());
    editor->undo();
    QVERIFY(!marked()); // back at the saved text
    // The undo history reaches back past the save. This step removes the "; " that is already in
    // the file, so the text differs from the file again although it is what was first loaded.
    editor->undo();
    QVERIFY(marked()); // before the saved text

    // A save that fails keeps the mark.
    w.form.ActiveDoc()->FileName = w.ws.path("missing/a.asm");
    ModalScript script;
    // The folder in the path does not exist, so saving fails and shows a message that has to be
    // answered. It must name the file.
    script.press("继续");
    w.form.MenuItem4->trigger();
    QVERIFY2(script.done(), script.fault());
    QVERIFY(script.texts().value(0).contains("a.asm"));
    QVERIFY(marked());
    QVERIFY(editor->isModified());
}

void TestEditCommands::goToLine_data() {
    QTest::addColumn<int>("answer"); // 0: cancel
    QTest::addColumn<int>("line");   // where the caret is afterwards, from 1
    QTest::newRow("far down") << 400 << 400;
    QTest::newRow("last") << 500 << 500;
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("cancelled") << 0 << 3;
}

void TestEditCommands::goToLine() {
    QFETCH(int, answer);
    QFETCH(int, line);
    QByteArray text;
    for (int i = 1; i <= 500; ++i)
        text += "    mov ax, " + QByteArray::number(i) + "\r\n";
    text.chop(2);
    ShownWindow w(text);
    w.editor()->setCursorPosition(2, 5);

    int maximum = 0;
    int proposed = 0;
    ModalScript script;
    // Runs while the key press below is still waiting for the dialog. The captured variables are
    // therefore filled by the time that call returns.
    script.then<QInputDialog>([&](QInputDialog* dialog) {
        maximum = dialog->intMaximum();
        proposed = dialog->intValue();
        if (answer == 0) {
            dialog->reject();
            return;
        }
        dialog->setIntValue(answer);
        dialog->accept();
    });
    w.press(QKeySequence(Qt::CTRL | Qt::Key_G));

    QVERIFY2(script.done(), script.fault());
    QCOMPARE(maximum, 500);
    QCOMPARE(proposed, 3);
    int caretLine = -1;
    int index = -1;
    w.editor()->getCursorPosition(&caretLine, &index);
    QCOMPARE(caretLine + 1, line);
    // Going to a line puts the caret at its start; cancelling keeps the index 5 from before.
    QCOMPARE(index, answer == 0 ? 5 : 0);
    // The caret line must lie in the half-open range from the first visible line to that plus the
    // number of lines on screen. The check for more than 5 lines makes sure that the window has a
    // sensible height for this.
    const long first = w.editor()->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long shown = w.editor()->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    QVERIFY(shown > 5);
    QVERIFY2(caretLine >= first && caretLine < first + shown,
             qPrintable(QString("line %1 not in %2 + %3").arg(caretLine).arg(first).arg(shown)));
    QCOMPARE(w.form.focusWidget(), w.editor());
}

void TestEditCommands::caretPositionInPanel3_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position"); // in bytes
    QTest::addColumn<QString>("shown");
    QTest::newRow("start") << QByteArray("mov ax, 1\r\nnop") << 0 << "行 1，列 1";
    QTest::newRow("second line") << QByteArray("mov ax, 1\r\nnop") << 13 << "行 2，列 3";
    // "; 中文x": characters count, not bytes.
    QTest::newRow("after Chinese")
        << QByteArray("; \xE4\xB8\xAD\xE6\x96\x87x") << 8 << "行 1，列 5";
}

void TestEditCommands::caretPositionInPanel3() {
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(QString, shown);
    ShownWindow w;
    w.type("x");
    // The panel may be updated only when the event loop runs, so this waits for the value instead
    // of reading it once. Switching tabs below must show at once.
    QTRY_COMPARE(w.form.StatusPanels[3]->text(), QString("行 1，列 2"));
    w.editor()->setDocumentText(text.toStdString());
    w.editor()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(position));
    QTRY_COMPARE(w.form.StatusPanels[3]->text(), shown);

    // Another tab shows its own caret; no tab shows nothing.
    w.form.MenuItem2Click();
    QCOMPARE(w.form.StatusPanels[3]->text(), QString("行 1，列 1"));
    w.form.PageControl1->setCurrentIndex(0);
    QCOMPARE(w.form.StatusPanels[3]->text(), shown);
    // Clears the modified state so that closing the tab does not stop at the question about
    // saving, for which no answer is prepared here.
    w.editor()->setModified(false);
    w.form.MenuItem13Click();
    w.form.MenuItem13Click();
    QCOMPARE(w.form.StatusPanels[3]->text(), QString());
}

// The class is defined in a source file, so the moc output is included after it; without it the
// linker would miss the meta-object.
QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
