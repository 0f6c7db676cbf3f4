#include "platform/SourceEditor.h"

#include <QTest>

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void findNextSelectsTheNextMatch_data();
    void findNextSelectsTheNextMatch();
    void replaceAllIsOneUndoStep();
};

using Flags = SourceEditor::SearchFlags;

void TestSearch::findNextSelectsTheNextMatch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("find");
    QTest::addColumn<Flags>("flags");
    QTest::addColumn<int>("start"); // -1: nothing found, the selection stays
    const Flags none;
    QTest::newRow("after the caret") << "mov ax\r\nmov bx\r\n" << 1 << "mov" << none << 8;
    QTest::newRow("round past the end") << "mov ax\r\nmov bx\r\n" << 9 << "mov" << none << 0;
    QTest::newRow("backward") << "mov ax\r\nmov bx\r\n"
                              << 12 << "mov" << Flags(SourceEditor::Backward) << 8;
    QTest::newRow("backward round past the start")
        << "mov ax\r\nmov bx\r\n"
        << 1 << "mov" << Flags(SourceEditor::Backward) << 8;
    QTest::newRow("any case") << "xor AX, ax\r\n" << 0 << "ax" << none << 4;
    QTest::newRow("match case") << "xor AX, ax\r\n"
                                << 0 << "ax" << Flags(SourceEditor::MatchCase) << 8;
    QTest::newRow("whole word") << "max ax\r\n" << 0 << "ax" << Flags(SourceEditor::WholeWord) << 4;
    QTest::newRow("Chinese, positions in bytes") << "; 清屏 清屏\r\n" << 5 << "清屏" << none << 9;
    QTest::newRow("none") << "mov ax\r\n" << 0 << "push" << none << -1;
}

void TestSearch::findNextSelectsTheNextMatch() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, find);
    QFETCH(Flags, flags);
    QFETCH(int, start);
    SourceEditor editor;
    editor.setDocumentText(text.toStdString());
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);

    QCOMPARE(editor.findNext(find, flags), start >= 0);
    const long selectionStart = editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selectionEnd = editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (start < 0) {
        QCOMPARE(selectionStart, caret);
        QCOMPARE(selectionEnd, caret);
    } else {
        QCOMPARE(selectionStart, start);
        QCOMPARE(selectionEnd, start + find.toUtf8().size());
    }
}

void TestSearch::replaceAllIsOneUndoStep() {
    SourceEditor editor;
    const std::string text = "mov ax, 1\r\nmov bx, ax\r\n; max\r\n";
    editor.setDocumentText(text);
    // The replacement holds the text: it is not replaced again.
    QCOMPARE(editor.replaceAll("ax", "eax", SourceEditor::WholeWord), qsizetype(2));
    QCOMPARE(std::string(editor.contents()), std::string("mov eax, 1\r\nmov bx, eax\r\n; max\r\n"));
    editor.undo();
    QCOMPARE(std::string(editor.contents()), text);
    QVERIFY(!editor.isUndoAvailable());
    QCOMPARE(editor.replaceAll("", "x", {}), qsizetype(0));
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
