/*
 * Checks searching and replacing in a SourceEditor through FindNext, ReplaceNext and ReplaceAll.
 * The table-driven tests take their rows from the function of the same name ending in _data, and
 * Qt Test runs the test body once per row with a fresh editor. Each body loads a text, builds a
 * SearchQuery from a pattern and option letters, makes the call and compares the outcome with the
 * selection, text or modified flag of the editor. Selections are counted in bytes, not characters,
 * which matters for the rows with Chinese text.
 */
#include "editing/TextSearch.h"
#include "platform/editor/SourceEditor.h"
#include "support/EditorText.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Options as letters: c match case, w whole word, r regular expression.
SearchQuery Query(const QString& text, const QString& options) {
    // The order of the letters does not matter, so "rw" and "wr" give the same query. An empty
    // string leaves all three options off: a plain search that ignores case and also matches
    // inside words.
    SearchQuery query;
    query.text = text;
    query.matchCase = options.contains('c');
    query.wholeWord = options.contains('w');
    query.regularExpression = options.contains('r');
    return query;
}

} // namespace

// Test table columns hold their cells by meta type, so both enums are declared to it before
// addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(SearchResult::Status)

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void findNext_data();
    void findNext();
    void replaceAll_data();
    void replaceAll();
    void replaceAllIsOneUndoStep();
    void replaceNextReplacesOnlyASelectedMatch();
    void invalidPatternsSayWhy_data();
    void invalidPatternsSayWhy();
};

void TestSearch::findNext_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from"); // the selection before, as an empty one at this byte
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<int>("start"); // the selection after, in bytes
    QTest::addColumn<int>("end");
    QTest::addColumn<SearchResult::Status>("status");

    const auto forward = Direction::Forward;
    const auto backward = Direction::Backward;
    // Byte offsets for checking the rows: the first line has mov at 0, ax at 4 and bx at 8; its
    // line end takes bytes 10 and 11. The second line has MOV at 12, bx at 16 and ax at 20, and
    // the text ends at 24. Changing this text shifts the expected numbers of every row that uses
    // it.
    const QByteArray code("mov ax, bx\r\nMOV bx, ax\r\n");
    QTest::newRow("plain") << code << 0 << "bx"
                           << "" << forward << 8 << 10 << SearchResult::Found;
    QTest::newRow("plain ignores case") << code << 1 << "MOV"
                                        << "" << forward << 12 << 15 << SearchResult::Found;
    QTest::newRow("match case") << code << 0 << "MOV"
                                << "c" << forward << 12 << 15 << SearchResult::Found;
    // From byte 1 the mov at 0 is already behind, and MOV at 12 has the wrong case, so the only
    // match is reached by wrapping.
    QTest::newRow("match case, lower") << code << 1 << "mov"
                                       << "c" << forward << 0 << 3 << SearchResult::FoundAfterWrap;
    QTest::newRow("backward") << code << 20 << "bx"
                              << "" << backward << 16 << 18 << SearchResult::Found;
    QTest::newRow("inside a word") << QByteArray("eax ax") << 0 << "ax"
                                   << "" << forward << 1 << 3 << SearchResult::Found;
    QTest::newRow("whole word") << QByteArray("eax ax") << 0 << "ax"
                                << "w" << forward << 4 << 6 << SearchResult::Found;
    // Whole word has to apply to regular expressions too: "a." also fits the "ax" inside "eax" at
    // 1, but only the separate word at 4 may be returned.
    QTest::newRow("whole word, regex") << QByteArray("eax ax") << 0 << "a."
                                       << "rw" << forward << 4 << 6 << SearchResult::Found;
    // The bx at 8 is followed by a line end instead of a comma, so the first match is "bx, a" from
    // 16 to 21.
    QTest::newRow("regex") << code << 0 << "b[xp], a"
                           << "r" << forward << 16 << 21 << SearchResult::Found;
    QTest::newRow("regex ignores case") << code << 0 << "MOV\\s+BX"
                                        << "r" << forward << 12 << 18 << SearchResult::Found;
    QTest::newRow("regex with a back-reference")
        << QByteArray("add ax, ax") << 0 << "(\\w+), \\1"
        << "r" << forward << 4 << 10 << SearchResult::Found;
    QTest::newRow("wrap forward") << code << 20 << "mov"
                                  << "" << forward << 0 << 3 << SearchResult::FoundAfterWrap;
    // Both ax lie after byte 2, so the backward search restarts from the end of the text and meets
    // the one at 20 first, not the one at 4.
    QTest::newRow("wrap backward") << code << 2 << "ax"
                                   << "" << backward << 20 << 22 << SearchResult::FoundAfterWrap;
    // The caret stands right behind the only match. The wrapped search must still cover the part
    // before the caret and report the wrap.
    QTest::newRow("only match, wrapped to itself")
        << QByteArray("a nop b") << 5 << "nop"
        << "" << forward << 2 << 5 << SearchResult::FoundAfterWrap;
    // A start of -1 is no position: it tells findNext() to expect the selection still empty at the
    // from byte, here 3.
    QTest::newRow("not found") << code << 3 << "jmp"
                               << "" << forward << -1 << -1 << SearchResult::NotFound;
    QTest::newRow("not found backward, regex")
        << code << 3 << "j.p"
        << "r" << backward << -1 << -1 << SearchResult::NotFound;
    QTest::newRow("invalid regex") << code << 3 << "(ax"
                                   << "r" << forward << -1 << -1 << SearchResult::InvalidPattern;
    // As a regular expression "(1" would have an open group; without the r option the parenthesis
    // is an ordinary character.
    QTest::newRow("parenthesis, plain text") << QByteArray("db (1)") << 0 << "(1"
                                             << "" << forward << 3 << 5 << SearchResult::Found;
    // "; 中文注释\r\n; 中文": three bytes a character.
    const QByteArray chinese("; \xE4\xB8\xAD\xE6\x96\x87\xE6\xB3\xA8\xE9\x87\x8A\r\n; "
                             "\xE4\xB8\xAD\xE6\x96\x87");
    // The first 中文 starts at byte 2, before the caret at 5. The second follows 2 + 4 * 3 + 2 + 2 =
    // 18 bytes and is 6 bytes long, so it ends at 24.
    QTest::newRow("Chinese") << chinese << 5 << "中文"
                             << "" << forward << 18 << 24 << SearchResult::Found;
    // The dot has to take one whole character, not one byte: three characters from byte 2 end at 2
    // + 9 = 11.
    QTest::newRow("Chinese, regex") << chinese << 0 << "中.注"
                                    << "r" << forward << 2 << 11 << SearchResult::Found;
    // An empty match must not hold the search where it is.
    QTest::newRow("empty match moves on") << QByteArray("a\r\nb") << 0 << "^"
                                          << "r" << forward << 3 << 3 << SearchResult::Found;
    QTest::newRow("backward, regex") << code << 20 << "b."
                                     << "r" << backward << 16 << 18 << SearchResult::Found;
    // Nothing fits before byte 1. From the end, the ax at 20 is followed by a line end and not a
    // comma, so the match is "ax," at 4.
    QTest::newRow("backward, regex, wrapped")
        << code << 1 << "a.,"
        << "r" << backward << 4 << 7 << SearchResult::FoundAfterWrap;
}

void TestSearch::findNext() {
    // QFETCH looks a column up by the variable's name and type, so both must agree with the
    // addColumn calls in findNext_data().
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(Direction, direction);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(SearchResult::Status, status);

    SourceEditor editor;
    editor.setDocumentText(text.toStdString());
    Select(editor, {from, from});
    const SearchResult result = FindNext(editor, Query(pattern, options), direction);

    QCOMPARE(result.status, status);
    // Without a match nothing changes.
    const Range expected = start < 0 ? Range{from, from} : Range{start, end};
    QCOMPARE(Selection(editor), expected);
    QCOMPARE(Text(editor), text);
    // Searching may move the selection but must not mark the document as changed.
    QVERIFY(!editor.isModified());
}

void TestSearch::replaceAll_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("count");

    QTest::newRow("plain") << QByteArray("mov ax, ax\r\nadd AX, 1") << "ax"
                           << ""
                           << "bx" << QByteArray("mov bx, bx\r\nadd bx, 1") << 3;
    QTest::newRow("match case") << QByteArray("mov ax, AX") << "AX"
                                << "c"
                                << "bx" << QByteArray("mov ax, bx") << 1;
    // The underscore counts as part of a word, so "m_ax" stays as it is, like "eax".
    QTest::newRow("whole word") << QByteArray("eax ax m_ax ax") << "ax"
                                << "w"
                                << "bx" << QByteArray("eax bx m_ax bx") << 2;
    QTest::newRow("regex with groups")
        << QByteArray("mov ax, bx\r\nmov cx, dx\r\n") << "mov (\\w+), (\\w+)"
        << "r"
        << "xchg \\2, \\1" << QByteArray("xchg bx, ax\r\nxchg dx, cx\r\n") << 2;
    QTest::newRow("regex, whole match") << QByteArray("1 22 333") << "\\d+"
                                        << "r"
                                        << "[\\0]" << QByteArray("[1] [22] [333]") << 3;
    // The text has three line starts, at bytes 0, 3 and 6; the last is the empty line after the
    // final line end and gets the replacement too.
    QTest::newRow("regex, empty matches") << QByteArray("a\r\nb\r\n") << "^"
                                          << "r"
                                          << "; " << QByteArray("; a\r\n; b\r\n; ") << 3;
    // Inserted text must not be searched again: three matches become six letters, where a rescan
    // would never come to an end.
    QTest::newRow("replacement holds the pattern") << QByteArray("aaa") << "a"
                                                   << ""
                                                   << "aa" << QByteArray("aaaaaa") << 3;
    QTest::newRow("to nothing") << QByteArray("a, b, c") << ", "
                                << ""
                                << "" << QByteArray("abc") << 2;
    QTest::newRow("Chinese") << QByteArray("; \xE6\xB3\xA8\xE9\x87\x8A x") << "注释"
                             << ""
                             << "说明" << QByteArray("; \xE8\xAF\xB4\xE6\x98\x8E x") << 1;
    QTest::newRow("not found") << QByteArray("mov ax, 1") << "jmp"
                               << ""
                               << "x" << QByteArray("mov ax, 1") << 0;
    // The text contains "[ax" literally, so falling back to a plain search would replace something
    // and fail this row.
    QTest::newRow("invalid regex replaces nothing") << QByteArray("[ax] ax") << "[ax"
                                                    << "r"
                                                    << "bx" << QByteArray("[ax] ax") << 0;
}

void TestSearch::replaceAll() {
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, result);
    QFETCH(int, count);

    SourceEditor editor;
    editor.setDocumentText(text.toStdString());
    const SearchResult outcome = ReplaceAll(editor, Query(pattern, options), replacement);

    QCOMPARE(Text(editor), result);
    QCOMPARE(outcome.replaced, count);
    // A freshly loaded text counts as unmodified, so the flag may be set only if something was
    // replaced.
    QCOMPARE(editor.isModified(), count > 0);
}

void TestSearch::replaceAllIsOneUndoStep() {
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text += "mov ax, " + QByteArray::number(i) + "\r\n";
    SourceEditor editor;
    editor.setDocumentText(text.toStdString());
    // This edit comes before the replacement to give the undo history an earlier step. The copy in
    // before includes it, so a single undo must take back all 1000 replacements and leave this
    // line in place.
    editor.insertAt(QStringLiteral("; top\r\n"), 0, 0);
    const QByteArray before = Text(editor);
    // Created after the insertion, so it records only signals from the replacement.
    QSignalSpy changed(&editor, &QsciScintilla::textChanged);

    const SearchResult result =
        ReplaceAll(editor, Query(QStringLiteral("mov (\\w+)"), "r"), QStringLiteral("lea \\1"));

    QCOMPARE(result.replaced, 1000);
    QVERIFY(Text(editor).startsWith("; top\r\nlea ax, 0\r\n"));
    QVERIFY(!changed.isEmpty()); // what follows the text (the edit items) hears of the change
    editor.undo();
    QCOMPARE(Text(editor), before);
    QVERIFY(editor.isModified()); // the typed line is a step of its own
    editor.redo();
    QVERIFY(Text(editor).endsWith("lea ax, 999\r\n"));
}

void TestSearch::replaceNextReplacesOnlyASelectedMatch() {
    SourceEditor editor;
    editor.setDocumentText("mov ax, 1\r\nmov ax, 2\r\n");
    const SearchQuery query = Query(QStringLiteral("ax"), "");

    // A selection that is not a match is only moved to the next match.
    Select(editor, {0, 3});
    SearchResult result = ReplaceNext(editor, query, QStringLiteral("bx"));
    QCOMPARE(result.replaced, 0);
    QCOMPARE(Selection(editor), (Range{4, 6}));

    // Now the selection is a match: it is replaced, and the next one is selected. The second line
    // starts at byte 11, so its ax is at 11 + 4 = 15.
    result = ReplaceNext(editor, query, QStringLiteral("bx"));
    QCOMPARE(result.replaced, 1);
    QCOMPARE(Text(editor), QByteArray("mov bx, 1\r\nmov ax, 2\r\n"));
    QCOMPARE(Selection(editor), (Range{15, 17}));

    result = ReplaceNext(editor, query, QStringLiteral("bx"));
    QCOMPARE(result.replaced, 1);
    // The status describes the search after the replacement, not the replacement itself: the last
    // ax was replaced and none is left to select, even by wrapping.
    QCOMPARE(result.status, SearchResult::NotFound);
    QCOMPARE(Text(editor), QByteArray("mov bx, 1\r\nmov bx, 2\r\n"));
}

void TestSearch::invalidPatternsSayWhy_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("reason");
    QTest::newRow("open group") << "(ax"
                                << "括号不成对，或有放错位置的符号";
    QTest::newRow("open class") << "[ax"
                                << "方括号不成对";
    // The engine does not tell this from a missing parenthesis.
    QTest::newRow("nothing to repeat") << "*ax"
                                       << "括号不成对，或有放错位置的符号";
    QTest::newRow("bad count") << "a{2,1}"
                               << "花括号中的重复次数无效";
    QTest::newRow("missing group") << "(a)\\2"
                                   << "反向引用的组不存在";
}

void TestSearch::invalidPatternsSayWhy() {
    // The reason is compared word for word, so a changed message in the search code needs the same
    // change in the table.
    QFETCH(QString, pattern);
    QFETCH(QString, reason);
    SourceEditor editor;
    // Holds each pattern of the table literally, for the plain search at the end. A new row needs
    // its pattern added here.
    editor.setDocumentText("(ax) [ax] *ax a{2,1} (a)\\2");
    const SearchResult result = FindNext(editor, Query(pattern, "r"), Direction::Forward);
    QCOMPARE(result.status, SearchResult::InvalidPattern);
    QCOMPARE(result.error, reason);
    // The same text as plain text is found.
    QCOMPARE(FindNext(editor, Query(pattern, ""), Direction::Forward).status, SearchResult::Found);
}

// Supplies main() with the application object that an editor widget needs. The moc include below
// is required because the Q_OBJECT class is defined in a source file instead of a header.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
