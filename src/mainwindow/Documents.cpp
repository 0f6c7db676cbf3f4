#include "mainwindow/Unit1.h"

#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "documents/DocumentList.h"
#include "documents/FileDialogs.h"
#include "editing/CaretPosition.h"
#include "editing/Completion.h"
#include "editing/EditorKeys.h"
#include "editing/LongLineNote.h"
#include "editing/QuietChanges.h"
#include "reference/ReferenceHover.h"

#include "mainwindow/Captions.h"
#include "platform/AccessKeys.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "settings/Config.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

TDocWin* TForm1::DocOf(QWidget* page) {
    return Tabs->of(page);
}

TDocWin* TForm1::ActiveDoc() {
    return Tabs->active();
}

QFont TForm1::editorFontFromSettings() {
    int size = 9;
    try {
        size = GetFontSize();
    } catch (const std::exception& error) {
        // A size that is not a number must not make every document impossible to create.
        if (!FontSizeReported) {
            FontSizeReported = true;
            ReportError(
                this,
                QStringLiteral("%1\n字体大小无效，改用 9。").arg(QString::fromUtf8(error.what())));
        }
    }
    return EditorFont(QString::fromStdString(GetFontName()), size);
}

void TForm1::focusActiveEditor() {
    if (SourceEditor* editor = activeEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

void TForm1::DoLoadFile(const QString& fileName, const QString& encoding) {
    // The settings as they are now, the size's fault reported once.
    Tabs->setEditorFont(editorFontFromSettings());
    if (fileName.isEmpty()) {
        TDocWin& doc = Tabs->addNew(EscapeCaption(QStringLiteral("新文件%1").arg(NewFileCounter)));
        ++NewFileCounter;
        // Shown as the document was added; its line end is the window's choice, known here.
        doc.LineEnding = NewDocumentLineEnd(GetLineEndChoice());
        ShowStatus();
    } else {
        Tabs->open(fileName, encoding.toStdString());
    }
    // A file that was open already may have been the active one, which no change of tab
    // gives the keys to.
    focusActiveEditor();
}

void TForm1::followDocuments() {
    // Every new document, made or opened here, by the navigation or by the debugger, is
    // followed and shown alike.
    connect(Tabs, &DocumentList::added, this, [this](TDocWin* doc) {
        doc->RecoveryId = ++RecoveryCounter;
        watchEditor(doc->Editor);
        ShowStatus();
        focusActiveEditor();
    });
    // A read may let a queued open of another file run between its pieces: each read has its
    // own progress, the innermost last.
    connect(Tabs, &DocumentList::readBegun, this, [this] {
        Reading.push_back(std::unique_ptr<BusyProgress>(new BusyProgress(longWork())));
    });
    connect(Tabs, &DocumentList::readAdvanced, this,
            [this](qint64 done, qint64 total) { Reading.back()->advance(done, total); });
    connect(Tabs, &DocumentList::readEnded, this, [this] { Reading.pop_back(); });
}

void TForm1::watchEditor(SourceEditor* editor) {
    DebugMargins::Prepare(editor);
    Debugging->followMargins(editor);
    QWidget* page = editor;
    const auto update = [this, page] {
        RunCommand(this, QStringLiteral("更新编辑状态"), [this, page] { EditorUpdate(page); });
    };
    connect(editor, &QsciScintilla::cursorPositionChanged, this, update);
    connect(editor, &QsciScintilla::selectionChanged, this, update);
    connect(editor, &QsciScintilla::textChanged, this, update);
    connect(editor, &QsciScintilla::textChanged, this, [this, page] { recoveryTextChanged(page); });
    DropOwnUndoKeys(*editor);
    QList<QKeySequence> windowKeys;
    for (const QAction* action :
         {EditToggleComment, EditComplete, ZoomIn, ZoomOut, ZoomReset, NextTab, PreviousTab})
        windowKeys << action->shortcuts();
    LeaveKeysToTheWindow(*editor, windowKeys);
    // Enter keeps the indentation of the line before; the caret's line is shown faintly.
    editor->setAutoIndent(true);
    editor->setCaretLineVisible(true);
    editor->setCaretLineBackgroundColor(QColor(0, 0, 0, 12));
    new Completion(*editor, *AsmHighlighter);
    new ReferenceHover(*editor, [this](const QString& word) { return referenceTip(word); });
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        RunCommand(this, QStringLiteral("打开编辑菜单"), [this, at] { EditorContextMenu(at); });
    });
}

BusyProgress TForm1::longWork() {
    return BusyProgress(StatusBar1, {MainMenu1, PageControl1}, ProgressDelay);
}

void TForm1::ShowStatus() {
    TDocWin* doc = ActiveDoc();
    if (!doc) {
        setWindowTitle(AppTitle);
        StatusPanels[0]->clear();
        StatusPanels[1]->clear();
        LineEndPanel->clear();
        StatusPanels[2]->clear();
        StatusPanels[3]->clear();
        LongLinePanel->hide();
        showEditState();
        showDebugState();
        return;
    }
    const QString shown = doc->FileName.isEmpty()
                              ? UnescapeCaption(PageControl1->tabText(PageControl1->currentIndex()))
                              : doc->FileName;
    setWindowTitle(AppTitle + QStringLiteral("-[") + shown + QStringLiteral("]"));
    StatusPanels[0]->setText(QStringLiteral("编辑器正在使用的内部编码：utf8"));
    StatusPanels[1]->setText(QStringLiteral("源文件的原始编码：") +
                             QString::fromStdString(doc->Encoding));
    LineEndPanel->setText(LineEndStatus(doc->LineEnding, doc->MixedLineEnds));
    StatusPanels[2]->setText(doc->DroppedBytes ? QStringLiteral("有无法识别的字节") : QString());
    StatusPanels[3]->setText(CaretPosition(*doc->Editor));
    const QString longLine = LongLineNote(doc->Editor->longestLoadedLine());
    LongLinePanel->setText(longLine);
    LongLinePanel->setVisible(!longLine.isEmpty());
    showEditState();
    showDebugState();
}

void TForm1::MenuItem2Click() {
    DoLoadFile(QString(), QString());
}

void TForm1::MenuItem3Click() {
    QFileDialog* dialog = openDialog();
    // The file wanted next is most often beside the one in view; a document without a file
    // leaves the dialog where it was last.
    if (const TDocWin* doc = ActiveDoc(); doc && !doc->FileName.isEmpty())
        dialog->setDirectory(QFileInfo(doc->FileName).absolutePath());
    const int answer = dialog->exec();
    CloseCompletionList(dialog);
    if (answer != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    DoLoadFile(chosen.first(), QString());
    noteRecentlyOpened(ActiveDoc()->FileName);
}

void TForm1::PageControl1Change() {
    ShowStatus();
    focusActiveEditor();
    checkDiskChange();
}

void TForm1::PageControl1MouseDown(const QPoint& position) {
    const int index = PageControl1->tabBar()->tabAt(position);
    // A press beside the tabs leaves the active tab as it is: a tab must always be active.
    const bool changed = index >= 0 && index != PageControl1->currentIndex();
    if (changed) {
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentIndex(index);
    }
    ShowStatus();
    focusActiveEditor();
    if (changed)
        checkDiskChange();
}

void TForm1::PopupMenu1Popup() {
    ShowStatus();
    checkActiveEncoding();
}
