/*
 * Builds the edit menu, the editor's context menu and the keys for zoom and tabs, and applies
 * their commands to the document in view. The two menus share their QAction objects, so
 * showEditState sets both at once from the active editor, the find bar and ClipboardHasText. It
 * runs after changes to the text, caret or clipboard and before either menu opens. Editing
 * commands fetch the editor when they run and do nothing without one; searches pass the note they
 * get from findBar to a status panel. buildEditMenus must run before buildDebugItems, which adds
 * to the EditorMenu made here.
 */
#include "mainwindow/Unit1.h"

#include "debugging/DebugPerspective.h"

#include "editing/CaretPosition.h"
#include "editing/CommentToggle.h"
#include "editing/Completion.h"
#include "editing/EditState.h"
#include "editing/FindBar.h"
#include "editing/GoToLine.h"
#include "editing/QuietChanges.h"
#include "platform/editor/SourceEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>

namespace {

// The clipboard may hand out no data object at all, hence the test of the pointer. Content without
// a text form, such as a bare picture, gives false.
bool ClipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

void TForm1::buildEditMenus() {
    EditMenu = MainMenu1->addMenu(QStringLiteral("编辑(&E)"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditUndo =
        addMenuItem(EditMenu, "EditUndo", QStringLiteral("撤销(&U)"), &TForm1::EditUndoClick);
    EditRedo =
        addMenuItem(EditMenu, "EditRedo", QStringLiteral("重做(&R)"), &TForm1::EditRedoClick);
    EditMenu->addSeparator();
    EditCut = addMenuItem(EditMenu, "EditCut", QStringLiteral("剪切(&T)"), &TForm1::EditCutClick);
    EditCopy =
        addMenuItem(EditMenu, "EditCopy", QStringLiteral("复制(&C)"), &TForm1::EditCopyClick);
    EditPaste =
        addMenuItem(EditMenu, "EditPaste", QStringLiteral("粘贴(&P)"), &TForm1::EditPasteClick);
    EditDelete =
        addMenuItem(EditMenu, "EditDelete", QStringLiteral("删除(&L)"), &TForm1::EditDeleteClick);
    EditMenu->addSeparator();
    EditSelectAll = addMenuItem(EditMenu, "EditSelectAll", QStringLiteral("全选(&A)"),
                                &TForm1::EditSelectAllClick);
    EditMenu->addSeparator();
    EditFind =
        addMenuItem(EditMenu, "EditFind", QStringLiteral("查找(&F)…"), &TForm1::EditFindClick);
    EditFindNext = addMenuItem(EditMenu, "EditFindNext", QStringLiteral("查找下一个(&N)"),
                               &TForm1::EditFindNextClick);
    EditFindPrevious = addMenuItem(EditMenu, "EditFindPrevious", QStringLiteral("查找上一个(&V)"),
                                   &TForm1::EditFindPreviousClick);
    EditReplace = addMenuItem(EditMenu, "EditReplace", QStringLiteral("替换(&E)…"),
                              &TForm1::EditReplaceClick);
    EditMenu->addSeparator();
    EditGoToLine = addMenuItem(EditMenu, "EditGoToLine", QStringLiteral("转到行(&G)…"),
                               &TForm1::EditGoToLineClick);
    EditMenu->addSeparator();
    EditToggleComment =
        addMenuItem(EditMenu, "EditToggleComment", QStringLiteral("注释/取消注释(&M)"),
                    &TForm1::EditToggleCommentClick);
    EditComplete = addMenuItem(EditMenu, "EditComplete", QStringLiteral("自动完成(&W)"),
                               &TForm1::EditCompleteClick);
    // Keys only: they act on the text and need no place in a menu.
    const auto addKey = [this](const char* name, const QString& doing, void (TForm1::*handler)()) {
        QAction* action = addMenuItem(nullptr, name, doing, handler);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only for an action that belongs to some widget. These are in no menu,
        // so without this line the keys would do nothing.
        addAction(action);
        return action;
    };
    ZoomIn = addKey("ZoomIn", QStringLiteral("放大"), &TForm1::ZoomInClick);
    ZoomOut = addKey("ZoomOut", QStringLiteral("缩小"), &TForm1::ZoomOutClick);
    ZoomReset = addKey("ZoomReset", QStringLiteral("恢复原始大小"), &TForm1::ZoomResetClick);
    NextTab = addKey("NextTab", QStringLiteral("下一页"), &TForm1::NextTabClick);
    PreviousTab = addKey("PreviousTab", QStringLiteral("上一页"), &TForm1::PreviousTabClick);
    connect(EditMenu, &QMenu::aboutToShow, this, [this] { showEditState(); });

    // The component's own menu is in English; this one holds the same items as the edit menu.
    EditorMenu = new QMenu(this);
    EditorMenu->setObjectName(QStringLiteral("EditorMenu"));
    EditorMenu->addActions({EditUndo, EditRedo});
    EditorMenu->addSeparator();
    EditorMenu->addActions({EditCut, EditCopy, EditPaste, EditDelete});
    EditorMenu->addSeparator();
    EditorMenu->addAction(EditSelectAll);

    // Asked once here, because dataChanged reports only later changes. After that the flag is kept
    // up to date by the signal, and showEditState, which runs at each move of the caret, need not
    // query the clipboard.
    ClipboardHasText = ClipboardText();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        ClipboardHasText = ClipboardText();
        showEditState();
    });
}

// Null while no document is active; callers test it before use or pass it to code that takes a
// pointer.
SourceEditor* TForm1::activeEditor() {
    TDocWin* doc = ActiveDoc();
    return doc ? doc->Editor : nullptr;
}

void TForm1::showEditState() {
    // FindBar1 may still be null, which counts as having no query. The variable is tested directly
    // rather than through findBar(), and the editor is handed over even when it is null.
    const EditState state =
        EditStateOf(activeEditor(), FindBar1 && FindBar1->hasQuery(), ClipboardHasText);
    EditUndo->setEnabled(state.undo);
    EditRedo->setEnabled(state.redo);
    EditCut->setEnabled(state.cut);
    EditCopy->setEnabled(state.copy);
    EditPaste->setEnabled(state.paste);
    EditDelete->setEnabled(state.erase);
    EditSelectAll->setEnabled(state.selectAll);
    EditFind->setEnabled(state.find);
    EditReplace->setEnabled(state.find);
    EditFindNext->setEnabled(state.findAgain);
    EditFindPrevious->setEnabled(state.findAgain);
    EditGoToLine->setEnabled(state.goToLine);
    // Like 转到行, these need a document and nothing more.
    EditToggleComment->setEnabled(state.goToLine);
    EditComplete->setEnabled(state.goToLine);
}

// An empty note clears what the previous search left in the panel.
void TForm1::showSearchNote(const QString& note) {
    StatusPanels[4]->setText(note);
}

void TForm1::EditUndoClick() {
    if (SourceEditor* editor = activeEditor())
        QuietUndo(*editor);
}

void TForm1::EditRedoClick() {
    if (SourceEditor* editor = activeEditor())
        QuietRedo(*editor);
}

void TForm1::EditCutClick() {
    if (SourceEditor* editor = activeEditor())
        editor->cut();
}

void TForm1::EditCopyClick() {
    if (SourceEditor* editor = activeEditor())
        editor->copy();
}

void TForm1::EditPasteClick() {
    if (SourceEditor* editor = activeEditor())
        editor->paste();
}

void TForm1::EditDeleteClick() {
    if (SourceEditor* editor = activeEditor())
        editor->removeSelectedText();
}

void TForm1::EditSelectAllClick() {
    if (SourceEditor* editor = activeEditor())
        editor->selectAll();
}

namespace {

// A selection on one line seeds the find field; a longer one is rarely what is looked for.
QString SearchSeed(const SourceEditor& editor) {
    int fromLine = 0;
    int fromIndex = 0;
    int toLine = 0;
    int toIndex = 0;
    // With nothing selected QScintilla sets all four to -1, which passes the test below, and the
    // seed is then the empty selected text.
    editor.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    if (fromLine != toLine || toIndex - fromIndex > 200)
        return {};
    return editor.selectedText();
}

} // namespace

void TForm1::EditFindClick() {
    if (SourceEditor* editor = activeEditor())
        findBar()->open(false, SearchSeed(*editor));
}

// Differs from EditFindClick only in the flag given to open.
void TForm1::EditReplaceClick() {
    if (SourceEditor* editor = activeEditor())
        findBar()->open(true, SearchSeed(*editor));
}

void TForm1::EditFindNextClick() {
    if (SourceEditor* editor = activeEditor())
        showSearchNote(findBar()->find(*editor, Direction::Forward));
}

void TForm1::EditFindPreviousClick() {
    if (SourceEditor* editor = activeEditor())
        showSearchNote(findBar()->find(*editor, Direction::Backward));
}

void TForm1::FindBarReplaceClick() {
    if (SourceEditor* editor = activeEditor())
        showSearchNote(findBar()->replace(*editor));
}

void TForm1::FindBarReplaceAllClick() {
    if (SourceEditor* editor = activeEditor())
        showSearchNote(findBar()->replaceAll(*editor));
}

// Gives the keys back to the text, so that typing can go on there once the bar is closed.
void TForm1::FindBarClose() {
    if (SourceEditor* editor = activeEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

void TForm1::EditGoToLineClick() {
    SourceEditor* editor = activeEditor();
    if (!editor)
        return;
    // Tests whether there is an answer, not whether the number is nonzero. Without one, both caret
    // and focus stay where they were.
    if (const std::optional<int> line = AskLineNumber(this, *editor)) {
        GoToLine(*editor, *line);
        editor->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::EditToggleCommentClick() {
    if (SourceEditor* editor = activeEditor())
        ToggleLineComments(*editor);
}

// watchEditor creates a Completion for each editor and keeps no pointer to it, so it is looked up
// among the editor's children.
void TForm1::EditCompleteClick() {
    if (SourceEditor* editor = activeEditor())
        if (auto* completion = editor->findChild<Completion*>())
            completion->show();
}

void TForm1::ZoomInClick() {
    if (SourceEditor* editor = activeEditor())
        editor->zoomIn();
}

void TForm1::ZoomOutClick() {
    if (SourceEditor* editor = activeEditor())
        editor->zoomOut();
}

void TForm1::ZoomResetClick() {
    // The zoom is a number of points added to the font's size, so 0 means the font as set: a size
    // of 9 zoomed in twice shows as 11 and returns to 9.
    if (SourceEditor* editor = activeEditor())
        editor->zoomTo(0);
}

void TForm1::NextTabClick() {
    // Wraps from the last tab to the first: with 3 tabs, index 2 gives (2 + 1) % 3 = 0. The test
    // of count also keeps the remainder from dividing by zero when no tab is open.
    if (const int count = PageControl1->count(); count > 1)
        PageControl1->setCurrentIndex((PageControl1->currentIndex() + 1) % count);
}

void TForm1::PreviousTabClick() {
    // Adding count first keeps the value from going negative, since -1 % 3 is -1 in C++. With 3
    // tabs, index 0 gives (0 + 3 - 1) % 3 = 2, the last tab.
    if (const int count = PageControl1->count(); count > 1)
        PageControl1->setCurrentIndex((PageControl1->currentIndex() + count - 1) % count);
}

void TForm1::EditorContextMenu(const QPoint& position) {
    SourceEditor* editor = activeEditor();
    if (!editor)
        return;
    // The refresh tied to aboutToShow belongs to EditMenu alone, so this menu needs its own.
    showEditState();
    // The position is the viewport's, as the scroll area reports it.
    const bool onLabel = Debugging->aimLabelWatch(editor, position);
    WatchSeparator->setVisible(onLabel);
    WatchWrite->setVisible(onLabel);
    WatchRead->setVisible(onLabel);
    // popup takes screen coordinates and returns without waiting for a choice, so the items' state
    // and visibility must be settled before it.
    EditorMenu->popup(editor->viewport()->mapToGlobal(position));
}

// Takes the page rather than the active document, because the mark belongs to that page's own tab.
// A page that is not among the tabs has index -1 and is passed over; an empty QIcon removes the
// mark.
void TForm1::EditorModificationChanged(QWidget* page) {
    const TDocWin* doc = DocOf(page);
    const int index = PageControl1->indexOf(page);
    if (doc && index >= 0)
        PageControl1->setTabIcon(index, doc->IsModified() ? ModifiedMark : QIcon());
}

void TForm1::EditorUpdate(QWidget* page) {
    // The panel and the menus describe the document in view, so a signal from an editor in another
    // tab changes nothing. With no tab open currentWidget is null, and an editor's page does not
    // match it either.
    if (page != PageControl1->currentWidget())
        return;
    StatusPanels[3]->setText(CaretPosition(*activeEditor()));
    showEditState();
}
