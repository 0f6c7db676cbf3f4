#pragma once

#include "mainwindow/Progress.h"
#include "mainwindow/TDocWin.h"
#include "mainwindow/WindowQuestions.h"
#include "running/RunHost.h"
#include "settings/LineEndChoice.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CompilerGroup;
class DebugPerspective;
class ReferenceBook;
class ReferenceDock;
class DockSizes;
class FindBar;
class ProgramOutput;
class RunPerspective;
class MessageNavigation;
class NasmHints;
class QAction;
class QTimer;
class RecoverySession;
class RecoveryWriter;
struct RecoveryEdit;
struct RecoveryIndex;
struct RecoverySnapshot;
class QFileDialog;
class QFontDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class SourceEditor;
class SyntaxDefinition;
class DocumentList;
struct SourceTemplate;

// The main window: the documents as tabs, NASM's output under them, the encodings in the
// status bar. Its handlers wire the menus and events to the operations behind them.
class TForm1 : public QMainWindow, private RunHost {
    Q_OBJECT
public:
    // The colouring rules are read from the first of syntaxFiles that loads, the explanations
    // of NASM's messages from the first of hintFiles that loads; hint files that are there but
    // cannot be used are reported.
    explicit TForm1(QWidget* parent = nullptr,
                    const QStringList& syntaxFiles = {QStringLiteral("asm8086.xml")},
                    const QStringList& hintFiles = {QStringLiteral("nasm-hints.txt")});
    ~TForm1() override;

    // Files handed in from outside (the command line, another start, a drop): each opens in a
    // tab of its own, its encoding guessed, the last one active. A file that cannot be opened
    // is reported and the rest still open.
    void OpenFiles(const QStringList& fileNames);

    // Makes a document: a new empty one for an empty fileName, else one read from the file
    // (fileName is a full native path; an empty encoding is guessed). Throws on a file error,
    // leaving no tab behind.
    void DoLoadFile(const QString& fileName, const QString& encoding);
    // Writes the active document; false when there is none, or the user declined.
    bool DoSaveFile();
    // Title and status bar for the active document, and which edit items can act on it.
    void ShowStatus();

    // The record of the active tab, or nullptr with no tab.
    TDocWin* ActiveDoc();
    // The record of a tab page.
    TDocWin* DocOf(QWidget* page);

    // Keeps the text of modified documents in a session folder under root from now on, a
    // moment after typing pauses.
    void StartRecovery(const QString& root);
    // Offers back what windows that ended without saving left under root: first a file their
    // save left half-written (its kept copy put back, or both kept), then the unsaved text (是
    // opens it as modified documents, 否 deletes it). Call after StartRecovery.
    void OfferRecovery(const QString& root);
    // A signal ends the program: the compiler's group ends, every modified document's text is
    // kept for the next start, the open files are remembered, and the event loops end; nothing
    // is asked.
    void EndWithoutAsking();
    // The close has begun (or the program is ending): no new work is taken.
    bool IsClosing() const { return Closing; }
    // EndWithoutAsking has run.
    bool HasEnded() const { return Ending; }
    // Whether this window may still write the open files into the settings: not once a newer
    // window has taken its place.
    std::function<bool()> MayRemember = [] {
        return true;
    };

    std::int32_t NewFileCounter = 0;
    // How long typing pauses before the modified documents are kept for recovery.
    std::chrono::milliseconds RecoveryPause{2000};
    // How long an open or a save runs before it shows its progress in the status bar.
    std::chrono::milliseconds ProgressDelay{500};
    // The colouring rules that every editor shares.
    std::unique_ptr<SyntaxDefinition> AsmHighlighter;
    // The explanations under NASM's messages; empty when no hint file loads.
    std::unique_ptr<NasmHints> MessageHints;

    QMenuBar* MainMenu1;
    QMenu* MenuItem1; // 文件
    QAction* MenuItem2;
    QAction* NewDiskLayout; // 新建磁盘布局…
    QMenu* TemplateMenu;    // 从模板新建
    QAction* MenuItem3;
    QAction* MenuItem4;
    QAction* MenuItem14;
    QAction* SaveAll;      // 全部保存
    QMenu* RecentFileMenu; // 最近打开的文件
    QAction* N2;
    QAction* MenuItem5;
    QAction* N1;
    QAction* MenuItem6;
    QMenu* EditMenu; // 编辑
    QAction* EditUndo;
    QAction* EditRedo;
    QAction* EditCut;
    QAction* EditCopy;
    QAction* EditPaste;
    QAction* EditDelete;
    QAction* EditSelectAll;
    QAction* EditFind;
    QAction* EditFindNext;
    QAction* EditFindPrevious;
    QAction* EditReplace;
    QAction* EditGoToLine;
    QAction* EditToggleComment;
    QAction* EditComplete;
    // Keys without a menu item: zoom and switching tabs.
    QAction* ZoomIn;
    QAction* ZoomOut;
    QAction* ZoomReset;
    QAction* NextTab;
    QAction* PreviousTab;
    QMenu* RunMenu; // 运行
    QAction* RunStart;
    QAction* RunStop;
    QAction* RunCopyScreen;
    QAction* RunDiskImage; // 磁盘映像: shows and hides the dock, made when first shown
    QAction* RunDebug;
    QAction* RunContinue;
    QAction* RunStepInto;
    QAction* RunStepOver;
    QAction* RunStepBack;         // 单步后退
    QAction* RunBackToBreakpoint; // 运行回到上一断点
    QAction* RunToCursor;
    QAction* RunPause;
    QAction* RunToggleBreakpoint;
    QAction* RunShowCode;    // checked: the machine-code margin after each assembly
    QAction* RunStopAtXchg;  // checked (at first): xchg bx, bx stops a debugged program
    QAction* WatchSeparator; // the editor's menu on a data label: a line, then
    QAction* WatchWrite;     // 监视写入
    QAction* WatchRead;      // 监视读取
    // 视图: the debugger's docks that are looked up rather than watched, and the console.
    QAction* ViewTables;
    QAction* ViewPages;
    QAction* ViewBreakpoints;
    QAction* ViewDebugConsole;
    QMenu* MenuItem7; // 选项
    QAction* MenuItem8;
    QAction* OptionsEmulators;
    QAction* MenuItem10;
    QMenu* LineEndMenu; // 换行符: how saving ends the lines
    QAction* LineEndAsTheFile;
    QAction* LineEndCRLF;
    QAction* LineEndLF;
    QAction* OptionsReferenceTips; // checked: a tooltip of the reference on resting the mouse
    QMenu* MenuItem9;              // 帮助
    QAction* HelpReference;        // 指令参考 (F1)
    QAction* MenuItem11;
    QAction* MHAbout;
    QMenu* PopupMenu1;
    QAction* MenuItem13;
    QAction* MenuItem12;
    // The editors' right-click menu: the editing items of EditMenu.
    QMenu* EditorMenu;
    QMenu* ReloadEncodingMenu;  // 以其他编码重新加载, one submenu per region
    QMenu* ConvertEncodingMenu; // 转换编码, the same
    QTabWidget* PageControl1;
    // Find and replace, under the editor: made and shown when first asked for (findBar()).
    FindBar* FindBar1 = nullptr;
    FindBar* findBar();
    QPlainTextEdit* Memo1;
    // Running the active source, with the 屏幕 dock; debugging it, with the 寄存器 and 内存
    // docks. The window places their docks and menu items and hands the commands on.
    RunPerspective* Running;
    DebugPerspective* Debugging;
    // 指令参考, made when it is first asked for.
    ReferenceDock* ReferenceDock1 = nullptr;
    // Where the reference is read from, the first file that loads; see reference().
    QStringList ReferenceFiles{QStringLiteral("x86-reference.txt")};
    // Their sizes, as the user gave them.
    DockSizes* Docks;
    // The running program's lines in Memo1, from its start until its end is told.
    std::unique_ptr<ProgramOutput> ProgramLines;
    // From NASM's messages in Memo1 to the lines they name.
    MessageNavigation* Navigation;
    // The last compiler run's processes, ended when the window closes.
    std::unique_ptr<CompilerGroup> CompilerProcesses;
    // The open documents in the order of their tabs; Navigation and Debug reach them here.
    DocumentList* Tabs = nullptr;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[5];
    // Beside the encoding: how the active document's file ends its lines.
    QLabel* LineEndPanel;
    // Shown only for a document with a line so long that typing in it is slow.
    QLabel* LongLinePanel;
    // The dialogs are made on first use, by openDialog() and the like: building them costs more
    // than the rest of the window, and many runs never show them.
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QFontDialog* FontDialog1 = nullptr;

    // 文件 > 新建源文件: a new empty document
    void MenuItem2Click();
    // 文件 > 新建磁盘布局…: the dialog, filled from the open sources; the layout it writes opens
    void NewDiskLayoutClick();
    // 文件 > 从模板新建: the template's files written into a folder the user picks (none of
    // them replaced), then opened, the one to run last
    void newFromTemplate(const SourceTemplate& source);
    // 文件 > 打开源文件: choose a file and open it, its encoding guessed
    void MenuItem3Click();
    // 文件 > 保存源文件: write the active document
    void MenuItem4Click();
    // 文件 > 另存为…: write the active document under a name chosen in the save dialog, which
    // it then takes
    void MenuItem14Click();
    // 文件 > 全部保存: write every modified document, stopping at the first that is not written
    void SaveAllClick();
    // 文件 > 最近打开的文件 > a file: open it, or say that it is gone and take it off the list
    void RecentFileClick(const QString& fileName);
    // 文件 > 关闭当前源文件: the same as 关闭此页
    void N2Click();
    // 文件 > 编译源文件: save if needed, then assemble with NASM
    void MenuItem5Click();
    // 文件 > 退出: ask the window to close
    void MenuItem6Click();
    // 运行 > 运行: assemble as 编译源文件 does, then run the binary in an emulator
    void RunStartClick();
    // 运行 > 停止: end the running program
    void RunStopClick();
    // 运行 > 调试: assemble, start QEMU held at the start, run to the first breakpoint or the
    // program's first instruction
    void RunDebugClick();
    // 运行 > 继续: run on to the next breakpoint
    void RunContinueClick();
    // 运行 > 单步进入: one instruction, into calls
    void RunStepIntoClick();
    // 运行 > 单步跳过: to the next line at this level
    void RunStepOverClick();
    // 运行 > 单步后退: back to the stop before, its registers and memory written back
    void RunStepBackClick();
    // 运行 > 运行回到上一断点: back to the last earlier stop at a breakpoint, or the first kept
    void RunBackToBreakpointClick();
    // 运行 > 运行到光标处: run to the caret's line
    void RunToCursorClick();
    // 运行 > 暂停: stop the running program where it is
    void RunPauseClick();
    // 运行 > 切换断点 (also a click in the breakpoint margin): set or clear the caret line's
    void RunToggleBreakpointClick();
    // 运行 > 显示机器码: the address and bytes of each line beside it after each assembly
    void RunShowCodeClick();
    // 运行 > 在 xchg bx, bx 处停下: checked, a debugged program stops there as at a breakpoint
    void RunStopAtXchgClick();
    // 监视写入, 监视读取 (the editor's menu on a label of data): a watch on the label
    void WatchWriteClick();
    void WatchReadClick();
    // 运行 > 复制屏幕文字 (also the screen's menu): the program's text screen to the clipboard
    void RunCopyScreenClick();
    // 选项 > 编译器路径名设置: the compiler path dialog
    void MenuItem8Click();
    // 选项 > 设置模拟器路径…: the emulator path dialog
    void OptionsEmulatorsClick();
    // 选项 > 字体: choose the editor font for every document
    void MenuItem10Click();
    // 选项 > 换行符 > 按原文件 / CR LF / LF: how every later save ends the lines
    void LineEndClick(LineEndChoice choice);
    // 选项 > 悬停显示指令说明: turn the reference's tooltips in the text on or off
    void OptionsReferenceTipsClick();
    // 帮助 > 指令参考 (F1): the reference, at the entry of the word at the active editor's caret
    void HelpReferenceClick();
    // 帮助 > 隐藏到桌面顶部: keep the window above all others
    void MenuItem11Click();
    // 帮助 > 关于Vexlo: the about box
    void MHAboutClick();
    // tab menu > 关闭此页: close the active page, asking to save a modified document
    void MenuItem13Click();
    // tab menu > 刷新（重新加载内容）: read the active document again from its file
    void MenuItem12Click();
    // 编辑 > 撤销 (also the editor's menu): undo the last change of the active document
    void EditUndoClick();
    // 编辑 > 重做 (also the editor's menu): redo what was undone last
    void EditRedoClick();
    // 编辑 > 剪切 (also the editor's menu): move the selection to the clipboard
    void EditCutClick();
    // 编辑 > 复制 (also the editor's menu): copy the selection to the clipboard
    void EditCopyClick();
    // 编辑 > 粘贴 (also the editor's menu): insert the clipboard's text at the caret
    void EditPasteClick();
    // 编辑 > 删除 (also the editor's menu): remove the selection
    void EditDeleteClick();
    // 编辑 > 全选 (also the editor's menu): select the whole document
    void EditSelectAllClick();
    // 编辑 > 查找…: open the find bar, seeded with the selection
    void EditFindClick();
    // 编辑 > 查找下一个 (find bar: Enter, 查找下一个): select the next match, wrapping round
    void EditFindNextClick();
    // 编辑 > 查找上一个 (find bar: Shift+Enter, 查找上一个): select the previous match
    void EditFindPreviousClick();
    // 编辑 > 替换…: open the find bar with its replace row
    void EditReplaceClick();
    // 编辑 > 转到行…: ask for a line number and put the caret on that line
    void EditGoToLineClick();
    // 编辑 > 注释/取消注释: comment the selected lines out with ";", or back in
    void EditToggleCommentClick();
    // 编辑 > 自动完成: the completion list for the word before the caret
    void EditCompleteClick();
    // Ctrl+= / Ctrl+- / Ctrl+0: the active document's text larger, smaller, as set (not stored)
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomResetClick();
    // Ctrl+Tab, Ctrl+PgDn / Ctrl+Shift+Tab, Ctrl+PgUp: the next or previous tab, round the end
    void NextTabClick();
    void PreviousTabClick();
    // a tab's close button, or a middle click on the tab: close that tab, asking to save; the
    // tab that was in view (inView) stays active when it is another
    void PageControl1TabClose(int index, QWidget* inView);
    // find bar > 替换 (Enter in its replace field): replace the selected match, find the next
    void FindBarReplaceClick();
    // find bar > 全部替换: replace every match as one undo step, the count in the status bar
    void FindBarReplaceAllClick();
    // find bar > × or Escape: the bar is hidden; the text gets the focus back
    void FindBarClose();
    // right click in an editor: the editing items, in Chinese
    void EditorContextMenu(const QPoint& position);
    // A document reached or left its saved state: the mark on its tab.
    void EditorModificationChanged(QWidget* page);
    // The caret, the selection or the text of a document changed: panel 3 and the edit items.
    void EditorUpdate(QWidget* page);
    // tab menu > 以其他编码重新加载 > an encoding: read the active document's file again in it
    void ReloadEncodingClick(const std::string& encoding);
    // tab menu > 转换编码 > an encoding: the next save writes the active document in it
    void ConvertEncodingClick(const std::string& encoding);

    // Window creation: the highlighter, then the remembered files or one new document.
    void FormCreate(const QStringList& syntaxFiles, const QStringList& hintFiles);
    // Every request to close the window: close each document, asking about modified ones,
    // and remember the named ones. CanClose stays false when the user stops it.
    void FormCloseQuery(bool& CanClose);
    // The window became active again: the active document's file may have been changed by
    // another program meanwhile.
    void FormActivate();
    // The user made another tab active.
    void PageControl1Change();
    // Any mouse button on the tab strip makes the tab under the pointer active.
    void PageControl1MouseDown(const QPoint& position);
    // Just before the tab menu opens.
    void PopupMenu1Popup();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's first place and size: as laid out, or what the screen leaves.
    void placeOnScreen();
    void buildMenus();
    void buildEditMenus();
    void buildRunMenu();
    void buildDebugItems();
    // The perspectives' docks, hidden, placed once the first of them is made.
    void placeRunDocks();
    bool RunDocksPlaced = false;
    // Enables each run and debugger item that can act now.
    void showDebugState();
    // The compiler as it is run; empty, after telling so and opening the setting, when none
    // is set.
    std::string compilerOrAsk();
    // RunHost: what running and debugging ask of the window.
    QString assembleActive(const QStringList& extraArguments) override;
    bool saveActive() override;
    QString assembledBinary(const QString& source) const override;
    QString activeFile() const override;
    bool saveFiles(const QStringList& files) override;
    bool assembleSources(const QStringList& sources,
                         QHash<QString, QByteArray>* maps = nullptr) override;
    void showLayoutError(const QString& text, const QString& folder) override;
    QWidget* activePage() const override;
    bool ask(const QString& question) override;
    void tell(const QString& notice) override;
    void showStatus(const QString& text) override;
    EmulatorSettings emulators() const override;
    void runBegins() override;
    void runOutput(const QByteArray& bytes) override;
    void runEnded(const QString& closingLine) override;
    QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption,
                         void (TForm1::*handler)());
    void buildEncodingMenus();
    void buildLineEndMenu();
    // Checks the stored choice in 换行符.
    void checkLineEndChoice();
    // The reference, read on first use from the first of ReferenceFiles that loads; empty (the
    // reasons in ReferenceLoadError) when none does.
    const ReferenceBook& reference();
    // The tooltip for a word of the text: empty without an entry or with the tips turned off.
    QString referenceTip(const QString& word);
    // Checks the active document's encoding in the encoding menus.
    void checkActiveEncoding();
    // Keeps the menus and tabs still while a file is read or written.
    BusyProgress longWork();
    // The reads of files into new documents under way, the innermost last.
    std::vector<std::unique_ptr<BusyProgress>> Reading;
    void buildLayout();
    void loadSyntax(const QStringList& syntaxFiles);
    void loadHints(const QStringList& hintFiles);
    // Files dragged from outside onto any part of this window; true when the event was one.
    bool handleFileDrop(QObject* watched, QEvent* event);
    // The keys of the menu items: the platform's standard ones, and F9 for assembling.
    void assignKeys();
    // The active document's editor, or nullptr with no document.
    SourceEditor* activeEditor();
    // Enables each edit item that can act on the active document.
    void showEditState();
    // A note about the last search, in panel 4.
    void showSearchNote(const QString& note);
    void reopenRecentFiles(const QStringList& names);
    // Follows the documents that Tabs makes and the reads of their files.
    void followDocuments();
    // Connects a new document's editor to the handlers that follow its state.
    void watchEditor(SourceEditor* editor);
    QFont editorFontFromSettings();
    QFileDialog* openDialog();
    QFileDialog* saveDialog();
    QFontDialog* fontDialog();
    // Closing it would lose text: it is modified, or its file is gone.
    static bool hasChangesToLose(const TDocWin& doc);
    // Asks about the active document when it has changes to lose, saving it on Yes:
    // false when the user cancels, declines a save's question or the save dialog.
    bool mayClose(const TDocWin& doc);
    // The keys go to the text: the active editor takes the focus (also for RunHost).
    void focusActiveEditor() override;
    // Adds the file to 最近打开的文件; a settings file that cannot be written costs the list only.
    void noteRecentlyOpened(const QString& fileName);
    void fillRecentFileMenu();
    void closePage(QWidget* page);
    // The save dialog, then the write; the document takes the name once its file is written.
    bool saveAs(TDocWin& doc);
    // Writes the document to the file after the questions about what would be lost; false when
    // the user declines. Throws FileError.
    bool writeDocument(TDocWin& doc, const QString& fileName);
    // Asks first when the document is modified.
    void reloadDocument(TDocWin& doc, const std::string& encoding);
    // The document's text from its file again, in the given encoding. Throws FileError.
    void readDocument(TDocWin& doc, const std::string& encoding);
    // Tells about, or asks about, a change that another program made to the active document's
    // file since it was last read or written.
    void checkDiskChange();
    QString activeCaption() const;

    std::unique_ptr<ReferenceBook> Reference;
    QString ReferenceLoadError;
    bool FontSizeReported = false;
    // Kept up to date from the clipboard's own signal; see EditStateOf.
    bool ClipboardHasText = false;
    QIcon ModifiedMark;
    bool Closing = false;
    bool Ending = false;
    // Recovery of unsaved work: the folder, the writes, the pause after typing.
    std::unique_ptr<RecoverySession> Recovery;
    RecoveryWriter* RecoveryWrites = nullptr;
    QTimer* RecoveryTimer = nullptr;
    int RecoveryCounter = 0;
    bool RecoveryReported = false;
    // Since the first change that is not kept yet.
    QElapsedTimer RecoveryWaiting;
    // The documents' text changed: recovery is written once typing pauses.
    void recoveryTextChanged(QWidget* page);
    // Writes the recovery files of the modified documents whose text changed, in the background.
    void keepForRecovery();
    void recoveryWritten(int error);
    // Removes the recovery files of documents that are saved, reverted or gone.
    void forgetRecovery(TDocWin& doc);
    void forgetUnmodifiedRecovery();
    // What keeping a document for recovery writes before its text.
    RecoveryIndex recoveryIndex(const TDocWin& doc);
    // What keeping the modified documents whose text changed writes: each one's text whole, or
    // the edit since the last keep. At the end, every modified document is taken.
    void takeForRecovery(bool atEnd, std::vector<RecoverySnapshot>& wholes,
                         std::vector<RecoveryEdit>& edits);
    // Opens a recovery file as a modified document; false when it could not be read.
    bool restoreDocument(const QString& file);
    // A recovered document that did not open from its file takes the file's line ends.
    void adoptLineEnds(TDocWin& doc);
    // The named open documents as RecentFile holds them.
    QStringList openFileList();
    // A question about a changed file is open: its own activation of the window asks nothing.
    bool CheckingDisk = false;
    // The empty document made at start-up, which files named at start take the place of while
    // it is untouched.
    QWidget* StartupPage = nullptr;
    // The tab in view when the middle button went down on the strip: the press makes the tab
    // under it active, and the click that closes that tab gives the view back.
    QPointer<QWidget> MiddlePressInView;
    // The questions about the active document, as message boxes over this window.
    WindowQuestions Asking{*this};
};
