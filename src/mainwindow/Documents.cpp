#include "mainwindow/Unit1.h"

#include "debugging/DebugMargins.h"
#include "documents/DocumentFile.h"
#include "documents/DocumentList.h"
#include "documents/FileDialogs.h"
#include "editing/CaretPosition.h"
#include "editing/Completion.h"
#include "editing/EditorKeys.h"
#include "editing/LongLineNote.h"
#include "editing/QuietChanges.h"

#include "mainwindow/Captions.h"
#include "platform/ErrorReport.h"
#include "platform/editor/AsmLexer.h"
#include "platform/editor/SourceEditor.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "settings/Config.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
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
    // A file that is open already, under this name or another, is shown instead of read twice:
    // two documents of one file would each take the other's saves for changes on disk.
    if (TDocWin* open = fileName.isEmpty() ? nullptr : Tabs->ofFile(fileName)) {
        Tabs->activate(open->Editor);
        focusActiveEditor();
        return;
    }
    auto doc = std::make_unique<TDocWin>();
    QString caption;
    auto editor = std::make_unique<SourceEditor>();
    editor->setEditorFont(editorFontFromSettings());
    editor->setHighlighter(new AsmLexer(*AsmHighlighter));
    doc->Editor = editor.get();
    if (fileName.isEmpty()) {
        caption = QStringLiteral("新文件%1").arg(NewFileCounter);
        ++NewFileCounter;
        doc->Encoding = "utf8";
        doc->LineEnding = NewDocumentLineEnd(GetLineEndChoice());
    } else {
        // The text goes straight into the editor, so a large file is never held twice; the
        // editor becomes a tab only once the whole file is read, so a file that cannot be read
        // leaves none.
        BusyProgress busy = longWork();
        ReadDocument(
            *doc, fileName, encoding.toStdString(),
            [&busy](qint64 done, qint64 total) { busy.advance(done, total); },
            [&editor] { editor.reset(); });
        caption = QFileInfo(fileName).fileName();
    }
    editor->setModified(false);
    doc->RecoveryId = ++RecoveryCounter;
    watchEditor(editor.release());
    // Making a tab active from code is not the user's change of tab.
    Tabs->add(std::move(doc), EscapeCaption(caption));
    ShowStatus();
    focusActiveEditor();
}

void TForm1::watchEditor(SourceEditor* editor) {
    DebugMargins::Prepare(editor);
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
