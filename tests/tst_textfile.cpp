// Source files in and out of the editor. Large files go in as blocks of whole lines, which must
// give exactly what reading the whole file at once gives.
#include "platform/editor/SourceEditor.h"
#include "platform/files/RegularFile.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MiB = 1 << 20;

// Records how the text arrives.
class RecordingSink : public TextSink {
public:
    std::vector<std::size_t> reserved; // one entry per call
    std::vector<std::size_t> pieces;
    std::string text;
    bool reservedBeforeText = true;

    void reserve(std::size_t bytes) override {
        reservedBeforeText = reservedBeforeText && text.empty();
        reserved.push_back(bytes);
    }
    void append(std::string_view utf8) override {
        pieces.push_back(utf8.size());
        text.append(utf8);
    }
    void restart() override {
        ++restarts;
        pieces.clear();
        text.clear();
    }
    void progress(qint64 done, qint64 /*total*/) override { read = done; }
    int restarts = 0;
    qint64 read = 0; // bytes read from the file, all passes together
};

// Lines of the given break until the text is about `bytes` long.
std::string Lines(std::size_t bytes, std::string_view lineBreak) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n)
        text += "    mov ax, " + std::to_string(n) + " ; 第" + std::to_string(n) + "行" +
                std::string(lineBreak);
    return text;
}

// The rules applied to the whole text at once: detect, then decode and normalise.
std::string WholeText(const std::string& bytes, const std::string& encoding, bool& dropped) {
    std::string text = bytes;
    if (encoding == "ucs2le" || encoding == "ucs2be") {
        text = DecodeToUTF8(text, encoding, &dropped);
        // The mark is not part of the text.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        NormalizeLineBreaks(text);
    } else {
        NormalizeLineBreaks(text);
        text = DecodeToUTF8(text, encoding, &dropped);
    }
    return text;
}

// The breaks of the text as the file has them (UTF-16 decoded first), one by one.
LineBreakCount BreaksOf(const std::string& bytes, const std::string& encoding) {
    const std::string text =
        encoding == "ucs2le" || encoding == "ucs2be" ? DecodeToUTF8(bytes, encoding) : bytes;
    LineBreakCount count;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++count.crlf;
            ++i;
        } else if (text[i] == '\r') {
            ++count.cr;
        } else if (text[i] == '\n') {
            ++count.lf;
        }
    }
    return count;
}

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void breaksBecomeCrLf_data();
    void breaksBecomeCrLf();
    void blocksGiveWhatTheWholeFileGives_data();
    void blocksGiveWhatTheWholeFileGives();
    void loadedTextReplacesAllAndCannotBeUndone();
    void aLateBlockNotUTF8StartsTheEditorOver();
    void encodedTextEndsWithABreak_data();
    void encodedTextEndsWithABreak();
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
};

void TestTextFile::breaksBecomeCrLf_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("normalised"); // empty: as it was, nothing to change
    QTest::newRow("CR LF already") << QByteArray("a\r\nb\r\n") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("every kind, LF CR, CR CR LF")
        << QByteArray("a\rb\r\nc\nd\n\r\re\r\r\n\n")
        << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\n\r\ne\r\n\r\n\r\n");
    QTest::newRow("no last break") << QByteArray("a\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("no break at all") << QByteArray("abc") << QByteArray("abc\r\n");
    QTest::newRow("breaks only") << QByteArray("\n\n\r") << QByteArray("\r\n\r\n\r\n");
    const QByteArray run(100000, 'x');
    QTest::newRow("a long run, then LF, then none")
        << run + '\n' + run << run + "\r\n" + run + "\r\n";
    // LF text is made CR LF sixteen bytes at a time: an LF at each place in them, and LFs in a
    // row.
    QByteArray lines;
    QByteArray crlf;
    for (int length = 0; length < 40; ++length) {
        lines += QByteArray(length, 'x') + "\n\n";
        crlf += QByteArray(length, 'x') + "\r\n\r\n";
    }
    QTest::newRow("LF lines of every length, blank ones between")
        << lines + "end" << crlf + "end\r\n";
}

void TestTextFile::breaksBecomeCrLf() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, normalised);
    std::string changed = text.toStdString();
    QCOMPARE(NormalizeLineBreaks(changed), !normalised.isEmpty());
    QCOMPARE(QByteArray::fromStdString(changed), normalised.isEmpty() ? text : normalised);
}

void TestTextFile::blocksGiveWhatTheWholeFileGives_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding"); // "" guesses, with cp1252 as the system default
    QTest::addColumn<int>("startsOver");   // the sink's restarts

    const std::string crlf = Lines(3 * MiB, "\r\n");
    const std::string lf = Lines(3 * MiB, "\n");
    QTest::newRow("UTF-8, CR LF") << QByteArray::fromStdString(crlf) << "" << 0;
    QTest::newRow("UTF-8, LF only") << QByteArray::fromStdString(lf) << "" << 0;
    QTest::newRow("no break at the end") << QByteArray::fromStdString(lf + "end") << "" << 0;
    // Blocks end after an LF; a lone CR or a CR LF just before the cut must stay as it was.
    std::string mixed = lf;
    for (std::size_t at = MiB - 100; at < mixed.size(); at += MiB / 2) {
        const std::size_t lineStart = mixed.find('\n', at) + 1; // four blanks follow
        mixed.replace(lineStart, 3, "\r\n\r");
    }
    QTest::newRow("CR, LF and LF CR near every block end")
        << QByteArray::fromStdString(mixed) << "" << 0;
    QTest::newRow("a line longer than a block")
        << QByteArray::fromStdString(lf.substr(0, lf.find('\n', 1000) + 1) +
                                     std::string(2 * MiB, 'x') + "\n" + lf)
        << "" << 0;
    QTest::newRow("CR breaks only, no LF at all")
        << QByteArray::fromStdString(Lines(2 * MiB, "\r")) << "" << 0;
    QTest::newRow("not UTF-8 only in the last block")
        << QByteArray::fromStdString(crlf + "caf\xE9\r\n") << "" << 1;
    QTest::newRow("not UTF-8 in the first block")
        << QByteArray::fromStdString("caf\xE9\r\n" + crlf) << "" << 0;
    QTest::newRow("not UTF-8 in a first block without NUL, UTF-16 after it")
        << QByteArray("caf\xE9\r\n") + QByteArray("a\0", 2).repeated(1000) << "" << 0;
    QTest::newRow("byte-order mark") << QByteArray::fromStdString("\xEF\xBB\xBF" + lf) << "" << 0;
    QTest::newRow("byte-order mark asked for, missing")
        << QByteArray::fromStdString("\n" + lf) << "utf8bom" << 0;
    QTest::newRow("directive") << QByteArray::fromStdString("{%encoding cp1251}\n" + lf) << "" << 0;
    const std::string utf16 = ConvertEncodingFromUTF8("\xEF\xBB\xBF" + Lines(MiB, "\n"), "ucs2le");
    QTest::newRow("UTF-16 with its mark") << QByteArray::fromStdString(utf16) << "" << 0;
    QTest::newRow("GBK asked for")
        << QByteArray::fromStdString(ConvertEncodingFromUTF8(lf, "cp936")) << "cp936" << 0;
    QTest::newRow("empty") << QByteArray() << "" << 0;
}

void TestTextFile::blocksGiveWhatTheWholeFileGives() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(int, startsOver);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("big.asm"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    const std::string whole = bytes.toStdString();
    const std::string expectedEncoding =
        encoding.isEmpty() ? DetectTextEncoding(whole, "cp1252") : encoding.toStdString();
    bool expectedDropped = false;
    const std::string expected = WholeText(whole, expectedEncoding, expectedDropped);

    RecordingSink sink;
    const TextFileInfo info = encoding.isEmpty()
                                  ? ReadTextFile(fileName, "cp1252", sink)
                                  : ReadTextFileAs(fileName, encoding.toStdString(), sink);
    QCOMPARE(info.encoding, expectedEncoding);
    QCOMPARE(info.droppedBytes, expectedDropped);
    QVERIFY(sink.text == expected); // QCOMPARE would print megabytes
    // The file's own breaks are counted on the way, across the blocks' ends as well.
    const LineBreakCount breaks = BreaksOf(whole, expectedEncoding);
    QCOMPARE(info.breaks.crlf, breaks.crlf);
    QCOMPARE(info.breaks.lf, breaks.lf);
    QCOMPARE(info.breaks.cr, breaks.cr);
    // The file is read once; only a text that turns out not to be UTF-8 far in starts over,
    // and is read again.
    QCOMPARE(sink.restarts, startsOver);
    if (startsOver == 0)
        QCOMPARE(sink.read, qint64(bytes.size()));
    // Room is made once per start, before any text comes: exactly, unless the size of UTF-8
    // text larger than a block is foretold from its first block: then never short for lines
    // as alike as these, and exact for CR LF breaks.
    QCOMPARE(sink.reserved.size(), std::size_t(startsOver + 1));
    QVERIFY(sink.reservedBeforeText);
    const std::size_t told = sink.reserved.back();
    const EncodingKind kind = KindOfEncoding(expectedEncoding);
    const bool foretold = startsOver == 0 &&
                          (kind == EncodingKind::UTF8 || kind == EncodingKind::UTF8BOM) &&
                          whole.size() > MiB && breaks.lf + breaks.cr > 0;
    if (foretold)
        QVERIFY2(told >= expected.size() && told <= expected.size() * 21 / 20,
                 qPrintable(QStringLiteral("%1 told for %2").arg(told).arg(expected.size())));
    else
        QCOMPARE(told, expected.size());
    // Text that is UTF-8 already never arrives whole: a piece is about a block of whole lines.
    if (expectedEncoding == "utf8" && expected.size() > 3 * MiB) {
        std::size_t longestLine = 0;
        for (std::size_t start = 0, end; start < expected.size(); start = end + 1) {
            end = expected.find('\n', start);
            longestLine = std::max(longestLine, end - start + 1);
        }
        QVERIFY(sink.pieces.size() > 2);
        for (const std::size_t piece : sink.pieces)
            QVERIFY(piece <= 2 * (MiB + longestLine)); // normalising at most doubles a block
    }
}

void TestTextFile::loadedTextReplacesAllAndCannotBeUndone() {
    SourceEditor editor;
    editor.setDocumentText("old\r\n");
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5UL, "typed");
    QVERIFY(editor.isUndoAvailable());

    QSignalSpy lines(&editor, &QsciScintilla::linesChanged);
    QSignalSpy changes(&editor, &QsciScintilla::textChanged);
    {
        SourceEditor::Loader loader(editor);
        loader.reserve(12);
        loader.append("a\r\n");
        loader.append(std::string_view("b\0c\r\nd\r\n", 8));
    }
    QCOMPARE(editor.documentText(), std::string("a\r\nb\0c\r\nd\r\n", 11));
    QVERIFY(!editor.isUndoAvailable());
    QCOMPARE(editor.lines(), 4);
    QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    // The editor tells of the new text once, and of every edit after it again.
    QCOMPARE(lines.count(), 1);
    QCOMPARE(changes.count(), 1);
    // Those of an edit come once it is done, when the event loop runs again.
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "x\r\n");
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(changes.count(), 2);
    QVERIFY(editor.isUndoAvailable());
}

void TestTextFile::aLateBlockNotUTF8StartsTheEditorOver() {
    // The longest line comes last, in the block that is not UTF-8: the editor, which took the
    // blocks before it for UTF-8, must hold the text as the code page gives it and count its
    // lines from the start again.
    const std::string crlf = Lines(3 * MiB, "\r\n");
    const std::string last = "caf\xE9 " + std::string(200, 'x') + "\r\n";
    const std::string bytes = crlf + last;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("late.asm"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly) &&
            file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
    file.close();

    SourceEditor editor;
    TextFileInfo info;
    {
        SourceEditor::Loader loader(editor);
        info = ReadTextFile(fileName, "cp1252", loader);
    }
    QCOMPARE(info.encoding, std::string("cp1252"));
    QVERIFY(editor.documentText() == DecodeToUTF8(bytes, "cp1252"));
    QCOMPARE(editor.longestLoadedLine().line, long(std::count(crlf.begin(), crlf.end(), '\n')));
    QCOMPARE(editor.longestLoadedLine().characters, long(last.size() - 2));
}

void TestTextFile::encodedTextEndsWithABreak_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("utf8") << QByteArray("a\r\nb") << "utf8" << QByteArray("a\r\nb\r\n");
    QTest::newRow("utf8 ended") << QByteArray("a\r\n") << "utf8" << QByteArray("a\r\n");
    QTest::newRow("utf8, lone LF and CR")
        << QByteArray("a\nb\rc") << "utf8" << QByteArray("a\r\nb\r\nc\r\n");
    // A last line that loses its only character still ends with a break.
    QTest::newRow("cp936, last line lost")
        << QByteArray("a\r\n\xF0\x9F\x98\x80") << "cp936" << QByteArray("a\r\n\r\n");
    QTest::newRow("ucs2le") << QByteArray("a\r\nb") << "ucs2le"
                            << QByteArray("a\0\r\0\n\0b\0\r\0\n\0", 12);
    QTest::newRow("ucs2be ended by CR")
        << QByteArray("a\r") << "ucs2be" << QByteArray("\0a\0\r", 4);
    QTest::newRow("ucs2le, only the mark")
        << QByteArray("\xEF\xBB\xBF") << "ucs2le" << QByteArray("\xFF\xFE\r\0\n\0", 6);
    QTest::newRow("ucs2le, empty") << QByteArray() << "ucs2le" << QByteArray();
    QTest::newRow("utf8bom, empty") << QByteArray() << "utf8bom" << QByteArray("\xEF\xBB\xBF\r\n");
}

void TestTextFile::encodedTextEndsWithABreak() {
    QFETCH(QByteArray, text);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    const EncodedText encoded(view, encoding.toStdString());
    QByteArray joined;
    for (const std::string_view piece : encoded.pieces())
        joined.append(piece.data(), static_cast<qsizetype>(piece.size()));
    QCOMPARE(joined, bytes);
    // Text that needs neither converting nor normalising is written as it is, not copied.
    if (encoding == "utf8" && joined.startsWith(text))
        QCOMPARE(encoded.pieces()[0].data(), view.data());
}

// What a name may lead to.
enum class Planted { Regular, Empty, Folder, FIFO, Device, Missing, UnderAFile, LinkToFIFO };
Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(RegularFile::Result)

void TestTextFile::onlyRegularFilesOpen_data() {
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<RegularFile::Result>("result");
    QTest::newRow("regular") << Planted::Regular << RegularFile::Result::Opened;
    QTest::newRow("empty") << Planted::Empty << RegularFile::Result::Opened;
    QTest::newRow("folder") << Planted::Folder << RegularFile::Result::Folder;
    // Opened without waiting for a writer, or the test would hang here.
    QTest::newRow("FIFO") << Planted::FIFO << RegularFile::Result::NotRegular;
    QTest::newRow("device") << Planted::Device << RegularFile::Result::NotRegular;
    QTest::newRow("missing") << Planted::Missing << RegularFile::Result::Missing;
    QTest::newRow("under a file") << Planted::UnderAFile << RegularFile::Result::Missing;
    QTest::newRow("link to a FIFO") << Planted::LinkToFIFO << RegularFile::Result::NotRegular;
}

void TestTextFile::onlyRegularFilesOpen() {
    QFETCH(Planted, planted);
    QFETCH(RegularFile::Result, result);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString name = dir.filePath("a.asm");
    const QByteArray native = QFile::encodeName(name);
    switch (planted) {
    case Planted::Regular:
    case Planted::Empty: {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (planted == Planted::Regular)
            QCOMPARE(file.write("mov ax, 1\r\n"), 11);
        break;
    }
    case Planted::Folder:
        QVERIFY(QDir(dir.path()).mkdir("a.asm"));
        break;
    case Planted::FIFO:
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        break;
    case Planted::Device:
        name = "/dev/zero";
        break;
    case Planted::Missing:
        break;
    case Planted::UnderAFile:
        QVERIFY(QFile(name).open(QIODevice::WriteOnly));
        name += "/b.asm";
        break;
    case Planted::LinkToFIFO:
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("fifo"), name));
        break;
    }

    RegularFile opened(QFile::encodeName(name));
    QCOMPARE(opened.result(), result);
    const int fd = opened.takeDescriptor();
    QCOMPARE(fd >= 0, result == RegularFile::Result::Opened);
    if (fd < 0)
        return;
    // The descriptor reads the file, and reads block again: no EAGAIN from a regular file.
    QFile file;
    QVERIFY(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.readAll(),
             planted == Planted::Regular ? QByteArray("mov ax, 1\r\n") : QByteArray());
    QCOMPARE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
}

QTEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
