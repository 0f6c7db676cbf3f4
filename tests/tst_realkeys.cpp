// Keys as an X keyboard sends them, through the X server's own key mapping: the offscreen
// platform maps a key to one combination only, where X also offers the shifted symbol's, so a
// key that two shortcuts of one command match is ambiguous under X alone and does nothing.
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/EditorText.h"
#include "support/Workspace.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A virtual X server of the suite's own, started before the application connects to it.
class OwnXServer {
public:
    OwnXServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The server writes its display number to its standard output; it closes other
            // descriptors as it starts.
            close(ready[0]);
            dup2(ready[1], STDOUT_FILENO);
            // A suite that aborts takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // -noreset: the server stays up between clients, as the suite's xdotool calls are.
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        m_output = ready[0];
        // The server writes its display number and a line break once it takes connections (or
        // closes its output when it fails). Its output stays open while it runs: a write to a
        // closed pipe would end it.
        QByteArray number;
        char c = 0;
        while (m_pid > 0 && read(m_output, &c, 1) == 1 && c != '\n')
            number += c;
        if (c == '\n' && !number.isEmpty())
            m_display = ':' + number;
    }
    ~OwnXServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    // ":N", or empty when there is no server.
    const QByteArray& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_display;
};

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

int main(int argc, char** argv) {
    // Before the application: it connects to the server as it starts.
    const OwnXServer server;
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
