/*
 * Checks the way from a source path and a stored compiler setting to a NASM command line, and from
 * NASM's raw output back to lines of text. All tests but the last are table-driven: a slot ending
 * in _data fills the rows, then Qt Test calls the slot of the same name once per row, and QFETCH
 * picks the columns by name. The two split functions return a bool and fill two output strings, so
 * their tests also look at what the strings hold after a failure. The decoder tests push byte
 * chunks through one decoder object and compare the collected lines.
 */
#include "assembling/NasmInvocation.h"
#include "assembling/SplitPath.h"
#include "support/StdString.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Paths in the tables are written with "/"; the functions split at the native separator.
std::string Native(const char* path) {
    // On Windows "/src/" becomes "\src\"; where "/" is the native separator the text comes back
    // unchanged.
    return QDir::toNativeSeparators(QString::fromUtf8(path)).toStdString();
}

QString NativeQ(const char* path) {
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

// The separator of the other platform, which must not split anything here.
#ifdef _WIN32
constexpr const char* ForeignPath = "C:/work/boot.asm";
#else
// Holds no "/", so a split at the native separator finds nothing here and has to fail.
constexpr const char* ForeignPath = "C:\\work\\boot.asm";
#endif

QStringList DecodeAll(const QList<QByteArray>& chunks, unsigned codePage) {
    // One decoder serves all chunks, because it holds the unfinished end of one chunk until the
    // next arrives. A new decoder for each chunk would break every line that is cut.
    NasmOutputDecoder decoder(codePage);
    QStringList lines;
    for (const QByteArray& chunk : chunks)
        lines += decoder.take(std::string_view(chunk.constData(), chunk.size()));
    // Output may stop without a line end; finish() hands over what is still held. After the chunk
    // "ning: x\r\nnext" it is the call that yields "next".
    lines += decoder.finish();
    return lines;
}

template <std::size_t N> QByteArray BytesOf(const char (&literal)[N]) {
    // N counts the closing NUL of the literal, hence N - 1. The size must be passed, since
    // QByteArray(const char*) stops at the first NUL and would turn "be\0fore" into "be".
    return QByteArray(literal, N - 1);
}

} // namespace

// Qt Test pairs a test with its table by name alone, so a test and its _data slot must be renamed
// together.
class TestAssemblingCore : public QObject {
    Q_OBJECT
private slots:
    void splitPath_data();
    void splitPath();
    void splitExt_data();
    void splitExt();
    void compilerPath_data();
    void compilerPath();
    void invocation_data();
    void invocation();
    void decoder_data();
    void decoder();
    void decoderKeepsLinesWholeWhereverChunksAreCut();
};

void TestAssemblingCore::splitPath_data() {
    // Rows with split false expect "kept" in both outputs, the text the test puts there before the
    // call.
    QTest::addColumn<std::string>("path");
    QTest::addColumn<bool>("split");
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("name");

    QTest::newRow("plain") << Native("/work/os/boot.asm") << true << Native("/work/os/")
                           << std::string("boot.asm");
    // Only separators count when a path is split, so the dot in the folder has no effect and the
    // name is "boot".
    QTest::newRow("dots in folder")
        << Native("/work/os.lab/boot") << true << Native("/work/os.lab/") << std::string("boot");
    QTest::newRow("dots in name") << Native("/src/a.b.asm") << true << Native("/src/")
                                  << std::string("a.b.asm");
    // The folder keeps its closing separator, which is why a file in the root gives "/" and not an
    // empty string.
    QTest::newRow("root") << Native("/boot.asm") << true << Native("/") << std::string("boot.asm");
    // This still counts as a split: the call returns true and the name is empty.
    QTest::newRow("trailing separator")
        << Native("/work/os/") << true << Native("/work/os/") << std::string();
    QTest::newRow("spaces and Chinese")
        << Native("/作业/我的 程序/引导 扇区.asm") << true << Native("/作业/我的 程序/")
        << std::string("引导 扇区.asm");
    QTest::newRow("no separator") << std::string("boot.asm") << false << std::string("kept")
                                  << std::string("kept");
    QTest::newRow("empty") << std::string() << false << std::string("kept") << std::string("kept");
    QTest::newRow("other platform's separator")
        << std::string(ForeignPath) << false << std::string("kept") << std::string("kept");
}

void TestAssemblingCore::splitPath() {
    QFETCH(std::string, path);
    QFETCH(bool, split);
    QFETCH(std::string, folder);
    QFETCH(std::string, name);

    // Preset marks make both outcomes visible: a failed split must leave the two strings alone, a
    // successful one must overwrite both, even with an empty name.
    std::string gotFolder = "kept";
    std::string gotName = "kept";
    QCOMPARE(SplitPath(path, gotFolder, gotName), split);
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
}

void TestAssemblingCore::splitExt_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("split");
    QTest::addColumn<std::string>("base");
    QTest::addColumn<std::string>("ext");

    QTest::newRow("plain") << std::string("boot.asm") << true << std::string("boot")
                           << std::string("asm");
    // The last dot decides, so "a.b.asm" gives "a.b" and "asm". The dot itself lands in neither
    // part.
    QTest::newRow("two dots") << std::string("a.b.asm") << true << std::string("a.b")
                              << std::string("asm");
    // An empty extension after a dot is a success, while "boot" without a dot returns false.
    QTest::newRow("dot at the end")
        << std::string("boot.") << true << std::string("boot") << std::string();
    // The base may be empty. The invocation row "only dot first" shows how such a name still gets
    // usable output names.
    QTest::newRow("dot first") << std::string(".asm") << true << std::string()
                               << std::string("asm");
    QTest::newRow("Chinese") << std::string("引导 扇区.汇编") << true << std::string("引导 扇区")
                             << std::string("汇编");
    QTest::newRow("no dot") << std::string("boot") << false << std::string("kept")
                            << std::string("kept");
    QTest::newRow("empty") << std::string() << false << std::string("kept") << std::string("kept");
}

void TestAssemblingCore::splitExt() {
    QFETCH(std::string, name);
    QFETCH(bool, split);
    QFETCH(std::string, base);
    QFETCH(std::string, ext);

    // The same preset marks as in splitPath(): they must survive a name without a dot.
    std::string gotBase = "kept";
    std::string gotExt = "kept";
    QCOMPARE(SplitExt(name, gotBase, gotExt), split);
    QCOMPARE(gotBase, base);
    QCOMPARE(gotExt, ext);
}

void TestAssemblingCore::compilerPath_data() {
    QTest::addColumn<std::string>("stored");
    QTest::addColumn<std::string>("cleaned");

    QTest::newRow("plain") << std::string("/usr/bin/nasm") << std::string("/usr/bin/nasm");
    // Control bytes such as 0x01 and 0x1F are trimmed at the ends just like blanks, tabs and line
    // ends.
    QTest::newRow("blanks and controls around")
        << std::string(" \t\x01/usr/bin/nasm \x1f\r\n") << std::string("/usr/bin/nasm");
    QTest::newRow("inner blanks kept")
        << std::string(" /opt/my nasm/nasm ") << std::string("/opt/my nasm/nasm");
    // Bytes of 128 and more are parts of characters, not blanks.
    QTest::newRow("non-ASCII at both ends")
        << std::string("编译器/nasmé") << std::string("编译器/nasmé");
    QTest::newRow("quoted") << std::string("\"/opt/my nasm/nasm\"")
                            << std::string("/opt/my nasm/nasm");
    // The blanks must go first; only then do the quotes stand at both ends, where they can be
    // recognised as a pair.
    QTest::newRow("quoted inside blanks")
        << std::string("  \"/opt/nasm\"\t") << std::string("/opt/nasm");
    // One pair is removed and no more, so the inner quotes stay part of the path.
    QTest::newRow("only one pair of quotes")
        << std::string("\"\"/opt/nasm\"\"") << std::string("\"/opt/nasm\"");
    // A quote at one end only is no pair and stays.
    QTest::newRow("one quote only") << std::string("\"/opt/nasm") << std::string("\"/opt/nasm");
    QTest::newRow("quotes inside")
        << std::string("/opt/\"x\"/nasm") << std::string("/opt/\"x\"/nasm");
    QTest::newRow("empty") << std::string() << std::string();
    QTest::newRow("blanks only") << std::string(" \t \x01") << std::string();
    // 0x7F lies above the blank (0x20), so it is not trimmed although it is a control character
    // too.
    QTest::newRow("DEL is no blank") << std::string(" \x7f ") << std::string("\x7f");
    QTest::newRow("empty quotes") << std::string(" \"\" ") << std::string();
    // A single character cannot be both the opening and the closing quote, so nothing is removed.
    QTest::newRow("a lone quote") << std::string("\"") << std::string("\"");
}

void TestAssemblingCore::compilerPath() {
    QFETCH(std::string, stored);
    QFETCH(std::string, cleaned);
    QCOMPARE(CleanCompilerPath(stored), cleaned);
}

void TestAssemblingCore::invocation_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");

    // The source goes in as a bare name and its folder becomes the working folder, so the relative
    // .lst and .bin names land beside the source.
    QTest::newRow("plain") << NativeQ("/src/boot.asm")
                           << QStringList{"-fbin", "boot.asm", "-lboot.lst", "-oboot.bin"}
                           << NativeQ("/src/");
    QTest::newRow("dots in name") << NativeQ("/src/a.b.asm")
                                  << QStringList{"-fbin", "a.b.asm", "-la.b.lst", "-oa.b.bin"}
                                  << NativeQ("/src/");
    QTest::newRow("dots in folder, no extension")
        << NativeQ("/lab.1/boot") << QStringList{"-fbin", "boot", "-lboot.lst", "-oboot.bin"}
        << NativeQ("/lab.1/");
    // NASM would read a name starting with "-" as an option, so "./" is put in front. The output
    // names need no such prefix, because they are joined to -l and -o.
    QTest::newRow("leading dash") << NativeQ("/src/-boot.asm")
                                  << QStringList{"-fbin", NativeQ("./-boot.asm"), "-l-boot.lst",
                                                 "-o-boot.bin"}
                                  << NativeQ("/src/");
    QTest::newRow("spaces and Chinese")
        << NativeQ("/作业/我的 程序/引导 扇区.asm")
        << QStringList{"-fbin", "引导 扇区.asm", "-l引导 扇区.lst", "-o引导 扇区.bin"}
        << NativeQ("/作业/我的 程序/");
    // The arguments are separate list elements, not one command line, so blanks, "&", "$(" and
    // quotes are expected without any escaping.
    QTest::newRow("shell characters") << NativeQ("/a;b/x&y $(z) \"q\".asm")
                                      << QStringList{"-fbin", "x&y $(z) \"q\".asm",
                                                     "-lx&y $(z) \"q\".lst", "-ox&y $(z) \"q\".bin"}
                                      << NativeQ("/a;b/");
    // The base of ".asm" is empty and would give the names ".lst" and ".bin"; the whole name is
    // used as the base instead, giving ".asm.lst".
    QTest::newRow("only dot first")
        << NativeQ("/src/.asm") << QStringList{"-fbin", ".asm", "-l.asm.lst", "-o.asm.bin"}
        << NativeQ("/src/");
    QTest::newRow("no folder") << QString("boot.asm")
                               << QStringList{"-fbin", "boot.asm", "-lboot.lst", "-oboot.bin"}
                               << QString();
}

void TestAssemblingCore::invocation() {
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);

    // The program path contains a blank and must come back without added quotes.
    const NasmInvocation invocation = MakeNasmInvocation("/opt/my nasm/nasm", source);
    QCOMPARE(invocation.program, QString("/opt/my nasm/nasm"));
    QCOMPARE(invocation.arguments, arguments);
    QCOMPARE(invocation.workingFolder, folder);
}

void TestAssemblingCore::decoder_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << QList<QByteArray>{"a\nb\n"} << 1252u << QStringList{"a", "b"};
    QTest::newRow("CR LF") << QList<QByteArray>{"a\r\nb\r\n"} << 1252u << QStringList{"a", "b"};
    QTest::newRow("empty lines kept")
        << QList<QByteArray>{"\n\r\n"} << 1252u << QStringList{"", ""};
    QTest::newRow("line cut across chunks")
        << QList<QByteArray>{"boot.asm:1: war", "ning: x\r\nnext"} << 1252u
        << QStringList{"boot.asm:1: warning: x", "next"};
    // The first chunk ends in CR and its LF opens the next one, so they must be joined before the
    // line is closed. The last line "b\r" gets no LF and still loses its CR.
    QTest::newRow("CR and LF in different chunks")
        << QList<QByteArray>{"a\r", "\nb\r"} << 1252u << QStringList{"a", "b"};
    // NUL bytes add nothing to a line wherever they stand: inside "before", after its LF, or at
    // the start of the next chunk.
    QTest::newRow("NUL bytes dropped")
        << QList<QByteArray>{BytesOf("be\0fore\n\0"), BytesOf("\0after\n")} << 1252u
        << QStringList{"before", "after"};
    QTest::newRow("nothing") << QList<QByteArray>{} << 1252u << QStringList{};
    // Nothing remains once the NUL bytes are dropped, and an empty rest is no line. An empty line
    // counts only when a line end closes it.
    QTest::newRow("NUL bytes only") << QList<QByteArray>{BytesOf("\0\0")} << 1252u << QStringList{};
    QTest::newRow("GBK under 936") << QList<QByteArray>{"\xBA\xBA\xD7\xD6.asm:3: error\r\n"} << 936u
                                   << QStringList{"汉字.asm:3: error"};
    QTest::newRow("GBK character cut across chunks")
        << QList<QByteArray>{"\xBA", "\xBA\xD7\xD6\n"} << 936u << QStringList{"汉字"};
    // E6 B1 89 is one character. Decoded chunk by chunk, both halves would be invalid UTF-8 and
    // fall back to GBK.
    QTest::newRow("UTF-8 cut across chunks under 936")
        << QList<QByteArray>{"\xE6\xB1", "\x89\n"} << 936u << QStringList{"汉"};
    // The choice between UTF-8 and the code page is made per line: the first line is valid UTF-8,
    // the second is not and is read as GBK.
    QTest::newRow("each line decoded alone")
        << QList<QByteArray>{"\xE6\xB1\x89\n\xBA\xBA\n"} << 936u << QStringList{"汉", "汉"};
    QTest::newRow("cp1252") << QList<QByteArray>{"caf\xE9\n"} << 1252u << QStringList{"café"};
    // C3 A9 could also be read as two cp1252 characters, so the row holds only if UTF-8 is tried
    // first.
    QTest::newRow("UTF-8 wins over cp1252")
        << QList<QByteArray>{"caf\xC3\xA9\n"} << 1252u << QStringList{"café"};
    // C0 AF is a two-byte form of "/", which UTF-8 forbids. The line therefore falls back to
    // cp1252, where the bytes are "À" and "¯".
    QTest::newRow("overlong UTF-8 is not UTF-8")
        << QList<QByteArray>{"\xC0\xAF\n"} << 1252u << QStringList{"À¯"};
    QTest::newRow("byte order mark kept") << QList<QByteArray>{"\xEF\xBB\xBFx\n"} << 1252u
                                          << QStringList{QChar(0xFEFF) + QString("x")};
}

void TestAssemblingCore::decoder() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(uint, codePage);
    QFETCH(QStringList, lines);
    QCOMPARE(DecodeAll(chunks, codePage), lines);
}

void TestAssemblingCore::decoderKeepsLinesWholeWhereverChunksAreCut() {
    QStringList expected;
    QByteArray output;
    for (int i = 1; i <= 2000; ++i) {
        // arg() replaces both %1 with the same number, so a lost, doubled or swapped line shows up
        // in the comparison.
        const QString line = QStringLiteral("引导.asm:%1: warning: 第 %1 行 [-w+other]").arg(i);
        expected << line;
        output += line.toUtf8() + (i % 3 ? "\r\n" : "\n");
    }
    // Fixed seed: the same cuts every run, among them cuts inside characters and in CR LF.
    QRandomGenerator random(20240501);
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < output.size();) {
        // The upper bound is exclusive, so sizes run from 1 to 4096; mid() shortens the last chunk
        // to what is left.
        const qsizetype size = random.bounded(1, 4097);
        chunks << output.mid(at, size);
        at += size;
    }
    // Guards the test itself: 2000 lines of more than 40 bytes make over 80,000 bytes, and chunks
    // of at most 4096 bytes must then number about 20 or more.
    QVERIFY(chunks.size() > 10);
    // The text is UTF-8 and 936 only the fallback. A character decoded in two halves would be read
    // as GBK and differ from the expected line.
    QCOMPARE(DecodeAll(chunks, 936), expected);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestAssemblingCore)
#include "tst_assembling_core.moc"
