/*
 * Checks the aids for writing assembly text: toggling line comments, collecting labels, offering
 * completions and keeping the indentation after Enter. Comment toggling and label collection are
 * mostly tested directly, on a bare editor or a string, with tables of input and expected output.
 * Completion and the keys need focus and an event loop, so they run in a shown window. The
 * completion tests rely on labels in the document as well as on built-in words.
 */
#include "editing/CommentToggle.h"
#include "editing/Completion.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/EditorText.h"
#include "support/ShownWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Turns UTF-8 words into a QStringList, so that a comparison covers both content and order and a
// failure prints readable lists.
QStringList Strings(const std::vector<std::string>& words) {
    QStringList list;
    for (const std::string& word : words)
        list << QString::fromStdString(word);
    return list;
}

} // namespace

class TestEditingAids : public QObject {
    Q_OBJECT
private slots:
    void commentToggle_data();
    void commentToggle();
    void commentKeyIsOneUndoStep();
    void labelsOfTheText_data();
    void labelsOfTheText();
    void completionCandidates_data();
    void completionCandidates();
    void completionWhileTyping_data();
    void completionWhileTyping();
    void completionOnRequest();
    void completionListFitsItsWords();
    void enterKeepsTheIndentation();
};

// Each row gives a text, a selection and the text after one and after two toggles. The lines of
// the shared sample are 11 bytes long with their line ends, so they start at 0, 11 and 22: the
// caret at 12 is on the second line, and a selection from 2 to 14 touches the first two.
void TestEditingAids::commentToggle_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from"); // selection, as byte positions
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("again"); // after a second toggle
    const QByteArray three("mov ax, 1\r\nmov bx, 2\r\nmov cx, 3\r\n");
    QTest::newRow("the caret's line")
        << three << 12 << 12 << QByteArray("mov ax, 1\r\n; mov bx, 2\r\nmov cx, 3\r\n") << three;
    QTest::newRow("selected lines")
        << three << 2 << 14 << QByteArray("; mov ax, 1\r\n; mov bx, 2\r\nmov cx, 3\r\n") << three;
    QTest::newRow("selected from the line start")
        << three << 0 << 20 << QByteArray("; mov ax, 1\r\n; mov bx, 2\r\nmov cx, 3\r\n") << three;
    // The selection starts behind its end, as when dragging upwards, and must give the same result
    // as the other direction.
    QTest::newRow("selected upwards")
        << three << 14 << 0 << QByteArray("; mov ax, 1\r\n; mov bx, 2\r\nmov cx, 3\r\n") << three;
    // Position 22 is the start of the third line. No character of that line is selected, so it
    // stays as it is.
    QTest::newRow("selection ending at a line start")
        << three << 0 << 22 << QByteArray("; mov ax, 1\r\n; mov bx, 2\r\nmov cx, 3\r\n") << three;
    // A comment sign without a space after it is removed too, but commenting again writes "; ".
    // The second toggle therefore does not restore the original here.
    QTest::newRow("uncommented again")
        << QByteArray("; mov ax, 1\r\n;mov bx, 2\r\n") << 0 << 24
        << QByteArray("mov ax, 1\r\nmov bx, 2\r\n") << QByteArray("; mov ax, 1\r\n; mov bx, 2\r\n");
    // One uncommented line is enough to comment them all, even those that already are. The doubled
    // "; ; a" is what lets the second toggle give back the original.
    QTest::newRow("partly commented: all commented")
        << QByteArray("; a\r\nb\r\n") << 0 << 7 << QByteArray("; ; a\r\n; b\r\n")
        << QByteArray("; a\r\nb\r\n");
    // The sign goes to the smallest indentation of the lines, here 4, so the deeper line keeps its
    // other 4 spaces behind the sign. The blank line gets no sign and does not pull the common
    // indentation down to 0.
    QTest::newRow("common indentation, blank lines alone")
        << QByteArray("    mov ax, 1\r\n\r\n        ret\r\n") << 0 << 30
        << QByteArray("    ; mov ax, 1\r\n\r\n    ;     ret\r\n")
        << QByteArray("    mov ax, 1\r\n\r\n        ret\r\n");
    QTest::newRow("indented comment taken away")
        << QByteArray("\t; push ax\r\n") << 0 << 0 << QByteArray("\tpush ax\r\n")
        << QByteArray("\t; push ax\r\n");
    QTest::newRow("only blank lines") << QByteArray("\r\n  \r\n") << 0 << 6
                                      << QByteArray("\r\n  \r\n") << QByteArray("\r\n  \r\n");
}

void TestEditingAids::commentToggle() {
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, again);
    SourceEditor editor;
    editor.setDocumentText(text.toStdString());
    Select(editor, {from, to});
    ToggleLineComments(editor);
    QCOMPARE(Text(editor), expected);
    ToggleLineComments(editor);
    QCOMPARE(Text(editor), again);
    // Each toggle must be one undo step. In the row of blank lines the toggles change nothing, and
    // the two undos must not take back the loaded text instead.
    editor.undo();
    editor.undo();
    QCOMPARE(Text(editor), text);
}

// Ctrl+/ reaches the command from the text, and one 撤销 takes all of it back.
void TestEditingAids::commentKeyIsOneUndoStep() {
    const QByteArray text("mov ax, 1\r\nmov bx, 2\r\n");
    ShownWindow w(text);
    // The selection ends behind the last line end, on an empty line that must not receive a
    // comment sign.
    w.editor()->selectAll();
    w.press(QKeySequence("Ctrl+/"));
    QCOMPARE(Text(*w.editor()), QByteArray("; mov ax, 1\r\n; mov bx, 2\r\n"));
    w.form.EditUndo->trigger();
    QCOMPARE(Text(*w.editor()), text);
    QVERIFY(!w.editor()->isModified());
}

// Labels are expected in the order of the text. A name counts before a colon, even when indented
// or followed by an instruction, before equ, and after %define or %macro. Names in comments and
// strings don't count, nor does a word that merely begins with equ, such as "equals".
void TestEditingAids::labelsOfTheText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("with colons") << QByteArray("start:\r\n  .loop: dec cx\r\nprint_str: ret\r\n")
                                 << QStringList{"start", ".loop", "print_str"};
    QTest::newRow("equ and the preprocessor")
        << QByteArray("SIZE equ 512\r\n%define BASE 7c00h\r\n%macro PRINT 1\r\n%if X\r\n")
        << QStringList{"SIZE", "BASE", "PRINT"};
    QTest::newRow("not labels")
        << QByteArray("mov ax, bx\r\n; note: here\r\n\"str: x\"\r\nequal equals 1\r\n")
        << QStringList{};
    QTest::newRow("each once") << QByteArray("a1:\r\na1:\r\n") << QStringList{"a1"};
}

void TestEditingAids::labelsOfTheText() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, labels);
    QCOMPARE(Strings(LabelsIn(text.toStdString())), labels);
}

void TestEditingAids::completionCandidates_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected"); // the first of what is offered
    QTest::newRow("instructions") << "movsx" << QStringList{"movsx", "movsxd"};
    // Built-in words follow the case of what was typed, whereas the labels below keep the case
    // they have in the text.
    QTest::newRow("typed in capitals") << "MOVZ" << QStringList{"MOVZX"};
    QTest::newRow("registers") << "xmm1" << QStringList{"xmm1", "xmm10", "xmm11"};
    QTest::newRow("labels and keywords together") << "pri" << QStringList{"print_string"};
    QTest::newRow("labels keep their case") << "bu" << QStringList{"BUFFER_SIZE"};
    // The text defines BUFFER_SIZE twice and has buffer_sizes before buffer_size, so this row
    // shows that duplicates are dropped and that the order is sorted, not that of the text.
    QTest::newRow("each word once, capitals first")
        << "buffer" << QStringList{"BUFFER_SIZE", "buffer_size", "buffer_sizes"};
    QTest::newRow("nothing") << "qqq" << QStringList{};
}

void TestEditingAids::completionCandidates() {
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    ShownWindow w("BUFFER_SIZE equ 512\r\nbuffer_sizes:\r\nbuffer_size:\r\nprint_string:\r\n"
                  "BUFFER_SIZE equ 256\r\n  ret\r\n");
    const QStringList offered = Strings(w.completion()->candidates(prefix.toStdString()));
    // Compares only as many entries as the row expects, because more words with the same prefix
    // may follow.
    QCOMPARE(offered.mid(0, expected.size()), expected);
}

// The list opens by itself from the third letter on, outside comments, and when there is something
// to add to the typed word.
void TestEditingAids::completionWhileTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("shown");
    QTest::newRow("two letters") << "mo" << false;
    QTest::newRow("three letters") << "mov" << false; // a whole word: Enter breaks the line
    QTest::newRow("three letters of more") << "pri" << true;
    QTest::newRow("four letters") << "movz" << true;
    QTest::newRow("in a comment") << "; pri" << false;
    QTest::newRow("nothing to offer") << "zzz" << false;
}

void TestEditingAids::completionWhileTyping() {
    QFETCH(QString, typed);
    QFETCH(bool, shown);
    ShownWindow w("print_string:\r\n  ret\r\n");
    // Goes to the empty last line, so that the typed letters form a word of their own.
    w.editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    w.type(typed);
    QCOMPARE(w.completionShown(), shown);
    if (shown) {
        // Tab accepts the offered word: "pri" becomes the label print_string and "movz" becomes
        // movzx. The list must be closed afterwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QVERIFY(!w.completionShown());
        QVERIFY2(Text(*w.editor()).endsWith(typed == "pri" ? "print_string" : "movzx"),
                 Text(*w.editor()).constData());
    }
}

// A single letter is too short for the list to open by itself, but Ctrl+Space asks for it at any
// length. The unchanged text shows that nothing was inserted yet, neither a word nor the space.
void TestEditingAids::completionOnRequest() {
    ShownWindow w("nop\r\n");
    w.editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    w.type("j");
    QVERIFY(!w.completionShown());
    w.press(QKeySequence("Ctrl+Space"));
    QVERIFY(w.completionShown());
    QCOMPARE(Text(*w.editor()), QByteArray("nop\r\nj"));
}

// The list's rows are measured once per word and kept: in a zoomed editor they must be measured
// anew, or the list is too narrow for its words.
void TestEditingAids::completionListFitsItsWords() {
    ShownWindow w("print_string:\r\nprint_a_much_longer_label:\r\n  ret\r\n");
    w.editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // Both passes use the same editor. The first one measures the words at normal size, and the
    // second shows whether those sizes are wrongly kept for the larger font.
    for (const int zoom : {0, 12}) {
        w.editor()->zoomTo(zoom);
        // The space starts a new word, since the "pri" of the first pass is still in the text:
        // Escape closes the list without removing what was typed.
        w.type(" pri");
        QVERIFY(w.completionShown());
        // Scintilla deletes a closed list only once the event loop comes round again.
        QAbstractItemView* list = nullptr;
        // The closed list of the first pass may still be among the children, so a view counts only
        // if it has rows.
        for (auto* view : w.editor()->findChildren<QAbstractItemView*>())
            if (view->model()->rowCount() > 0)
                list = view;
        QVERIFY(list);
        const QFontMetrics metrics(list->font());
        // The metrics come from the list's own font and so grow with the zoom. The column must be
        // at least as wide as the longest label offered.
        QCOMPARE_GE(list->sizeHintForColumn(0),
                    metrics.horizontalAdvance(QStringLiteral("print_a_much_longer_label")));
        QCOMPARE_GE(list->sizeHintForRow(0), metrics.height());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!w.completionShown());
    }
}

// Enter copies the leading tab of the line to the next one, so "ret" ends up indented although no
// second tab was typed.
void TestEditingAids::enterKeepsTheIndentation() {
    ShownWindow w("");
    w.type("\tmov ax, 1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    w.type("ret");
    QCOMPARE(Text(*w.editor()), QByteArray("\tmov ax, 1\r\n\tret"));
}

QTEST_MAIN(TestEditingAids)
#include "tst_editingaids.moc"
