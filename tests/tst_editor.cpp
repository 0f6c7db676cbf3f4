#include "platform/editor/SourceEditor.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void noCharacterCountingWithoutAssistiveTechnology();
    void changesAreStillSignalled();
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

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
