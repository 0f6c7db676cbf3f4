/*
 * Feeds single lines of assembler output to ParseNasmMessage() and file names to
 * ResolveMessageFile(), and compares what comes back. The rows come from the _data functions, and
 * Qt Test runs the test of the same name once per row, where QFETCH picks the columns up by name.
 * Lines that must be taken apart and lines that must be refused have separate tables, as the
 * parser answers with an optional. The paths are compared as strings, and the tests create no
 * files for them.
 */
#include "assembling/NasmMessage.h"

#include <QDir>
#include <QTest>

// Test data is stored by metatype, so the enum has to be one before it can be a column and be
// fetched again.
Q_DECLARE_METATYPE(NasmMessageKind)

class TestNasmMessage : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void notAMessage_data();
    void notAMessage();
    void resolve_data();
    void resolve();
};

// A message that names no line is expected with number 0, so 0 stands for "no line" and not for a
// first line.
void TestNasmMessage::parse_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("number");
    QTest::addColumn<NasmMessageKind>("kind");
    QTest::addColumn<QString>("text");

    const auto error = NasmMessageKind::Error;
    const auto warning = NasmMessageKind::Warning;
    QTest::newRow("error") << "boot.asm:3: error: parser: instruction expected"
                           << "boot.asm" << 3 << error << "parser: instruction expected";
    // The bracketed tag at the end stays part of the text; it is not cut off.
    QTest::newRow("warning with its tag")
        << "boot.asm:12: warning: byte data exceeds bounds [-w+number-overflow]"
        << "boot.asm" << 12 << warning << "byte data exceeds bounds [-w+number-overflow]";
    QTest::newRow("fatal") << "m.asm:3: fatal: zz"
                           << "m.asm" << 3 << NasmMessageKind::Fatal << "zz";
    QTest::newRow("note") << "m.asm:7: note: see here"
                          << "m.asm" << 7 << NasmMessageKind::Note << "see here";
    QTest::newRow("included file in a folder")
        << "inc/a b.inc:2: error: invalid combination of opcode and operands"
        << "inc/a b.inc" << 2 << error << "invalid combination of opcode and operands";
    QTest::newRow("dots") << "os.lab/boot.sys.asm:40: error: x"
                          << "os.lab/boot.sys.asm" << 40 << error << "x";
    QTest::newRow("spaces and Chinese")
        << QStringLiteral("我的 作业/引导 扇区.asm:5: warning: 注意")
        << QStringLiteral("我的 作业/引导 扇区.asm") << 5 << warning << QStringLiteral("注意");
    QTest::newRow("drive letter") << "C:\\a b\\x.asm:12: error: symbol `x' not defined"
                                  << "C:\\a b\\x.asm" << 12 << error << "symbol `x' not defined";
    QTest::newRow("colon and digits in the name") << "a:1: b.asm:2: warning: w"
                                                  << "a:1: b.asm" << 2 << warning << "w";
    QTest::newRow("name ends in digits") << "lab2:9: error: e"
                                         << "lab2" << 9 << error << "e";
    // %error prints the user's text, which may look like another message.
    QTest::newRow("message inside the text")
        << "boot.asm:4: error: see x.asm:9: warning: y"
        << "boot.asm" << 4 << error << "see x.asm:9: warning: y";
    // Nothing follows the kind's colon, not even a blank, and the line still counts as a message
    // with an empty text.
    QTest::newRow("empty text") << "boot.asm:4: error:"
                                << "boot.asm" << 4 << error << "";
    QTest::newRow("no line") << "m4.asm: fatal: unable to open output file `foo/x.bin'"
                             << "m4.asm" << 0 << NasmMessageKind::Fatal
                             << "unable to open output file `foo/x.bin'";
    QTest::newRow("program's own message")
        << "nasm: fatal: unable to open input file `x.asm' No such file or directory"
        << "nasm" << 0 << NasmMessageKind::Fatal
        << "unable to open input file `x.asm' No such file or directory";
    // 12345678901 is above 2147483647, the largest 32-bit int. The digits then stay in the file
    // name and the line is 0, instead of a wrapped number.
    QTest::newRow("line number too long for one") << "boot.asm:12345678901: error: e"
                                                  << "boot.asm:12345678901" << 0 << error << "e";
    // Digits count as a line number after a colon; here they belong to the name.
    QTest::newRow("digits without a colon before them") << "boot12: error: e"
                                                        << "boot12" << 0 << error << "e";
    // Lines about a .disk file carry no kind word. They are taken as errors, and their text starts
    // right after the number's colon and blank.
    QTest::newRow("disk layout") << QStringLiteral("c08.disk:3: 扇区号不是数字：x") << "c08.disk"
                                 << 3 << error << QStringLiteral("扇区号不是数字：x");
    QTest::newRow("disk layout in a named folder")
        << QStringLiteral("第八章 ch8.disk:12: 缺少源文件名") << QStringLiteral("第八章 ch8.disk")
        << 12 << error << QStringLiteral("缺少源文件名");
}

// QVERIFY leaves the function when there is no message, so the optional is not dereferenced while
// empty.
void TestNasmMessage::parse() {
    QFETCH(QString, line);
    QFETCH(QString, file);
    QFETCH(int, number);
    QFETCH(NasmMessageKind, kind);
    QFETCH(QString, text);

    const std::optional<NasmMessage> message = ParseNasmMessage(line);
    QVERIFY(message.has_value());
    QCOMPARE(message->file.toString(), file);
    QCOMPARE(message->line, number);
    QCOMPARE(message->kind, kind);
    QCOMPARE(message->text.toString(), text);
}

void TestNasmMessage::notAMessage_data() {
    QTest::addColumn<QString>("line");

    QTest::newRow("empty") << "";
    QTest::newRow("closing message") << QStringLiteral("编译完成。");
    QTest::newRow("failed start") << QStringLiteral(
        "无法启动编译器：/usr/bin/nasm：No such file or directory");
    // File and line are there, but "..." stands where the kind should, so the line is refused.
    QTest::newRow("macro context") << "m9.asm:2: ... from macro `foo' defined here";
    // A kind needs a name before it; an empty one is not enough.
    QTest::newRow("kind with nothing before") << ": error: e";
    QTest::newRow("kind at the start") << "error: e";
    QTest::newRow("no space before the kind") << "boot.asm:3:error: e";
    QTest::newRow("no colon after the kind") << "boot.asm:3: error e";
    // Kinds are matched by case, so "Error" is not "error".
    QTest::newRow("another case") << "boot.asm:3: Error: e";
    QTest::newRow("unknown kind") << "boot.asm:3: panic: e";
    QTest::newRow("layout without a line") << "c08.disk: e";
    // Without a kind word, the blank after the number is part of what marks a layout message.
    QTest::newRow("layout line without its blank") << "c08.disk:3:e";
    QTest::newRow("layout without a name") << ".disk:3: e";
}

void TestNasmMessage::notAMessage() {
    QFETCH(QString, line);
    QVERIFY(!ParseNasmMessage(line).has_value());
}

// The folder goes in with the platform's separators while the expected path has forward slashes,
// so on Windows the rows also check the conversion.
void TestNasmMessage::resolve_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("resolved");

    const QString folder = QDir::toNativeSeparators(QDir::rootPath() + "work/os lab/");
    const QString base = QDir::rootPath() + "work/os lab/";
    QTest::newRow("name") << "boot.asm" << folder << base + "boot.asm";
    QTest::newRow("subfolder") << QDir::toNativeSeparators("inc/a b.inc") << folder
                               << base + "inc/a b.inc";
    // The ".." is folded away: "work/os lab/" and "../lib/x.inc" give "work/lib/x.inc".
    QTest::newRow("parent folder")
        << "../lib/x.inc" << folder << QDir::rootPath() + "work/lib/x.inc";
    QTest::newRow("folder without a final separator")
        << QStringLiteral("引导.asm") << QDir::toNativeSeparators(QDir::rootPath() + "work/os lab")
        << base + QStringLiteral("引导.asm");
    // An absolute name ignores the folder but is still tidied: "lib/./x.inc" becomes "lib/x.inc".
    QTest::newRow("absolute") << QDir::toNativeSeparators(QDir::rootPath() + "lib/./x.inc")
                              << folder << QDir::rootPath() + "lib/x.inc";
    // Qt takes paths that begin with a colon as resources, so this name has to be joined to the
    // folder as an ordinary file name.
    QTest::newRow("leading colon is no resource") << ":odd.asm" << folder << base + ":odd.asm";
    // With no folder to start from the answer is empty, rather than a path relative to the current
    // directory.
    QTest::newRow("relative, folder unknown") << "boot.asm"
                                              << ""
                                              << "";
    // An empty name must not resolve to the folder itself.
    QTest::newRow("no name") << "" << folder << "";
}

void TestNasmMessage::resolve() {
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveMessageFile(file, folder), resolved);
}

// Runs without an application object, as the tests handle nothing but strings and paths.
QTEST_APPLESS_MAIN(TestNasmMessage)
#include "tst_nasm_message.moc"
