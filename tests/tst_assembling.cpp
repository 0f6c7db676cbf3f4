/*
 * Runs the main form's assemble command, MenuItem5, end to end and checks what it leaves behind:
 * the memo's text, the dialogs shown, the files on disk and the processes. The compiler is either
 * the installed nasm or a small shell script that the test places in its workspace. A typical test
 * stores the compiler path, loads a source into a new TForm1, plans the windows it expects in
 * m_modals and then calls MenuItem5Click, which returns after the run has ended, so the checks can
 * follow directly. Two tests go below the form, to RunNasm and to NasmOutputMemo. The workspace
 * and the modal script are made anew for each data row, while the path of nasm is looked up once.
 */
#include "assembling/CompilerGroup.h"
#include "assembling/NasmHints.h"
#include "assembling/NasmOutputMemo.h"
#include "assembling/NasmRun.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "settings/Options.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <QScopeGuard>
#include <QTextBlock>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString MemoText(const TForm1& form) {
    return form.Memo1->toPlainText();
}

bool IsRunning(pid_t pid) {
    // A process that ended but was not yet reaped by its parent runs no more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The name in parentheses may itself hold spaces or parentheses, so the search starts at the
    // last one. From "42 (sh) Z 1 42" the two characters ") " are skipped and "Z" is left, which
    // counts as not running.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

// Gives -1 when the process has no entry in /proc, which equals no real group.
pid_t ProcessGroupOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // From "42 (sh) S 7 40 40" the part after the name splits into "S", "7", "40", so index 2 is
    // the group, 40.
    const QByteArray fields = stat.readAll();
    // After the name in parentheses: state, parent, group.
    return fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(2).toInt();
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot of
// the same name without that ending, and init() and cleanup() run around each row of it. A new
// test therefore needs nothing but its slot here.
class TestAssembling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void noCompilerOffersTheOneOnPath_data();
    void noCompilerOffersTheOneOnPath();
    void cleanSourceIsAssembledBesideItself_data();
    void cleanSourceIsAssembledBesideItself();
    void nasmDiagnosticsAreShownAsTheyAre_data();
    void nasmDiagnosticsAreShownAsTheyAre();
    void outputLinesStayWhole_data();
    void outputLinesStayWhole();
    void outputInTheSystemCodePage();
    void hintLinesKeepTheirKind_data();
    void hintLinesKeepTheirKind();
    void outputFloodsStayBounded_data();
    void outputFloodsStayBounded();
    void endOfRunIsTold_data();
    void endOfRunIsTold();
    void stopEndsWhatTheCompilerStarted_data();
    void stopEndsWhatTheCompilerStarted();
    void startWithoutDescriptorsLeft_data();
    void startWithoutDescriptorsLeft();
    void relativeCompilerPathIsTakenFromTheStartFolder_data();
    void relativeCompilerPathIsTakenFromTheStartFolder();
    void argumentsReachTheCompilerWhole_data();
    void argumentsReachTheCompilerWhole();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void slowRunOffersToStop_data();
    void slowRunOffersToStop();
    void modifiedDocumentIsSavedFirst();
    void unmodifiedDocumentIsNotSavedAgain();
    void unnamedDocumentIsNamedThroughTheSaveDialog();
    void cancelledSaveDialogChangesNothing();
    void failedSaveStopsTheRun();
    void failedRunLeavesNoOutputs_data();
    void failedRunLeavesNoOutputs();

private:
    // An executable copy of a stand-in compiler from tests/data/compilers.
    QString standIn(const QString& script, const QString& as = {});
    // Writes a source below the workspace and gives its full native path.
    QString source(const QString& relative, const QByteArray& text);
    // What nasm prints when run by hand on a copy of the source in a folder of its own.
    QByteArray nasmByHand(const QString& name, const QByteArray& text, QByteArray* listing);

    // Full path of the installed nasm, set once in initTestCase().
    QString m_nasm;
    // Holds the files of the current row. standIn() and source() write into it, so both need
    // init() to have run.
    std::unique_ptr<Workspace> m_workspace;
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

// When this check fails, Qt Test runs none of the test functions, so they may take m_nasm as set.
void TestAssembling::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

void TestAssembling::init() {
    m_workspace = std::make_unique<Workspace>();
    m_modals.emplace();
}

// Undoes init() in reverse order. A test may have reset m_modals already, and resetting an empty
// optional does nothing.
void TestAssembling::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

// Without a second argument the copy lands in compilers/ under the script's own name; with one it
// lands at that path below the workspace, so a script can pose as "tools/nasm". QFile::copy does
// not overwrite, so using one target twice within a row ends in qFatal.
QString TestAssembling::standIn(const QString& script, const QString& as) {
    const QString copy = m_workspace->path(as.isEmpty() ? "compilers/" + script : as);
    QDir().mkpath(QFileInfo(copy).path());
    // Copied and marked executable here, so that a checkout that lost the mode still works.
    if (!QFile::copy(QStringLiteral(VEXLO_TEST_DATA "/compilers/") + script, copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot copy the stand-in compiler %s", qPrintable(script));
    return copy;
}

QString TestAssembling::source(const QString& relative, const QByteArray& text) {
    return QDir::toNativeSeparators(m_workspace->write(relative, text));
}

// Gives the reference that the editor's results are compared with. Both output channels are merged
// into the returned bytes, and the listing is handed out through the pointer, which may be null
// when the caller has no use for it.
QByteArray TestAssembling::nasmByHand(const QString& name, const QByteArray& text,
                                      QByteArray* listing) {
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write the reference source");
    file.close();
    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The "./" keeps a name such as "-boot.asm" from being read as an option. It also shows up in
    // nasm's messages, which a caller comparing them has to allow for.
    run.start(m_nasm, {"-fbin", "./" + name, "-lreference.lst", "-oreference.bin"});
    if (!run.waitForFinished(60000))
        qFatal("nasm did not run by hand");
    // The listing has to be read here, because the temporary folder is deleted when this method
    // returns.
    if (listing)
        *listing = ReadBytes(dir.filePath("reference.lst"));
    return run.readAll();
}

void TestAssembling::refusals_data() {
    QTest::addColumn<QString>("compiler");
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<QString>("message");

    const QString noCompiler = QStringLiteral("没有可用的编译器，请先设置编译器路径名。");
    const QString noDocument = QStringLiteral("没有文件。请先创建或者打开一个源文件。");
    // With both the compiler and the document lacking, the compiler's message is expected, which
    // fixes the order of the two checks.
    QTest::newRow("no compiler, no document") << "" << false << noCompiler;
    QTest::newRow("blanks only") << " \t " << true << noCompiler;
    // Once the blanks and then the quotes are taken off, nothing is left, so this counts as no
    // path at all.
    QTest::newRow("empty quotes") << " \"\" " << true << noCompiler;
    QTest::newRow("no document") << "nasm" << false << noDocument;
}

void TestAssembling::refusals() {
    QFETCH(QString, compiler);
    QFETCH(bool, withDocument);
    QFETCH(QString, message);

    SetCompilerPath(compiler.toStdString());
    TForm1 form;
    if (!withDocument)
        form.MenuItem13Click(); // the start's new document, unchanged: closes without a question
    // A new form starts with one unnamed document, so the count is 1 unless that tab was closed
    // above.
    QCOMPARE(form.PageControl1->count(), withDocument ? 1 : 0);
    // A refused command must leave the memo alone; this text would be gone if the run had begun to
    // fill it.
    form.Memo1->setPlainText("earlier output");

    m_modals->then<QMessageBox>(ModalScript::Dismiss);
    // The expected message also decides how many windows come: two when the compiler is lacking,
    // one when the document is.
    const bool noCompiler = message.startsWith("没有可用的编译器");
    if (noCompiler) // the compiler path dialog follows
        m_modals->then<QDialog>(ModalScript::Dismiss);
    form.MenuItem5Click();
    QCOMPARE(m_modals->texts().first(), message);
    QCOMPARE(m_modals->texts().size(), noCompiler ? 2 : 1);
    QCOMPARE(MemoText(form), QString("earlier output"));
    if (withDocument)
        QVERIFY(form.ActiveDoc()->FileName.isEmpty()); // no save dialog was shown
}

void TestAssembling::noCompilerOffersTheOneOnPath_data() {
    QTest::addColumn<QString>("onPath"); // the folder PATH holds: one with a nasm, or none
    QTest::addColumn<bool>("confirmed"); // 确定, else 取消
    QTest::newRow("nasm on PATH") << "bin" << true;
    QTest::newRow("nasm on PATH, cancelled") << "bin" << false;
    QTest::newRow("none on PATH") << "empty" << true;
}

// After "没有可用的编译器" the path dialog opens with the nasm that PATH finds, so that one 确定
// stores it and the assembly goes on; with no usable path stored, the notice says so again.
void TestAssembling::noCompilerOffersTheOneOnPath() {
    QFETCH(QString, onPath);
    QFETCH(bool, confirmed);
    Workspace ws;
    // It leaves a mark of having run in the folder it runs in, the source's.
    const QString nasm = ws.write("bin/nasm", "#!/bin/sh\n: > ran\n");
    QVERIFY(QFile::setPermissions(nasm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QDir().mkpath(ws.path("empty"));
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back even when a failing check leaves the function early; otherwise the
    // following tests would run with the narrowed PATH.
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    // PATH now holds a single folder, so a nasm installed on the machine cannot be found by
    // accident. The script still works, as it names /bin/sh in full and uses nothing but shell
    // built-ins.
    qputenv("PATH", ws.path(onPath).toLocal8Bit());
    TForm1 form;
    form.DoLoadFile(ws.write("src/boot.asm", "nop\n"), QString());
    form.show();

    QString offered;
    // The text is read before the click, while the dialog still shows what it proposed. Button2
    // confirms and Button3 cancels.
    m_modals->then<QMessageBox>(ModalScript::Dismiss).then<TFOptions>([&](TFOptions* options) {
        offered = options->Edit1->text();
        (confirmed ? options->Button2 : options->Button3)->click();
    });
    // A path ends up stored when one was found and also confirmed. Confirming the empty field
    // stores nothing and brings the notice a second time, which is the third window to plan.
    const bool stored = confirmed && onPath == "bin";
    if (confirmed && !stored)
        m_modals->then<QMessageBox>(ModalScript::Dismiss);
    form.MenuItem5->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString expected = onPath == "bin" ? QDir::toNativeSeparators(nasm) : QString();
    QCOMPARE(offered, expected);
    QCOMPARE(QString::fromStdString(GetCompilerPath()), stored ? expected : QString());
    // The windows come as notice, dialog, notice, so index 2 is the repeated notice. value() gives
    // an empty string if the list is shorter, and the comparison then fails instead of asserting.
    if (confirmed && !stored)
        QCOMPARE(m_modals->texts().value(2), QString("没有可用的编译器，请先设置编译器路径名。"));
    // The mark proves two things: the compiler really ran, and its working folder was that of the
    // source.
    QCOMPARE(QFileInfo::exists(ws.path("src/ran")), stored);
}

// The base is the file's name without its last extension: "a.b.asm" gives "a.b". A dot in the
// folder must not count, so "lab.1/boot" keeps the base "boot" and is not cut at "lab".
void TestAssembling::cleanSourceIsAssembledBesideItself_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    QTest::newRow("plain") << "src"
                           << "boot.asm"
                           << "boot";
    QTest::newRow("dots in name") << "src"
                                  << "a.b.asm"
                                  << "a.b";
    QTest::newRow("dots in folder") << "os.lab"
                                    << "boot.asm"
                                    << "boot";
    QTest::newRow("no extension") << "lab.1"
                                  << "boot"
                                  << "boot";
    QTest::newRow("spaces and Chinese") << "我的 作业"
                                        << "引导 扇区.asm"
                                        << "引导 扇区";
    QTest::newRow("leading dash") << "src"
                                  << "-boot.asm"
                                  << "-boot";
    QTest::newRow("shell characters") << "a;b"
                                      << "x&y $(z) 'q'.asm"
                                      << "x&y $(z) 'q'";
}

void TestAssembling::cleanSourceIsAssembledBesideItself() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, base);

    const QByteArray text = "org 0x7c00\nstart: jmp start\ndb 0x55, 0xAA\n";
    QByteArray listing;
    // The source has to assemble without a word by hand as well, since the silent ending expected
    // below depends on that. The listing from this run is the reference for the editor's.
    QCOMPARE(nasmByHand(name, text, &listing), QByteArray());
    QVERIFY(!listing.isEmpty());

    // Stored with blanks around, as a hand-edited settings file may have it.
    SetCompilerPath(" " + m_nasm.toStdString() + "\t");
    const QString path = source(folder + "/" + name, text);
    TForm1 form;
    form.DoLoadFile(path, QString());
    form.MenuItem5Click();

    QCOMPARE(m_modals->texts(), QStringList()); // a quick run shows no box
    QCOMPARE(MemoText(form), QStringLiteral("编译完成。"));
    QCOMPARE(form.Memo1->blockCount(), 1);
    const QDir dir(m_workspace->path(folder));
    // The jump to itself is two bytes long, so its distance is -2: EB FE. The two data bytes 55 AA
    // follow it.
    QCOMPARE(ReadBytes(dir.filePath(base + ".bin")), QByteArray("\xEB\xFE\x55\xAA"));
    QCOMPARE(ReadBytes(dir.filePath(base + ".lst")), listing);
    // The folder is compared as a whole, hidden files included, so a temporary file left behind by
    // the run fails the test too.
    QStringList expected{name, base + ".bin", base + ".lst"};
    expected.sort();
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    QCOMPARE(ReadBytes(path), text); // not saved again
}

void TestAssembling::nasmDiagnosticsAreShownAsTheyAre_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("closing"); // the last line after NASM's output

    // The value 300 does not fit into a byte, which nasm merely warns about. It still exits with
    // 0, so no closing line is expected after its output.
    QTest::newRow("warning") << "boot.asm" << QByteArray("db 0x55\ndb 300\n")
                             << "boot.asm:2: warning: " << QString();
    QTest::newRow("error") << "boot.asm" << QByteArray("db 1\ndb 2\nfoo bar baz\n")
                           << "boot.asm:3: error: " << QStringLiteral("\n编译结束，退出码 1。");
    QTest::newRow("error in a Chinese name")
        << "引导.asm" << QByteArray("nop\nmov ax,\n")
        << "引导.asm:2: error: " << QStringLiteral("\n编译结束，退出码 1。");
}

void TestAssembling::nasmDiagnosticsAreShownAsTheyAre() {
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, where);
    QFETCH(QString, closing);

    SetCompilerPath(m_nasm.toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/" + name, text), QString());
    form.MenuItem5Click();

    // By hand the source is "./name", which nasm repeats in its messages.
    const QString byHand = QString::fromUtf8(nasmByHand(name, text, nullptr));
    QVERIFY(byHand.endsWith('\n'));
    // For the error row, "./boot.asm:3: error: ..." turns into "boot.asm:3: error: ..." and loses
    // its final line break; the closing text brings its own break in front. Apart from the name,
    // the memo must match nasm's output character for character.
    QCOMPARE(MemoText(form) + "\n",
             QString(byHand).replace("./" + name, name).chopped(1) + closing + "\n");
    QVERIFY2(MemoText(form).startsWith(where), qPrintable(MemoText(form)));
    // The success notice is for silent runs; output from nasm takes its place even when a warning
    // was all there was.
    QVERIFY(!MemoText(form).contains(QStringLiteral("编译完成。")));
}

void TestAssembling::outputLinesStayWhole_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    QStringList longOutput;
    for (int i = 1; i <= 400; ++i)
        longOutput << QStringLiteral("boot.asm:%1: warning: line %2 of the stand-in output "
                                     "[-w+other]")
                          .arg(i)
                          .arg(i, 4, 10, QLatin1Char('0'));
    longOutput << "a line written in two parts";
    QTest::newRow("far more than one read") << "long-output.sh" << longOutput;
    QTest::newRow("NUL bytes") << "nul-bytes.sh" << QStringList{"before", "after"};
}

void TestAssembling::outputLinesStayWhole() {
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    SetCompilerPath(standIn(script).toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());
    form.MenuItem5Click();
    // Splitting keeps empty parts, so a stray blank line or a final line break in the memo would
    // fail here.
    QCOMPARE(MemoText(form).split('\n'), lines);
}

// Calls RunNasm directly with code page 936, so the result does not depend on the code page of the
// machine that runs the test.
void TestAssembling::outputInTheSystemCodePage() {
    QPlainTextEdit memo;
    const NasmInvocation gbk{standIn("gbk-output.sh"), {}, m_workspace->path(""), {}};
    CompilerGroup group;
    RunNasm(gbk, &memo, group, NasmHints(), 936);
    QCOMPARE(memo.toPlainText(), QStringLiteral("汉字.asm:3: error: parser: instruction expected"));
}

// A hint takes a line of its own below the line it explains. With "before", "error 1", its hint,
// the filler, "error 2" and its hint, the memo receives filler + 5 lines. A filler of MaxLines - 3
// makes that MaxLines + 2, so two lines go and the first hint becomes the top line; one more
// filler line pushes that hint out as well.
void TestAssembling::hintLinesKeepTheirKind_data() {
    QTest::addColumn<int>("filler"); // lines after the first hint
    QTest::addColumn<bool>("firstIsHint");

    // The bound cuts the memo right above the hint, or right below it.
    QTest::newRow("hint first after the cut") << NasmOutputMemo::MaxLines - 3 << true;
    QTest::newRow("line first after the cut") << NasmOutputMemo::MaxLines - 2 << false;
}

// Which lines are hints stays with the lines: when the memo's bound drops the lines above, and
// for the notes appended after a hint line, wherever the memo's own cursor stands.
void TestAssembling::hintLinesKeepTheirKind() {
    QFETCH(int, filler);
    QFETCH(bool, firstIsHint);

    QPlainTextEdit memo;
    // The callback decides per output line: a text becomes a hint line, nullopt adds nothing.
    NasmOutputMemo output(&memo, NasmOutputMemo::Start::Clear,
                          [](const QString& line) -> std::optional<QString> {
                              if (!line.startsWith("error"))
                                  return std::nullopt;
                              return QStringLiteral("提示：") + line;
                          });
    output.add({"before", "error 1"});
    // The lines have to be in the document before the cursor can be put on block 2, which is the
    // hint after "before" and "error 1".
    output.show();
    // Text inserted at the memo's own cursor would pick up the hint's mark from here, so this
    // position shows whether the output relies on that cursor.
    memo.setTextCursor(QTextCursor(memo.document()->findBlockByNumber(2))); // on the hint
    output.add(QStringList(filler, "filler"));
    output.add({"error 2"});
    output.finish("编译结束，退出码 1。");

    QTextBlock block = memo.document()->firstBlock();
    QCOMPARE(block.text(), firstIsHint ? QString("提示：error 1") : QString("filler"));
    QCOMPARE(NasmOutputMemo::IsHintLine(block), firstIsHint);
    QCOMPARE(NasmOutputMemo::IsHintLine(block.next()), false);
    block = memo.document()->lastBlock();
    QCOMPARE(block.text(), QStringLiteral("编译结束，退出码 1。"));
    QVERIFY(!NasmOutputMemo::IsHintLine(block));
    // Read from the end upwards, the memo holds the closing line, the note on dropped lines, the
    // hint for "error 2" and then "error 2" itself. Of these four just the hint may carry the
    // mark.
    block = block.previous();
    QCOMPARE(block.text(),
             QStringLiteral("以上输出之前另有 %1 行，已略去。").arg(firstIsHint ? 2 : 3));
    QVERIFY(!NasmOutputMemo::IsHintLine(block));
    QCOMPARE(block.previous().text(), QStringLiteral("提示：error 2"));
    QVERIFY(NasmOutputMemo::IsHintLine(block.previous()));
    QVERIFY(!NasmOutputMemo::IsHintLine(block.previous().previous()));
}

void TestAssembling::outputFloodsStayBounded_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("output"); // what prints-file.sh prints
    QTest::addColumn<bool>("pressStop");
    QTest::addColumn<int>("lines");         // in the memo; -1: at most the bound and the notes
    QTest::addColumn<qint64>("characters"); // on the output's lines; -1: not checked
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // A line too long is cut into pieces of 4096 characters: 20,000,000 gives 4882 full pieces and
    // a rest of 3328, so 4883 lines. The total of 20,000,000 characters shows that nothing is lost
    // at the cuts.
    QTest::newRow("one line of 20 MB")
        << "long-line.sh" << QByteArray() << false << (20000000 + 4095) / 4096 << qint64{20000000}
        << QString(4096, 'x') << QString(20000000 % 4096, 'x');
    QTest::newRow("300,000 lines")
        << "many-lines.sh" << QByteArray() << false << NasmOutputMemo::MaxLines + 1 << qint64{-1}
        << "line 100001" << QStringLiteral("以上输出之前另有 100000 行，已略去。");

    // Every byte value, with the sequences that a text document takes as line or frame breaks
    // among them; lines end with LF only, so the memo must hold exactly one line for each.
    QByteArray binary;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    quint32 state = 12345;
    for (int i = 0; i < 2000000; ++i) {
        // The unsigned arithmetic wraps at 32 bits by definition. The byte is taken from bits 23
        // to 30, because the low bits of such a generator repeat after short cycles.
        state = state * 1103515245u + 12345u;
        binary += static_cast<char>(state >> 23);
        // The inserted sequences are CR, U+2029 and the code points U+FDD0 and U+FDD1, which
        // QTextDocument uses for frame borders. The literals are split after the escapes because
        // c, d and e are hex digits and would be read as part of the escape before them.
        if (i % 997 == 0)
            binary += "a\rb\xE2\x80\xA9"
                      "c\xEF\xB7\x90"
                      "d\xEF\xB7\x91"
                      "e\r\r";
    }
    // The last line gets its line break too, so the number of LF bytes equals the number of lines.
    binary += '\n';
    QTest::newRow("binary") << "prints-file.sh" << binary << false
                            << static_cast<int>(binary.count('\n')) << qint64{-1} << QString()
                            << QString();
    // How much arrives before the stop is a matter of timing, so neither the line count nor the
    // first line is fixed here, just the upper bound and the closing line.
    QTest::newRow("endless, stopped") << "endless.sh" << QByteArray() << true << -1 << qint64{-1}
                                      << QString() << QStringLiteral("编译已中止。");
}

void TestAssembling::outputFloodsStayBounded() {
    QFETCH(QString, script);
    QFETCH(QByteArray, output);
    QFETCH(bool, pressStop);
    QFETCH(int, lines);
    QFETCH(qint64, characters);
    QFETCH(QString, first);
    QFETCH(QString, last);

    SetCompilerPath(standIn(script).toStdString());
    // Written beside the source, where the compiler script runs. Rows that do not use it get an
    // empty file.
    m_workspace->write("src/output", output);
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());
    if (pressStop)
        m_modals->press(QStringLiteral("停止"));
    else
        m_modals.reset(); // a slow machine may show the progress box, which closes with the run
    form.MenuItem5Click();

    const QTextDocument* memo = form.Memo1->document();
    if (lines >= 0)
        QCOMPARE(memo->blockCount(), lines);
    else
        QVERIFY2(memo->blockCount() <= NasmOutputMemo::MaxLines + 2,
                 qPrintable(QString::number(memo->blockCount())));
    qint64 total = 0;
    int longest = 0;
    for (QTextBlock block = memo->begin(); block.isValid(); block = block.next()) {
        // A block's length counts its closing separator: "abc" has length 4, so 1 is taken off to
        // get the text alone.
        total += block.length() - 1;
        longest = std::max(longest, block.length() - 1);
    }
    QVERIFY2(longest <= static_cast<int>(NasmOutputDecoder::MaxLineBytes),
             qPrintable(QString::number(longest)));
    // characterCount() includes one separator per block, so line breaks use up the bound as well.
    // The 200 on top leave room for the notes after the output.
    QVERIFY(memo->characterCount() <= NasmOutputMemo::MaxCharacters + 200);
    if (characters >= 0)
        QCOMPARE(total, characters);
    // A null string means the row does not check this line. An empty but non-null string would be
    // compared, so rows have to use QString() to skip the check.
    if (!first.isNull())
        QCOMPARE(memo->firstBlock().text(), first);
    if (!last.isNull())
        QCOMPARE(memo->lastBlock().text(), last);
    // An undo history would keep the text of dropped lines in memory, and the memo would then be
    // bounded in appearance only.
    QVERIFY(!form.Memo1->document()->isUndoAvailable());
}

// The rows spell out the rule for the last line. Exit code 0 without output gives the success
// notice, exit code 0 with output gives that output alone, and another exit code or a signal adds
// a closing line below whatever was printed.
void TestAssembling::endOfRunIsTold_data() {
    QTest::addColumn<QByteArray>("ending"); // the stand-in's last commands
    QTest::addColumn<QString>("memo");

    QTest::newRow("clean, silent") << QByteArray("exit 0") << QStringLiteral("编译完成。");
    QTest::newRow("clean, with output") << QByteArray("echo fine") << "fine";
    QTest::newRow("exit 3, silent")
        << QByteArray("exit 3") << QStringLiteral("编译结束，退出码 3。");
    QTest::newRow("exit 1 after output")
        << QByteArray("echo oops; exit 1") << QStringLiteral("oops\n编译结束，退出码 1。");
    // The shell sends the signal to itself through $$, so the compiler process ends by a signal
    // and not with an exit code.
    QTest::newRow("killed, silent")
        << QByteArray("kill -KILL $$") << QStringLiteral("编译器被信号 9 终止。");
    QTest::newRow("crashed after output")
        << QByteArray("echo half; kill -SEGV $$") << QStringLiteral("half\n编译器被信号 11 终止。");
}

void TestAssembling::endOfRunIsTold() {
    QFETCH(QByteArray, ending);
    QFETCH(QString, memo);

    SetCompilerPath(standIn("ends-as-told.sh").toStdString());
    m_workspace->write("src/ending.sh", ending + "\n");
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());
    form.MenuItem5Click();
    QCOMPARE(m_modals->texts(), QStringList());
    QCOMPARE(MemoText(form), memo);
}

void TestAssembling::stopEndsWhatTheCompilerStarted_data() {
    QTest::addColumn<bool>("pressStop"); // else the wrapper ends by itself, the window closes

    QTest::newRow("停止") << true;
    QTest::newRow("window closes") << false;
}

// The wrapper script starts a helper process and prints "helper" with its process id. In one row
// the stop button must end the helper along with the wrapper; in the other the run is over, the
// helper lives on, and closing the window must end it.
void TestAssembling::stopEndsWhatTheCompilerStarted() {
    QFETCH(bool, pressStop);

    SetCompilerPath(standIn("wrapper.sh").toStdString());
    if (!pressStop)
        m_workspace->write("src/leave", "");
    auto form = std::make_unique<TForm1>();
    form->DoLoadFile(source("src/boot.asm", "nop\n"), QString());

    pid_t helper = 0;
    const auto findHelper = [&] {
        const QString first = form->Memo1->document()->firstBlock().text();
        // From "helper 4711" the first seven characters are skipped and 4711 remains. Output of
        // another form leaves helper at 0, which the check after the run reports together with the
        // memo's text.
        if (helper == 0 && first.startsWith("helper "))
            helper = first.mid(7).toInt();
    };
    if (pressStop)
        m_modals->press(QStringLiteral("停止"));
    form->MenuItem5Click();
    findHelper();
    QVERIFY2(helper > 0, qPrintable(MemoText(*form)));
    // Set up after the check that helper is positive: kill() with process id 0 would hit the
    // test's own process group. From here on a failing check cannot leave the helper behind.
    const auto killHelper = qScopeGuard([&] { ::kill(helper, SIGKILL); });
    if (pressStop) {
        QCOMPARE(form->Memo1->document()->lastBlock().text(), QStringLiteral("编译已中止。"));
    } else {
        QCOMPARE(MemoText(*form), QString("helper %1").arg(helper));
        QVERIFY(IsRunning(helper));
        // Ending the compiler's whole group would take the editor along if both were in the same
        // one.
        QVERIFY2(ProcessGroupOf(helper) != ::getpgrp(), "the compiler shares the editor's group");
        QVERIFY(form->close());
    }
    // The helper's end takes a moment to show in /proc, so the state is polled for up to three
    // seconds. A process ended but not yet reaped counts as gone, see IsRunning().
    QTRY_VERIFY_WITH_TIMEOUT(!IsRunning(helper), 3000);
}

void TestAssembling::startWithoutDescriptorsLeft_data() {
    QTest::addColumn<bool>("forAMoment");
    QTest::addColumn<QString>("memo"); // %1: the compiler

    // The descriptors come back after 300 ms, and the assembly must still complete. A start that
    // fails for want of them may therefore not be reported at once.
    QTest::newRow("for a moment") << true << QStringLiteral("编译完成。");
    QTest::newRow("for good") << false
                              << QStringLiteral("无法启动编译器：%1：系统资源暂时不足，"
                                                "无法为它创建管道或进程");
}

void TestAssembling::startWithoutDescriptorsLeft() {
    QFETCH(bool, forAMoment);
    QFETCH(QString, memo);

    SetCompilerPath(m_nasm.toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "db 0x55\n"), QString());

    // All descriptors but two taken, as under a load that exhausts them: too few for the pipes
    // of a start, and Qt then reports some earlier call's errno.
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    const rlimit previous = limit;
    // Lowers the soft limit to 1024 at most, so that the loop below reaches it after few open()
    // calls even where the system allows far more. Lowering it needs no privileges, and neither
    // does going back to the old value, as the hard limit stays as it was.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    std::vector<int> taken;
    // Opens until the system refuses, so the limit is used up whatever number of descriptors the
    // process had before.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    for (int i = 0; i < 2 && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    // Gives the descriptors back and restores the limit. It runs either on the helper thread or on
    // this one, and join() comes before anything else touches the vector, so no lock is needed.
    const auto release = [&] {
        for (const int fd : taken)
            ::close(fd);
        taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &previous);
    };
    std::thread later;
    if (forAMoment)
        later = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            release();
        });
    form.MenuItem5Click();
    // No check may stand between the start of the thread and this join: a failing one would return
    // early, and destroying a thread that is still joinable ends the program.
    if (later.joinable())
        later.join();
    else
        release();

    // replace() is used because the success text has no %1, for which arg() would print a warning.
    QCOMPARE(MemoText(form), QString(memo).replace("%1", m_nasm));
}

void TestAssembling::relativeCompilerPathIsTakenFromTheStartFolder_data() {
    QTest::addColumn<QString>("compiler");
    QTest::addColumn<QString>("memo"); // %1: the start folder, %2: the source's folder
    QTest::addColumn<bool>("whole");   // else only its start: the system's reason follows

    QTest::newRow("./tools/nasm") << "./tools/nasm"
                                  << "%2\n-fbin\nboot.asm\n-lboot.lst\n-oboot.bin" << true;
    QTest::newRow("tools/nasm") << "tools/nasm"
                                << "%2\n-fbin\nboot.asm\n-lboot.lst\n-oboot.bin" << true;
    // The path is tidied as text before use: "./missing/../gone/nasm" becomes "gone/nasm" below
    // the start folder, although no folder "missing" exists. The reported path must be this full
    // one.
    QTest::newRow("missing") << "./missing/../gone/nasm"
                             << QStringLiteral("无法启动编译器：%1/gone/nasm：execvp: ") << false;
}

void TestAssembling::relativeCompilerPathIsTakenFromTheStartFolder() {
    QFETCH(QString, compiler);
    QFETCH(QString, memo);
    QFETCH(bool, whole);

    // The right compiler prints its folder and arguments, while the two copies below src/ print
    // something else. If the path were looked up from the source's folder or from the current one,
    // the memo would hold the wrong text.
    standIn("print-args.sh", "tools/nasm");
    // What a cloned repository could bring along beside its sources.
    standIn("gbk-output.sh", "src/tools/nasm");
    standIn("gbk-output.sh", "src/gone/nasm");
    SetCompilerPath(compiler.toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());
    // Whatever became the current folder since the start does not count either.
    QDir::setCurrent(m_workspace->path("src"));
    form.MenuItem5Click();

    // Symbolic links are resolved, so that the path compares equal even if the temporary folder is
    // reached through one.
    const QString start = QDir(m_workspace->path(".")).canonicalPath();
    const QString folder = QDir(m_workspace->path("src")).canonicalPath();
    // arg() fills the lowest marker present, so in the rows without %1 it would put the start
    // folder in place of %2. Replacing by name avoids that.
    const QString expected = QString(memo).replace("%1", start).replace("%2", folder);
    if (whole)
        QCOMPARE(MemoText(form), expected);
    else
        QVERIFY2(MemoText(form).startsWith(expected) && MemoText(form).size() > expected.size(),
                 qPrintable(MemoText(form)));
}

void TestAssembling::argumentsReachTheCompilerWhole_data() {
    QTest::addColumn<QString>("quoting"); // %1 is the stand-in's path

    QTest::newRow("as it is") << "%1";
    QTest::newRow("quoted") << "\"%1\"";
    QTest::newRow("quoted, blanks around") << " \t\"%1\"  ";
}

void TestAssembling::argumentsReachTheCompilerWhole() {
    QFETCH(QString, quoting);

    const QString compiler = standIn("print-args.sh", "编译 器/print args.sh");
    SetCompilerPath(quoting.arg(compiler).toStdString());
    const QString path = source("a.b 作业/-引导 扇区.asm", "nop\n");
    TForm1 form;
    form.DoLoadFile(path, QString());
    form.MenuItem5Click();

    // The script prints its folder and then one argument per line, so an argument split at a space
    // would show as two lines. A name that begins with a dash is passed with "./" in front; the
    // output names need no such prefix, as they are joined to -l and -o.
    const QStringList expected{QFileInfo(m_workspace->path("a.b 作业")).canonicalFilePath(),
                               "-fbin", "./-引导 扇区.asm", "-l-引导 扇区.lst", "-o-引导 扇区.bin"};
    QCOMPARE(MemoText(form).split('\n'), expected);
}

void TestAssembling::failedStartIsReported_data() {
    QTest::addColumn<QString>("compiler"); // relative to the workspace; "nasm" for the real one
    QTest::addColumn<bool>("sourceFolderGone");

    QTest::newRow("does not exist") << "no such/nasm" << false;
    QTest::newRow("not executable") << "plain.txt" << false;
    QTest::newRow("a folder") << "src" << false;
    // The compiler itself is fine in this row. What fails is entering the source's folder, and
    // this must be told as a failed start as well.
    QTest::newRow("source folder gone") << "nasm" << true;
}

void TestAssembling::failedStartIsReported() {
    QFETCH(QString, compiler);
    QFETCH(bool, sourceFolderGone);

    m_workspace->write("plain.txt", "#!/bin/sh\n");
    // "nasm" stands for the full path found at the start of the tests; the other names are taken
    // below the workspace. The "src" of the folder row exists by the time of the run, because the
    // source is written into it.
    const QString program = compiler == "nasm" ? m_nasm : m_workspace->path(compiler);
    SetCompilerPath(program.toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());
    if (sourceFolderGone)
        QVERIFY(QDir(m_workspace->path("src")).removeRecursively());
    // Two lines of old text, so that the count of one block below proves the memo was cleared and
    // not appended to.
    form.Memo1->setPlainText("earlier output\nof two lines");

    form.MenuItem5Click();
    QCOMPARE(m_modals->texts(), QStringList());
    const QString prefix = QStringLiteral("无法启动编译器：") + program + QStringLiteral("：");
    QCOMPARE(form.Memo1->blockCount(), 1);
    QVERIFY2(MemoText(form).startsWith(prefix), qPrintable(MemoText(form)));
    // The prefix alone is not enough: the system's reason has to follow it.
    QVERIFY2(MemoText(form).size() > prefix.size(), "the reason is missing");
}

void TestAssembling::slowRunOffersToStop_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("pressStop");
    QTest::addColumn<QString>("memo");

    QTest::newRow("stopped") << "slow.sh" << true << QStringLiteral("started\n编译已中止。");
    QTest::newRow("ends by itself") << "slow-finish.sh" << false << "started\nfinished";
}

void TestAssembling::slowRunOffersToStop() {
    QFETCH(QString, script);
    QFETCH(bool, pressStop);
    QFETCH(QString, memo);

    SetCompilerPath(standIn(script).toStdString());
    TForm1 form;
    form.DoLoadFile(source("src/boot.asm", "nop\n"), QString());

    QString boxName;
    QString memoWhenAsked;
    // Runs while the progress box is open. It notes the box's name and what the memo holds at that
    // time, and presses the stop button in the row that asks for it; otherwise the box is left
    // alone and has to close when the run ends.
    m_modals->then<QMessageBox>([&](QMessageBox* box) {
        boxName = box->objectName();
        memoWhenAsked = MemoText(form);
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (pressStop && button->text() == QStringLiteral("停止"))
                button->click();
    });
    // Closing the window is a command too, and must wait for NASM's end.
    const int tabs = form.PageControl1->count();
    // Starts as true, so that the check below also fails if the timer did not fire during the run.
    bool closed = true;
    // Fires within the event loop that MenuItem5Click keeps going while the compiler runs, and
    // tries to close the window in the middle of it.
    QTimer::singleShot(100, &form, [&] { closed = form.close(); });
    form.MenuItem5Click();

    QVERIFY(!closed);
    QCOMPARE(form.PageControl1->count(), tabs);
    QCOMPARE(m_modals->texts(), QStringList{QStringLiteral("正在编译…")});
    QCOMPARE(boxName, QString("AssembleProgress"));
    QCOMPARE(memoWhenAsked, QString("started")); // the memo fills while NASM runs
    QCOMPARE(MemoText(form), memo);
    // The progress box may not outlast the run, or it would go on blocking the main window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestAssembling::modifiedDocumentIsSavedFirst() {
    SetCompilerPath(m_nasm.toStdString());
    const QString path = source("src/boot.asm", "db 1\n");
    TForm1 form;
    form.DoLoadFile(path, QString());
    TDocWin* doc = form.ActiveDoc();
    // The new text assembles to other bytes than the file on disk, so the binary tells which of
    // the two was used: 55 AA for the editor's text, 01 for the old file.
    Retype(doc->Editor, "db 0x55, 0xAA\r\n");
    QVERIFY(doc->Editor->isModified());

    form.MenuItem5Click();
    QCOMPARE(m_modals->texts(), QStringList());
    QCOMPARE(ReadBytes(path), QByteArray("db 0x55, 0xAA\r\n"));
    QVERIFY(!doc->Editor->isModified());
    QCOMPARE(MemoText(form), QStringLiteral("编译完成。"));
    QCOMPARE(ReadBytes(m_workspace->path("src/boot.bin")), QByteArray("\x55\xAA"));
}

void TestAssembling::unmodifiedDocumentIsNotSavedAgain() {
    SetCompilerPath(m_nasm.toStdString());
    // LF breaks: a save would write CR LF.
    const QString path = source("src/boot.asm", "db 0x55, 0xAA\n");
    // Three days back is far enough that a new save could not carry the same time by chance.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    TForm1 form;
    form.DoLoadFile(path, QString());
    form.MenuItem5Click();

    QCOMPARE(ReadBytes(path), QByteArray("db 0x55, 0xAA\n"));
    // Compared in whole seconds, since a file system may store times less finely than QDateTime
    // does.
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    QCOMPARE(MemoText(form), QStringLiteral("编译完成。"));
    QCOMPARE(ReadBytes(m_workspace->path("src/boot.bin")), QByteArray("\x55\xAA"));
}

void TestAssembling::unnamedDocumentIsNamedThroughTheSaveDialog() {
    SetCompilerPath(m_nasm.toStdString());
    TForm1 form; // starts with one new, unnamed document
    TDocWin* doc = form.ActiveDoc();
    QVERIFY(doc->FileName.isEmpty());
    Retype(doc->Editor, "db 0x55, 0xAA\r\n");

    // The proposed name "新文件1" gets the extension of the assembly sources' filter, chosen first.
    const QString folder = m_workspace->path("src");
    QDir().mkpath(folder);
    // The proposed name is accepted as it stands and just the folder is changed, so the extension
    // checked below has to come from the form or its dialog.
    m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        static_cast<QDialog*>(dialog)->accept(); // public there, protected in QFileDialog
    });
    form.MenuItem5Click();

    QCOMPARE(m_modals->texts(), QStringList{"SaveDialog1"});
    const QString target = folder + QStringLiteral("/新文件1.asm");
    // The document takes over the chosen name, and the outputs are named after it like those of a
    // document that was opened from disk.
    QCOMPARE(doc->FileName, QDir::toNativeSeparators(target));
    QCOMPARE(ReadBytes(target), QByteArray("db 0x55, 0xAA\r\n"));
    QCOMPARE(MemoText(form), QStringLiteral("编译完成。"));
    QCOMPARE(ReadBytes(folder + "/新文件1.bin"), QByteArray("\x55\xAA"));
    QVERIFY(QFileInfo::exists(folder + "/新文件1.lst"));
}

void TestAssembling::cancelledSaveDialogChangesNothing() {
    SetCompilerPath(m_nasm.toStdString());
    TForm1 form;
    TDocWin* doc = form.ActiveDoc();
    Retype(doc->Editor, "db 0x55\r\n");
    form.Memo1->setPlainText("earlier output");
    // The listing is taken before the command and compared afterwards, so a file created despite
    // the cancelled dialog is noticed.
    const QStringList before = QDir(m_workspace->path("")).entryList(QDir::AllEntries);

    m_modals->then<QFileDialog>(ModalScript::Dismiss);
    form.MenuItem5Click();
    QCOMPARE(m_modals->texts(), QStringList{"SaveDialog1"});
    QCOMPARE(MemoText(form), QString("earlier output"));
    QVERIFY(doc->FileName.isEmpty());
    QVERIFY(doc->Editor->isModified());
    QCOMPARE(QDir(m_workspace->path("")).entryList(QDir::AllEntries), before);
}

void TestAssembling::failedSaveStopsTheRun() {
    // This script prints its arguments, so the memo would change if it were run. The unchanged
    // memo below is thus the proof that the failed save stopped the command.
    SetCompilerPath(standIn("print-args.sh").toStdString());
    const QString path = source("gone/boot.asm", "db 1\n");
    TForm1 form;
    form.DoLoadFile(path, QString());
    TDocWin* doc = form.ActiveDoc();
    Retype(doc->Editor, "db 2\r\n");
    // With its folder gone, the file cannot be written. The document has to stay modified, as the
    // text now exists in the editor alone.
    QVERIFY(QDir(m_workspace->path("gone")).removeRecursively());
    form.Memo1->setPlainText("earlier output");

    m_modals->press("继续");
    form.MenuItem5Click();
    // The count is checked first, because the next line reads the first element.
    QCOMPARE(m_modals->texts().size(), 1);
    QVERIFY2(m_modals->texts()[0].contains("boot.asm"), qPrintable(m_modals->texts()[0]));
    QCOMPARE(MemoText(form), QString("earlier output"));
    QVERIFY(doc->Editor->isModified());
}

void TestAssembling::failedRunLeavesNoOutputs_data() {
    // What the shell does before it runs NASM: nothing, fail at once, or limit the size of the
    // files NASM writes (in blocks of 512 bytes), which kills it with SIGXFSZ. (With that signal
    // ignored nothing fails: NASM does not notice that the listing's writes fail, and succeeds.)
    QTest::addColumn<QString>("shellLine");
    // A tmpfs of that many KiB holds the source's folder; 0 for none.
    QTest::addColumn<int>("diskKiB");
    // The outputs of an earlier run, there before this one.
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QString>("told"); // in the memo
    QTest::addColumn<QStringList>("left");
    const QStringList source{"big.asm"};
    // The disk of 32 KiB has room for the source of about 12 KB but not for the listing of about
    // 52 KB on top, so nasm fails halfway through writing.
    QTest::newRow("full disk") << QString() << 32 << false << "write error on output file"
                               << source;
    // 16 blocks of 512 bytes are 8192 bytes: enough for the binary of about 3 KB, too little for
    // the listing. Signal 25 is SIGXFSZ on Linux.
    QTest::newRow("file size limit, compiler killed")
        << "ulimit -f 16" << 0 << false << "编译器被信号 25 终止。" << source;
    QTest::newRow("failed before writing, earlier outputs kept")
        << "exit 1" << 0 << true << "编译结束，退出码 1。"
        << QStringList{"big.asm", "big.bin", "big.lst"};
}

// NASM fails after it has written part of its listing: nothing of what it wrote stays beside
// the source. What it did not write, an earlier run's outputs, stays.
void TestAssembling::failedRunLeavesNoOutputs() {
    QFETCH(QString, shellLine);
    QFETCH(int, diskKiB);
    QFETCH(bool, earlier);
    QFETCH(QString, told);
    QFETCH(QStringList, left);
    const QString folder = m_workspace->path("project");
    QVERIFY(QDir().mkpath(folder));
    if (diskKiB > 0) {
        if (::geteuid() != 0)
            QSKIP("only root can mount a small disk");
        const QByteArray options = "size=" + QByteArray::number(diskKiB) + "k";
        // The mount has to come before the source is written, as it would hide files already in
        // the folder. On failure the row is skipped before the guard below exists, so nothing is
        // unmounted that was not mounted.
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0)
            QSKIP("no tmpfs can be mounted here");
    }
    // Runs when the function is left, which is before cleanup() drops the workspace. MNT_DETACH
    // takes the mount out of the tree even if something still holds a file there open.
    const auto unmount = qScopeGuard([&] {
        if (diskKiB > 0)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    });
    // About 12 KB of source, whose listing takes 52 KB and its binary 3 KB.
    QByteArray text = "org 7c00h\n";
    // Each instruction takes 3 bytes, so the binary has 3000. The source comes to 11,900 bytes: 10
    // for the first line, 9 per instruction line without its number, and 2890 digits.
    for (int i = 0; i < 1000; ++i)
        text += "mov ax, " + QByteArray::number(i) + "\n";
    const QString path = source("project/big.asm", text);
    if (earlier) {
        m_workspace->write("project/big.bin", "an earlier binary");
        m_workspace->write("project/big.lst", "an earlier listing");
    }
    // exec lets nasm take the shell's place in the same process, so a signal that kills nasm is
    // seen as the compiler's own end. Without it the shell would turn the signal into an exit
    // code. "$@" hands the arguments on unsplit.
    const QString compiler =
        m_workspace->write("compiler.sh", "#!/bin/sh\n" + shellLine.toUtf8() + "\nexec '" +
                                              m_nasm.toUtf8() + "' \"$@\"\n");
    QVERIFY(QFile::setPermissions(compiler, QFile::ReadOwner | QFile::ExeOwner));
    SetCompilerPath(compiler.toStdString());
    TForm1 form;
    form.DoLoadFile(path, QString());
    form.MenuItem5Click();

    QVERIFY2(MemoText(form).contains(told), qPrintable(MemoText(form)));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    // That the file exists is not enough: its content must still be that of the earlier run.
    if (earlier)
        QCOMPARE(m_workspace->read("project/big.lst"), QByteArray("an earlier listing"));
}

// Provides main() with a QApplication, which the forms need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestAssembling)
#include "tst_assembling.moc"
