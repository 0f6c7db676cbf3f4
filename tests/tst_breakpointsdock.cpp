/*
 * Drives the breakpoints dock inside the main window, from the editor margins, the add dialog, the
 * dock's keys and buttons, and the editor's context menu. Each test makes its own TForm1 and
 * compares the rows shown with the two places breakpoints live: markers in the editor and entries
 * in the debugger's list. Marker changes can reach the dock later, so such rows are waited for
 * with QTRY_COMPARE, while rows of the list are mostly compared at once. Answers to dialogs are
 * scripted before the action that opens them.
 */
#include "debugging/BreakpointDialog.h"
#include "debugging/BreakpointModel.h"
#include "debugging/BreakpointsDock.h"
#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/PageTablesDock.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <memory>
#include <optional>

namespace {

const QByteArray Source = "    org 7C00h\n"         // 0
                          "start:\n"                // 1
                          "    mov ax, [count]\n"   // 2
                          "    inc word [count]\n"  // 3
                          "    jmp $\n"             // 4
                          "count dw 0\n"            // 5
                          "buffer: times 16 db 0\n" // 6
                          "table dd 1, 2, 3\n"      // 7
                          "msg db 'hi', 0\n";       // 8

// Goes through the view's own model, so the tests compare what the dock shows and not what the
// list holds.
QString Cell(const BreakpointsDock& dock, int row, int column) {
    return dock.view()->model()->index(row, column).data().toString();
}

// Lists the places of all rows from the top, so one comparison covers their number, order and
// text.
QStringList Places(const BreakpointsDock& dock) {
    QStringList places;
    for (int row = 0; row < dock.view()->model()->rowCount(); ++row)
        places << Cell(dock, row, BreakpointModel::PlaceColumn);
    return places;
}

// The editor's viewport point in the middle of the character at the 0-based line and column.
QPoint PointAt(SourceEditor* editor, int line, int column) {
    // Scintilla counts in bytes of the document; the line and column have to be turned into such a
    // position first.
    const long position = editor->positionFromLineIndex(line, column);
    const int x =
        int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
    const int y =
        int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
    // Two pixels in from the character's left edge and half a line down, to stay off the borders
    // with its neighbours.
    return {x + 2, y + editor->textHeight(line) / 2};
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and for each data row of one, so
// the workspace and the dialog script are fresh. The form is a local of each test and is gone
// before cleanup runs.
class TestBreakpointsDock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void placedWithTheDebuggerDocks();
    void followsTheMargins();
    void disablingAMarginBreakpoint();
    void addingThroughTheDialog();
    void deletingKeysAndButtons();
    void conditionEditedInPlace();
    void labelMenuWatches_data();
    void labelMenuWatches();
    void noLabelWatchInAnUnsavedDocument();

private:
    QString open(TForm1& form, const QString& name);
    BreakpointsDock& dock(TForm1& form) { return *form.Debugging->breakpointsDock(); }
    BreakpointList& list(TForm1& form) { return form.Debugging->debugger().breakpointList(); }

    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

void TestBreakpointsDock::init() {
    m_workspace = std::make_unique<Workspace>();
    m_modals.emplace();
}

void TestBreakpointsDock::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

// Writes Source under the name and loads it into the form. The path returned has native
// separators, the form in which a label watch is later expected to hold its file.
QString TestBreakpointsDock::open(TForm1& form, const QString& name) {
    const QString path = QDir::toNativeSeparators(m_workspace->write(name, Source));
    form.DoLoadFile(path, QString());
    return path;
}

// Where the window puts the other debugger docks that are looked up rather than watched, and
// back from 视图 when closed.
void TestBreakpointsDock::placedWithTheDebuggerDocks() {
    TForm1 form;
    BreakpointsDock& breakpoints = dock(form);
    QCOMPARE(breakpoints.objectName(), QString("BreakpointsDock"));
    QCOMPARE(breakpoints.windowTitle(), QString("断点"));
    QCOMPARE(form.dockWidgetArea(&breakpoints), Qt::RightDockWidgetArea);
    // isVisibleTo tells whether the dock would show if the form did, so it works here though the
    // form is not shown.
    QVERIFY(!breakpoints.isVisibleTo(&form));
    // Tabs are only counted among shown docks.
    form.Debugging->pagesDock()->show();
    breakpoints.show();
    QVERIFY(form.tabifiedDockWidgets(form.Debugging->pagesDock()).contains(&breakpoints));
    auto* view = form.MainMenu1->findChild<QMenu*>("ViewMenu");
    QVERIFY(view);
    QVERIFY(view->actions().contains(form.ViewBreakpoints));
    QCOMPARE(form.ViewBreakpoints->text(), QString("断点"));
    const QStringList headers{"启用", "编号", "类型", "位置", "条件", "命中"};
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(breakpoints.view()->model()->headerData(column, Qt::Horizontal).toString(),
                 headers[column]);
}

// Set, moved by an edit, renamed with its document, and gone with it.
void TestBreakpointsDock::followsTheMargins() {
    TForm1 form;
    BreakpointsDock& breakpoints = dock(form);
    open(form, "first.asm");
    SourceEditor* first = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(first, 2);
    DebugMargins::ToggleBreakpoint(first, 4);
    // Lines are 0-based in the margin and 1-based in the row: 2 and 4 show as 3 and 5.
    QTRY_COMPARE(Places(breakpoints), (QStringList{"first.asm:3", "first.asm:5"}));
    QCOMPARE(Cell(breakpoints, 0, BreakpointModel::KindColumn), QString("行"));
    // A line typed above moves them.
    first->setCursorPosition(0, 0);
    // With nothing selected this inserts at the cursor. One more line on top moves the markers
    // from 2 and 4 to 3 and 5.
    first->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; a comment\n");
    QTRY_COMPARE(Places(breakpoints), (QStringList{"first.asm:4", "first.asm:6"}));
    // Cleared in the margin.
    DebugMargins::ToggleBreakpoint(first, 3);
    QTRY_COMPARE(Places(breakpoints), QStringList{"first.asm:6"});

    // A new document, then saved under a name: the row takes it.
    form.DoLoadFile(QString(), QString());
    SourceEditor* second = form.Tabs->activeEditor();
    Type(second, "    nop\n    hlt\n");
    DebugMargins::ToggleBreakpoint(second, 1);
    QTRY_COMPARE(Places(breakpoints), (QStringList{"first.asm:6", "（未保存）:2"}));
    // The file name is scripted before the click, as the dialog has to be answered by the time the
    // click returns.
    m_modals->choose(m_workspace->path("second.asm"));
    form.MenuItem14Click();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QTRY_COMPARE(Places(breakpoints), (QStringList{"first.asm:6", "second.asm:2"}));

    // The first saved and closed: its breakpoints go from the list.
    const int open = form.PageControl1->count();
    form.Tabs->activate(first);
    form.MenuItem4Click();
    form.N2Click();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(form.PageControl1->count(), open - 1);
    QTRY_COMPARE(Places(breakpoints), QStringList{"second.asm:2"});
}

// Unchecked, a line's breakpoint stays on its line, hollow, and is no longer one the debugger
// collects; checked again it is.
void TestBreakpointsDock::disablingAMarginBreakpoint() {
    TForm1 form;
    BreakpointsDock& breakpoints = dock(form);
    open(form, "boot.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 2);
    DebugMargins::ToggleBreakpoint(editor, 3);
    QTRY_COMPARE(breakpoints.view()->model()->rowCount(), 2);
    QAbstractItemModel* model = breakpoints.view()->model();
    QVERIFY(model->setData(model->index(0, BreakpointModel::EnabledColumn), Qt::Unchecked,
                           Qt::CheckStateRole));
    // The disabled line is left out here, but MarkedBreakpoints below still reports it, with
    // false.
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{3});
    // markersAtLine gives one bit for each marker number. A disabled breakpoint swaps its marker
    // for another, so both bits are looked at.
    QVERIFY(editor->markersAtLine(2) & (1 << DebugMargins::DisabledBreakpointMarker));
    QVERIFY(!(editor->markersAtLine(2) & (1 << DebugMargins::BreakpointMarker)));
    QCOMPARE(DebugMargins::MarkedBreakpoints(editor),
             (std::vector<std::pair<int, bool>>{{2, false}, {3, true}}));
    // It moves with its line and comes back with an undone deletion, still disabled.
    editor->setCursorPosition(0, 0);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "\n");
    QTRY_COMPARE(Places(breakpoints), (QStringList{"boot.asm:4", "boot.asm:5"}));
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    editor->setSelection(3, 0, 4, 0);
    editor->removeSelectedText();
    // This is the enabled breakpoint, moved up from 5; the disabled one that was shown as 4 has
    // gone with its line.
    QTRY_COMPARE(Places(breakpoints), QStringList{"boot.asm:4"});
    editor->undo();
    QTRY_COMPARE(Places(breakpoints), (QStringList{"boot.asm:4", "boot.asm:5"}));
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // A click in the margin clears it, as it clears an enabled one.
    DebugMargins::ToggleBreakpoint(editor, 3);
    QCOMPARE(editor->markersAtLine(3) & (1 << DebugMargins::DisabledBreakpointMarker), 0);
    QTRY_COMPARE(Places(breakpoints), QStringList{"boot.asm:5"});
    // Disabled and enabled again from the dock's menu.
    breakpoints.view()->selectRow(0);
    QMenu* menu = breakpoints.contextMenu();
    // Finds an action by its text, or gives null. The cast is needed because both returns must
    // have the same type for the lambda's to be deduced.
    const auto item = [menu](const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    QVERIFY(item("禁用") && item("启用"));
    item("禁用")->trigger();
    QVERIFY(DebugMargins::BreakpointLines(editor).empty());
    item("启用")->trigger();
    QCOMPARE(DebugMargins::BreakpointLines(editor), std::vector<int>{4});
    // One moved by the debugger onto a disabled one's line (from a line without code) is the
    // line's only breakpoint: disabled and deleted, none is left.
    DebugMargins::ToggleBreakpoint(editor, 3);
    DebugMargins::EnableBreakpoint(editor, 4, false);
    DebugMargins::MoveBreakpoint(editor, 3, editor, 4);
    QCOMPARE(DebugMargins::MarkedBreakpoints(editor),
             (std::vector<std::pair<int, bool>>{{4, true}}));
    DebugMargins::EnableBreakpoint(editor, 4, false);
    DebugMargins::RemoveBreakpoint(editor, 4);
    QVERIFY(DebugMargins::MarkedBreakpoints(editor).empty());
}

// 添加…: a text that is no address is refused in the dialog with why, then each kind is added
// as it was asked for.
void TestBreakpointsDock::addingThroughTheDialog() {
    TForm1 form;
    BreakpointsDock& breakpoints = dock(form);
    QStringList refusals;
    // Combined with and, so one refusal that closes the dialog or hides its message is still seen
    // after later ones pass.
    bool stayedOpen = true;
    // A refused text must leave the dialog open with its message shown. The message is kept here
    // and compared after the dialog is done.
    const auto refuse = [&](BreakpointDialog* dialog, const QString& text) {
        dialog->addressField()->setText(text);
        dialog->accept();
        stayedOpen = stayedOpen && dialog->isVisible() && !dialog->errorText()->isHidden();
        refusals << dialog->errorText()->text();
    };
    // Queued before the click on the add button, since the dialog has to be over when the click
    // returns: done is asked right after it.
    m_modals->then<BreakpointDialog>([&](BreakpointDialog* dialog) {
        dialog->kindField()->setCurrentIndex(dialog->kindField()->findText("监视内存"));
        refuse(dialog, "7G00");
        // A good address in itself, but a watched range has to be linear or physical, so it is
        // refused for its form.
        refuse(dialog, "0000:7C00");
        refuse(dialog, "");
        dialog->addressField()->setText("p 0x7c00");
        dialog->lengthField()->setValue(4);
        dialog->accessField()->setCurrentIndex(dialog->accessField()->findText("读取"));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    QTest::mouseClick(breakpoints.addButton(), Qt::LeftButton);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY(stayedOpen);
    QCOMPARE(refusals,
             (QStringList{"“7G00”不是十六进制数。",
                          "监视的范围须是线性或物理地址（如 7C00h、p 7C00h）。", "请输入地址。"}));

    // Four scripts for the four calls of addBreakpoint below, used in this order: an interrupt, a
    // mode change, an address and one cancelled.
    m_modals->then<BreakpointDialog>([](BreakpointDialog* dialog) {
        dialog->kindField()->setCurrentIndex(dialog->kindField()->findText("中断"));
        QVERIFY(dialog->addressField()->isHidden());
        dialog->vectorField()->setValue(0x13);
        dialog->ahCheck()->setChecked(true);
        dialog->ahField()->setValue(2);
        dialog->conditionField()->setText("dl == 80h");
        dialog->accept();
    });
    m_modals->then<BreakpointDialog>([](BreakpointDialog* dialog) {
        dialog->kindField()->setCurrentIndex(dialog->kindField()->findText("模式切换"));
        dialog->modeField()->setCurrentIndex(dialog->modeField()->findText("实模式 → 保护模式"));
        dialog->accept();
    });
    // The kind is left as the dialog opens, which gives an address breakpoint.
    m_modals->then<BreakpointDialog>([](BreakpointDialog* dialog) {
        dialog->addressField()->setText("07C0:0010h");
        dialog->accept();
    });
    // A valid address, but cancelled: five dialogs leave four entries.
    m_modals->then<BreakpointDialog>([](BreakpointDialog* dialog) {
        dialog->addressField()->setText("7C00h");
        dialog->reject();
    });
    for (int i = 0; i < 4; ++i)
        breakpoints.addBreakpoint();
    QVERIFY2(m_modals->done(), m_modals->fault());

    QCOMPARE(Places(breakpoints),
             (QStringList{"物理 00007C00–00007C03（4 字节）", "int 13h, AH=02h",
                          "实模式 → 保护模式", "07C0:0010"}));
    QCOMPARE(Cell(breakpoints, 0, BreakpointModel::KindColumn), QString("监视读取"));
    QCOMPARE(Cell(breakpoints, 1, BreakpointModel::ConditionColumn), QString("dl == 80h"));
    QCOMPARE(Cell(breakpoints, 3, BreakpointModel::KindColumn), QString("地址"));
    // No line breakpoints are set, so an entry and its row have the same index here.
    const auto& entries = list(form).entries();
    QCOMPARE(entries.size(), std::size_t(4));
    QCOMPARE(entries[0].breakpoint.address, Address::physical(0x7C00));
    QCOMPARE(entries[0].breakpoint.access, Breakpoint::Access::Read);
    QCOMPARE(entries[1].breakpoint.ah, std::optional<std::uint8_t>(2));
    QCOMPARE(entries[2].breakpoint.mode, Breakpoint::Mode::Protected);
    QCOMPARE(entries[3].breakpoint.address, Address::logical(0x7C0, 0x10));
}

// Del deletes the selected rows, a line's with its marker; 全部删除 deletes every breakpoint.
void TestBreakpointsDock::deletingKeysAndButtons() {
    TForm1 form;
    BreakpointsDock& breakpoints = dock(form);
    open(form, "boot.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 2);
    DebugMargins::ToggleBreakpoint(editor, 3);
    // One object is used for all three; the list keeps its own copy of each, as the different
    // places below show.
    Breakpoint interrupt;
    interrupt.kind = Breakpoint::Kind::Interrupt;
    for (const std::uint8_t vector : {0x10, 0x13, 0x16}) {
        interrupt.vector = vector;
        list(form).add(interrupt);
    }
    QTRY_COMPARE(breakpoints.view()->model()->rowCount(), 5);
    QTableView* view = breakpoints.view();
    QVERIFY(!breakpoints.deleteButton()->isEnabled());

    // The two lines come first, so row 3 is the second entry, number 2.
    view->selectRow(3); // int 13h
    QVERIFY(breakpoints.deleteButton()->isEnabled());
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(Places(breakpoints), (QStringList{"boot.asm:3", "boot.asm:4", "int 10h", "int 16h"}));
    QVERIFY(!list(form).find(2));

    view->selectRow(0);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(DebugMargins::MarkedBreakpoints(editor),
             (std::vector<std::pair<int, bool>>{{3, true}}));
    QTRY_COMPARE(Places(breakpoints), (QStringList{"boot.asm:4", "int 10h", "int 16h"}));

    view->selectRow(2);
    QTest::mouseClick(breakpoints.deleteButton(), Qt::LeftButton);
    QCOMPARE(Places(breakpoints), (QStringList{"boot.asm:4", "int 10h"}));

    QTest::mouseClick(breakpoints.deleteAllButton(), Qt::LeftButton);
    QCOMPARE(breakpoints.view()->model()->rowCount(), 0);
    QVERIFY(list(form).entries().empty());
    QVERIFY(DebugMargins::MarkedBreakpoints(editor).empty());
    QVERIFY(!breakpoints.deleteAllButton()->isEnabled());
}

// F2 on a condition opens its editor in the row; Enter keeps the text, on the list's entry.
void TestBreakpointsDock::conditionEditedInPlace() {
    TForm1 form;
    // The form and the dock are shown because the view has to take the focus and open an editor.
    form.show();
    BreakpointsDock& breakpoints = dock(form);
    breakpoints.show();
    Breakpoint address;
    address.address = Address::logical(0, 0x7C00);
    list(form).add(address);
    QTableView* view = breakpoints.view();
    // F2 edits the current cell, so the condition's cell is made current first.
    view->setCurrentIndex(view->model()->index(0, BreakpointModel::ConditionColumn));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    // Qt makes the in-place editor a child of the viewport, and it is there only while the cell is
    // edited.
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText("cx == 0");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from the event loop.
    QTRY_COMPARE(list(form).entries().front().breakpoint.condition, QString("cx == 0"));
    QCOMPARE(Cell(breakpoints, 0, BreakpointModel::ConditionColumn), QString("cx == 0"));
}

// Lines and columns are 0-based in Source. An empty label means the position offers no watch; the
// item, length and access in such rows are only fillers.
void TestBreakpointsDock::labelMenuWatches_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("label"); // empty: the items are absent
    QTest::addColumn<int>("length");
    QTest::addColumn<Breakpoint::Access>("access");
    QTest::newRow("dw, written") << 5 << 2 << "WatchWrite"
                                 << "count" << 2 << Breakpoint::Access::Write;
    QTest::newRow("times, read") << 6 << 3 << "WatchRead"
                                 << "buffer" << 16 << Breakpoint::Access::Read;
    // Column 1 lies inside table on its own line; three items of 4 bytes make 12.
    QTest::newRow("dd, its use") << 7 << 1 << "WatchWrite"
                                 << "table" << 12 << Breakpoint::Access::Write;
    QTest::newRow("a string") << 8 << 0 << "WatchRead"
                              << "msg" << 3 << Breakpoint::Access::Read;
    QTest::newRow("where it is used") << 3 << 16 << "WatchWrite"
                                      << "count" << 2 << Breakpoint::Access::Write;
    QTest::newRow("a code label") << 1 << 2 << "WatchWrite"
                                  << "" << 0 << Breakpoint::Access::Write;
    QTest::newRow("an instruction") << 2 << 5 << "WatchWrite"
                                    << "" << 0 << Breakpoint::Access::Write;
}

// The editor's menu on a label of data: 监视写入 and 监视读取 add a watch on the label with the
// length of its data, and the dock shows it; elsewhere the items are absent.
void TestBreakpointsDock::labelMenuWatches() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, item);
    QFETCH(QString, label);
    QFETCH(int, length);
    QFETCH(Breakpoint::Access, access);
    TForm1 form;
    form.show();
    const QString path = open(form, "data.asm");
    SourceEditor* editor = form.Tabs->activeEditor();
    // Sends the signal a right click would, with a point in the viewport's coordinates, and so
    // needs no mouse.
    emit editor->customContextMenuRequested(PointAt(editor, line, column));
    auto* menu = form.findChild<QMenu*>("EditorMenu");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // Both actions stay in the menu whatever was clicked; being offered or not is a matter of
    // their visibility.
    auto* write = form.findChild<QAction*>("WatchWrite");
    auto* read = form.findChild<QAction*>("WatchRead");
    QVERIFY(write && read);
    QCOMPARE(write->text(), QString("监视写入"));
    QCOMPARE(read->text(), QString("监视读取"));
    QVERIFY(menu->actions().contains(write) && menu->actions().contains(read));
    auto* separator = form.WatchSeparator;
    QCOMPARE(separator->isVisible(), !label.isEmpty());
    if (label.isEmpty()) {
        QVERIFY(!write->isVisible() && !read->isVisible());
        // The menu is closed on this way out too, before the form is destroyed.
        menu->hide();
        return;
    }
    QVERIFY(write->isVisible() && read->isVisible());
    form.findChild<QAction*>(item)->trigger();
    menu->hide();
    const auto& entries = list(form).entries();
    QCOMPARE(entries.size(), std::size_t(1));
    const Breakpoint& watch = entries.front().breakpoint;
    QCOMPARE(watch.kind, Breakpoint::Kind::Watch);
    // The watch holds the whole path as it was opened; the dock's row shows data.asm alone.
    QCOMPARE(watch.file, path);
    QCOMPARE(watch.label, label);
    QCOMPARE(watch.length, std::uint32_t(length));
    QCOMPARE(watch.access, access);
    // The dock starts hidden, so adding the watch must have brought it up.
    QVERIFY(dock(form).isVisibleTo(&form));
    QCOMPARE(Cell(dock(form), 0, BreakpointModel::PlaceColumn),
             QStringLiteral("%1（data.asm，%2 字节）").arg(label).arg(length));
}

// A document never saved has no file for the session to find its label in.
void TestBreakpointsDock::noLabelWatchInAnUnsavedDocument() {
    TForm1 form;
    form.show();
    form.DoLoadFile(QString(), QString());
    SourceEditor* editor = form.Tabs->activeEditor();
    Type(editor, Source.constData());
    emit editor->customContextMenuRequested(PointAt(editor, 5, 2));
    auto* menu = form.findChild<QMenu*>("EditorMenu");
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!form.findChild<QAction*>("WatchWrite")->isVisible());
    menu->hide();
}

// Real widgets need a QApplication, which this main sets up before the tests.
QTEST_MAIN(TestBreakpointsDock)
#include "tst_breakpointsdock.moc"
