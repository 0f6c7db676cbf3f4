#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

// The keys go to the text: the active editor holds the focus after start-up, after a tab is
// closed or made active, and after every question and dialog, as QApplication sees it.
class TestFocus : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void activeEditorHoldsTheFocus_data();
    void activeEditorHoldsTheFocus();
    void tabStaysInTheText();

private:
    std::optional<ModalScript> m_modals;
};

namespace {

QWidget* ActiveEditor(TForm1& form) {
    return form.ActiveDoc() ? form.ActiveDoc()->Editor : nullptr;
}

bool ShowActive(TForm1& form) {
    form.resize(900, 600);
    form.show();
    return QTest::qWaitForWindowActive(&form);
}

// What happens before the focus is looked at.
enum class Step {
    Start,
    Remembered,
    Outside,
    Close,
    Click,
    Question,
    Open,
    Line,
    Compiler,
    Font,
    Error,
};

} // namespace

Q_DECLARE_METATYPE(Step)

void TestFocus::activeEditorHoldsTheFocus_data() {
    QTest::addColumn<Step>("step");
    QTest::newRow("start-up, new document") << Step::Start;
    QTest::newRow("start-up, remembered files") << Step::Remembered;
    QTest::newRow("files from outside") << Step::Outside;
    QTest::newRow("tab closed") << Step::Close;
    QTest::newRow("tab clicked") << Step::Click;
    QTest::newRow("question answered") << Step::Question;
    QTest::newRow("open dialog cancelled") << Step::Open;
    QTest::newRow("go to line cancelled") << Step::Line;
    QTest::newRow("compiler path dialog") << Step::Compiler;
    QTest::newRow("font dialog") << Step::Font;
    QTest::newRow("error report") << Step::Error;
}

void TestFocus::activeEditorHoldsTheFocus() {
    QFETCH(Step, step);
    Workspace ws;
    const QString a = ws.write("a.asm", "nop\r\n");
    const QString b = ws.write("b.asm", "hlt\r\n");
    if (step != Step::Start)
        SetRecentFiles((a + ";" + b + ";").toStdString());
    TForm1 form;
    QVERIFY(ShowActive(form));

    switch (step) {
    case Step::Start:
    case Step::Remembered:
        break;
    case Step::Outside:
        form.OpenFiles({ws.write("c.asm", "ret\r\n")});
        break;
    case Step::Close:
        form.N2->trigger();
        break;
    case Step::Click: {
        const QTabBar* bar = form.PageControl1->tabBar();
        QTest::mouseClick(form.PageControl1->tabBar(), Qt::LeftButton, {},
                          bar->tabRect(0).center());
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        break;
    }
    case Step::Question:
        Type(form.ActiveDoc()->Editor, "x");
        m_modals->press(QMessageBox::No); // 放弃这些修改并重新加载？
        form.MenuItem12->trigger();
        break;
    case Step::Open:
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem3->trigger();
        break;
    case Step::Line:
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.EditGoToLine->trigger();
        break;
    case Step::Compiler:
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem8->trigger();
        break;
    case Step::Font:
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem10->trigger();
        break;
    case Step::Error:
        m_modals->press("继续");
        form.OpenFiles({ws.path("missing.asm")});
        break;
    }
    QVERIFY2(m_modals->done(), m_modals->fault());
    // Offscreen nothing gives the window back its activation when a dialog closes; a window
    // manager does, and Qt then gives the focus to the window's own focus widget.
    if (!form.isActiveWindow()) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    QVERIFY(ActiveEditor(form));
    QTRY_COMPARE(QApplication::focusWidget(), ActiveEditor(form));
}

// Tab indents in the text; it never walks the focus off into the output panel.
void TestFocus::tabStaysInTheText() {
    Workspace ws;
    TForm1 form;
    QVERIFY(ShowActive(form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ActiveEditor(form));
    QCOMPARE(form.ActiveDoc()->Editor->text(), QString("\t"));
}

QTEST_MAIN(TestFocus)
#include "tst_focus.moc"
