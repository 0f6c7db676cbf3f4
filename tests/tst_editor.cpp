#include "editing/QuietChanges.h"
#include "platform/editor/SourceEditor.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace {

// The bytes at `at`, `removed` of them, replaced as typing replaces a selection.
struct Change {
    long at = 0;
    long removed = 0;
    QByteArray inserted;
};
using Changes = QList<Change>;

} // namespace

Q_DECLARE_METATYPE(Changes)

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void noCharacterCountingWithoutAssistiveTechnology();
    void changesAreStillSignalled();
    void largeTextIsHeldWithoutStyles();
    void longestLineIsNoted_data();
    void longestLineIsNoted();
    void changesSayWhereTheTextChanged_data();
    void changesSayWhereTheTextChanged();
};

// QScintilla's accessible object counts the characters up to the caret after every change and
// caret move, across the whole text; without a listener the editor has a plain one instead.
void TestEditor::noCharacterCountingWithoutAssistiveTechnology() {
    QVERIFY(!QAccessible::isActive());
    SourceEditor editor;
    editor.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(!accessible->textInterface());
}

void TestEditor::changesAreStillSignalled() {
    SourceEditor editor;
    editor.setDocumentText("mov ax, 1\r\n");
    QSignalSpy text(&editor, &QsciScintilla::textChanged);
    QSignalSpy lines(&editor, &QsciScintilla::linesChanged);
    editor.insert(QStringLiteral("nop\r\n"));
    QTRY_COMPARE(text.count(), 1);
    QCOMPARE(lines.count(), 1);
    // A change that keeps the number of lines changes the text only.
    editor.insert(QStringLiteral("x"));
    QTRY_COMPARE(text.count(), 2);
    QCOMPARE(lines.count(), 1);
}

void TestEditor::largeTextIsHeldWithoutStyles() {
    SourceEditor editor;
    const std::string line = "mov ax, 1 ; 注释\r\n";
    std::string text;
    text.reserve(SourceEditor::ColouringLimit + line.size());
    while (text.size() < SourceEditor::ColouringLimit)
        text += line;
    editor.setDocumentText(text);
    QVERIFY(!editor.hasStyleStorage());
    // What the document held of its own comes back with the new one: UTF-8, CR LF breaks,
    // undo.
    QVERIFY(editor.contents() == text);
    QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE),
             long(QsciScintillaBase::SC_CP_UTF8));
    QCOMPARE(editor.eolMode(), QsciScintilla::EolWindows);
    QVERIFY(!editor.isUndoAvailable());
    editor.SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    editor.insert(QStringLiteral("文"));
    QVERIFY(editor.contents().starts_with("\r\n文mov"));
    // The break and the character are two steps.
    editor.undo();
    editor.undo();
    QVERIFY(editor.contents() == text);

    // One byte short of the limit, the text is coloured again.
    text.resize(SourceEditor::ColouringLimit - 1);
    editor.setDocumentText(text);
    QVERIFY(editor.hasStyleStorage());
    QCOMPARE(editor.contents().size(), text.size());
}

void TestEditor::longestLineIsNoted_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<long>("line");
    QTest::addColumn<long>("bytes");
    QTest::addColumn<long>("characters");
    QTest::newRow("empty") << QList<QByteArray>{} << 0L << 0L << 0L;
    QTest::newRow("last line, no break") << QList<QByteArray>{"ab\r\nabcd"} << 1L << 4L << 4L;
    QTest::newRow("first of two alike") << QList<QByteArray>{"abc\r\nabc\r\n"} << 0L << 3L << 3L;
    // Chinese characters take three bytes each; the break is no part of the line.
    QTest::newRow("across pieces")
        << QList<QByteArray>{"a\r\n中", "文文", "x\r\nb\r\n"} << 1L << 10L << 4L;
    QTest::newRow("break split between pieces")
        << QList<QByteArray>{"abcdefg\r", "\nab\r\n"} << 0L << 7L << 7L;
}

void TestEditor::longestLineIsNoted() {
    QFETCH(QList<QByteArray>, pieces);
    SourceEditor editor;
    {
        SourceEditor::Loader loader(editor);
        qsizetype size = 0;
        for (const QByteArray& piece : pieces)
            size += piece.size();
        loader.reserve(static_cast<std::size_t>(size));
        for (const QByteArray& piece : pieces)
            loader.append(std::string_view(piece.constData(), piece.size()));
    }
    const LongestLine& longest = editor.longestLoadedLine();
    QTEST(longest.line, "line");
    QTEST(static_cast<long>(longest.bytes), "bytes");
    QTEST(longest.characters, "characters");
}

void TestEditor::changesSayWhereTheTextChanged_data() {
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("then"); // "", "undo" (made without notices) or "load"
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("tail");
    // Changes of "abcdef".
    QTest::newRow("nothing") << Changes{} << "" << false << true << 0LL << 0LL;
    QTest::newRow("typed") << Changes{{2, 0, "XY"}} << "" << true << true << 2LL << 4LL;
    QTest::newRow("deleted") << Changes{{1, 3, ""}} << "" << true << true << 1LL << 2LL;
    QTest::newRow("a selection replaced")
        << Changes{{1, 2, "Z"}} << "" << true << true << 1LL << 3LL;
    QTest::newRow("typed in two places")
        << Changes{{1, 0, "X"}, {5, 0, "Y"}} << "" << true << true << 1LL << 2LL;
    QTest::newRow("typed, then deleted before it")
        << Changes{{3, 0, "X"}, {0, 1, ""}} << "" << true << true << 0LL << 3LL;
    QTest::newRow("typed at the end, then before the end")
        << Changes{{6, 0, "gh"}, {7, 0, "X"}} << "" << true << true << 6LL << 0LL;
    QTest::newRow("undone quietly")
        << Changes{{2, 0, "XY"}} << "undo" << true << false << 0LL << 0LL;
    QTest::newRow("loaded") << Changes{} << "load" << true << false << 0LL << 0LL;
}

// The span covers every change since it was forgotten, and no more than the changes reach:
// the bytes before it and after it are those of the text then.
void TestEditor::changesSayWhereTheTextChanged() {
    QFETCH(Changes, changes);
    QFETCH(QString, then);
    const std::string before = "abcdef";
    SourceEditor editor;
    editor.setDocumentText(before);
    editor.forgetChanges();
    for (const Change& change : changes) {
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, change.at, change.at + change.removed);
        editor.SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, change.inserted.constData());
    }
    if (then == "undo")
        QuietUndo(editor);
    else if (then == "load")
        editor.setDocumentText("xyz");
    const ChangedSpan& span = editor.changes();
    QTEST(span.changed(), "changed");
    QTEST(span.seen(), "seen");
    if (!span.seen() || !span.changed())
        return;
    QTEST(qint64(span.from()), "from");
    QTEST(qint64(span.tail()), "tail");
    const std::string_view now = editor.contents();
    QCOMPARE(now.substr(0, span.from()), std::string_view(before).substr(0, span.from()));
    QCOMPARE(now.substr(now.size() - span.tail()),
             std::string_view(before).substr(before.size() - span.tail()));
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
