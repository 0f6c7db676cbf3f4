// Keys as an X keyboard sends them, through the X server's own key mapping: the offscreen
// platform maps a key to one combination only, where X also offers the shifted symbol's, so a
// key that two shortcuts of one command match is ambiguous under X alone and does nothing. X
// also repeats a held key by itself, as release and press pairs, which no offscreen key shows.
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "reference/ReferenceDock.h"
#include "running/RunPerspective.h"
#include "running/ScreenView.h"
#include "settings/Config.h"
#include "support/EditorText.h"
#include "support/Files.h"
#include "support/Workspace.h"
#include "support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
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

// Booting a fixture and holding a key until X repeats it, under a loaded machine; never a
// measure of speed.
constexpr int GuestTimeout = 60000;

QStringList ProgramLines(const TForm1& form) {
    QStringList lines;
    for (const QString& line : form.Memo1->toPlainText().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("[程序] ")))
            lines << line.mid(5);
    return lines;
}

bool ShowFocused(TForm1& form) {
    form.resize(900, 600);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // No window manager gives a window the focus: the suite does, as one would.
    return Xdotool({"windowfocus", "--sync", QString::number(form.winId())}) &&
           QTest::qWaitForWindowActive(&form);
}

} // namespace

class TestRealKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void zoomKeys_data();
    void zoomKeys();
    void f1OpensTheReference();
    void heldKeysReachTheGuest_data();
    void heldKeysReachTheGuest();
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
    QVERIFY(ShowFocused(form));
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

void TestRealKeys::heldKeysReachTheGuest_data() {
    QTest::addColumn<QString>("modifier"); // as xdotool names it; empty: none
    QTest::addColumn<QString>("code");     // its scan code as the fixture writes it
    QTest::addColumn<QString>("held");     // the fixture's Ctrl, Shift, Alt as it saw them
    QTest::addColumn<bool>("leave");       // the keyboard goes to the editor instead of keyup
    QTest::newRow("a") << ""
                       << ""
                       << "---" << false;
    QTest::newRow("Ctrl+a") << "ctrl"
                            << "1d"
                            << "c--" << false;
    QTest::newRow("Shift+a") << "shift"
                             << "2a"
                             << "-s-" << false;
    QTest::newRow("Alt+a") << "alt"
                           << "38"
                           << "--a" << false;
    QTest::newRow("Shift+a, then the editor takes the keyboard") << "shift"
                                                                 << "2a"
                                                                 << "-s-" << true;
}

// The fixture reports each make and break code the guest's keyboard sends (held.asm): a key
// held here is down there until it is released, repeating by make codes alone meanwhile, with
// the modifier down around it; the panel losing the keyboard lets go of everything.
void TestRealKeys::heldKeysReachTheGuest() {
    QFETCH(QString, modifier);
    QFETCH(QString, code);
    QFETCH(QString, held);
    QFETCH(bool, leave);
    const QString nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!nasm.isEmpty(), "nasm is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
        QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)");
    Workspace ws;
    SetCompilerPath(nasm.toStdString());
    TForm1 form;
    QVERIFY(ShowFocused(form));
    const QByteArray fixture = ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/running/held.asm"));
    form.DoLoadFile(ws.write("held.asm", fixture), QString());
    form.RunStartClick();
    QVERIFY2(QTest::qWaitFor([&] { return ProgramLines(form).contains("ready"); }, GuestTimeout),
             qPrintable(form.Memo1->toPlainText()));
    ScreenView* panel = form.Running->screenPanel();
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());

    // The server keeps keys down after the test, a failed one too, for the rows after it.
    const auto released = qScopeGuard([&] {
        Xdotool({"keyup", "a"});
        if (!modifier.isEmpty())
            Xdotool({"keyup", modifier});
    });
    if (!modifier.isEmpty())
        QVERIFY(Xdotool({"keydown", modifier}));
    QVERIFY(Xdotool({"keydown", "a"}));
    // X repeats the key by itself after a moment: the guest sees its make code again and again.
    QVERIFY2(QTest::qWaitFor([&] { return ProgramLines(form).filter("repeat 1e").size() >= 3; },
                             GuestTimeout),
             qPrintable(ProgramLines(form).join('\n')));
    if (leave) {
        form.ActiveDoc()->Editor->setFocus();
    } else {
        QVERIFY(Xdotool({"keyup", "a"}));
        if (!modifier.isEmpty())
            QVERIFY(Xdotool({"keyup", modifier}));
    }
    const qsizetype ups = modifier.isEmpty() ? 1 : 2;
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return ProgramLines(form).filter(QRegularExpression("^up ")).size() >= ups; },
            GuestTimeout),
        qPrintable(ProgramLines(form).join('\n')));

    // The modifier went down first and up last; the key went down once and up once, held for
    // as long as its repeats took as the BIOS timer saw it.
    QStringList events;
    for (const QString& line : ProgramLines(form)) {
        if (line.startsWith("down "))
            events << line;
        if (line.startsWith("up "))
            events << line.section(' ', 0, 1);
    }
    QStringList expected{"down 1e " + held, "up 1e"};
    if (!modifier.isEmpty())
        expected = QStringList{"down " + code + " " + held} + expected + QStringList{"up " + code};
    QVERIFY2(events == expected, qPrintable(events.join(" | ")));
    const QString up = ProgramLines(form).filter("up 1e ").value(0);
    QVERIFY2(up.section(' ', 2).toInt(nullptr, 16) > 0, qPrintable(up));
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, GuestTimeout));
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
