/*
 * Checks assembler colouring at two levels: the rules read from an XML definition, applied
 * straight to a byte string, and the same rules applied by a lexer inside a Scintilla editor. The
 * rules are loaded once before the other tests and then only read; a test that needs a failed or
 * different load makes its own definition. Editor tests put text in, force styling at once without
 * waiting for a paint, and read back one style number per byte. What they read is compared with
 * the definition's own result or, for very long lines, with a plain split into words and
 * separators.
 */
#include "platform/editor/AsmLexer.h"
#include "platform/editor/syntax/LongLineRuns.h"
#include "platform/editor/syntax/SyntaxDefinition.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// One letter per style in the expected masks below; '.' is the default style.
constexpr std::array<std::pair<char, const char*>, 10> Letters{{
    {'.', "default"},
    {'c', "comment"},
    {'s', "string"},
    {'n', "number"},
    {'r', "register"},
    {'i', "instruction"},
    {'d', "directive"},
    {'z', "size"},
    {'p', "preprocessor"},
    {'l', "label"},
}};

// The index in the definition's list is also the style number that Scintilla stores for each byte.
// An unknown name gives -1, so check the result before using it as an index.
int StyleNumber(const SyntaxDefinition& definition, const char* name) {
    const auto& styles = definition.styles();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Gives messages with numeric arguments one signature with zero defaults. Callers that pass a
// pointer cast it to long, so this relies on long being as wide as a pointer.
long Send(const QsciScintilla& editor, unsigned int message, unsigned long wParam = 0,
          long lParam = 0) {
    return editor.SendScintilla(message, wParam, lParam);
}

// SCI_SETTEXT reads up to the first zero byte, so the text must not contain one.
void SetEditorText(QsciScintilla& editor, const QByteArray& text) {
    editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, text.constData());
    // From 0 to -1 means the whole document. Styling happens here and now, so the editor need not
    // be shown before its styles are read.
    Send(editor, QsciScintillaBase::SCI_COLOURISE, 0, -1);
}

// The styles Scintilla holds for the bytes from start on, one byte each.
QByteArray StylesOf(const QsciScintilla& editor, long start, qsizetype length) {
    // SCI_GETSTYLEDTEXT writes two bytes for each character byte, the byte and then its style, and
    // ends with two zero bytes. Three bytes of text therefore need 8 cells.
    QByteArray cells(2 * length + 2, '\0');
    editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, start, start + long(length),
                         cells.data());
    QByteArray styles(length, '\0');
    // The styles sit in the odd cells: byte 0 has its style in cell 1, byte 1 in cell 3.
    for (qsizetype i = 0; i < length; ++i)
        styles[i] = cells[2 * i + 1];
    return styles;
}

// Styles what a paint would: from where Scintilla has styled up to, to the end.
void StyleTheRest(QsciScintilla& editor) {
    // An edit moves Scintilla's end of styling back towards the change, so this hands the lexer a
    // start that may lie inside a line. That is what the length tests need: the lexer itself has
    // to find the line's beginning.
    Send(editor, QsciScintillaBase::SCI_COLOURISE,
         static_cast<unsigned long>(Send(editor, QsciScintillaBase::SCI_GETENDSTYLED)), -1);
}

// A long line split into runs: style 0 for the bytes of words, the separators' style for the
// rest.
QByteArray SplitStyles(const QByteArray& line) {
    // For "0x55, " this gives four zeros and then the separator style twice, for the comma and the
    // blank.
    QByteArray styles;
    for (const char c : line) {
        // std::isalnum is undefined for negative values, and a plain char from UTF-8 text may be
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up count as word bytes, so a Chinese character stays in one run and is
        // not cut between its bytes.
        const bool word = byte >= 0x80 || std::isalnum(byte) || byte == '_';
        styles.append(static_cast<char>(word ? 0 : AsmLexer::SeparatorStyle));
    }
    return styles;
}

// Adds whole pieces only, so the result can exceed the wanted size by up to one byte less than a
// piece. An empty piece would loop forever unless the wanted size is zero.
QByteArray Repeated(const QByteArray& piece, qsizetype atLeast) {
    QByteArray text;
    while (text.size() < atLeast)
        text += piece;
    return text;
}

// Dwords that never repeat, as a table of random numbers has.
QByteArray UniqueWords(qsizetype atLeast) {
    QByteArray text = "dd ";
    // The multiplier is odd, so the product modulo 2^32 differs for each value of i: first 0x0,
    // then 0x9e3779b1. A plain counter would also be unique, but its neighbours would look alike.
    for (quint32 i = 0; text.size() < atLeast; ++i)
        text += "0x" + QByteArray::number(i * 2654435761u, 16) + ", ";
    return text;
}

// Scintilla keeps a colour with red in the lowest byte and blue in the third, the reverse of Qt's
// order. 0x0000FF from Scintilla is therefore pure red.
QColor Foreground(const QsciScintilla& editor, int style) {
    const auto bgr = static_cast<unsigned long>(
        Send(editor, QsciScintillaBase::SCI_STYLEGETFORE, static_cast<unsigned long>(style)));
    return QColor(static_cast<int>(bgr & 0xff), static_cast<int>((bgr >> 8) & 0xff),
                  static_cast<int>((bgr >> 16) & 0xff));
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared. A slot ending in
// _data supplies the rows for the slot of the same name and is not run as a test itself.
class TestHighlighter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void styleMask_data();
    void styleMask();
    void failedLoadKeepsRules_data();
    void failedLoadKeepsRules();
    void lexerColoursEditor();
    void lexerRestylesWholeLinesOnly();
    void lexerStylesLargeDocument();
    void lexerWithoutRules();
    void longLineIsSplitWhereItsRunsRecur_data();
    void longLineIsSplitWhereItsRunsRecur();
    void longLineSeparatorsLookUncoloured();
    void longLineSplitFollowsItsLength();

private:
    QByteArray maskOf(const QByteArray& text) const;
    // Looks only in the shared rules. Other definitions loaded from the same XML file number their
    // styles alike, so the result can be compared with theirs too.
    int style(const char* name) const { return StyleNumber(m_nasm, name); }

    // Filled by initTestCase and not changed afterwards, so the tests do not depend on each
    // other's order.
    SyntaxDefinition m_nasm;
    // The reverse of Letters: indexed by style number, it gives the letter used in the masks.
    std::array<char, SyntaxDefinition::MaxStyles> m_letterOfStyle{};
};

void TestHighlighter::initTestCase() {
    try {
        m_nasm.LoadFromFile(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"));
    } catch (const SyntaxDefinitionError& error) {
        // A failure in initTestCase makes Qt Test skip the other tests, so none of them runs with
        // empty rules.
        QFAIL(error.what());
    }
    // A style without a letter shows as '?' in a mask, so it cannot pass for the default style.
    m_letterOfStyle.fill('?');
    for (const auto& [letter, name] : Letters) {
        const int number = StyleNumber(m_nasm, name);
        // Must come before the assignment, since -1 would write outside the array. The name is the
        // failure message, which tells which style the XML file lacks.
        QVERIFY2(number >= 0, name);
        m_letterOfStyle[number] = letter;
    }
    // The long-line tests and the test that clears all styles take 0 to mean uncoloured, so the
    // default style has to come first in the XML file.
    QCOMPARE(style("default"), 0);
}

// Each byte starts as 0xff, so one that styleText leaves unwritten comes out as a mark that no
// expected mask contains.
QByteArray TestHighlighter::maskOf(const QByteArray& text) const {
    std::vector<std::uint8_t> styles(static_cast<std::size_t>(text.size()), 0xff);
    m_nasm.styleText(std::string_view(text.constData(), text.size()), styles.data());
    QByteArray mask;
    for (const std::uint8_t s : styles)
        mask.append(s < m_letterOfStyle.size() ? m_letterOfStyle[s] : '!');
    return mask;
}

// A mask has one letter for each byte of the text, line ends included. Characters outside ASCII
// therefore take several letters.
void TestHighlighter::styleMask_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("mask");

    // clang-format off
    QTest::newRow("comment after code")   << QByteArray("mov ax, 1 ; set ax")
                                          << QByteArray("iii.rr..n.cccccccc");
    QTest::newRow("semicolon in string")  << QByteArray("db 'a;b', 0")
                                          << QByteArray("dd.sssss..n");
    QTest::newRow("double quotes")        << QByteArray("db \"x'y\", 10")
                                          << QByteArray("dd.sssss..nn");
    // In C++ the text between the outer back quotes is a, backslash, back quote, b. The escaped
    // quote does not end the string, so all six bytes are string.
    QTest::newRow("back quote, escape")   << QByteArray("db `a\\`b`, 0")
                                          << QByteArray("dd.ssssss..n");
    // Without a closing quote the string runs to the end of the line and swallows the semicolon.
    QTest::newRow("unterminated string")  << QByteArray("db 'abc ; no comment")
                                          << QByteArray("dd.sssssssssssssssss");
    // Prefix, suffix and dollar forms are all numbers, as long as a digit follows the dollar or
    // starts the suffix form. An underscore between digits belongs to the number.
    QTest::newRow("hex numbers")          << QByteArray("dd 0x1F, 0h1F, 1Fh, $1F, 0abh, 1Fx, 0FFFF_FFFFh")
                                          << QByteArray("dd.nnnn..nnnn..nnn..nnn..nnnn..nnn..nnnnnnnnnnn");
    QTest::newRow("binary, octal")        << QByteArray("dd 0b101, 101b, 0y101, 101y, 0o17, 0q17, 17q, 17o")
                                          << QByteArray("dd.nnnnn..nnnn..nnnnn..nnnn..nnnn..nnnn..nnn..nnn");
    QTest::newRow("decimal, float")       << QByteArray("dd 0d99, 99d, 0t99, 99t, 1_000, 1.5, 3e-4, 7")
                                          << QByteArray("dd.nnnn..nnn..nnnn..nnn..nnnnn..nnn..nnnn..n");
    // Each of these fails one condition: abh starts with a letter, $A2 has no digit after the
    // dollar, and the others contain characters outside their base. The whole word then stays
    // default; no valid beginning is coloured.
    QTest::newRow("not numbers")          << QByteArray("dd abh, $A2, 12xyz, 0x1G, 0b2")
                                          << QByteArray("dd...........................");
    // The colon is not part of the label and keeps the default style.
    QTest::newRow("label")                << QByteArray("start: mov ax, bx")
                                          << QByteArray("lllll..iii.rr..rr");
    QTest::newRow("label, blank, tab")    << QByteArray("\tnext : nop")
                                          << QByteArray(".llll...iii");
    // Position decides before the keyword list does: the first word followed by a colon is a
    // label, and the same word later in the line is an instruction.
    QTest::newRow("keyword as label")     << QByteArray("loop: loop loop")
                                          << QByteArray("llll..iiii.iiii");
    QTest::newRow("local label")          << QByteArray(".next: dec cx")
                                          << QByteArray("lllll..iii.rr");
    // The leading dot alone makes a label here; no colon is needed and it need not come first.
    QTest::newRow("local label used")     << QByteArray("  jnz .next")
                                          << QByteArray("..iii.lllll");
    QTest::newRow("special label")        << QByteArray("..start:")
                                          << QByteArray("lllllll.");
    // A colon makes a label only of the first word in a line, so the segment register keeps its
    // own style.
    QTest::newRow("colon not first")      << QByteArray("mov ax, es:[bx]")
                                          << QByteArray("iii.rr..rr..rr.");
    QTest::newRow("upper case")           << QByteArray("MOV EAX, CR0")
                                          << QByteArray("iii.rrr..rrr");
    QTest::newRow("mixed case vector")    << QByteArray("Vpxor Xmm1, xmm2, XMM31")
                                          << QByteArray("iiiii.rrrr..rrrr..rrrrr");
    QTest::newRow("x87, mmx, mask")       << QByteArray("fld st0\nmovq mm0, r15\nkmovw k1, r8d")
                                          << QByteArray("iii.rrr.iiii.rrr..rrr.iiiii.rr..rrr");
    // After "section" the name .text is a directive, although a leading dot would otherwise make
    // it a label. The plain name _start stays default.
    QTest::newRow("sections, globals")    << QByteArray("section .text\nglobal _start")
                                          << QByteArray("ddddddd.ddddd.dddddd.......");
    QTest::newRow("sizes, distances")     << QByteArray("mov byte [bx], 0\njmp short .next")
                                          << QByteArray("iii.zzzz..rr...n.iii.zzzzz.lllll");
    QTest::newRow("bits")                 << QByteArray("BITS 16")
                                          << QByteArray("dddd.nn");
    // A dollar not followed by a digit is no number, so $ and $$ are left default.
    QTest::newRow("boot sector padding")  << QByteArray("times 510-($-$$) db 0")
                                          << QByteArray("ddddd.nnn........dd.n");
    QTest::newRow("define")               << QByteArray("%define COUNT 10")
                                          << QByteArray("ppppppp.......nn");
    // The percent sign wins over the colon: %%skip is preprocessor style, not a label.
    QTest::newRow("macro parameters")     << QByteArray("%macro print 1\n  mov ax, %1\n%%skip:")
                                          << QByteArray("pppppp.......n...iii.rr..pp.pppppp.");
    // With a blank after it, the percent sign is an operator and does not start a preprocessor
    // word.
    QTest::newRow("modulo operator")      << QByteArray("x % 3")
                                          << QByteArray("....n");
    // Each Chinese character is three bytes in UTF-8: the semicolon, the blank and four characters
    // make 2 + 12 = 14 letters.
    QTest::newRow("chinese in comment")   << QByteArray("nop ; 中文注释")
                                          << QByteArray("iii.cccccccccccccc");
    QTest::newRow("chinese in string")    << QByteArray("db '你好', 0")
                                          << QByteArray("dd.ssssssss..n");
    QTest::newRow("keyword inside word")  << QByteArray("call movement\nadd eaxx, raxe")
                                          << QByteArray("iiii..........iii...........");
    // The dollar turns a reserved word into an ordinary name, so it loses the register colour.
    QTest::newRow("escaped name")         << QByteArray("mov eax, $eax")
                                          << QByteArray("iii.rrr......");
    // The open string stops at CR LF and the comment at a lone CR, so each of the three line
    // endings resets the state.
    QTest::newRow("no state across lines") << QByteArray("db 'abc\r\nmov ax, 1 ; c\rnop\n")
                                           << QByteArray("dd.ssss..iii.rr..n.ccc.iii.");
    // clang-format on
}

void TestHighlighter::styleMask() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, mask);
    // Compared first, so that a miscounted row is reported as a difference in length.
    QCOMPARE(mask.size(), text.size());
    QCOMPARE(maskOf(text), mask);
}

// "where" must follow the path in the message directly, with lines and columns counted from 1.
// "reason" may stand anywhere in the message.
void TestHighlighter::failedLoadKeepsRules_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");

    const QByteArray style = "<syntax>\n  <style name=\"plain\" colour=\"#000000\"/>\n";
    // There is no line to point at when the file cannot be opened, so only a colon and the
    // system's reason follow the path.
    QTest::newRow("missing file") << QByteArray() << false << QString(": ")
                                  << QStringLiteral("No such file or directory");
    QTest::newRow("empty file") << QByteArray() << true << QStringLiteral(":1:")
                                << QStringLiteral("Premature end of document");
    QTest::newRow("malformed XML")
        << style + "  <keywords style=\"plain\">mov</keyword>\n</syntax>\n"
        << true << QStringLiteral(":3:") << QStringLiteral("tag mismatch");
    QTest::newRow("unknown element")
        << style + "\n  <colour name=\"x\"/>\n</syntax>\n"
        << true << QStringLiteral(":4:") << QStringLiteral("unknown element <colour>");
    QTest::newRow("unknown attribute")
        << QByteArray("<syntax>\n  <style name=\"a\" color=\"#000000\"/>\n</syntax>\n") << true
        << QStringLiteral(":2:") << QStringLiteral("unknown attribute \"color\"");
    QTest::newRow("bad colour") << style + "  <style name=\"b\" colour=\"#12345G\"/>\n</syntax>\n"
                                << true << QStringLiteral(":3:")
                                << QStringLiteral("bad colour \"#12345G\"");
    // Seven characters, as in a proper colour, but a number parser that accepts a 0x prefix would
    // take it. Each of the six places must be a hex digit.
    QTest::newRow("colour with prefix")
        << style + "  <style name=\"b\" colour=\"#0x1234\"/>\n</syntax>\n"
        << true << QStringLiteral(":3:") << QStringLiteral("bad colour");
    QTest::newRow("undefined style")
        << style + "  <number style=\"numeric\"/>\n</syntax>\n"
        << true << QStringLiteral(":3:") << QStringLiteral("no style named \"numeric\"");
    QTest::newRow("keyword listed twice, found where it stands")
        << style + "  <keywords style=\"plain\">\n    mov add\n    sub MOV\n  </keywords>\n"
                   "</syntax>\n"
        << true << QStringLiteral(":5:9:") << QStringLiteral("keyword \"MOV\" is listed twice");
    QTest::newRow("keyword that is no word")
        << style + "  <keywords style=\"plain\">mov-x</keywords>\n</syntax>\n"
        << true << QStringLiteral(":3:") << QStringLiteral("\"mov-x\" is not a NASM word");
    QTest::newRow("wrong root") << QByteArray("<language/>\n") << true << QStringLiteral(":1:")
                                << QStringLiteral("<language>");
    QTest::newRow("no styles") << QByteArray("<syntax>\n</syntax>\n") << true
                               << QStringLiteral(":2:") << QStringLiteral("no <style>");
}

void TestHighlighter::failedLoadKeepsRules() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, writeFile);
    QFETCH(QString, where);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("asm8086.xml"));
    // The inner scope closes the file and so writes out its buffer before the load reads it. Rows
    // that skip this leave a path to nothing in the empty folder.
    if (writeFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }

    SyntaxDefinition definition;
    // Good rules go in first, so that there is something for the failing load to damage.
    definition.LoadFromFile(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"));
    const std::size_t styleCount = definition.styles().size();

    QString message;
    try {
        definition.LoadFromFile(path);
        QFAIL("the load did not fail");
    } catch (const SyntaxDefinitionError& error) {
        message = QString::fromStdString(error.what());
    }
    // The message shows the path with the platform's own separators, so the expected start is
    // converted the same way.
    QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + where), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));

    // A load has to succeed as a whole or change nothing. Most rows contain a valid style before
    // their error, which would replace the old ones if it were taken over early.
    QCOMPARE(definition.styles().size(), styleCount);
    // An unchanged count is not enough; the keyword and register rules must still work. Byte 0 is
    // the start of "mov" and byte 4 the start of "ax".
    std::array<std::uint8_t, 7> styles{};
    definition.styleText("mov ax", styles.data());
    QCOMPARE(int(styles[0]), style("instruction"));
    QCOMPARE(int(styles[4]), style("register"));
}

void TestHighlighter::lexerColoursEditor() {
    QsciScintilla editor;
    editor.setUtf8(true);
    auto* lexer = new AsmLexer(m_nasm, &editor);
    lexer->setBaseFont(QFont(QStringLiteral("Monospace"), 10));
    editor.setLexer(lexer);
    const QByteArray text =
        "start:  mov eax, 0x10 ; 中文\r\n        db '你好', 0\r\n%define X 1\r\n";
    SetEditorText(editor, text);

    // Reads the first byte of the token's first occurrence, so a token must not appear earlier in
    // the text with another meaning.
    const auto styleAt = [&](const char* token) {
        const qsizetype position = text.indexOf(token);
        return int(
            Send(editor, QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    };
    QCOMPARE(styleAt("start"), style("label"));
    QCOMPARE(styleAt("mov"), style("instruction"));
    QCOMPARE(styleAt("eax"), style("register"));
    QCOMPARE(styleAt("0x10"), style("number"));
    QCOMPARE(styleAt("文"), style("comment"));
    QCOMPARE(styleAt("好"), style("string"));
    QCOMPARE(styleAt("db"), style("directive"));
    QCOMPARE(styleAt("%define"), style("preprocessor"));
    QCOMPARE(styleAt(" X"), style("default"));

    for (const char* name : {"comment", "string", "instruction", "label"}) {
        const auto& definition = m_nasm.styles()[style(name)];
        // QColor ignores the alpha bits of a QRgb, so the definition's colour needs no alpha of
        // its own.
        QCOMPARE(Foreground(editor, style(name)), QColor(static_cast<QRgb>(definition.colour)));
        QCOMPARE(lexer->description(style(name)), QString::fromLatin1(name));
    }
    // QScintilla hands Qt's font weight to Scintilla negated, so SCI_STYLEGETBOLD cannot tell.
    const auto bold = [&](const char* name) {
        return std::abs(Send(editor, QsciScintillaBase::SCI_STYLEGETWEIGHT,
                             static_cast<unsigned long>(style(name)))) >= QFont::DemiBold;
    };
    const auto size = [&](const char* name) {
        return Send(editor, QsciScintillaBase::SCI_STYLEGETSIZE,
                    static_cast<unsigned long>(style(name)));
    };
    QVERIFY(bold("instruction"));
    QVERIFY(!bold("register"));
    // Send returns long and QCOMPARE wants the same type on both sides, hence the L.
    QCOMPARE(size("instruction"), 10L);

    // A caller that only knows QsciLexer changes the font for all styles at once; bold stays.
    QsciLexer* generic = lexer;
    // Style -1 stands for all styles. The font given is not bold, so the lexer has to add each
    // style's own emphasis again.
    generic->setFont(QFont(QStringLiteral("Monospace"), 14), -1);
    QVERIFY(bold("instruction"));
    QVERIFY(!bold("comment"));
    QCOMPARE(size("instruction"), 14L);
    QCOMPARE(size("comment"), 14L);
}

void TestHighlighter::lexerRestylesWholeLinesOnly() {
    QsciScintilla editor;
    editor.setUtf8(true);
    auto* lexer = new AsmLexer(m_nasm, &editor);
    editor.setLexer(lexer);
    const QByteArray text = "mov eax, 1 ; c\r\nnop\r\n";
    SetEditorText(editor, text);
    // Overwrites all styles with 0, so that any other number found below comes from the direct
    // call to the lexer.
    Send(editor, QsciScintillaBase::SCI_STARTSTYLING, 0);
    Send(editor, QsciScintillaBase::SCI_SETSTYLING, static_cast<unsigned long>(text.size()), 0);

    // Asked for a piece in the middle of "eax", the lexer styles that whole line and no other.
    lexer->styleText(5, 6);
    const auto styleAt = [&](qsizetype position) {
        return int(
            Send(editor, QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    };
    QCOMPARE(styleAt(0), style("instruction"));
    // Byte 4 lies before the requested range, which begins at 5. It is coloured only because the
    // lexer goes back to the line's start.
    QCOMPARE(styleAt(4), style("register"));
    QCOMPARE(styleAt(text.indexOf(';')), style("comment"));
    // "nop" would be an instruction had its line been styled, so the 0 left from the clearing
    // shows that the lexer stopped in time.
    QCOMPARE(styleAt(text.indexOf("nop")), style("default"));
}

void TestHighlighter::lexerStylesLargeDocument() {
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setLexer(new AsmLexer(m_nasm, &editor));
    // Lines of many lengths, so that the pieces the lexer fetches end at varied places; every
    // byte must get the style that the definition gives the whole text in one go.
    QByteArray text;
    // The run of sevens has 1 to 97 digits, which gives lines of 30 to 126 bytes. The comment adds
    // multi-byte characters and quotes, which a wrong restart would colour differently.
    for (int line = 0; line < 12000; ++line)
        text += "lbl: mov eax, " + QByteArray(1 + line % 97, '7') + " ; 注释 'x'\r\n";
    QVERIFY(text.size() > 8 * 64 * 1024);
    SetEditorText(editor, text);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(text.size()));
    m_nasm.styleText(std::string_view(text.constData(), text.size()), expected.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const long actual =
            Send(editor, QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i));
        // Compared by hand so that the failure names the byte; the two style numbers alone would
        // not say where to look.
        if (actual != expected[static_cast<std::size_t>(i)])
            QFAIL(qPrintable(QStringLiteral("byte %1 has style %2, not %3")
                                 .arg(i)
                                 .arg(actual)
                                 .arg(expected[static_cast<std::size_t>(i)])));
    }
}

void TestHighlighter::lexerWithoutRules() {
    SyntaxDefinition failed;
    QVERIFY_THROWS_EXCEPTION(SyntaxDefinitionError,
                             failed.LoadFromFile(QStringLiteral("/nonexistent/asm8086.xml")));
    QsciScintilla editor;
    editor.setUtf8(true);
    auto* lexer = new AsmLexer(failed, &editor);
    // In QScintilla an empty description means that the style does not exist. Even without rules
    // the lexer must therefore offer style 0, and nothing after it.
    QVERIFY(!lexer->description(0).isEmpty());
    QVERIFY(lexer->description(1).isEmpty());
    editor.setLexer(lexer);
    const QByteArray text = "start: mov eax, 1 ; 中文\r\n%define X 'y'\r\n";
    SetEditorText(editor, text);
    // The lexer must mark the text as styled even when it has nothing to colour; otherwise
    // Scintilla would keep asking for the same bytes.
    QCOMPARE(Send(editor, QsciScintillaBase::SCI_GETENDSTYLED), long(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        QCOMPARE(Send(editor, QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i)),
                 0L);
}

void TestHighlighter::longLineIsSplitWhereItsRunsRecur_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("split");
    // Three of the lexer's pieces, so that the split crosses their ends. A comment or string of
    // that length would be one run of one style, the dearest to lay out.
    const qsizetype length = 3 * AsmLexer::LongLineBytes;
    QTest::newRow("bytes that recur")
        << Repeated("db 0x55, 0xAA, \"文本\", 13, 10 ; ", length) << true;
    // Here commas are the only separators, so the split cannot depend on blanks.
    QTest::newRow("numbers without blanks") << Repeated("0x55,0AAh,", length) << true;
    QTest::newRow("one word") << Repeated("mov " + QByteArray(100000, 'a'), length) << true;
    // Splitting into runs that Scintilla cannot keep would make the line dearer.
    QTest::newRow("words that never recur") << UniqueWords(length) << false;
}

void TestHighlighter::longLineIsSplitWhereItsRunsRecur() {
    QFETCH(QByteArray, line);
    QFETCH(bool, split);
    // Only the first LongLineBytes bytes are judged, yet below the answer must hold for the whole
    // line, which is at least three times as long.
    QVERIFY(LongLineRunsRecur(std::string_view(line.constData(), AsmLexer::LongLineBytes)) ==
            split);
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setLexer(new AsmLexer(m_nasm, &editor));
    const QByteArray text = "mov eax, 1\r\n" + line + "\r\nnop ; c\r\n";
    SetEditorText(editor, text);
    QCOMPARE(Send(editor, QsciScintillaBase::SCI_GETENDSTYLED), long(text.size()));
    const long start = text.indexOf(line);
    // A long line is not coloured by the rules either way: it is split into words and separators,
    // or left wholly in style 0.
    QCOMPARE(StylesOf(editor, start, line.size()),
             split ? SplitStyles(line) : QByteArray(line.size(), '\0'));
    // The lines around it are coloured as ever.
    QCOMPARE(StylesOf(editor, 0, 3), QByteArray(3, static_cast<char>(style("instruction"))));
    // The last semicolon is the one in the closing line, even when the long line has semicolons of
    // its own. The three bytes are "; c".
    QCOMPARE(StylesOf(editor, text.lastIndexOf(';'), 3),
             QByteArray(3, static_cast<char>(style("comment"))));
}

void TestHighlighter::longLineSeparatorsLookUncoloured() {
    // A first style with a paper and emphasis of its own, which the separators must share.
    SyntaxDefinition emphatic;
    emphatic.LoadFromBytes("<syntax>\n  <style name=\"plain\" colour=\"#123456\" "
                           "background=\"#FFFFE0\" bold=\"true\" italic=\"true\"/>\n"
                           "  <style name=\"comment\" colour=\"#00FF00\"/>\n"
                           "  <comment start=\";\" style=\"comment\"/>\n</syntax>\n",
                           QStringLiteral("emphatic.xml"));
    QsciScintilla editor;
    auto* lexer = new AsmLexer(emphatic, &editor);
    editor.setLexer(lexer);
    // Collects all that can be seen of a style, in a fixed order that the checks below index: 0
    // font, 1 text colour, 2 background, 3 size, 4 weight, 5 italic, 6 filled line end.
    const auto looks = [&](int style) {
        char family[256] = {};
        Send(editor, QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
             reinterpret_cast<long>(family));
        QStringList look{QString::fromUtf8(family)};
        for (const unsigned int message :
             {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK,
              QsciScintillaBase::SCI_STYLEGETSIZE, QsciScintillaBase::SCI_STYLEGETWEIGHT,
              QsciScintillaBase::SCI_STYLEGETITALIC, QsciScintillaBase::SCI_STYLEGETEOLFILLED})
            look << QString::number(Send(editor, message, static_cast<unsigned long>(style)));
        return look;
    };
    // The separators have a style number of their own only to break up the runs. Any visible
    // difference from style 0 would show the split on the screen.
    QCOMPARE(looks(AsmLexer::SeparatorStyle), looks(0));
    // QScintilla hands Qt's font weight to Scintilla negated.
    QCOMPARE(std::abs(looks(0)[4].toInt()), int(QFont::Bold));
    // Through the base class, as a caller that knows nothing of the lexer changes the font.
    static_cast<QsciLexer*>(lexer)->setFont(QFont(QStringLiteral("Monospace"), 14), -1);
    QCOMPARE(looks(AsmLexer::SeparatorStyle), looks(0));
    QCOMPARE(looks(0)[3], QStringLiteral("14"));
    QCOMPARE(std::abs(looks(0)[4].toInt()), int(QFont::Bold));
    // The new font is upright, so italic survives only if the lexer applies the style's emphasis
    // again after the change.
    QCOMPARE(looks(0)[5], QStringLiteral("1"));
}

void TestHighlighter::longLineSplitFollowsItsLength() {
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setLexer(new AsmLexer(m_nasm, &editor));
    // Rounding up to whole pieces adds at most 5 bytes and "db " three more, so the line starts
    // out almost 600 bytes short of the bound.
    QByteArray line = Repeated("0x55, ", AsmLexer::LongLineBytes - 600);
    line.prepend("db ");
    SetEditorText(editor, "nop\r\n" + line + "\r\nret\r\n");
    // The first line, "nop" with CR LF, takes bytes 0 to 4.
    const long start = 5;
    // The line can be styled by itself for comparison because no state passes from one line to the
    // next.
    const auto coloured = [this](const QByteArray& text) {
        std::vector<std::uint8_t> styles(static_cast<std::size_t>(text.size()));
        m_nasm.styleText(std::string_view(text.constData(), text.size()), styles.data());
        return QByteArray(reinterpret_cast<const char*>(styles.data()), text.size());
    };
    QCOMPARE(StylesOf(editor, start, line.size()), coloured(line));

    // Grown past the bound at its end, the line is split from its start, not only where the
    // change began.
    const QByteArray more = Repeated("0x55, ", 1200);
    // Inserted before the CR LF, so the line itself grows. The 1200 bytes are exactly 200 pieces
    // and carry it past the bound by about 600.
    Send(editor, QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(start + line.size()),
         reinterpret_cast<long>(more.constData()));
    line += more;
    QVERIFY(line.size() > AsmLexer::LongLineBytes);
    StyleTheRest(editor);
    QCOMPARE(StylesOf(editor, start, line.size()), SplitStyles(line));

    // A change in the middle keeps the whole line split.
    const qsizetype middle = line.size() / 2;
    // The semicolon would start a comment in a coloured line. In a split line it is one more
    // separator and changes nothing after it.
    Send(editor, QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(start + middle),
         reinterpret_cast<long>("x; "));
    line.insert(middle, "x; ");
    StyleTheRest(editor);
    QCOMPARE(StylesOf(editor, start, line.size()), SplitStyles(line));

    // Back under the bound, it is coloured again.
    const qsizetype cut = more.size() + 3;
    // Takes away as many bytes as both insertions added, 1200 and 3, so the line has its first
    // length again.
    Send(editor, QsciScintillaBase::SCI_DELETERANGE,
         static_cast<unsigned long>(start + line.size() - cut), static_cast<long>(cut));
    line.chop(cut);
    StyleTheRest(editor);
    QCOMPARE(StylesOf(editor, start, line.size()), coloured(line));
    // Two bytes past the line's end skip its CR LF and reach "ret", which must still be coloured
    // after all the changes.
    QCOMPARE(StylesOf(editor, start + line.size() + 2, 3),
             QByteArray(3, static_cast<char>(style("instruction"))));
}

// The editor is a widget and needs a QApplication, which this macro creates when the widgets
// module is in use.
QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
