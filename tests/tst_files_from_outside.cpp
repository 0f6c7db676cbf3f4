#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/ModalScript.h"
#include "support/ProgramUnderTest.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <optional>

namespace {

// The product's own binary, run as a user would from a terminal without a display (or
// offscreen).
QProcess* RunBinary(const QStringList& arguments, bool offscreen = false) {
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!offscreen)
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process->setProcessEnvironment(environment);
    process->start(ProgramUnderTest(), arguments);
    return process;
}

// Sends a drag of the given URLs over the widget, then drops it; true when the drop was taken.
bool DragAndDrop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // File managers offer the names as text too, which text widgets would paste.
    data.setText(urls.isEmpty() ? QString() : urls.first().toString());
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class TestFilesFromOutside : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void filesOpenAfterTheStartUpDocuments();
    void droppedFilesOpen_data();
    void droppedFilesOpen();
    void otherDropsAreLeftAlone();
    void informationRequestsNeedNoDisplay_data();
    void informationRequestsNeedNoDisplay();
    void wrongOptionIsRefused_data();
    void wrongOptionIsRefused();

private:
    std::optional<ModalScript> m_modals;
};

// Two good files with a missing one between them: one report naming the missing file, the
// others open after the remembered one, each in its own encoding, the last one active.
void TestFilesFromOutside::filesOpenAfterTheStartUpDocuments() {
    Workspace ws;
    const QString remembered = ws.write("remembered.asm", "; kept\r\n");
    const QString marked = ws.write("marked.asm", "\xEF\xBB\xBFmov 中\n");
    const QString gone = ws.path("gone.asm");
    const QString latin = ws.write("sub/last.asm", "jmp $\r\n");
    SetRecentFiles((remembered + ';').toStdString());

    TForm1 form;
    form.show();
    m_modals->press("继续");
    form.OpenFiles({marked, gone, QDir::current().relativeFilePath(latin)});

    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts().size(), 1);
    QVERIFY2(m_modals->texts().first().contains(gone), qPrintable(m_modals->texts().first()));
    QCOMPARE(Captions(form), (QStringList{"remembered.asm", "marked.asm", "last.asm"}));
    QCOMPARE(form.PageControl1->currentIndex(), 2);
    QCOMPARE(form.ActiveDoc()->FileName, QDir::toNativeSeparators(latin));
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(latin) + "]");
    form.PageControl1->setCurrentIndex(1);
    QCOMPARE(ActiveText(form), QByteArray("mov 中\r\n"));
    QCOMPARE(form.ActiveDoc()->Encoding, std::string("utf8bom"));
}

void TestFilesFromOutside::droppedFilesOpen_data() {
    QTest::addColumn<QString>("target");
    // The editor and the output panel take text drops of their own: a file dropped on them
    // must open, not paste its name.
    QTest::newRow("window") << "Form1";
    QTest::newRow("editor") << "editor";
    QTest::newRow("output panel") << "Memo1";
    QTest::newRow("tabs") << "PageControl1";
}

void TestFilesFromOutside::droppedFilesOpen() {
    QFETCH(QString, target);
    Workspace ws;
    const QString a = ws.write("a.asm", "nop\r\n");
    const QString b = ws.write("b.asm", "hlt\r\n");
    TForm1 form;
    form.show();
    const QPointer<SourceEditor> editor = form.ActiveDoc()->Editor;
    QWidget* widget = target == "Form1"    ? static_cast<QWidget*>(&form)
                      : target == "editor" ? editor->viewport()
                      : target == "Memo1"  ? form.Memo1->viewport()
                                           : form.PageControl1;

    QVERIFY(DragAndDrop(widget, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    QVERIFY2(m_modals->done(), m_modals->fault());
    // The untouched 新文件1 gave way to the files: the drop put nothing into it.
    QCOMPARE(Captions(form), (QStringList{"a.asm", "b.asm"}));
    QCOMPARE(form.PageControl1->currentIndex(), 1);
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(form.Memo1->toPlainText(), QString());
}

// Links to anything but local files are not ours: the window refuses them and the editor
// keeps its own handling of text.
void TestFilesFromOutside::otherDropsAreLeftAlone() {
    Workspace ws;
    TForm1 form;
    form.show();
    QVERIFY(!DragAndDrop(&form, {QUrl("https://example.org/boot.asm")}));
    QCOMPARE(Captions(form), QStringList{"新文件1"});
    QVERIFY2(m_modals->done(), m_modals->fault());
}

void TestFilesFromOutside::informationRequestsNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected"); // a line of what is printed
    QTest::newRow("--version") << "--version"
                               << "vexlo " VEXLO_VERSION "\n";
    QTest::newRow("-v") << "-v"
                        << "vexlo " VEXLO_VERSION "\n";
    QTest::newRow("--help") << "--help"
                            << "[文件...]";
    QTest::newRow("--help-all") << "--help-all"
                                << "[文件...]";
}

void TestFilesFromOutside::informationRequestsNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, expected);
    std::unique_ptr<QProcess> process(RunBinary({option, QStringLiteral("boot.asm")}));
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    const QString printed = QString::fromUtf8(process->readAllStandardOutput());
    if (option.startsWith("--help"))
        QVERIFY2(printed.contains(expected) && printed.contains("--version"), qPrintable(printed));
    else
        QCOMPARE(printed, expected);
}

void TestFilesFromOutside::wrongOptionIsRefused_data() {
    QTest::addColumn<bool>("offscreen");
    QTest::newRow("offscreen") << true;
    QTest::newRow("without a display") << false;
}

// Said and refused with exit code 1, with a display or without one.
void TestFilesFromOutside::wrongOptionIsRefused() {
    QFETCH(bool, offscreen);
    std::unique_ptr<QProcess> process(RunBinary({QStringLiteral("--no-such-option")}, offscreen));
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitCode(), 1);
    QVERIFY(process->readAllStandardError().contains("no-such-option"));
}

QTEST_MAIN(TestFilesFromOutside)
#include "tst_files_from_outside.moc"
