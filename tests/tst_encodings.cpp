/*
 * Checks encoding detection, conversion between older encodings and UTF-8, and the choice of a
 * code page for a locale against fixed bytes and names. Most tests are table-driven: QtTest calls
 * the function ending in _data, then runs the test of the same name once per row. A row carries
 * the input, mostly as hex, beside the expected output, so a result never comes from the
 * converter's own tables. Wherever a loss flag is checked, it is preset to the wrong answer, so a
 * conversion that forgets to write it fails. Round trips over whole tables and long repeated texts
 * then cover positions that single rows miss. The tests share no state and can run in any order.
 */
#include "platform/files/encodings/Encodings.h"
#include "platform/files/encodings/SystemCodePage.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <QtTest>

#include <string>
#include <string_view>

// Lets an EncodingKind travel as a test table column, as kind_data() and kind() need. The macro
// specialises a template of Qt's and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(EncodingKind)

namespace {

// Copies nothing: the view points into the array and is good only while that array lives and stays
// unchanged. The length is passed along, so NUL bytes in the middle of UTF-16 text do not end it.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Copies by length instead of up to a terminator, so a result with NUL bytes is compared whole.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads two hex digits per byte: "d6d0" becomes the two bytes D6 D0. Bytes that are not valid
// UTF-8 can be written this way without escapes in a literal.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Filler that is one byte per character and valid in UTF-8, used to push the interesting bytes to
// a chosen offset.
QByteArray Ascii(int length) {
    return QByteArray(length, 'x');
}

// Rows of an encoding name, the bytes in that encoding and the same text in UTF-8.
void AddConversionColumns() {
    // QFETCH looks columns up by these names and needs the same types, so a change here must be
    // matched in CheckBothWays() and largeTextCrossesBlocks(). Rows must stream their values in
    // this order.
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("utf8");
}

// Decoding the bytes gives the UTF-8 text, and encoding that text gives the bytes back, with
// nothing dropped either way.
void CheckBothWays() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, utf8);
    const std::string name = encoding.toStdString();

    // Starts as true so that the check below proves the decoder wrote false itself.
    bool dropped = true;
    QCOMPARE(Bytes(DecodeToUTF8(View(bytes), name, &dropped)), utf8);
    QVERIFY(!dropped);

    // Preset to the wrong answer for the same reason as the flag above.
    bool lost = true;
    QCOMPARE(Bytes(ConvertEncodingFromUTF8(View(utf8), name, &lost)), bytes);
    QVERIFY(!lost);
}

// The UTF-8 rule of detection, read byte by byte, to check the word-at-a-time reading against.
bool IsUTF8ByteByByte(const QByteArray& text) {
    for (qsizetype i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides how many continuation bytes must follow: E4 asks for two.
        // Bytes 80 to BF cannot start a character and F8 to FF are no lead bytes, so both give -1.
        // Overlong forms and values past 10FFFF are let through on purpose, as the detection rows
        // for C0 80 and F7 BF BF BF expect.
        const int trail = lead < 0x80                    ? 0
                          : lead >= 0xC0 && lead <= 0xDF ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF7 ? 3
                                                         : -1;
        // The last continuation byte sits at i + trail and must lie inside the text. For 41 E4 B8
        // the lead is at 1 and needs index 3, but the size is 3, so the text is rejected before
        // anything is read past its end.
        if (trail < 0 || i + trail >= text.size())
            return false;
        for (int k = 1; k <= trail; ++k) {
            // A continuation byte has the top bits 10, so masking with C0 must leave 80.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        // Steps over the lead and its continuation bytes; ASCII has a trail of 0 and moves on by
        // one.
        i += trail + 1;
    }
    return true;
}

} // namespace

// QtTest finds the private slots through the meta-object and pairs a test with its rows by the
// _data suffix alone, so both names must be changed together. Three of the tests differ only in
// their rows and share CheckBothWays() as their body. The class is defined in a .cpp file, which
// is why the generated .moc is included at the end.
class TestEncodings : public QObject {
    Q_OBJECT

private slots:
    void detect_data();
    void detect();
    void detectFallsBackToTheSystemDefault();
    void detectAgreesWithTheRuleReadByteByByte();
    void kind_data();
    void kind();

    void knownText_data();
    void knownText() { CheckBothWays(); }
    void windowsTables_data();
    void windowsTables() { CheckBothWays(); }
    void utf16_data();
    void utf16() { CheckBothWays(); }

    void decodeDrops_data();
    void decodeDrops();
    void encodeDrops_data();
    void encodeDrops();

    void singleByteTablesRoundTrip_data();
    void singleByteTablesRoundTrip();
    void doubleByteTablesRoundTrip_data();
    void doubleByteTablesRoundTrip();
    void largeTextCrossesBlocks_data();
    void largeTextCrossesBlocks();

    void systemCodePageConversion_data();
    void systemCodePageConversion();
    void codePageForLocale_data();
    void codePageForLocale();
};

void TestEncodings::detect_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("systemDefault");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* tag, const QByteArray& text, const char* systemDefault,
                        const char* expected) {
        // The row's text arrives as a QByteArray. One built from a plain literal ends at its first
        // NUL, so rows with NUL bytes inside state their length or use hex.
        QTest::newRow(tag) << text << QString(systemDefault) << QString(expected);
    };

    // An empty text gives an empty name, not the system default; KindOfEncoding() reads the empty
    // name as UTF-8.
    row("empty", QByteArray(), "cp936", "");
    row("utf8 bom", Hex("efbbbf41"), "cp936", "utf8bom");
    row("utf8 bom alone", Hex("efbbbf"), "cp936", "utf8bom");
    // Two of the mark's three bytes are no mark, and as UTF-8 they are a lead byte short of one
    // continuation, so the system default is left.
    row("utf8 bom cut short", Hex("efbb"), "cp936", "cp936");
    row("ucs2le bom", Hex("fffe4100"), "cp936", "ucs2le");
    row("ucs2be bom", Hex("feff0041"), "cp936", "ucs2be");
    // The mark is looked at before the directive, so the cp1251 named in the text has no effect.
    row("bom before directive", "\xEF\xBB\xBF{%encoding cp1251}", "cp936", "utf8bom");

    // The name comes back in lower case without its hyphen: CP-1251 becomes cp1251.
    row("directive, capitals and hyphen", "{%encoding CP-1251}\r\nmov ax, 1\r\n", "cp936",
        "cp1251");
    row("directive keyword in any case", "{%ENCODING koi8}", "cp936", "koi8");
    // Blanks before the name are skipped, and the next tab ends it, so "more" is not part of the
    // result.
    row("directive, spaces and tabs skipped", "{%Encoding \t  Mac-Intosh\tmore}", "cp936",
        "macintosh");
    // A directive with nothing in it still counts: the result is the empty name, not the test for
    // UTF-8 that would have said utf8.
    row("directive, empty name", "{%encoding }", "cp936", "");
    // The 19 bytes are 16 up to the end of cp866, the NUL, and then "x}", which must not reach the
    // name.
    row("directive, name ends at NUL", QByteArray("{%encoding cp866\0x}", 19), "cp936", "cp866");
    row("directive, name runs to the end", "{%encoding ISO-8859-2", "cp936", "iso88592");
    // The E9 at the end is not valid UTF-8, so without the directive this text would come out as
    // cp936.
    row("directive wins over UTF-8 test", "{%encoding cp1252}caf\xE9", "cp936", "cp1252");
    // The keyword must be followed by a space. With a tab it is no directive, and the text is
    // judged as the plain ASCII it is.
    row("no space after keyword", "{%encoding\tcp1251}", "cp936", "utf8");

    row("ascii", "mov ax, 1\r\n", "cp936", "utf8");
    row("chinese utf8", "; 中文注释\r\n", "cp936", "utf8");
    // One byte each for the letter and the NUL, three for the character. The odd length of 5 also
    // rules out UTF-16.
    row("NUL inside utf8", QByteArray("a\0中", 5), "cp936", "utf8");
    row("4-byte sequence", Hex("f09f9880"), "cp936", "utf8");
    // These bytes would stand for a value above 10FFFF. Detection accepts them by their shape
    // alone, while encodeDrops_data() shows the encoder dropping a character beyond that limit.
    row("F7 lead, no range test", Hex("f7bfbfbf"), "cp936", "utf8");
    row("overlong, no overlong test", Hex("c080"), "cp936", "utf8");
    row("truncated sequence at end", Hex("41e4b8"), "cp936", "cp936");
    row("lone continuation byte", Hex("4180"), "cp936", "cp936");
    row("F8 lead byte", Hex("f888808080"), "cp936", "cp936");
    row("ASCII where a continuation belongs", Hex("c341"), "cp936", "cp936");
    row("gbk text, system cp936", Hex("d6d0cec4"), "cp936", "cp936");
    // The text has just failed as UTF-8, so a system default of utf8 cannot be the answer and
    // ISO-8859-1 takes its place.
    row("gbk text, system utf8", Hex("d6d0cec4"), "utf8", "ISO-8859-1");

    // UTF-16 without a mark is taken where its units read as text in one byte order, most of
    // them with a NUL byte on the same side; the Chinese of a comment among them. Text of odd
    // length, a short text with a single NUL and units that are no text keep the other rules.
    row("UTF-16LE without a mark", QByteArray("m\0o\0v\0 \0a\0x\0\r\0\n\0", 16), "cp936", "ucs2le");
    row("UTF-16BE without a mark", QByteArray("\0m\0o\0v\0\r\0\n", 10), "cp936", "ucs2be");
    // Four of the six units (semicolon, space, CR and LF) have a NUL as their high byte, and the
    // two Chinese ones do not, so narrow units are in the majority.
    row("UTF-16LE, Chinese comment", Hex("3b0020002d4e87650d000a00"), "cp936", "ucs2le");
    row("UTF-16BE, Chinese comment", Hex("003b00204e2d6587000d000a"), "cp936", "ucs2be");
    // The low surrogate DE00 has its NUL on the other side from the narrow units, and the text
    // must be recognised all the same: three of the five units are narrow.
    row("UTF-16LE, a pair above FFFF", Hex("3b003dd800de0d000a00"), "cp936", "ucs2le");
    row("UTF-16BE, a pair above FFFF", Hex("003bd83dde00000d000a"), "cp936", "ucs2be");
    row("UTF-16LE, a lone high surrogate", Hex("3b003dd841000d000a00"), "cp936", "cp936");
    row("UTF-16LE, a lone low surrogate", Hex("3b0000de41000d000a00"), "cp936", "cp936");
    row("UTF-16LE, FFFF", Hex("3b00ffff41000d000a00"), "cp936", "cp936");
    // Three wide units against two narrow ones. UTF-16 is ruled out, and the stray 87 then fails
    // the UTF-8 test too.
    row("UTF-16LE, mostly wide", Hex("2d4e87652d4e0d000a00"), "cp936", "cp936");
    // Two of four is not enough: the narrow units have to be more than half.
    row("UTF-16LE, half wide", Hex("2d4e87650d000a00"), "cp936", "cp936");
    row("UTF-16LE, odd length", QByteArray("n\0o\0p\0\r", 7), "cp936", "utf8");
    row("UTF-16BE, odd length", QByteArray("\0n\0o\0p\0", 7), "cp936", "utf8");
    // The same text as the accepted row above plus one byte. Unlike the two odd-length rows before
    // it, it holds 87 outside any sequence, so it ends at the system default instead of utf8.
    row("UTF-16LE with Chinese, odd length", Hex("3b0020002d4e87650d000a0041"), "cp936", "cp936");
    row("three bytes, one NUL", QByteArray("a\0b", 3), "cp936", "utf8");
    // A single unit is too little evidence, so the letter and its NUL are read as two UTF-8
    // characters. Two narrow units, as in "a\0b\0" below, are enough.
    row("one unit", QByteArray("a\0", 2), "cp936", "utf8");
    row("two units, one NUL", QByteArray("ab\0c", 4), "cp936", "utf8");
    row("two narrow units", QByteArray("a\0b\0", 4), "cp936", "ucs2le");
    row("a lone NUL", QByteArray("\0", 1), "cp936", "utf8");
    // Two narrow units of three make a majority, so the pair "cd" is read as one wide character.
    row("a wide unit among narrow ones", QByteArray("a\0b\0cd", 6), "cp936", "ucs2le");
    row("a unit of two NULs", QByteArray("a\0\0\0", 4), "cp936", "utf8");
    row("NULs on both sides", QByteArray("a\0\0b", 4), "cp936", "utf8");
    row("Chinese UTF-16LE without a mark", Hex("2d4e8765"), "cp936", "cp936");
    // A text is looked at unit by unit only where a NUL byte shows in its first 64 KiB.
    const QByteArray wide = Hex("2d4e").repeated(32767);
    // With 40000 narrow units against 32767 wide ones, the text has its narrow majority in both
    // rows, and only the place of the first NUL differs.
    const QByteArray narrow = QByteArray("a\0", 2).repeated(40000);
    // The wide part is 32767 * 2 = 65534 bytes, so the first NUL is at offset 65535, the last byte
    // of the 64 KiB.
    row("UTF-16LE, first NUL within 64 KiB", wide + narrow, "cp936", "ucs2le");
    // "-N" is the bytes 2D 4E, one more wide unit. It moves the first NUL to offset 65537, so the
    // units are not examined, and the bytes, all below 80 hex, pass as UTF-8.
    row("UTF-16LE, first NUL after 64 KiB", wide + "-N" + narrow, "cp936", "utf8");

    // The check reads blocks of 64 bytes (where the processor has AVX2), then 8 bytes a step,
    // and skips what is ASCII alone in either. At every place of the first two blocks and across
    // their boundaries: no byte may be skipped, nor a block of ASCII while a character before it
    // waits for its continuation, and a character may be split across any boundary.
    for (int offset = 0; offset < 132; ++offset) {
        // The offsets run from 0 to 131: both 64-byte blocks in full and four places beyond them.
        const QByteArray head = Ascii(offset);
        // Shrinks as the head grows, so the filler stays at 200 bytes and ASCII always follows the
        // piece under test.
        const QByteArray tail = Ascii(200 - offset);
        QTest::addRow("4-byte character at %d", offset)
            << head + Hex("f09f9880") + tail << QString("cp1252") << QString("utf8");
        // Each piece lacks exactly its last continuation byte, and an "x" stands where that byte
        // belongs. A reader that skips the ASCII block after it without checking for an unfinished
        // character would wrongly say utf8.
        for (const char* cut : {"c3", "e4b8", "f09f98"})
            QTest::addRow("character %s cut short at %d, ASCII after it", cut, offset)
                << head + Hex(cut) + tail << QString("cp1252") << QString("cp1252");
        QTest::addRow("continuation byte alone at %d", offset)
            << head + Hex("80") + tail << QString("cp1252") << QString("cp1252");
        // Three continuation bytes follow, as they would after an F0 to F7 lead, so only the value
        // of the lead byte itself can give the fault away.
        QTest::addRow("F8 with three continuation bytes at %d", offset)
            << head + Hex("f8808080") + tail << QString("cp1252") << QString("cp1252");
        // No filler follows here, so the character ends on the last byte of the text and falls to
        // whatever step handles the remainder.
        QTest::addRow("text ending in a whole character after %d", offset)
            << head + "中" << QString("cp1252") << QString("utf8");
        // The text ends while a continuation byte is still due, which has to be noticed after the
        // last byte and not only when a wrong one turns up.
        QTest::addRow("text ending in a character cut short after %d", offset)
            << head + Hex("e4b8") << QString("cp1252") << QString("cp1252");
    }
}

void TestEncodings::detect() {
    QFETCH(QByteArray, text);
    QFETCH(QString, systemDefault);
    QFETCH(QString, expected);
    // The default is passed in, so the result does not depend on the locale of the machine running
    // the test.
    QCOMPARE(QString::fromStdString(DetectTextEncoding(View(text), systemDefault.toStdString())),
             expected);
}

void TestEncodings::detectFallsBackToTheSystemDefault() {
    // Here the default comes from the machine, as it does for the one-argument call below, so the
    // expected name is worked out by the same rule as in the detect() rows: utf8 is replaced by
    // ISO-8859-1.
    const std::string systemDefault = SystemDefaultEncoding();
    const std::string expected = systemDefault == "utf8" ? "ISO-8859-1" : systemDefault;
    QCOMPARE(QString::fromStdString(DetectTextEncoding("caf\xE9")),
             QString::fromStdString(expected));
    // Valid UTF-8 is recognised before the default is consulted, so this holds on any machine.
    QCOMPARE(QString::fromStdString(DetectTextEncoding("café")), QString("utf8"));
}

void TestEncodings::detectAgreesWithTheRuleReadByteByByte() {
    // Texts strung together from characters of every length, runs of ASCII and at most one
    // stray piece, so that sequences and faults fall at every position of the 64-byte blocks and
    // the eight-byte steps, and blocks of ASCII alone come after either.
    const QByteArray pieces[] = {"a",
                                 Ascii(40),
                                 QByteArray("\0", 1),
                                 "\x7F",
                                 "\xC3\xA9",
                                 "\xE4\xB8\xAD",
                                 "\xF0\x9F\x98\x80",
                                 "\xF7\xBF\xBF\xBF",
                                 "\x80",
                                 "\xBF",
                                 "\xC3",
                                 "\xE4\xB8",
                                 "\xF0\x9F\x98",
                                 "\xF8",
                                 "\xFF"};
    // Splits the array by position: indices 0 to 7 are whole characters, the rest are faults. A
    // new piece must go on the proper side, and a new whole character raises this number.
    constexpr int Characters = 8; // the first pieces are whole characters
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(2024);
    int wellFormed = 0;
    int malformed = 0;
    for (int run = 0; run < 100000; ++run) {
        // A first unit of two NULs keeps the marks, the directive and UTF-16 out of the way.
        QByteArray text("\0\0", 2);
        // The upper bound is exclusive: 1 to 47 pieces.
        const int count = random.bounded(1, 48);
        // In about half the runs no index matches -1 and the text stays whole; otherwise exactly
        // one piece is taken from the faults.
        const int stray = random.bounded(2) == 0 ? -1 : random.bounded(count);
        for (int i = 0; i < count; ++i)
            text += pieces[i == stray ? random.bounded(Characters, int(std::size(pieces)))
                                      : random.bounded(Characters)];
        // Judged by the slow reader instead of by whether a stray was drawn, so the test compares
        // two readings of the same bytes.
        const bool expected = IsUTF8ByteByByte(text);
        (expected ? wellFormed : malformed)++;
        // Any name other than utf8 counts as "not UTF-8". The first disagreement ends the test and
        // prints the bytes in hex.
        if ((DetectTextEncoding(View(text), "cp1252") == "utf8") != expected)
            QFAIL(qPrintable("wrong for " + text.toHex(' ')));
    }
    // About 50000 runs should fall on either side. These bounds only make sure that both outcomes
    // were really exercised.
    QVERIFY(wellFormed > 10000);
    QVERIFY(malformed > 10000);
}

void TestEncodings::kind_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<EncodingKind>("kind");
    QTest::newRow("utf8") << QByteArray("utf8") << EncodingKind::UTF8;
    QTest::newRow("empty") << QByteArray("") << EncodingKind::UTF8;
    // An unknown name is not an error but means UTF-8, which is why text under such a name passes
    // through unchanged in knownText_data().
    QTest::newRow("unknown name") << QByteArray("cp65000") << EncodingKind::UTF8;
    QTest::newRow("BOM, any case and dashes") << QByteArray("UTF-8BOM") << EncodingKind::UTF8BOM;
    QTest::newRow("ucs2le") << QByteArray("UCS-2LE") << EncodingKind::UTF16LE;
    QTest::newRow("ucs2be") << QByteArray("ucs2be") << EncodingKind::UTF16BE;
    QTest::newRow("cp1252") << QByteArray("CP1252") << EncodingKind::SingleByte;
    QTest::newRow("koi8") << QByteArray("koi8") << EncodingKind::SingleByte;
    QTest::newRow("cp936") << QByteArray("cp936") << EncodingKind::DoubleByte;
    QTest::newRow("cp932") << QByteArray("Cp932") << EncodingKind::DoubleByte;
}

void TestEncodings::kind() {
    QFETCH(QByteArray, name);
    QFETCH(EncodingKind, kind);
    QCOMPARE(KindOfEncoding(name.toStdString()), kind);
}

void TestEncodings::knownText_data() {
    AddConversionColumns();
    // The encoding doubles as the row's tag, so each encoding appears once through this helper;
    // further rows for the same one need a tag of their own.
    const auto row = [](const char* encoding, const char* hex, const QByteArray& utf8) {
        QTest::newRow(encoding) << QString(encoding) << Hex(hex) << utf8;
    };
    row("iso88591", "636166e9", "café");
    row("iso885915", "a4a6a8", "€Šš");
    row("iso88592", "a3f364bc", "Łódź");
    row("cp1250", "a3f3649f2080", "Łódź €");
    row("cp1251", "cff0e8e2e5f2", "Привет");
    row("cp1252", "802093789420e9", "€ “x” é");
    row("cp1253", "c1e8deede1", "Αθήνα");
    row("cp1254", "ddd0e2058825eab4d865", "İstanbul ş");
    row("cp1255", "f9ece5ed", "שלום");
    row("cp1256", "d3e1c7e3", "سلام");
    row("cp1257", "c0fe", "Ąž");
    // The grave accent is a byte of its own (CC) and must come out as the combining U+0300, not
    // merged with the letter before it, or the five bytes would not come back.
    row("cp1258", "d0f4cc6e67", "Đô\u0300ng");
    row("cp437", "c9cdbb20a4", "╔═╗ ñ");
    row("cp850", "9d20e1", "Ø ß");
    row("cp852", "9d88209f", "Łł č");
    row("cp866", "8fe0a8a2a5e2", "Привет");
    row("cp874", "c0d2c9d2e4b7c2", "ภาษาไทย");
    row("cp936", "d6d0cec4", "中文");
    row("cp950", "a4a4a4e5", "中文");
    row("cp949", "c7d1b1b9beee", "한국어");
    // Mixed widths: three characters of two bytes each, then B6 and C5 as half-width katakana of
    // one byte each.
    row("cp932", "93fa967b8ceab6c5", "日本語ｶﾅ");
    row("koi8", "f0d2c9d7c5d4", "Привет");
    row("macintosh", "6361668e20aa20b9", "café ™ π");
    row("ucs2le", "41002d4e3dd800de", "A中😀");
    row("ucs2be", "00414e2dd83dde00", "A中😀");
    // The mark is taken off when decoding and put back when encoding.
    row("utf8bom", "efbbbf41", "A");

    QTest::newRow("name ISO-8859-1") << "ISO-8859-1" << Hex("e9") << QByteArray("é");
    QTest::newRow("name CP-1251") << "CP-1251" << Hex("cf") << QByteArray("П");
    QTest::newRow("name Ucs2-LE") << "Ucs2-LE" << Hex("4100") << QByteArray("A");
    // Even an empty text is written with its mark, so three bytes stand for no characters.
    QTest::newRow("name UTF8BOM, empty text") << "UTF8BOM" << Hex("efbbbf") << QByteArray();

    QTest::newRow("empty text, cp936") << "cp936" << QByteArray() << QByteArray();
    QTest::newRow("empty text, ucs2le") << "ucs2le" << QByteArray() << QByteArray();

    // Anything else is UTF-8 already and passes unchanged, even when it is not valid UTF-8.
    QTest::newRow("utf8 passes") << "utf8" << Hex("fffe41e9") << Hex("fffe41e9");
    QTest::newRow("empty name passes") << "" << Hex("e9") << Hex("e9");
    QTest::newRow("utf-16 is no known name") << "utf-16" << Hex("4100") << Hex("4100");
    QTest::newRow("latin1 is no known name") << "latin1" << Hex("e9") << Hex("e9");
}

// Where ICU's tables (or its IBM variants behind "cp950", "cp949", "cp874") differ from Windows.
void TestEncodings::windowsTables_data() {
    AddConversionColumns();
    const auto row = [](const char* tag, const char* encoding, const char* hex,
                        const QByteArray& utf8) {
        QTest::newRow(tag) << QString(encoding) << Hex(hex) << utf8;
    };
    row("cp950 euro", "cp950", "a3e1", "€");
    row("cp949 euro", "cp949", "a2e6", "€");
    row("cp874 euro", "cp874", "80", "€");
    row("cp936 euro in one byte", "cp936", "80", "€");
    // Bytes without a character of their own get private-use code points, one each, so that they
    // can be converted back. The "holes" rows below follow the same rule.
    row("cp874 holes", "cp874", "dbff", "\uF8C1\uF8C8");
    row("cp437 controls", "cp437", "1a1c7f", "\x1A\x1C\x7F");
    row("cp850 controls", "cp850", "1a1c7f", "\x1A\x1C\x7F");
    row("cp852 controls", "cp852", "1a1c7f", "\x1A\x1C\x7F");
    row("cp866 controls", "cp866", "1a1c7f", "\x1A\x1C\x7F");
    row("cp852 not sign", "cp852", "aa", "¬");
    // The five unassigned bytes become the control characters of the same number, 81 to U+0081,
    // and are not counted as dropped.
    row("cp1252 unassigned", "cp1252", "818d8f909d", "\u0081\u008D\u008F\u0090\u009D");
    row("cp1253 holes", "cp1253", "aad2ff", "\uF8F9\uF8FA\uF8FB");
    row("cp1255 holes", "cp1255", "cad9dffbff", "\u05BA\uF88D\uF893\uF894\uF896");
    row("cp1257 holes", "cp1257", "a1a5", "\uF8FC\uF8FD");
    // None of these five bytes starts a pair in cp932, so each must become one character without
    // taking in the next byte.
    row("cp932 single bytes", "cp932", "80a0fdfeff", "\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
    row("cp932 NEC row 13", "cp932", "8740", "①");
}

void TestEncodings::utf16_data() {
    AddConversionColumns();
    const auto row = [](const char* tag, const char* encoding, const char* hex,
                        const QByteArray& utf8) {
        QTest::newRow(tag) << QString(encoding) << Hex(hex) << utf8;
    };
    row("le pair", "ucs2le", "3dd800de", "😀");
    row("be pair", "ucs2be", "d83dde00", "😀");
    row("le last character", "ucs2le", "ffdbffdf", "\U0010FFFF");
    // A surrogate without its partner is kept as its own three-byte form, ED A0 80 for D800, so
    // that damaged UTF-16 survives the way there and back. Only the single- and double-byte
    // encodings have no place for it.
    row("le lone high surrogate", "ucs2le", "00d84100", Hex("eda080") + "A");
    row("le lone low surrogate", "ucs2le", "00dc", Hex("edb080"));
    // Low before high is no pair: each half is written separately instead of being joined into one
    // four-byte character.
    row("le pair in wrong order", "ucs2le", "00dc00d8", Hex("edb080eda080"));
    row("be high surrogate at end", "ucs2be", "0041dbff", "A" + Hex("edafbf"));
    // Unlike with utf8bom, the mark is treated as an ordinary character here and stays in the text
    // both ways.
    row("le bom kept", "ucs2le", "fffe4100", "\uFEFFA");
    row("be bom kept", "ucs2be", "feff0041", "\uFEFFA");
    row("le NUL and FFFF", "ucs2le", "0000ffff", QByteArray("\0", 1) + "\uFFFF");
}

void TestEncodings::decodeDrops_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("cp936 lead byte at end") << "cp936" << Hex("4181") << QByteArray("A");
    QTest::newRow("cp950 lead byte alone") << "cp950" << Hex("a4") << QByteArray();
    // Only the lead byte 81 is lost. The 0A cannot complete it and is read again as a line break,
    // so damaged text keeps its lines.
    QTest::newRow("cp936 line break after a lead byte survives")
        << "cp936" << Hex("810a42") << QByteArray("\nB");
    // 85 40 is a well-formed pair with no character, so both bytes go; the 40 must not reappear as
    // "@".
    QTest::newRow("cp932 unassigned code") << "cp932" << Hex("41854042") << QByteArray("AB");
    QTest::newRow("ucs2le odd last byte") << "ucs2le" << Hex("410042") << QByteArray("A");
    QTest::newRow("ucs2be odd last byte") << "ucs2be" << Hex("004100") << QByteArray("A");
    QTest::newRow("ucs2le one byte") << "ucs2le" << Hex("41") << QByteArray();
    // The first three bytes are taken off without being a mark, here "ABC", and the flag reports
    // the loss.
    QTest::newRow("utf8bom without the mark") << "utf8bom" << Hex("41424344") << QByteArray("D");
    QTest::newRow("utf8bom shorter than the mark") << "utf8bom" << Hex("efbb") << QByteArray();
}

void TestEncodings::decodeDrops() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, utf8);
    // Starts as false, the reverse of CheckBothWays(), since here the decoder has to report a
    // loss.
    bool dropped = false;
    QCOMPARE(Bytes(DecodeToUTF8(View(bytes), encoding.toStdString(), &dropped)), utf8);
    QVERIFY(dropped);
}

void TestEncodings::encodeDrops_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("cp1252 lacks chinese") << "cp1252" << QByteArray("a中b") << Hex("6162");
    QTest::newRow("cp1251 lacks e acute") << "cp1251" << QByteArray("é") << QByteArray();
    // Only the emoji is lost; the euro next to it has the single byte 80 in cp936.
    QTest::newRow("cp936 lacks emoji") << "cp936" << QByteArray("a😀€b") << Hex("618062");
    QTest::newRow("cp932 lacks euro") << "cp932" << QByteArray("x€") << Hex("78");
    // The lead C3 is dropped alone. The "B" after it is no continuation byte and has to survive.
    QTest::newRow("cp936, invalid utf8") << "cp936" << Hex("41c342") << Hex("4142");
    QTest::newRow("cp1252, lone surrogate") << "cp1252" << Hex("41eda080") << Hex("41");
    QTest::newRow("ucs2le, invalid utf8") << "ucs2le" << Hex("41ff42") << Hex("41004200");
    // F4 90 80 80 would be 110000 hex, one past the last character, and goes as a whole.
    QTest::newRow("ucs2be, beyond 10FFFF") << "ucs2be" << Hex("f4908080") << QByteArray();
}

void TestEncodings::encodeDrops() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);
    bool lost = false;
    QCOMPARE(Bytes(ConvertEncodingFromUTF8(View(utf8), encoding.toStdString(), &lost)), bytes);
    QVERIFY(lost);
}

void TestEncodings::singleByteTablesRoundTrip_data() {
    QTest::addColumn<QString>("encoding");
    for (const char* name : {"iso88591", "iso885915", "iso88592", "cp1250", "cp1251", "cp1252",
                             "cp1253", "cp1254", "cp1255", "cp1256", "cp1257", "cp1258", "cp437",
                             "cp850", "cp852", "cp866", "cp874", "koi8", "macintosh"}) {
        QTest::newRow(name) << QString(name);
    }
}

// Every byte is a character of its own, bytes below 80 hex stand for themselves, and the
// whole table converts back byte for byte.
void TestEncodings::singleByteTablesRoundTrip() {
    QFETCH(QString, encoding);
    const std::string name = encoding.toStdString();
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);

    bool dropped = true;
    const QByteArray utf8 = Bytes(DecodeToUTF8(View(all), name, &dropped));
    QVERIFY(!dropped);
    // ASCII takes one byte in UTF-8, so the first 128 bytes of the output can be set directly
    // against the input.
    QCOMPARE(utf8.left(128), all.left(128));
    // Counts code points, not UTF-8 bytes or UTF-16 units, so 256 means one character for each
    // input byte.
    QCOMPARE(QString::fromUtf8(utf8).toUcs4().size(), 256);

    bool lost = true;
    QCOMPARE(Bytes(ConvertEncodingFromUTF8(View(utf8), name, &lost)), all);
    QVERIFY(!lost);
}

void TestEncodings::doubleByteTablesRoundTrip_data() {
    QTest::addColumn<QString>("encoding");
    for (const char* name : {"cp936", "cp950", "cp949", "cp932"})
        QTest::newRow(name) << QString(name);
}

// Every pair of bytes from a lead-byte range that decodes without loss (one double-byte code, or
// two single bytes where the first is no lead byte) converts back to itself, or, where Windows
// gives a character two codes, to the other code of the same character. All pairs decoded in one
// call give what they give one by one.
void TestEncodings::doubleByteTablesRoundTrip() {
    QFETCH(QString, encoding);
    const std::string name = encoding.toStdString();
    QByteArray allCodes;
    QByteArray allCharacters;
    QStringList failures;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // Has no terminating NUL, so it is handed on with its length of 2.
            const char code[] = {static_cast<char>(lead), static_cast<char>(trail)};
            bool dropped = true;
            const std::string character = DecodeToUTF8({code, 2}, name, &dropped);
            // Pairs without a character are skipped, which leaves the count below to show that
            // enough of them were tested.
            if (dropped)
                continue;
            bool lost = true;
            const std::string back = ConvertEncodingFromUTF8(character, name, &lost);
            const bool sameCode = back == std::string_view(code, 2);
            // A different code passes only if it decodes to the same character. Pairs that fail
            // are collected as hex, 81 and 40 as 8140, so that one run lists them all.
            if (lost || (!sameCode && DecodeToUTF8(back, name) != character))
                failures << QString::number(lead * 256 + trail, 16);
            // Only pairs that decoded completely are joined, so no lead byte is left waiting to
            // swallow the first byte of the next pair.
            allCodes.append(code, 2);
            allCharacters += Bytes(character);
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(' ')));
    // Two bytes a pair: more than 9000 pairs must have got this far, or a decoder that dropped
    // nearly everything would pass.
    QVERIFY(allCodes.size() > 2 * 9000);
    bool dropped = true;
    QCOMPARE(Bytes(DecodeToUTF8(View(allCodes), name, &dropped)), allCharacters);
    QVERIFY(!dropped);
}

void TestEncodings::largeTextCrossesBlocks_data() {
    AddConversionColumns();
    const auto row = [](const char* encoding, const char* hex, const QByteArray& utf8) {
        QTest::newRow(encoding) << QString(encoding) << Hex(hex) << utf8;
    };
    row("cp1251", "cf972fe879c98724af0adb03df", "Привет, мир! ");
    row("cp874", "e4b7c2", "ไทย");
    row("cp936", "babad7d66180", "汉字a€");
    // Five bytes a turn, so the two-byte characters start at even and odd offsets by turns.
    row("cp932", "93fa967bb6", "日本ｶ");
    row("ucs2le", "61002d4e3dd800de", "a中😀");
    row("ucs2be", "00614e2dd83dde00", "a中😀");
}

// Repeated until input and output span many conversion blocks, so that characters straddle the
// block boundaries.
void TestEncodings::largeTextCrossesBlocks() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, utf8);
    const std::string name = encoding.toStdString();
    // The shortest sample, three bytes of cp874, grows to 180000 bytes and to 540000 in UTF-8.
    constexpr int Repeats = 60000;
    const QByteArray manyBytes = bytes.repeated(Repeats);
    const QByteArray manyCharacters = utf8.repeated(Repeats);

    bool dropped = true;
    QVERIFY(Bytes(DecodeToUTF8(View(manyBytes), name, &dropped)) == manyCharacters);
    QVERIFY(!dropped);
    bool lost = true;
    QVERIFY(Bytes(ConvertEncodingFromUTF8(View(manyCharacters), name, &lost)) == manyBytes);
    QVERIFY(!lost);
}

void TestEncodings::systemCodePageConversion_data() {
    QTest::addColumn<unsigned>("codePage");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("936") << 936u << QByteArray("中文.asm") << Hex("d6d0cec42e61736d");
    QTest::newRow("950") << 950u << QByteArray("中文") << Hex("a4a4a4e5");
    QTest::newRow("1252") << 1252u << QByteArray("café") << Hex("636166e9");
    QTest::newRow("1251") << 1251u << QByteArray("Привет") << Hex("cff0e8e2e5f2");
    QTest::newRow("ascii under 936")
        << 936u << QByteArray("src/a.asm") << Hex("7372632f612e61736d");
    QTest::newRow("65001 is utf8") << 65001u << QByteArray("中文") << QByteArray("中文");
    // A code page without a table leaves the bytes as they are in both directions, even those that
    // the page could not hold.
    QTest::newRow("code page without a table") << 20127u << QByteArray("é") << QByteArray("é");
}

void TestEncodings::systemCodePageConversion() {
    QFETCH(unsigned, codePage);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Bytes(UTF8ToSystemCP(View(utf8), codePage)), bytes);
    QCOMPARE(Bytes(SystemCPToUTF8(View(bytes), codePage)), utf8);
}

void TestEncodings::codePageForLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<unsigned>("codePage");

    const auto row = [](const char* locale, unsigned codePage) {
        // The empty locale gets a visible tag, so its row can be told apart in the output.
        QTest::newRow(*locale ? locale : "(empty)") << QString(locale) << codePage;
    };
    // For Chinese the territory decides: TW, HK and MO give 950, while CN, SG and a bare "zh" give
    // 936.
    row("zh_TW.UTF-8", 950);
    row("zh_HK", 950);
    row("zh_MO.UTF-8", 950);
    row("zh_CN.UTF-8", 936);
    row("zh_SG.GB2312", 936);
    row("zh", 936);
    row("ja_JP.eucJP", 932);
    row("ko_KR.UTF-8", 949);
    row("th_TH", 874);
    row("vi_VN", 1258);
    // The character set in the locale's name is ignored: KOI8-R still gives 1251, as eucJP gives
    // 932 above.
    row("ru_RU.KOI8-R", 1251);
    row("uk_UA.UTF-8", 1251);
    row("be_BY", 1251);
    row("bg_BG", 1251);
    row("sr_RS", 1251);
    row("mk_MK", 1251);
    row("pl_PL.UTF-8", 1250);
    row("cs_CZ", 1250);
    row("hu_HU", 1250);
    row("sq_AL", 1250);
    row("bs_BA", 1250);
    row("el_GR.UTF-8", 1253);
    row("tr_TR", 1254);
    row("az_AZ", 1254);
    row("he_IL", 1255);
    row("ar_EG", 1256);
    row("fa_IR", 1256);
    row("ur_PK", 1256);
    row("et_EE", 1257);
    row("lv_LV", 1257);
    row("lt_LT", 1257);
    row("de_DE.UTF-8@euro", 1252);
    row("en_US", 1252);
    row("kok_IN", 1252); // a language that merely begins with "ko"
    // Names that carry no known language, the empty one included, end at 1252.
    row("C", 1252);
    row("C.UTF-8", 1252);
    row("POSIX", 1252);
    row("", 1252);
}

void TestEncodings::codePageForLocale() {
    QFETCH(QString, locale);
    QFETCH(unsigned, codePage);
    QCOMPARE(CodePageForLocale(locale.toStdString()), codePage);
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
