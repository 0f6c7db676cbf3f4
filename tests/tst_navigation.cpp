#include "assembling/MessageNavigation.h"
#include "assembling/NasmMessage.h"
#include "assembling/NasmOutputHighlighter.h"
#include "assembling/NasmOutputMemo.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace {

// Scintilla finds markers by a bit mask and not by number: marker n is bit n, so a marker numbered
// 3 would have the mask 8.
constexpr unsigned ErrorMask = 1u << MessageNavigation::ErrorMarker;
constexpr unsigned WarningMask = 1u << MessageNavigation::WarningMarker;

// Lists the lines that carry at least one marker of the mask, in ascending order. With both masks
// combined a line that has both markers is listed once.
QList<int> MarkedLines(const SourceEditor* editor, unsigned mask) {
    QList<int> lines;
    // The search includes the line it starts from, so it has to go on at line + 1 or it would find
    // the same line forever. A negative result ends it.
    for (int line = editor->markerFindNext(0, mask); line >= 0;
         line = editor->markerFindNext(line + 1, mask))
        lines << line;
    return lines;
}

// Gives -1 unless the cursor is at column 0, so comparing the result with a line also checks that
// the jump landed at the line's start.
int CursorLine(const SourceEditor* editor) {
    int line = -1;
    int index = -1;
    editor->getCursorPosition(&line, &index);
    return index == 0 ? line : -1;
}

// The last line on screen is first + shown - 1: with first 0 and 40 lines shown, 39 is visible and
// 40 is not. Comparing a document line with the first visible one works while no line is folded or
// wrapped.
bool LineOnScreen(SourceEditor* editor, int line) {
    const int first = editor->firstVisibleLine();
    const auto shown =
        static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    return line >= first && line < first + shown;
}

// Puts the memo's cursor on the line, scrolled into view, as a click there would.
QTextCursor ShowMemoLine(TForm1& form, int line) {
    QTextCursor cursor(form.Memo1->document()->findBlockByNumber(line));
    form.Memo1->setTextCursor(cursor);
    form.Memo1->ensureCursorVisible();
    return cursor;
}

// cursorRect() answers in the viewport's coordinates, so the click goes to the viewport and not to
// the memo itself. The 4 pixels move it off the left edge into the line's text.
void DoubleClickMemoLine(TForm1& form, int line) {
    const QRect rect = form.Memo1->cursorRect(ShowMemoLine(form, line));
    QTest::mouseDClick(form.Memo1->viewport(), Qt::LeftButton, {},
                       QPoint(rect.left() + 4, rect.center().y()));
}

// The memo takes the focus first, so a later check that the editor has it shows that the jump
// moved it there.
void PressEnterOnMemoLine(TForm1& form, int line) {
    ShowMemoLine(form, line);
    form.Memo1->setFocus();
    QTest::keyClick(form.Memo1, Qt::Key_Return);
}

// "Enter" presses the key; other values of how double click.
void GoToMemoLine(TForm1& form, int line, const QString& how) {
    if (how == "Enter")
        PressEnterOnMemoLine(form, line);
    else
        DoubleClickMemoLine(form, line);
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, not just around every test function,
// so each row starts in a new workspace with a new modal script.
class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void errorInTheOpenSource_data();
    void errorInTheOpenSource();
    void errorInAnIncludedFileOpensIt();
    void errorsInTwoTabs();
    void markersFollowEdits();
    void markersFollowLinesInsertedAtTheirStart_data();
    void markersFollowLinesInsertedAtTheirStart();
    void reloadDropsMarkers();
    void lookalikeLineDoesNothing_data();
    void lookalikeLineDoesNothing();
    void doubleClickBelowTheLastLineDoesNothing();
    void colouringKeepsNasmsText();
    void nextRunClearsMarkers();
    void hintsAreNoMessagesOfNasms();
    void faultyHintFileIsReported_data();
    void faultyHintFileIsReported();

private:
    // Writes a file below the workspace and returns its path with native separators, the form in
    // which the tests compare it with FileName and the window title.
    QString source(const QString& relative, const QByteArray& text);
    // A shown window with the source open and active, assembled once.
    std::unique_ptr<TForm1> assembled(const QString& path);

    // Found once for the whole run; it serves as the window's compiler and for the runs by hand
    // that give the expected output.
    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    // No window is planned: navigation never asks anything.
    std::optional<ModalScript> m_modals;
};

// When this check fails Qt Test skips the test functions, so they can take m_nasm as a usable
// path.
void TestNavigation::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

// The workspace comes first and the modal script last; cleanup() takes them down in the opposite
// order.
void TestNavigation::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

// The windows are locals of the tests and are gone by now, so the folder is not removed under an
// open window.
void TestNavigation::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

QString TestNavigation::source(const QString& relative, const QByteArray& text) {
    return QDir::toNativeSeparators(m_workspace->write(relative, text));
}

// Closing the start's document first leaves the source as the only tab, which the tab counts in
// the tests build on. The window is exposed before the run, as the clicks and the on-screen checks
// need a laid-out window.
std::unique_ptr<TForm1> TestNavigation::assembled(const QString& path) {
    auto form = std::make_unique<TForm1>();
    form->MenuItem13Click(); // the start's unchanged new document
    form->DoLoadFile(path, QString());
    form->show();
    // QVERIFY cannot be used here: it returns without a value, and this function has to return a
    // window.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the window was not shown");
    form->MenuItem5Click();
    return form;
}

void TestNavigation::errorInTheOpenSource_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");

    QTest::newRow("plain, double click") << "src"
                                         << "boot.asm"
                                         << "double click";
    QTest::newRow("dots, Enter") << "os.lab"
                                 << "boot.sys.asm"
                                 << "Enter";
    QTest::newRow("spaces and Chinese, double click") << "我的 作业"
                                                      << "引导 扇区.asm"
                                                      << "double click";
    QTest::newRow("spaces and Chinese, Enter") << "我的 作业"
                                               << "引导 扇区.asm"
                                               << "Enter";
}

void TestNavigation::errorInTheOpenSource() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, how);

    // Far below the first screen, so that reaching it takes scrolling.
    const QByteArray text =
        QByteArray("nop\n").repeated(249) + "mov ax,\n" + QByteArray("nop\n").repeated(50);
    const QString path = source(folder + "/" + name, text);
    const auto form = assembled(path);
    SourceEditor* editor = form->ActiveDoc()->Editor;
    const QString memo = form->Memo1->toPlainText();
    QVERIFY2(memo.startsWith(name + ":250: error: "), qPrintable(memo));
    QCOMPARE(MarkedLines(editor, ErrorMask), QList<int>{249});
    QCOMPARE(MarkedLines(editor, WarningMask), QList<int>());

    form->MenuItem2Click(); // another tab is active when the user turns to the output
    QVERIFY(form->ActiveDoc()->Editor != editor);
    // Makes sure the view has not reached the line yet; otherwise the same check after the jump
    // would prove nothing.
    QVERIFY(!LineOnScreen(editor, 249));

    GoToMemoLine(*form, 0, how);
    QCOMPARE(form->ActiveDoc()->Editor, editor);
    // The source and the new document: the jump went back to the open tab and did not load the
    // file a second time.
    QCOMPARE(form->PageControl1->count(), 2);
    QCOMPARE(CursorLine(editor), 249);
    QVERIFY(LineOnScreen(editor, 249));
    QCOMPARE(form->focusWidget(), editor);
    QVERIFY(form->windowTitle().contains(path)); // the status follows the tab
    QCOMPARE(form->Memo1->toPlainText(), memo);  // Enter broke no line
}

// The message names the included file just as the %include line does, so the jump has to find it
// from the folder of the assembled source.
void TestNavigation::errorInAnIncludedFileOpensIt() {
    // Relative to the source's folder, which is not the current one.
    const QString main = source("src/main.asm", "nop\n%include \"lib/头 文件.inc\"\n");
    const QString included = source("src/lib/头 文件.inc", "nop\nnop\nmov ax,\n");
    const auto form = assembled(main);
    SourceEditor* mainEditor = form->ActiveDoc()->Editor;
    QCOMPARE(form->Memo1->toPlainText(),
             QStringLiteral("lib/头 文件.inc:3: error: invalid combination of opcode and operands\n"
                            "编译结束，退出码 1。"));
    QCOMPARE(form->PageControl1->count(), 1); // a message does not open its file by itself

    DoubleClickMemoLine(*form, 0);
    QCOMPARE(form->PageControl1->count(), 2);
    TDocWin* doc = form->ActiveDoc();
    QCOMPARE(doc->FileName, included);
    QCOMPARE(ActiveCaption(*form), QStringLiteral("头 文件.inc"));
    QCOMPARE(CursorLine(doc->Editor), 2);
    QCOMPARE(form->focusWidget(), doc->Editor);
    // The window shows it as one it opened itself.
    QVERIFY(form->windowTitle().contains(included));
    QCOMPARE(form->StatusPanels[1]->text(), QStringLiteral("源文件的原始编码：utf8"));
    QCOMPARE(MarkedLines(doc->Editor, ErrorMask), QList<int>{2}); // marked as it opens
    // The assembled file stays unmarked, as the message names the included one: markers go by the
    // file in the message, not by the source that was run.
    QCOMPARE(MarkedLines(mainEditor, ErrorMask), QList<int>());

    // Once open, the file is not opened a second time.
    form->PageControl1->setCurrentWidget(mainEditor);
    DoubleClickMemoLine(*form, 0);
    QCOMPARE(form->PageControl1->count(), 2);
    QCOMPARE(form->ActiveDoc(), doc);
}

// Opens both files before the run and therefore does not use assembled(). %error lets NASM carry
// on, so one run reports a line in each file.
void TestNavigation::errorsInTwoTabs() {
    const QString part = source("src/part.inc", "nop\n%error in part\n");
    const QString main = source("src/main.asm", "nop\n%include \"part.inc\"\n%error in main\n");
    auto form = std::make_unique<TForm1>();
    form->MenuItem13Click();
    form->DoLoadFile(part, QString());
    SourceEditor* partEditor = form->ActiveDoc()->Editor;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->DoLoadFile(main, QString());
    SourceEditor* mainEditor = form->ActiveDoc()->Editor;
    // main.asm was loaded last and is the active tab, so it is the one assembled; part.inc comes
    // in through its %include.
    form->MenuItem5Click();
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("part.inc:2: error: in part\nmain.asm:3: "
                                                        "error: in main\n编译结束，退出码 1。"));
    QCOMPARE(MarkedLines(partEditor, ErrorMask), QList<int>{1});
    QCOMPARE(MarkedLines(mainEditor, ErrorMask), QList<int>{2});

    DoubleClickMemoLine(*form, 0);
    QCOMPARE(form->ActiveDoc()->Editor, partEditor);
    QCOMPARE(CursorLine(partEditor), 1);
    DoubleClickMemoLine(*form, 1);
    QCOMPARE(form->ActiveDoc()->Editor, mainEditor);
    QCOMPARE(CursorLine(mainEditor), 2);
    QCOMPARE(form->PageControl1->count(), 2);
}

void TestNavigation::markersFollowEdits() {
    const auto form =
        assembled(source("src/boot.asm", "nop\n%warning careful\nnop\n%error broken\n"));
    SourceEditor* editor = form->ActiveDoc()->Editor;
    QCOMPARE(form->Memo1->toPlainText(),
             QStringLiteral("boot.asm:2: warning: careful [-w+user]\nboot.asm:4: error: "
                            "broken\n编译结束，退出码 1。"));
    QCOMPARE(MarkedLines(editor, WarningMask), QList<int>{1});
    QCOMPARE(MarkedLines(editor, ErrorMask), QList<int>{3});

    // Two lines typed above the warning, as the user fixes something.
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "; one\r\n; two\r\n");
    // Both markers move by the two inserted lines: 1 + 2 = 3 and 3 + 2 = 5.
    QCOMPARE(MarkedLines(editor, WarningMask), QList<int>{3});
    QCOMPARE(MarkedLines(editor, ErrorMask), QList<int>{5});

    // The jump goes where the line is now, not to the number NASM printed.
    DoubleClickMemoLine(*form, 1);
    QCOMPARE(CursorLine(editor), 5);
    PressEnterOnMemoLine(*form, 0);
    QCOMPARE(CursorLine(editor), 3);
}

// How lines are put in at the start of a marked line.
enum class LinesIn { Inserted, EnterTyped, Pasted };
Q_DECLARE_METATYPE(LinesIn)

void TestNavigation::markersFollowLinesInsertedAtTheirStart_data() {
    QTest::addColumn<LinesIn>("how");
    QTest::newRow("text inserted") << LinesIn::Inserted;
    QTest::newRow("Enter typed") << LinesIn::EnterTyped;
    QTest::newRow("lines pasted") << LinesIn::Pasted;
}

// Lines put in at the very start of a marked line push the marked text, and its marker, down.
void TestNavigation::markersFollowLinesInsertedAtTheirStart() {
    QFETCH(LinesIn, how);
    const auto form = assembled(source("boot.asm", "nop\n%warning careful\nnop\n"));
    SourceEditor* editor = form->ActiveDoc()->Editor;
    QCOMPARE(MarkedLines(editor, WarningMask), QList<int>{1});
    // Column 0 of the marked line is where the key press and the paste go in; insertAt() gets the
    // same place as arguments.
    editor->setCursorPosition(1, 0);
    editor->setFocus();
    // The ways enter the editor differently: a direct call with a position, a key event, and the
    // clipboard at the cursor. The marker has to keep up with each.
    switch (how) {
    case LinesIn::Inserted:
        editor->insertAt(QStringLiteral("; one\r\n"), 1, 0);
        break;
    case LinesIn::EnterTyped:
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    case LinesIn::Pasted:
        QApplication::clipboard()->setText(QStringLiteral("; one\r\n; two\r\n"));
        editor->paste();
        break;
    }
    // Lets work that the edit may have queued run before text and markers are read.
    QCoreApplication::processEvents();
    // The marked line was 1. The paste brings two lines, so it ends at 3; the other ways bring
    // one, so it ends at 2.
    const int moved = how == LinesIn::Pasted ? 3 : 2;
    // Shows first that the warning's text really is on that line, so the marker is compared with
    // the right place. text() includes the line ending, hence trimmed().
    QCOMPARE(editor->text(moved).trimmed(), QString("%warning careful"));
    QCOMPARE(MarkedLines(editor, WarningMask), QList<int>{moved});
}

void TestNavigation::reloadDropsMarkers() {
    const auto form = assembled(source("src/boot.asm", "nop\nnop\n%error broken\n"));
    SourceEditor* editor = form->ActiveDoc()->Editor;
    QCOMPARE(MarkedLines(editor, ErrorMask), QList<int>{2});

    // Replacing the whole text would otherwise leave the marker on the first line.
    form->MenuItem12Click();
    // Both masks are searched, so a marker of either kind left behind would show.
    QCOMPARE(MarkedLines(editor, ErrorMask | WarningMask), QList<int>());
    DoubleClickMemoLine(*form, 0);
    QCOMPARE(CursorLine(editor), 2);
}

// The first three rows parse as messages but have no place to go to: no such file, a folder, no
// line number. The last one does not parse, so there Enter keeps its usual effect in the memo.
void TestNavigation::lookalikeLineDoesNothing_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("message"); // Enter keeps a message line whole

    QTest::newRow("no such file") << "ghost.asm:3: error: not there" << true;
    QTest::newRow("a folder") << "lib:1: error: a folder" << true;
    QTest::newRow("no line") << "boot.asm: fatal: no line named" << true;
    QTest::newRow("no message") << "boot.asm:3 needs a look" << false;
}

void TestNavigation::lookalikeLineDoesNothing() {
    QFETCH(QString, line);
    QFETCH(bool, message);

    // The "a folder" row needs a name that exists beside the source but is no file.
    QDir().mkpath(m_workspace->path("src/lib"));
    // A source without faults leaves no messages and no markers, so nothing but the line put in
    // below could cause a jump.
    const auto form = assembled(source("src/boot.asm", QByteArray("nop\n").repeated(10)));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("编译完成。"));
    SourceEditor* editor = form->ActiveDoc()->Editor;
    // None of the rows names this place, so a jump in this editor would be noticed.
    editor->setCursorPosition(5, 2);
    // With another tab in front, a wrong jump would also show as a change of the active document.
    form->MenuItem2Click();
    TDocWin* other = form->ActiveDoc();
    // Replaces the memo's text after the run, so the line is judged without a marker that belongs
    // to it.
    form->Memo1->setPlainText(line);

    DoubleClickMemoLine(*form, 0);
    PressEnterOnMemoLine(*form, 0);
    QCOMPARE(form->ActiveDoc(), other);
    QCOMPARE(form->PageControl1->count(), 2);
    int at = -1;
    int index = -1;
    editor->getCursorPosition(&at, &index);
    QCOMPARE(at, 5);
    QCOMPARE(index, 2);
    // ShowMemoLine() puts a fresh cursor at the line's start, which also drops the word the double
    // click selected. An Enter that is not held back therefore adds an empty line in front and
    // deletes nothing.
    QCOMPARE(form->Memo1->toPlainText(), message ? line : "\n" + line);
}

// Qt maps a point below the text to the nearest position, which is in the last line. That line is
// a message here, so a click in the empty space could pass for a click on it.
void TestNavigation::doubleClickBelowTheLastLineDoesNothing() {
    // A warning: NASM ends cleanly, so the message is the memo's only line.
    const auto form = assembled(source("src/boot.asm", "nop\nnop\n%warning careful\n"));
    SourceEditor* editor = form->ActiveDoc()->Editor;
    QCOMPARE(form->Memo1->blockCount(), 1);
    form->MenuItem2Click();
    TDocWin* other = form->ActiveDoc();

    const QRect rect = form->Memo1->cursorRect(ShowMemoLine(*form, 0));
    // One line height below the bottom of the only line, and so clear of its text.
    const QPoint below(rect.left() + 4, rect.bottom() + rect.height());
    // A point outside the viewport would make the click meaningless and the test pass for the
    // wrong reason.
    QVERIFY(form->Memo1->viewport()->rect().contains(below));
    QTest::mouseDClick(form->Memo1->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(form->ActiveDoc(), other);
    QCOMPARE(CursorLine(editor), 0);
}

// Compares the memo with what the same nasm prints when run by hand in the same folder on the same
// file name, so the names in the messages match too. The fault inside a macro makes NASM add a
// line on the macro, which is no message of its own.
void TestNavigation::colouringKeepsNasmsText() {
    const QByteArray text = "%macro bad 0\nmov ax,\n%endmacro\n%warning careful\ndb 1\nbad\n";
    const auto form = assembled(source("src/boot.asm", text));

    QProcess byHand;
    byHand.setWorkingDirectory(m_workspace->path("src"));
    // NASM's messages go to the error channel; merged, readAll() returns them along with the rest
    // of the output.
    byHand.setProcessChannelMode(QProcess::MergedChannels);
    byHand.start(m_nasm, {"-fbin", "boot.asm", "-lboot.lst", "-oboot.bin"});
    QVERIFY(byHand.waitForFinished(60000));
    const QString printed = QString::fromUtf8(byHand.readAll());
    // NASM ends with exit code 1 after an error, which the memo's last line tells.
    QCOMPARE(form->Memo1->toPlainText() + "\n", printed + QStringLiteral("编译结束，退出码 1。\n"));

    // An invalid colour stands for a line without formatting: here the line on the macro and the
    // closing line.
    const QList<QColor> expected{NasmOutputHighlighter::WarningColour,
                                 NasmOutputHighlighter::ErrorColour, QColor(), QColor()};
    QCOMPARE(form->Memo1->blockCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QTextBlock block = form->Memo1->document()->findBlockByNumber(i);
        // A syntax highlighter keeps its formats in the block's layout and leaves the document's
        // text and character formats alone, so they have to be read from there.
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        if (!expected[i].isValid()) {
            QVERIFY2(formats.isEmpty(), qPrintable(block.text()));
            continue;
        }
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats[0].start, 0);
        // A block's length counts its separator as well, so the whole visible line is one shorter.
        QCOMPARE(formats[0].length, block.length() - 1);
        QCOMPARE(formats[0].format.foreground().color(), expected[i]);
    }
}

void TestNavigation::nextRunClearsMarkers() {
    const QString other = source("src/other.asm", "%error other\n");
    const QString main = source("src/main.asm", "nop\n%error main\n");
    const auto form = assembled(other);
    SourceEditor* otherEditor = form->ActiveDoc()->Editor;
    QCOMPARE(MarkedLines(otherEditor, ErrorMask), QList<int>{0});

    form->DoLoadFile(main, QString());
    SourceEditor* mainEditor = form->ActiveDoc()->Editor;
    form->MenuItem5Click();
    // The run was for main.asm, yet the marker in the other tab goes too: a new run clears the
    // editors it does not assemble as well.
    QCOMPARE(MarkedLines(otherEditor, ErrorMask), QList<int>());
    QCOMPARE(MarkedLines(mainEditor, ErrorMask), QList<int>{1});

    // The fix is saved, assembled cleanly, and the marker goes with the message.
    mainEditor->setSelection(1, 0, 1, mainEditor->text(1).trimmed().size());
    mainEditor->replaceSelectedText("nop");
    // Editing the marked line does not remove its marker; that takes the next run.
    QCOMPARE(MarkedLines(mainEditor, ErrorMask), QList<int>{1});
    form->MenuItem5Click();
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("编译完成。"));
    QCOMPARE(MarkedLines(mainEditor, ErrorMask | WarningMask), QList<int>());
}

// Under each error and warning its hint from the shipped table, in the hint colour; the
// memo's other lines are NASM's own, coloured, marked and led to as without hints. One hint
// quotes a source line that reads like a message naming line 3 of a file that is open: it
// must neither mark that line nor lead there.
void TestNavigation::hintsAreNoMessagesOfNasms() {
    // The table has to be in the workspace before the window is built, as it is read when the
    // window starts.
    QVERIFY(QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/nasm-hints.txt"),
                        m_workspace->path("nasm-hints.txt")));
    const QByteArray text = "mov [bx], 1\ncmp [si], \"boot.asm:3: error: fake\"\ndb 300\nnop\n";
    const QString path = source("src/boot.asm", text);
    QProcess byHand;
    byHand.setWorkingDirectory(m_workspace->path("src"));
    byHand.setProcessChannelMode(QProcess::MergedChannels);
    byHand.start(m_nasm, {"-fbin", "boot.asm", "-lboot.lst", "-oboot.bin"});
    QVERIFY(byHand.waitForFinished(60000));
    const QStringList printed = QString::fromUtf8(byHand.readAll()).split('\n', Qt::SkipEmptyParts);
    // Four messages are expected from these lines, and the count of hints and the list of colours
    // below depend on it.
    QCOMPARE(printed.size(), 4);

    // The hint of line 2's error, which quotes the line, taken for a message, names this file.
    const QString lookalikeHint = QStringLiteral(
        "提示：`cmp [si], \"boot.asm:3: error: fake\"` 没有说明写一个字节还是一个字");
    // The parser itself says which file the hint would name: everything before ":3:", including
    // the hint's own first words. Taking the name from here keeps the trap in step with the
    // parser.
    const std::optional<NasmMessage> lookalike = ParseNasmMessage(lookalikeHint);
    QVERIFY(lookalike && lookalike->kind == NasmMessageKind::Error && lookalike->line == 3);
    const QString lookalikeFile =
        source("src/" + lookalike->file.toString(), "nop\nnop\nnop\nnop\n");

    TForm1 form;
    form.MenuItem13Click(); // the start's unchanged new document
    form.DoLoadFile(lookalikeFile, QString());
    SourceEditor* lookalikeEditor = form.ActiveDoc()->Editor;
    // Loaded last, so this is the active tab and the file that gets assembled; the lookalike just
    // stays open beside it.
    form.DoLoadFile(path, QString());
    SourceEditor* editor = form.ActiveDoc()->Editor;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MenuItem5Click();

    QStringList nasmLines;
    QStringList hints;
    QList<QColor> colours;
    int italic = 0;
    // Splits the memo into NASM's own lines and hints, and collects one colour per line in the
    // memo's order, with an invalid one for a line without formatting.
    for (QTextBlock block = form.Memo1->document()->begin(); block.isValid();
         block = block.next()) {
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        colours << (formats.isEmpty() ? QColor() : formats[0].format.foreground().color());
        // A hint is told apart by its block and not by parsing its text, since a hint can parse as
        // a message.
        if (!NasmOutputMemo::IsHintLine(block)) {
            nasmLines << block.text();
            continue;
        }
        hints << block.text();
        // Right under the line it explains.
        QVERIFY(ParseNasmMessage(block.previous().text()));
        // The line above must not be a hint either, so two hints cannot stand under one message.
        QVERIFY(!NasmOutputMemo::IsHintLine(block.previous()));
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats[0].length, block.length() - 1);
        // Adds 1 for an italic hint and 0 otherwise, so the total of 4 checked below means that no
        // hint is upright.
        italic += formats[0].format.fontItalic();
    }
    // With the hints taken out, the memo has to match the run by hand line for line, followed by
    // the closing line.
    QCOMPARE(nasmLines, printed + QStringList{QStringLiteral("编译结束，退出码 1。")});
    QCOMPARE(hints.size(), 4);
    QCOMPARE(hints[0], QStringLiteral("提示：`mov [bx], 1` 没有说明写一个字节还是一个字，写成 "
                                      "`mov byte [bx], 1` 或 `mov word [bx], 1`。"));
    QVERIFY2(hints[2].startsWith(lookalikeHint), qPrintable(hints[2]));
    QCOMPARE(italic, 4);
    const QColor error = NasmOutputHighlighter::ErrorColour;
    const QColor warning = NasmOutputHighlighter::WarningColour;
    const QColor hint = NasmOutputHighlighter::HintColour;
    QCOMPARE(colours,
             (QList<QColor>{error, hint, warning, hint, error, hint, warning, hint, QColor()}));

    QCOMPARE(MarkedLines(editor, ErrorMask), (QList<int>{0, 1}));
    QCOMPARE(MarkedLines(editor, WarningMask), (QList<int>{1, 2}));
    // Empty, although the file is open and has the line that the quoted text names.
    QCOMPARE(MarkedLines(lookalikeEditor, ErrorMask | WarningMask), QList<int>());

    // A hint leads nowhere, NASM's line under it still to its line.
    editor->setCursorPosition(3, 0);
    DoubleClickMemoLine(form, 5);
    QCOMPARE(form.ActiveDoc()->Editor, editor);
    QCOMPARE(CursorLine(editor), 3);
    DoubleClickMemoLine(form, 4);
    QCOMPARE(form.ActiveDoc()->Editor, editor);
    QCOMPARE(CursorLine(editor), 1);
    QCOMPARE(form.focusWidget(), editor);
}

// A table a teacher broke is named with its line when the window starts, and the next in the
// list is used; with none left no hints are shown. The window works on either way.
void TestNavigation::faultyHintFileIsReported_data() {
    QTest::addColumn<bool>("shippedNext");
    QTest::newRow("the shipped table next") << true;
    QTest::newRow("no other table") << false;
}

// The list of tables holds a faulty one first and, depending on the row, the shipped one after it.
void TestNavigation::faultyHintFileIsReported() {
    QFETCH(bool, shippedNext);
    // The fault is in the second line, so the report has to begin with "nasm-hints.txt:2: ".
    m_workspace->write("nasm-hints.txt", "消息：operation size not specified\n提示：{名字}\n");
    const QString path = source("src/boot.asm", "mov [bx], 1\n");
    QStringList hintFiles{"nasm-hints.txt"};
    if (shippedNext)
        hintFiles << QStringLiteral(VEXLO_SOURCE_DIR "/data/nasm-hints.txt");
    QString details;
    // Planned before the window is built, because the box appears while the constructor runs and
    // has to be answered for it to return. The details are copied out before accept() closes the
    // box.
    m_modals->then<QMessageBox>([&](QMessageBox* box) {
        details = box->detailedText();
        box->accept();
    });
    TForm1 form(nullptr, {"asm8086.xml"}, hintFiles);
    // Fails when the box did not come up, so details cannot be judged without one.
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY2(details.startsWith("nasm-hints.txt:2: "), qPrintable(details));

    // The window is not shown: loading, assembling and reading the memo's text need no layout.
    form.DoLoadFile(path, QString());
    form.MenuItem5Click();
    const QStringList lines = form.Memo1->toPlainText().split('\n');
    QCOMPARE(lines.first(), QString("boot.asm:1: error: operation size not specified"));
    // Three lines are the error, its hint and the closing line; without a usable table the hint is
    // missing and two remain.
    QCOMPARE(lines.size(), shippedNext ? 3 : 2);
    if (shippedNext)
        QVERIFY2(lines[1].startsWith(QStringLiteral("提示：`mov [bx], 1`")), qPrintable(lines[1]));
}

// Unlike tests on plain strings, these need a QApplication for the windows, the clipboard and the
// events.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
