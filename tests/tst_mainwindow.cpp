/*
 * Drives the whole main window, TForm1, in one process and checks what a user would see: tab
 * captions, title, status panels, message boxes, docks and the bytes of saved files. A test makes
 * a Workspace with the settings and files it needs, then the form, since options and the syntax
 * file take effect while the form is constructed. Modal windows are planned in the shared
 * ModalScript before the step that opens them, because that step does not return until the window
 * is answered. Tests that come with a _data function run once for each of its rows.
 */
#include "editing/LongLineNote.h"
#include "debugging/DebugPerspective.h"
#include "mainwindow/Unit1.h"
#include "platform/ErrorReport.h"
#include "platform/WindowFit.h"
#include "platform/editor/AsmLexer.h"
#include "platform/editor/SourceEditor.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"
#include "running/RunPerspective.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text of status bar panel i, counted from 0. Panel 0 names the editor's internal encoding and
// panel 1 the file's original one; the tests look at indexes 0 to 4.
QString Panel(const TForm1& form, int i) {
    return form.StatusPanels[i]->text();
}

} // namespace

// Declares the tests as private slots, which is how Qt Test finds them. A slot named like a test
// with _data after it supplies that test's rows, so the two names have to be changed together.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recentFilesAtStartUp_data();
    void recentFilesAtStartUp();
    void newDocumentsAreNumberedOnce();
    void titleAndStatusFollowTheActiveDocument();
    void openGuessesTheEncoding_data();
    void openGuessesTheEncoding();
    void missingOrBrokenSyntaxFileIsReportedOnce_data();
    void missingOrBrokenSyntaxFileIsReportedOnce();
    void syntaxComesFromTheFirstFileThatLoads_data();
    void syntaxComesFromTheFirstFileThatLoads();
    void anyMouseButtonActivatesTheTabUnderThePointer_data();
    void anyMouseButtonActivatesTheTabUnderThePointer();
    void openErrorIsReportedAndLeavesNoTab();
    void cancelledOpenChangesNothing();
    void openStartsInTheActiveDocumentsFolder();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void windowStartsOnTheScreen();
    void dockItemsComeBeforeTheirDocks_data();
    void dockItemsComeBeforeTheirDocks();
    void docksArePlacedAlikeWhicheverIsMadeFirst_data();
    void docksArePlacedAlikeWhicheverIsMadeFirst();
    void invalidFontSizeFallsBackAndIsReportedOnce();
    void refusedBeforeReading_data();
    void refusedBeforeReading();
    void longOpenAndSaveShowProgress();
    void longLineIsNamedBeforeTyping_data();
    void longLineIsNamedBeforeTyping();
    void splitLongLineIsSavedAsItWasRead();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

// Qt Test calls this before each row, not just once for each test function, so answers planned for
// one row cannot be used up by the next.
void TestMainWindow::init() {
    m_modals.emplace();
}

// Runs after a failed row too. The test's own locals, the form among them, are gone by now, so the
// script outlives every window it may have to answer.
void TestMainWindow::cleanup() {
    m_modals.reset();
}

// A name counts only when a semicolon ends it, so "%A" alone opens nothing. The new document 新文件1
// appears only for a value that is empty or blank: a list whose files are all gone leaves the
// window without tabs and with the bare title.
void TestMainWindow::recentFilesAtStartUp_data() {
    QTest::addColumn<QString>("value"); // %A and %B stand for two existing files
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("title"); // for the active tab; %A / %B as above

    const QString none = QStringLiteral("VEXLO-2020");
    QTest::newRow("empty") << "" << QStringList{"新文件1"} << "VEXLO-2020-[新文件1]";
    QTest::newRow("blanks only") << " \t " << QStringList{"新文件1"} << "VEXLO-2020-[新文件1]";
    // The file opened last is the active one, so the title names b.asm.
    QTest::newRow("two files") << "%A;%B;" << QStringList{"a.asm", "b.asm"} << "VEXLO-2020-[%B]";
    QTest::newRow("no final semicolon") << "%A" << QStringList{} << none;
    QTest::newRow("empty names skipped") << ";;%A;;" << QStringList{"a.asm"} << "VEXLO-2020-[%A]";
    // Blanks are trimmed from the value as a whole, not from each name. Here " %B" keeps its
    // leading blank, names no existing file and is skipped.
    QTest::newRow("blank after semicolon is part of the name")
        << "%A; %B;" << QStringList{"a.asm"} << "VEXLO-2020-[%A]";
    QTest::newRow("surrounding blanks trimmed") << "  %A;\r\n"
                                                << QStringList{"a.asm"} << "VEXLO-2020-[%A]";
    // %A.gone becomes the path of a.asm with .gone added, which the test does not create.
    QTest::newRow("deleted file skipped")
        << "%A;%A.gone;" << QStringList{"a.asm"} << "VEXLO-2020-[%A]";
    QTest::newRow("only a deleted file") << "%A.gone;" << QStringList{} << none;
    QTest::newRow("folder skipped") << "%D;" << QStringList{} << none;
    QTest::newRow("listed twice opens once")
        << "%A;%A;" << QStringList{"a.asm"} << "VEXLO-2020-[%A]";
}

void TestMainWindow::recentFilesAtStartUp() {
    QFETCH(QString, value);
    QFETCH(QStringList, captions);
    QFETCH(QString, title);

    // Declared before the workspace and the form, so the folder is removed last, after the form
    // that has its files open.
    QTemporaryDir files;
    const QString a = files.filePath("a.asm");
    const QString b = files.filePath("b.asm");
    const QString folder = files.filePath("sub");
    QDir().mkpath(folder);
    for (const QString& name : {a, b}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mov ax, bx\r\n");
    }
    // Takes the text by value because replace changes it in place. The same function fills in the
    // setting and the expected title, so both hold the same paths.
    const auto fill = [&](QString text) {
        return text.replace("%A", a).replace("%B", b).replace("%D", folder);
    };
    // Has to come before the form, which opens the recent files in its constructor.
    Workspace ws("[Options]\r\nRecentFile=" + fill(value).toUtf8() + "\r\n");
    TForm1 form;

    QCOMPARE(Captions(form), captions);
    QCOMPARE(form.windowTitle(), fill(title));
    // The encoding panel is blank exactly when no tab is open.
    QCOMPARE(Panel(form, 0).isEmpty(), captions.isEmpty());
    // The first new document after start: 新文件2 when start-up made 新文件1, else 新文件1.
    form.MenuItem2->trigger();
    QCOMPARE(ActiveCaption(form),
             captions.contains("新文件1") ? QString("新文件2") : QString("新文件1"));
}

// Start-up makes 新文件1 and the loop 2 to 4. Closing 新文件4 does not give its number back, so the next
// document is 5 and the counter, which holds the number to be given out next, stands at 6.
void TestMainWindow::newDocumentsAreNumberedOnce() {
    Workspace ws;
    TForm1 form;
    for (int i = 0; i < 3; ++i)
        form.MenuItem2->trigger();
    QCOMPARE(Captions(form), (QStringList{"新文件1", "新文件2", "新文件3", "新文件4"}));
    form.MenuItem13->trigger(); // not modified: closes without a question
    form.MenuItem2->trigger();
    QCOMPARE(Captions(form), (QStringList{"新文件1", "新文件2", "新文件3", "新文件5"}));
    QCOMPARE(form.NewFileCounter, 6);
}

void TestMainWindow::titleAndStatusFollowTheActiveDocument() {
    Workspace ws;
    const QString file = ws.write("boot.asm", "org 7c00h\r\n");
    TForm1 form;
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件1]"));
    QCOMPARE(Panel(form, 0), QString("编辑器正在使用的内部编码：utf8"));
    QCOMPARE(Panel(form, 1), QString("源文件的原始编码：utf8"));

    // Opens beside the start-up document, which keeps index 0; the file gets index 1.
    form.DoLoadFile(file, QString());
    QCOMPARE(form.PageControl1->tabText(1), QString("boot.asm"));
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(file) + "]");
    QVERIFY(!form.ActiveDoc()->Editor->isModified());

    // The user's change of tab brings title and status along.
    form.PageControl1->tabBar()->setCurrentIndex(0);
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件1]"));

    // Two documents are open, so closing twice empties the window. Title and panels must then lose
    // what the last document left there.
    form.MenuItem13->trigger();
    form.MenuItem13->trigger();
    QCOMPARE(form.PageControl1->count(), 0);
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020"));
    for (int i = 0; i < 5; ++i)
        QVERIFY2(Panel(form, i).isEmpty(), qPrintable(QString::number(i)));
}

// The expected text is UTF-8 with every break turned into CR LF and one added after an unfinished
// last line. Rows with zero bytes give their length, as the literal would otherwise end at the
// first zero. The little-endian row's literal is in two pieces because an a straight after \xFE
// would be read as another hex digit.
void TestMainWindow::openGuessesTheEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBFmov ax, 1\r\n") << "utf8bom" << QByteArray("mov ax, 1\r\n");
    QTest::newRow("plain ASCII") << QByteArray("nop\r\nret\r\n") << "utf8"
                                 << QByteArray("nop\r\nret\r\n");
    QTest::newRow("UTF-8 Chinese") << QByteArray("; 注释\n") << "utf8" << QByteArray("; 注释\r\n");
    QTest::newRow("last line without break")
        << QByteArray("nop\nret") << "utf8" << QByteArray("nop\r\nret\r\n");
    // CR and LF each end a line unless they come as CR LF. In "b\n\rc" the LF ends b and the CR
    // ends an empty line, which gives two breaks.
    QTest::newRow("lone CR and LF CR")
        << QByteArray("a\rb\n\rc") << "utf8" << QByteArray("a\r\nb\r\n\r\nc\r\n");
    // With no bytes there is nothing to guess from: the encoding stays an empty string and no
    // break is added.
    QTest::newRow("empty file") << QByteArray() << "" << QByteArray();
    // The byte-order mark is kept out of the text, so that nothing can be typed before it.
    QTest::newRow("UCS-2 LE with BOM") << QByteArray("\xFF\xFE"
                                                     "a\0\n\0\x0A\x4E",
                                                     8)
                                       << "ucs2le" << QByteArray("a\r\n\xE4\xB8\x8A\r\n");
    // The unit 0D 0A is one character, U+0D0A, or E0 B4 8A in UTF-8. Looking for breaks byte by
    // byte, before decoding, would cut it in two; only the following 00 0A is a break.
    QTest::newRow("UCS-2 BE with BOM, break in a unit")
        << QByteArray("\xFE\xFF\x0D\x0A\0\n", 6) << "ucs2be" << QByteArray("\xE0\xB4\x8A\r\n");
    // The directive in the text names the encoding, so CF F0 E8 is read as При. The directive
    // itself stays in the document.
    QTest::newRow("encoding directive")
        << QByteArray("{%encoding CP-1251}\r\n; \xCF\xF0\xE8\r\n") << "cp1251"
        << QByteArray("{%encoding CP-1251}\r\n; При\r\n");
}

// Opens each file through the menu and the file dialog, as a user does, so the guess is made
// without any encoding being named.
void TestMainWindow::openGuessesTheEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, text);

    Workspace ws;
    const QString file = ws.write("src.asm", bytes);
    TForm1 form;
    QFileDialog* shown = nullptr;
    m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
        shown = dialog;
        ModalScript::ChooseFile(dialog, file);
    });
    form.MenuItem3->trigger();
    // Checks that the dialog answered was the form's own OpenDialog1. It would still be null if no
    // dialog had come up.
    QCOMPARE(shown, form.OpenDialog1);

    // The start-up document and the opened file.
    QCOMPARE(form.PageControl1->count(), 2);
    TDocWin* doc = form.ActiveDoc();
    QCOMPARE(QString::fromStdString(doc->Encoding), encoding);
    // Compared as bytes, so that a wrong break or a byte-order mark left in the text shows.
    QCOMPARE(QByteArray::fromStdString(doc->Editor->documentText()), text);
    QCOMPARE(Panel(form, 1), "源文件的原始编码：" + encoding);
    QVERIFY(!doc->Editor->isModified());
}

void TestMainWindow::missingOrBrokenSyntaxFileIsReportedOnce_data() {
    QTest::addColumn<QByteArray>("syntax"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("<syntax><style name='x'");
}

// The row alone decides whether asm8086.xml exists: the workspace is made with false, and the file
// is written only when the row has bytes for it.
void TestMainWindow::missingOrBrokenSyntaxFileIsReportedOnce() {
    QFETCH(QByteArray, syntax);
    Workspace ws({}, false);
    if (!syntax.isEmpty())
        ws.write("asm8086.xml", syntax);

    // True means that the box came up before the window did. It stays true if no box comes at all,
    // so it proves something only together with the check of the texts below.
    bool shownBefore = true;
    TForm1* form = nullptr;
    m_modals->then<QMessageBox>([&](QMessageBox* box) {
        // form is still null while the constructor runs, so a box shown from there counts as shown
        // before the window.
        shownBefore = !(form && form->isVisible());
        box->button(QMessageBox::Ok)->click();
    });
    TForm1 created;
    form = &created;
    created.show();
    // Leaves the event loop time to bring up a second report, if one were queued.
    QTest::qWait(50);

    QCOMPARE(m_modals->texts(), QStringList("加载汇编高亮语法文件失败。"));
    QVERIFY(shownBefore);
    // Everything else works as usual.
    QCOMPARE(Captions(created), QStringList{"新文件1"});
    // A further document needs highlighting too, yet has to open without the failure being told
    // again.
    created.MenuItem2->trigger();
    QCOMPARE(created.PageControl1->count(), 2);
}

// The shipped rules begin with the style "default" and the one-style definition has only "Only",
// so the name of the first style tells which file was used.
void TestMainWindow::syntaxComesFromTheFirstFileThatLoads_data() {
    // Each candidate: "good" (the shipped rules), "other" (a one-style definition), "broken"
    // or "missing".
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("firstStyle"); // empty: the failure message
    QTest::newRow("first loads") << QStringList{"other", "good"} << "Only";
    QTest::newRow("missing, then good") << QStringList{"missing", "good"} << "default";
    QTest::newRow("broken, then good") << QStringList{"broken", "missing", "good"} << "default";
    QTest::newRow("none loads") << QStringList{"missing", "broken"} << "";
}

// Hands the form a list of candidate paths and checks which one it took, and that a failed
// candidate is not reported as long as a later one loads.
void TestMainWindow::syntaxComesFromTheFirstFileThatLoads() {
    QFETCH(QStringList, candidates);
    QFETCH(QString, firstStyle);
    QFile shippedFile(VEXLO_SOURCE_DIR "/data/asm8086.xml");
    QVERIFY(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray shipped = shippedFile.readAll();
    Workspace ws({}, false);
    QStringList files;
    for (int i = 0; i < candidates.size(); ++i) {
        // Each candidate gets a folder of its own, 0/asm8086.xml, 1/asm8086.xml and so on, since
        // they all share one file name.
        const QString name = QStringLiteral("%1/asm8086.xml").arg(i);
        if (candidates[i] == "good")
            ws.write(name, shipped);
        else if (candidates[i] == "other")
            ws.write(name, "<syntax><style name='Only' colour='#000000'/></syntax>");
        else if (candidates[i] == "broken")
            ws.write(name, "<syntax><style name='x'");
        // Listed for "missing" as well: the path is handed over though nothing was written there.
        files << ws.path(name);
    }

    // Planned before the form is made, because the message comes from its constructor.
    if (firstStyle.isEmpty())
        m_modals->press(QMessageBox::Ok);
    TForm1 form(nullptr, files);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(),
             firstStyle.isEmpty() ? QStringList{"加载汇编高亮语法文件失败。"} : QStringList{});
    if (!firstStyle.isEmpty())
        QCOMPARE(QString::fromStdString(form.AsmHighlighter->styles().front().name), firstStyle);
}

void TestMainWindow::anyMouseButtonActivatesTheTabUnderThePointer_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestMainWindow::anyMouseButtonActivatesTheTabUnderThePointer() {
    QFETCH(Qt::MouseButton, button);
    Workspace ws;
    TForm1 form;
    // The second document becomes the active one, so that pressing on the first tab has something
    // to change.
    form.MenuItem2->trigger();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTabBar* bar = form.PageControl1->tabBar();
    QCOMPARE(form.PageControl1->currentIndex(), 1);

    // The tab must change on the press already. The checks stand before the release so that a
    // change made only on release would fail.
    QTest::mousePress(bar, button, {}, bar->tabRect(0).center());
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件1]"));
    QTest::mouseRelease(bar, button, {}, bar->tabRect(0).center());

    // Beside the tabs nothing changes: a tab stays active.
    const QPoint beside(bar->tabRect(1).right() + 20, bar->tabRect(1).center().y());
    QTest::mousePress(bar, button, {}, beside);
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QTest::mouseRelease(bar, button, {}, beside);
}

// A file that can be opened but fails on reading gets past the early checks, so this covers an
// error in the middle of loading: the tab must not stay behind.
void TestMainWindow::openErrorIsReportedAndLeavesNoTab() {
    Workspace ws;
    TForm1 form;
    // Every user, root included, can open this file but not read it.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    // Answers in the order the windows come: first the file dialog, then the error report.
    m_modals->choose(unreadable).press("继续");
    form.MenuItem3->trigger();

    QVERIFY2(m_modals->done(), m_modals->fault());
    // Index 0 belongs to the file dialog; the report is the second window.
    const QString report = m_modals->texts()[1];
    QVERIFY2(report.contains(unreadable), qPrintable(report));
    QCOMPARE(Captions(form), QStringList{"新文件1"});
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件1]"));
}

// The dialog is dismissed without a choice. The start-up document must stay the active one, and no
// message may follow.
void TestMainWindow::cancelledOpenChangesNothing() {
    Workspace ws;
    TForm1 form;
    m_modals->then<QFileDialog>(ModalScript::Dismiss);
    form.MenuItem3->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(Captions(form), QStringList{"新文件1"});
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件1]"));
}

void TestMainWindow::openStartsInTheActiveDocumentsFolder() {
    Workspace ws;
    TForm1 form;
    form.DoLoadFile(ws.write("one/a.asm", "nop\r\n"), QString());
    form.DoLoadFile(ws.write("two/b.asm", "nop\r\n"), QString());
    QStringList shown;
    // Notes the folder while the dialog is up, then rejects it, so that no document is opened and
    // the tabs keep their indexes.
    const auto look = [&shown](QFileDialog* dialog) {
        shown << dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->reject();
    };
    m_modals->then<QFileDialog>(look).then<QFileDialog>(look).then<QFileDialog>(look);
    // b.asm was loaded last and is active, so the first folder shown is "two". Index 0 is the
    // start-up document, which makes one/a.asm index 1.
    form.MenuItem3->trigger();
    form.PageControl1->setCurrentIndex(1); // one/a.asm
    form.MenuItem3->trigger();
    // A new document has no folder: the dialog stays where it was.
    form.MenuItem2->trigger();
    form.MenuItem3->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(shown, (QStringList{ws.path("two"), ws.path("one"), ws.path("one")}));
}

// The frame adds 8 to the width and 34 to the height. For 1280×800 the window needs 1186×672, so
// its left may be at most 1280 − 1186 = 94 and its top 800 − 672 = 128. Where the size itself is
// too large it is cut to the room less the frame: 1280 − 8 = 1272 by 768 − 34 = 734.
void TestMainWindow::windowFitsTheScreen_data() {
    QTest::addColumn<QRect>("window"); // the frame's top left, the size inside it
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("as laid out, on a large screen")
        << QRect(234, 130, 1178, 638) << QRect(0, 0, 1920, 1080) << QRect(234, 130, 1178, 638);
    QTest::newRow("moved in, 1280×800")
        << QRect(234, 130, 1178, 638) << QRect(0, 0, 1280, 800) << QRect(94, 128, 1178, 638);
    QTest::newRow("120 dpi, 1280×800 less a panel")
        << QRect(293, 163, 1473, 798) << QRect(0, 32, 1280, 768) << QRect(0, 32, 1272, 734);
    // The room starts at x = 1920, so the window has to be placed from the room's corner and not
    // from 0.
    QTest::newRow("a second screen to the right")
        << QRect(293, 163, 1473, 798) << QRect(1920, 0, 1280, 800) << QRect(1920, 0, 1272, 766);
}

void TestMainWindow::windowFitsTheScreen() {
    QFETCH(QRect, window);
    QFETCH(QRect, room);
    QFETCH(QRect, fitted);
    const QRect got = FitWindow(window, room, QMargins(4, 30, 4, 4));
    QCOMPARE(got, fitted);
    // Checks the rule itself besides the expected numbers: the window with its frame around it
    // lies wholly inside the room.
    QVERIFY(room.contains(QRect(got.topLeft(), got.size().grownBy(QMargins(4, 30, 4, 4)))));
}

// The offscreen screen is 800×600, smaller than the window as laid out.
void TestMainWindow::windowStartsOnTheScreen() {
    Workspace ws;
    TForm1 form;
    form.show();
    const QRect room = form.screen()->availableGeometry();
    QVERIFY2(room.contains(form.frameGeometry()), qPrintable(QString("%1,%2 %3×%4 on %5×%6")
                                                                 .arg(form.frameGeometry().x())
                                                                 .arg(form.frameGeometry().y())
                                                                 .arg(form.frameGeometry().width())
                                                                 .arg(form.frameGeometry().height())
                                                                 .arg(room.width())
                                                                 .arg(room.height())));
}

// The columns are object names, by which the test finds the menu items and docks.
void TestMainWindow::dockItemsComeBeforeTheirDocks_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dock");
    QTest::newRow("描述符表") << "ViewTables" << "DescriptorTablesDock";
    QTest::newRow("页表") << "ViewPages" << "PageTablesDock";
    QTest::newRow("断点") << "ViewBreakpoints" << "BreakpointsDock";
    QTest::newRow("调试命令") << "ViewDebugConsole" << "DebugConsoleDock";
    QTest::newRow("磁盘映像") << "RunDiskImage" << "DiskImageDock";
}

// A start with nothing to open makes none of the docks; their menu items are there from the
// start, and checked exactly while their dock is shown, whoever shows or hides it.
void TestMainWindow::dockItemsComeBeforeTheirDocks() {
    QFETCH(QString, item);
    QFETCH(QString, dock);
    Workspace ws;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Shows that the docks are made on demand; the trigger below makes the one that is asked for.
    QCOMPARE(form.findChildren<QDockWidget*>().size(), 0);
    auto* action = form.findChild<QAction*>(item);
    QVERIFY(action);
    QVERIFY(action->isCheckable());
    QVERIFY(!action->isChecked());

    action->trigger();
    auto* shown = form.findChild<QDockWidget*>(dock);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QVERIFY(action->isChecked());
    QCOMPARE(form.dockWidgetArea(shown), Qt::RightDockWidgetArea);
    // Its own close button, then the item twice.
    shown->close();
    QVERIFY(!action->isChecked());
    action->trigger();
    QVERIFY(shown->isVisible());
    QVERIFY(action->isChecked());
    action->trigger();
    QVERIFY(!shown->isVisible());
    QVERIFY(!action->isChecked());
}

// The docks can first be asked for through the running side or the debugging side. Both rows
// expect one and the same layout.
void TestMainWindow::docksArePlacedAlikeWhicheverIsMadeFirst_data() {
    QTest::addColumn<bool>("runningFirst");
    QTest::newRow("运行's first") << true;
    QTest::newRow("the debugger's first") << false;
}

// The screen with the memory and then the console under it, the registers beside them at the
// window's edge, and the docks that are looked up now and then as tabs in the memory's place.
void TestMainWindow::docksArePlacedAlikeWhicheverIsMadeFirst() {
    QFETCH(bool, runningFirst);
    Workspace ws;
    TForm1 form;
    form.show();
    // Only the making of the docks matters, so the returned dock is dropped. Asking for one must
    // bring all eight into being, as the lookups by name below need them.
    if (runningFirst)
        (void)form.Running->screenDock();
    else
        (void)form.Debugging->breakpointsDock();
    const auto dock = [&form](const char* name) {
        return form.findChild<QDockWidget*>(QString::fromLatin1(name));
    };
    QDockWidget* screen = dock("ScreenDock");
    QDockWidget* registers = dock("RegistersDock");
    QDockWidget* memory = dock("MemoryDock");
    QDockWidget* console = dock("DebugConsoleDock");
    const QList<QDockWidget*> tabbed{dock("DiskImageDock"), dock("DescriptorTablesDock"),
                                     dock("PageTablesDock"), dock("BreakpointsDock")};
    // Being made does not show a dock, so each must still be hidden. They are then shown, since
    // the layout can be measured only once they take up room.
    for (QDockWidget* each : QList<QDockWidget*>{screen, registers, memory, console} + tabbed) {
        QVERIFY(each);
        QVERIFY(!each->isVisibleTo(&form));
        each->show();
    }
    // Five docks share one place and the one shown last may cover the others. Raising the memory
    // dock makes it the visible tab, with a geometry worth comparing.
    memory->raise();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(memory->isVisible());

    QStringList tabs;
    // The list leaves out the memory dock itself. It is sorted because the order of the tabs is
    // not part of the rule.
    for (const QDockWidget* each : form.tabifiedDockWidgets(memory))
        tabs << each->objectName();
    tabs.sort();
    QCOMPARE(tabs, (QStringList{"BreakpointsDock", "DescriptorTablesDock", "DiskImageDock",
                                "PageTablesDock"}));
    QVERIFY(form.tabifiedDockWidgets(console).isEmpty());
    // bottom() and right() give the last pixel inside a rectangle, so at least as large is enough
    // for lying below or beside, whatever the width of the splitter.
    QVERIFY(memory->geometry().top() >= screen->geometry().bottom());
    QVERIFY(console->geometry().top() >= memory->geometry().bottom());
    QVERIFY(registers->geometry().left() >= screen->geometry().right());
    // The registers reach from the top of the screen dock to the bottom of the console, which
    // makes them a full column and not a neighbour of one dock.
    QVERIFY(registers->geometry().height() >= console->geometry().bottom() - screen->y());
}

// The unreadable size is replaced by 9 points. The second document and the wait give a repeated
// report its chance to appear, which would make the count 2.
void TestMainWindow::invalidFontSizeFallsBackAndIsReportedOnce() {
    Workspace ws("[Options]\r\nFontSize=abc\r\n");
    m_modals->press("继续");
    TForm1 form;
    form.MenuItem2->trigger();
    QTest::qWait(50);

    QCOMPARE(m_modals->texts().size(), 1);
    QVERIFY2(m_modals->texts()[0].contains("abc"), qPrintable(m_modals->texts()[0]));
    QCOMPARE(form.PageControl1->count(), 2);
    QCOMPARE(form.ActiveDoc()->Editor->editorFont().pointSize(), 9);
}

// These files have to be turned down by their kind or size alone. Opening a FIFO to read waits
// until someone writes to it, and /dev/zero has no end, so trying to read them could hang the
// program.
void TestMainWindow::refusedBeforeReading_data() {
    QTest::addColumn<QString>("name"); // a path, or a kind of file that the test makes
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件，无法打开。";
    QTest::newRow("device") << "/dev/zero"
                            << "不是普通文件，无法打开。";
    QTest::newRow("folder") << "folder"
                            << "这是一个文件夹";
    // The expected text stops at the opening bracket; the rest of the message is left unchecked.
    QTest::newRow("larger than the editor holds") << "sparse"
                                                  << "太大（";
}

void TestMainWindow::refusedBeforeReading() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Workspace ws;
    TForm1 form;
    QString file = name;
    // The named kinds are made here, inside the workspace; a name that is none of them is taken as
    // a path and must be absolute.
    if (name == "fifo") {
        file = ws.path("pipe.asm");
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (name == "folder") {
        file = ws.path("sub.asm");
        QVERIFY(QDir().mkpath(file));
    } else if (name == "sparse") {
        file = ws.write("huge.asm", "mov ax, 1\r\n");
        // Sparse: no disk space and no time to make, but its size is what counts.
        QVERIFY(QFile(file).resize(MaxTextBytes + 1));
    } else {
        QVERIFY2(QFileInfo(name).isAbsolute(), "a row names a path or a kind the test makes");
    }
    m_modals->then<QMessageBox>(ModalScript::Dismiss);
    // The path goes straight to DoLoadFile, without the file dialog, so the refusal is the only
    // window to plan for.
    RunCommand(&form, QStringLiteral("打开文件"), [&] { form.DoLoadFile(file, QString()); });

    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString report = m_modals->texts().value(0);
    QVERIFY2(report.contains(QDir::toNativeSeparators(file)), qPrintable(report));
    QVERIFY2(report.contains(reason), qPrintable(report));
    QCOMPARE(Captions(form), QStringList{"新文件1"});
    if (name == "fifo") {
        // Nothing holds the FIFO open for reading: a writer finds no reader.
        const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
        QCOMPARE(writer, -1);
        QCOMPARE(errno, ENXIO);
    }
}

// Progress watched from outside: the bar's appearance, its paints (the window is painted while
// the work goes on) and the menus' state meanwhile.
class ProgressWatcher : public QObject {
public:
    // The filter sits on the application, so it sees events of widgets made later. The bar does
    // not exist yet when a watcher is set up.
    explicit ProgressWatcher(TForm1& form) : m_form(form) { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int paints = 0;
    // Stays true only if the menus and the pages were disabled each time a bar was shown. It
    // starts as true, so read it together with shown.
    bool menusBlocked = true;
    // Runs inside the event filter, while the load or save is still under way; a test uses it to
    // act in the middle of the work.
    std::function<void()> onShow;

    // Counts only a progress bar whose parent is the form's status bar. Returning false lets each
    // event go on to its receiver, so watching changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* bar = qobject_cast<QProgressBar*>(watched);
        if (bar && bar->parentWidget() == m_form.StatusBar1) {
            if (event->type() == QEvent::Show) {
                ++shown;
                menusBlocked = menusBlocked && !m_form.MainMenu1->isEnabled() &&
                               !m_form.PageControl1->isEnabled();
                if (onShow)
                    onShow();
            } else if (event->type() == QEvent::Paint) {
                ++paints;
            }
        }
        return false;
    }

private:
    TForm1& m_form;
};

// Takes one file of about 5 MiB through open, save, reload and a close during loading. Each time
// there must be exactly one bar, blocked menus while it shows, and no bar left afterwards.
void TestMainWindow::longOpenAndSaveShowProgress() {
    Workspace ws;
    // Several of the blocks a file is read in.
    QByteArray text;
    // The shift binds before the comparison: lines are added until the text has at least 5 ×
    // 1048576 bytes.
    while (text.size() < 5 << 20)
        text += "    mov ax, 0x0700            ; 把显存段地址装入 es\r\n";
    const QString file = ws.write("long.asm", text);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Every open and save counts as long here; the bar's delay is the only difference.
    form.ProgressDelay = std::chrono::milliseconds(0);

    {
        // A new watcher for each step starts its counts at zero, and its scope ends the watching
        // before the next step.
        ProgressWatcher watcher(form);
        form.DoLoadFile(file, QString());
        QCOMPARE(watcher.shown, 1);
        QVERIFY(watcher.paints > 0);
        QVERIFY(watcher.menusBlocked);
    }
    QVERIFY(!form.StatusBar1->findChild<QProgressBar*>());
    QVERIFY(form.MainMenu1->isEnabled());
    QVERIFY(form.PageControl1->isEnabled());
    // The text is UTF-8 with CR LF breaks and ends in one, so loading adds nothing and the sizes
    // must be equal.
    QCOMPARE(form.ActiveDoc()->Editor->contents().size(), std::size_t(text.size()));

    {
        ProgressWatcher watcher(form);
        // The cursor is at the start of a file just opened, so the line goes in front of
        // everything, as the saved bytes show below.
        form.ActiveDoc()->Editor->insert(QStringLiteral("; 改动\r\n"));
        QVERIFY(form.DoSaveFile());
        QCOMPARE(watcher.shown, 1);
        QVERIFY(watcher.menusBlocked);
    }
    QVERIFY(!form.StatusBar1->findChild<QProgressBar*>());
    QVERIFY(ws.read("long.asm").startsWith("; 改动\r\n"));

    // Read again from the file, as it was saved: the same streaming read, with its progress.
    {
        ProgressWatcher watcher(form);
        // Reloads the active document; afterwards it must count as unmodified and match the file
        // on disk.
        form.MenuItem12->trigger();
        QCOMPARE(watcher.shown, 1);
        QVERIFY(watcher.menusBlocked);
    }
    QVERIFY(!form.StatusBar1->findChild<QProgressBar*>());
    QVERIFY(!form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ActiveText(form), ws.read("long.asm"));

    // Closing the window while a file is read waits for the read: the file arrives whole and
    // is remembered as open when the window closes. (Closed first: an open file is not read
    // again, only activated.)
    form.MenuItem13->trigger();
    {
        ProgressWatcher watcher(form);
        watcher.onShow = [&] {
            // Queued, so that the close does not run inside the event filter but arrives with the
            // events handled during the load.
            QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
        };
        form.DoLoadFile(file, QString());
        // The close request has come by now but must not have taken effect: the load finished
        // first, with the window still there.
        QVERIFY(form.isVisible());
        // The 10 extra bytes are the line saved above: "; " is 2, the two Chinese characters 3
        // each, and the break 2.
        QCOMPARE(form.ActiveDoc()->Editor->contents().size(), std::size_t(text.size() + 10));
    }
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.PageControl1->count(), 0);
}

// The two rows stand on either side of the limit: a line of exactly SlowLineCharacters is named,
// one with a single character less is not.
void TestMainWindow::longLineIsNamedBeforeTyping_data() {
    QTest::addColumn<long>("characters");
    QTest::addColumn<QString>("note");
    QTest::newRow("slow")
        << SlowLineCharacters
        << QString("第 2 行很长（%1 个字符），在其中输入会很慢").arg(SlowLineCharacters);
    QTest::newRow("one short of slow") << SlowLineCharacters - 1 << QString();
}

void TestMainWindow::longLineIsNamedBeforeTyping() {
    QFETCH(long, characters);
    QFETCH(QString, note);
    Workspace ws;
    QByteArray line;
    // Characters of three bytes: the note counts characters.
    for (long i = 0; i < characters; ++i)
        line += "文";
    const QString file = ws.write("long.asm", "nop\r\n" + line + "\r\nret\r\n");
    TForm1 form;
    // The form is not shown in this test, so isVisible would be false in any case; isHidden tells
    // whether the panel itself is hidden.
    QVERIFY(form.LongLinePanel->isHidden());
    form.DoLoadFile(file, QString());
    QCOMPARE(form.LongLinePanel->text(), note);
    QCOMPARE(form.LongLinePanel->isHidden(), note.isEmpty());

    // The note belongs to its document.
    form.PageControl1->tabBar()->setCurrentIndex(0);
    // Index 0 is the start-up document, which has no long line; going back to index 1 must bring
    // the note back.
    QVERIFY(form.LongLinePanel->isHidden());
    form.PageControl1->tabBar()->setCurrentIndex(1);
    QCOMPARE(form.LongLinePanel->isHidden(), note.isEmpty());
}

// Painting a very long line has the lexer split it into styled pieces. This checks that the
// splitting stays a matter of display and does not reach the saved file.
void TestMainWindow::splitLongLineIsSavedAsItWasRead() {
    Workspace ws;
    QByteArray line;
    // More than twice the lexer's limit, so that the line surely counts as long.
    while (line.size() <= 2 * AsmLexer::LongLineBytes)
        line += "db 0x55, 0xAA, \"文本\", 13, 10 ; ";
    // The file ends in a break, as saving writes it.
    const QByteArray bytes = "nop\r\n" + line + "\r\nret\r\n";
    const QString file = ws.write("long.asm", bytes);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DoLoadFile(file, QString());
    SourceEditor* editor = form.ActiveDoc()->Editor;
    // Paints at once rather than at some later event, so that the styles are there to be read.
    editor->viewport()->repaint();
    // The paint has split the line into words and separators.
    const auto blank = static_cast<unsigned long>(bytes.indexOf(' ', 5));
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, blank),
             long(AsmLexer::SeparatorStyle));

    // A key typed at the end of the line and taken back: the document is changed, its bytes not.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                          static_cast<unsigned long>(5 + line.size()));
    // Backspace is an edit of its own and not an undo, so the document stays modified and there is
    // something to save.
    QTest::keyClick(editor, Qt::Key_X);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(editor->isModified());
    QVERIFY(form.DoSaveFile());
    // The whole file is compared, so a single break or blank added within the long line would
    // show.
    QCOMPARE(ws.read("long.asm"), bytes);
}

// Makes the application and runs the test class. The include after it brings in moc's output,
// needed here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
