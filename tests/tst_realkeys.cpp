// Keys as an X keyboard sends them, through the X server's own key mapping: the offscreen
// platform maps a key to one combination only, where X also offers the shifted symbol's, so a
// key that two shortcuts of one command match is ambiguous under X alone and does nothing.
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "reference/ReferenceDock.h"
#include "support/EditorText.h"
#include "support/Workspace.h"
#include "support/XServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

namespace {

bool Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

class TestRealKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void zoomKeys_data();
    void zoomKeys();
    void f1OpensTheReference();
};

void TestRealKeys::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb and xdotool for keys through an X server's key mapping");
}

void TestRealKeys::zoomKeys_data() {
    QTest::addColumn<QStringList>("keys"); // as xdotool names them, on a US keyboard
    QTest::addColumn<int>("zoom");
    QTest::newRow("Ctrl+=") << QStringList{"ctrl+equal"} << 1;
    QTest::newRow("Ctrl+Shift+= (Ctrl++)") << QStringList{"ctrl+shift+equal"} << 1;
    QTest::newRow("Ctrl and the keypad's +") << QStringList{"ctrl+KP_Add"} << 1;
    QTest::newRow("Ctrl+-") << QStringList{"ctrl+minus"} << -1;
    QTest::newRow("Ctrl+= then Ctrl+0") << QStringList{"ctrl+equal", "ctrl+0"} << 0;
}

void TestRealKeys::zoomKeys() {
    QFETCH(QStringList, keys);
    QFETCH(int, zoom);
    Workspace ws;
    TForm1 form;
    form.resize(900, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // No window manager gives a window the focus: the suite does, as one would.
    QVERIFY(Xdotool({"windowfocus", "--sync", QString::number(form.winId())}));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    SourceEditor* editor = form.ActiveDoc()->Editor;
    editor->setDocumentText("nop\r\n");
    editor->setFocus();
    for (const QString& key : keys)
        QVERIFY(Xdotool({"key", "--clearmodifiers", key}));
    QTRY_COMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), long(zoom));
    // Every key has arrived once the last one has done its work.
    QTest::qWait(200);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), long(zoom));
    QCOMPARE(Text(*editor), QByteArray("nop\r\n"));
}

void TestRealKeys::f1OpensTheReference() {
    Workspace ws;
    TForm1 form;
    form.ReferenceFiles = {QStringLiteral(VEXLO_SOURCE_DIR "/data/x86-reference.txt")};
    form.resize(900, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Xdotool({"windowfocus", "--sync", QString::number(form.winId())}));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    SourceEditor* editor = form.ActiveDoc()->Editor;
    editor->setDocumentText("    lgdt [gdt_ptr]\r\n");
    editor->setFocus();
    editor->setCursorPosition(0, 6);
    QVERIFY(Xdotool({"key", "--clearmodifiers", "F1"}));
    QTRY_VERIFY(form.ReferenceDock1 && form.ReferenceDock1->isVisible());
    QCOMPARE(form.ReferenceDock1->findChild<QLineEdit*>("ReferenceSearch")->text(),
             QStringLiteral("lgdt"));
    QCOMPARE(Text(*editor), QByteArray("    lgdt [gdt_ptr]\r\n"));
}

int main(int argc, char** argv) {
    // Before the application: it connects to the server as it starts.
    const XServer server("1280x800x24");
    if (!server.display().isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", server.display());
    }
    // The application goes before the server does.
    QApplication app(argc, argv);
    TestRealKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_realkeys.moc"
