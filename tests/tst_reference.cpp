/*
 * Drives the real main window, with a short assembly source loaded, to check how the x86 reference
 * is reached: F1 or the Help menu opens a dock for the word at the caret, a search field lists
 * entries, and a resting mouse brings up a tip. Most tests build their own window, act through the
 * editor or an action, then read the dock's widgets or the application's tooltip. The dock comes
 * into being on first request, so its widgets can be looked up only after F1 or the menu item. Two
 * tests do without that window: one builds a bare form on prepared settings, the other reads tips
 * from the register list.
 */
#include "debugging/RegisterModel.h"
#include "debugging/RegistersDock.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "reference/ReferenceDock.h"
#include "reference/ReferenceHover.h"
#include "support/ShownWindow.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeView>
#include <QTest>
#include <QTextBrowser>
#include <QToolTip>

namespace {

// The macro must expand to a string literal, since the compiler joins it to the path that follows.
const QString ShippedReference = QStringLiteral(VEXLO_SOURCE_DIR "/data/x86-reference.txt");

const QByteArray Source("start:\r\n"
                        "    cli\r\n"
                        "    lgdt [gdt_ptr]      ; 加载 GDTR\r\n"
                        "    mov eax, cr0\r\n"
                        "    jz start\r\n"
                        "%include \"boot.inc\"\r\n"
                        "    times 510-($-$$) db 0\r\n");

// The window with Source open and the shipped reference.
class ReferenceWindow : public ShownWindow {
public:
    // The path is assigned after the base class has been constructed with the source. That is
    // early enough because the reference is only needed once a test asks for an entry or a tip.
    ReferenceWindow() : ShownWindow(Source) { form.ReferenceFiles = {ShippedReference}; }

    // This and the two lookups below go through ReferenceDock1 without a check, so call them only
    // after F1 or HelpReference has created the dock.
    QTextBrowser* page() { return form.ReferenceDock1->findChild<QTextBrowser*>("ReferencePage"); }
    QLineEdit* field() { return form.ReferenceDock1->findChild<QLineEdit*>("ReferenceSearch"); }
    QListWidget* results() {
        return form.ReferenceDock1->findChild<QListWidget*>("ReferenceResults");
    }

    // Where the text shows a byte position, in the editor's viewport.
    QPoint pointAt(int line, int column) {
        const long position = editor()->positionFromLineIndex(line, column);
        const int x = static_cast<int>(
            editor()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
        const int y = static_cast<int>(
            editor()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
        // The small offset moves the point off the character's top left corner and into its body.
        return {x + 2, y + 4};
    }

    // Rests the mouse at a place in the text until the editor says it rested there.
    bool restAt(int line, int column) {
        // The spy has to exist before the mouse moves, or an early signal would be missed.
        QSignalSpy rested(editor(), &QsciScintillaBase::SCN_DWELLSTART);
        // Starting 40 pixels to the right makes the second move a real change of position, even
        // when the pointer already rests on the target from an earlier call.
        QTest::mouseMove(editor()->viewport(), pointAt(line, column) + QPoint(40, 0));
        QTest::mouseMove(editor()->viewport(), pointAt(line, column));
        // The wait ends as soon as the signal arrives; twenty times the rest period is only the
        // upper limit, after which the result is false.
        return rested.wait(ReferenceHover::RestMilliseconds * 20);
    }
};

// Chinese text arrives as an input method's commit, not as keys.
void Commit(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // Delivery is synchronous, so the event may live on the stack and the widget has handled the
    // text by the time this returns.
    QApplication::sendEvent(widget, &event);
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class TestReference : public QObject {
    Q_OBJECT
private slots:
    void f1OpensTheEntryOfTheWordAtTheCaret_data();
    void f1OpensTheEntryOfTheWordAtTheCaret();
    void helpMenuHoldsTheReferenceBeforeItsItems();
    void searchingAChineseWordListsItsEntries();
    void aReferenceThatCannotBeReadIsNamed();
    void restingTheMouseShowsTheStartOfTheEntry_data();
    void restingTheMouseShowsTheStartOfTheEntry();
    void theOptionTurnsTheTipsOff();
    void theTipsStayOffAtTheNextStart();
    void registerListTellsWhatEachFlagMeans();
};

void TestReference::f1OpensTheEntryOfTheWordAtTheCaret_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown"); // on the page; empty: no entry, the search for it
    QTest::addColumn<QString>("field");
    QTest::newRow("an instruction") << 2 << 6 << "加载全局描述符表寄存器"
                                    << "lgdt";
    // "cli" fills columns 4 to 6, so column 7 puts the caret behind its last letter, where the
    // word must still be found.
    QTest::newRow("just after it") << 1 << 7 << "关中断"
                                   << "cli";
    QTest::newRow("an alias") << 4 << 5 << "等于时转移"
                              << "jz";
    QTest::newRow("a control register") << 3 << 14 << "控制寄存器 0"
                                        << "cr0";
    QTest::newRow("a preprocessor word") << 5 << 3 << "包含源文件"
                                         << "%include";
    // The two dollar signs stand at columns 17 and 18, so the caret sits between them. The lone $
    // at column 15 must not be taken instead.
    QTest::newRow("the section start") << 6 << 18 << "当前段的起点"
                                       << "$$";
    // Each Chinese character counts as one column, which puts GDTR at 29 to 32. F1 looks words up
    // inside comments too, unlike the mouse tips.
    QTest::newRow("a word in a comment") << 2 << 32 << "全局描述符表寄存器"
                                         << "GDTR";
    QTest::newRow("a label") << 0 << 2 << ""
                             << "start";
}

void TestReference::f1OpensTheEntryOfTheWordAtTheCaret() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QString, field);
    ReferenceWindow w;
    // Built when first asked for, not at the start.
    QVERIFY(!w.form.findChild<ReferenceDock*>());
    w.editor()->setCursorPosition(line, column);
    w.press(QKeySequence(Qt::Key_F1));
    QVERIFY(w.form.ReferenceDock1);
    QVERIFY(w.form.ReferenceDock1->isVisible());
    QCOMPARE(w.field()->text(), field);
    if (shown.isEmpty())
        QVERIFY2(!w.page()->toPlainText().contains("形式："), qPrintable(w.page()->toPlainText()));
    else
        QVERIFY2(w.page()->toPlainText().contains(shown), qPrintable(w.page()->toPlainText()));
    // The keys stay in the text.
    QCOMPARE(QApplication::focusWidget(), w.editor());
}

void TestReference::helpMenuHoldsTheReferenceBeforeItsItems() {
    ReferenceWindow w;
    QList<QAction*> items = w.form.MenuItem9->actions();
    // Separators are actions as well; dropping them leaves just the order of the real items to
    // compare.
    items.removeIf([](const QAction* item) { return item->isSeparator(); });
    QCOMPARE(items, (QList<QAction*>{w.form.HelpReference, w.form.MenuItem11, w.form.MHAbout}));
    QCOMPARE(w.form.HelpReference->text(), QStringLiteral("指令参考(&R)"));
    QVERIFY(w.form.HelpReference->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    // From the menu with the caret on no word: the dock opens ready for a search.
    w.editor()->setCursorPosition(2, 0);
    w.form.HelpReference->trigger();
    QVERIFY(w.form.ReferenceDock1->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.field());
}

void TestReference::searchingAChineseWordListsItsEntries() {
    ReferenceWindow w;
    w.form.HelpReference->trigger();
    // Opening the dock may have put the word at the caret into the field, and the committed text
    // has to be the whole query.
    w.field()->clear();
    Commit(w.field(), QStringLiteral("中断返回"));
    const QStringList found = Items(w.results());
    // The size is tested first so that the indexing is not reached with a shorter list.
    QVERIFY2(found.size() >= 2 && found[0].startsWith("iret") && found[1].startsWith("iretd"),
             qPrintable(found.join('|')));
    QTest::keyClick(w.field(), Qt::Key_Return);
    QVERIFY(w.page()->toPlainText().contains("从中断处理程序返回"));
    // Choosing another result shows it.
    w.results()->setCurrentRow(1);
    QVERIFY(w.page()->toPlainText().contains("32 位的中断返回"));
    w.field()->clear();
    Commit(w.field(), QStringLiteral("没有这种指令"));
    QCOMPARE(w.results()->count(), 0);
    QVERIFY(w.page()->toPlainText().contains("没有找到“没有这种指令”"));
}

void TestReference::aReferenceThatCannotBeReadIsNamed() {
    ReferenceWindow w;
    // The first path is only named, not written, while the second file exists with a faulty first
    // line. Both have to be reported, so a failure on one must not stop the reading of the next.
    w.form.ReferenceFiles = {w.ws.path("x86-reference.txt"), w.ws.write("bad.txt", "zh x\n")};
    w.editor()->setCursorPosition(2, 6);
    w.form.HelpReference->trigger();
    const QString text = w.page()->toPlainText();
    QVERIFY2(text.startsWith("指令参考无法加载：" + w.ws.path("x86-reference.txt") + ": "),
             qPrintable(text));
    // The 1 is the line number within bad.txt, whose only line is the faulty one.
    QVERIFY2(text.contains(w.ws.path("bad.txt") + ":1: "), qPrintable(text));
}

void TestReference::restingTheMouseShowsTheStartOfTheEntry_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("tip"); // empty: none
    QTest::newRow("an instruction") << 2 << 6 << "加载全局描述符表寄存器";
    QTest::newRow("a register") << 3 << 14 << "控制寄存器 0";
    QTest::newRow("a directive") << 6 << 5 << "重复";
    // The same place inside GDTR where F1 finds an entry; resting the mouse there must stay
    // silent.
    QTest::newRow("a comment") << 2 << 32 << "";
    // Column 9 lies within "start", the jump target at columns 7 to 11.
    QTest::newRow("a label") << 4 << 9 << "";
}

void TestReference::restingTheMouseShowsTheStartOfTheEntry() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, tip);
    ReferenceWindow w;
    // Without this check the rows that expect no tip would also pass when the mouse never came to
    // rest.
    QVERIFY(w.restAt(line, column));
    QCoreApplication::processEvents();
    if (tip.isEmpty()) {
        QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
        return;
    }
    QVERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(tip), qPrintable(QToolTip::text()));
    QVERIFY(QToolTip::text().contains("F1"));
    // The tooltip is shared by the whole application, so one left open could show up in a later
    // row that expects none.
    QToolTip::hideText();
}

void TestReference::theOptionTurnsTheTipsOff() {
    ReferenceWindow w;
    QVERIFY(w.form.OptionsReferenceTips->isChecked());
    QCOMPARE(w.form.OptionsReferenceTips->parent(), w.form.MenuItem7);
    w.form.OptionsReferenceTips->trigger();
    QVERIFY(!w.form.OptionsReferenceTips->isChecked());
    // The settings file is read straight after the trigger, so the choice has to be saved at once
    // and not when the window closes.
    QVERIFY2(w.ws.read("vexlo2.ini").contains("ReferenceTips=0"), w.ws.read("vexlo2.ini"));
    QVERIFY(w.restAt(2, 6));
    QCoreApplication::processEvents();
    QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
    // F1 still opens the entry.
    w.editor()->setCursorPosition(2, 6);
    w.press(QKeySequence(Qt::Key_F1));
    QVERIFY(w.page()->toPlainText().contains("加载全局描述符表寄存器"));
    w.form.OptionsReferenceTips->trigger();
    QVERIFY(w.ws.read("vexlo2.ini").contains("ReferenceTips=1"));
    // The pointer is already at this spot from the earlier rest; the sideways move in restAt is
    // what starts a new one.
    QVERIFY(w.restAt(2, 6));
    QCoreApplication::processEvents();
    QVERIFY(QToolTip::isVisible());
    QToolTip::hideText();
}

void TestReference::theTipsStayOffAtTheNextStart() {
    // The workspace must come before the form, which picks up the setting while it is constructed.
    // It also outlives the form, as locals are destroyed in reverse order.
    Workspace ws("[Options]\r\nReferenceTips=0\r\n");
    TForm1 form;
    QVERIFY(!form.OptionsReferenceTips->isChecked());
}

void TestReference::registerListTellsWhatEachFlagMeans() {
    RegisterModel registers;
    RegistersDock dock(registers);
    registers.show(MachineState{}, MachineState{});
    const QAbstractItemModel* model = dock.findChild<QTreeView*>("RegisterView")->model();
    // Tips are gathered by name across the groups, so a name occurring twice would keep the tip of
    // its last row.
    QMap<QString, QString> tips;
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex name = model->index(row, 0, parent);
            tips[name.data().toString()] = name.data(Qt::ToolTipRole).toString();
        }
    }
    const QMap<QString, QString> flags{{"CF", "进位"},     {"PF", "奇偶"}, {"AF", "辅助进位"},
                                       {"ZF", "零"},       {"SF", "符号"}, {"TF", "陷阱"},
                                       {"IF", "中断允许"}, {"DF", "方向"}, {"OF", "溢出"}};
    for (auto at = flags.cbegin(); at != flags.cend(); ++at)
        QCOMPARE(tips.value(at.key()), at.value());
    // value() gives an empty string for a missing key too, so the contains() check that follows is
    // needed to prove that AX was listed and simply has no tip.
    QCOMPARE(tips.value("AX"), QString());
    QVERIFY(tips.contains("AX"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestReference)
#include "tst_reference.moc"
