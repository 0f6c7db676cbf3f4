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

} // namespace

void TestFocus::activeEditorHoldsTheFocus_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("start-up, new document") << "start";
    QTest::newRow("start-up, remembered files") << "remembered";
    QTest::newRow("files from outside") << "outside";
    QTest::newRow("tab closed") << "close";
    QTest::newRow("tab clicked") << "click";
    QTest::newRow("question answered") << "question";
    QTest::newRow("open dialog cancelled") << "open";
    QTest::newRow("go to line cancelled") << "line";
    QTest::newRow("compiler path dialog") << "compiler";
    QTest::newRow("font dialog") << "font";
    QTest::newRow("error report") << "error";
}

void TestFocus::activeEditorHoldsTheFocus() {
    QFETCH(QString, step);
    Workspace ws;
    const QString a = ws.write("a.asm", "nop\r\n");
    const QString b = ws.write("b.asm", "hlt\r\n");
    if (step != "start")
        SetRecentFiles((a + ";" + b + ";").toStdString());
    TForm1 form;
    QVERIFY(ShowActive(form));

    if (step == "outside") {
        form.OpenFiles({ws.write("c.asm", "ret\r\n")});
    } else if (step == "close") {
        form.N2->trigger();
    } else if (step == "click") {
        const QTabBar* bar = form.PageControl1->tabBar();
        QTest::mouseClick(form.PageControl1->tabBar(), Qt::LeftButton, {},
                          bar->tabRect(0).center());
        QCOMPARE(form.PageControl1->currentIndex(), 0);
    } else if (step == "question") {
        Type(form.ActiveDoc()->Editor, "x");
        m_modals->press(QMessageBox::No); // 放弃这些修改并重新加载？
        form.MenuItem12->trigger();
    } else if (step == "open") {
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem3->trigger();
    } else if (step == "line") {
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.EditGoToLine->trigger();
    } else if (step == "compiler") {
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem8->trigger();
    } else if (step == "font") {
        m_modals->then<QDialog>(ModalScript::Dismiss);
        form.MenuItem10->trigger();
    } else if (step == "error") {
        m_modals->press("继续");
        form.OpenFiles({ws.path("missing.asm")});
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
