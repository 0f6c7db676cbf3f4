#include "documents/RecoveryFile.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileStamp.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"
#include "support/Files.h"
#include "support/HandOver.h"
#include "support/ModalScript.h"
#include "support/ProgramUnderTest.h"
#include "support/StoppedProcess.h"
#include "support/Workspace.h"
#include "support/XServer.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

// The program itself, ended in the ways it can be ended from outside: signals, kill -9, a
// hand-over meeting a close. Typing reaches it as a user's does, through a virtual X display.

namespace {

bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A virtual X display of the test's own, for windows that take key strokes.
class VirtualDisplay {
public:
    VirtualDisplay() : m_server("1600x1000x24"), m_name(QString::fromLatin1(m_server.display())) {}

    bool isReady() const { return !m_name.isEmpty(); }
    const QString& name() const { return m_name; }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_name);
        return environment;
    }

    // The window of the process, once its title names the file (which has then been read);
    // empty when it never does.
    QString windowOf(qint64 pid, const QString& file) const {
        QByteArray found;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (Run("xdotool",
                    {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                     QRegularExpression::escape(QFileInfo(file).fileName())},
                    &found, environment()) &&
                !found.isEmpty())
                return QString::fromLatin1(found.split('\n').constFirst());
            QTest::qWait(200);
        }
        return {};
    }

    // Puts the keyboard focus into the window's editor, the caret at the start of the text.
    bool focusEditor(const QString& window) const {
        return Run("xdotool", {"windowfocus", "--sync", window}, nullptr, environment()) &&
               Run("xdotool",
                   {"mousemove", "--window", window, "400", "300", "click", "1", "key",
                    "ctrl+Home"},
                   nullptr, environment());
    }

    // Types the text into the window with the focus, a key every delay milliseconds.
    std::unique_ptr<QProcess> startTyping(const QString& text, int delay = 20) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start("xdotool", {"type", "--delay", QString::number(delay), text});
        process->waitForStarted();
        return process;
    }

    bool type(const QString& text) const {
        const auto typing = startTyping(text);
        return typing->waitForFinished(60000) && typing->exitCode() == 0;
    }

private:
    XServer m_server;
    QString m_name;
};

// A user's own folders under a workspace: settings, data (where recovery files go), runtime.
class Session {
public:
    explicit Session(const Workspace& ws) : m_ws(ws) {
        QDir().mkpath(ws.path("home"));
        QDir().mkpath(ws.path("runtime"));
        QFile::setPermissions(ws.path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The start-up folder's settings, which the window then uses.
        if (!QFileInfo::exists(settings()))
            ws.write("vexlo2.ini", "[Options]\r\n");
    }

    QString recoveryRoot() const { return m_ws.path("data/vexlo/recovery"); }
    QString settings() const { return m_ws.path("vexlo2.ini"); }

    // ownSession: the program leads a session of its own, as one started from a desktop's menu
    // does, apart from the suite's process group and terminal.
    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    const VirtualDisplay* display = nullptr,
                                    const QStringList& assignments = {},
                                    bool ownSession = false) const {
        auto process = std::make_unique<QProcess>();
        if (ownSession)
            process->setChildProcessModifier([] { ::setsid(); });
        QProcessEnvironment environment =
            display ? display->environment() : QProcessEnvironment::systemEnvironment();
        for (const QString& assignment : assignments)
            environment.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        environment.insert("HOME", m_ws.path("home"));
        environment.insert("XDG_DATA_HOME", m_ws.path("data"));
        environment.insert("XDG_RUNTIME_DIR", m_ws.path("runtime"));
        environment.insert("QT_QPA_PLATFORM", display ? "xcb" : "offscreen");
        // Under the sanitizers the program here is ended from outside, against a real X server
        // whose D-Bus library keeps its connection to the end: a leak report at exit would say
        // nothing of ours. The in-process suites check the program's own code for leaks.
        if (environment.contains("ASAN_OPTIONS"))
            environment.insert("ASAN_OPTIONS",
                               environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process->setProcessEnvironment(environment);
        // The portable settings of the start-up folder.
        process->setWorkingDirectory(m_ws.path(""));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(ProgramUnderTest(), arguments);
        if (!process->waitForStarted())
            qFatal("cannot start %s", qPrintable(ProgramUnderTest()));
        return process;
    }

    // The window's socket, once there is one.
    QString socket() const { return WindowSocket(m_ws.path("runtime")); }

    // Hands the files to the window at the socket: true when it took them.
    bool handOver(const QStringList& files, int milliseconds = 30000) const {
        return HandOver(m_ws.path("runtime"), files, milliseconds);
    }

    // Recovery files, wherever under the root they are.
    QStringList recoveryFiles() const {
        QStringList files;
        for (const QFileInfo& session :
             QDir(recoveryRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& name : QDir(session.filePath()).entryList({"*.recovery"}))
                files << session.filePath() + "/" + name;
        }
        return files;
    }

    // Waits until the running window has kept exactly this text for recovery; false when it
    // has not within the time. A file is read again only when it has changed, so a 100 MB
    // document is not read over and over while the window writes it.
    bool waitForRecoveryOf(std::string_view text, int milliseconds) const {
        QHash<QString, QDateTime> seen;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            for (const QString& file : recoveryFiles()) {
                const QFileInfo info(file);
                if (info.size() < static_cast<qint64>(text.size()) ||
                    seen.value(file) == info.lastModified())
                    continue;
                seen.insert(file, info.lastModified());
                const std::optional<RecoveryRecord> record = ReadRecoveryFile(file);
                if (record && record->text == text)
                    return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

private:
    const Workspace& m_ws;
};

bool EndedWithin(QProcess& process, int milliseconds) {
    return process.waitForFinished(milliseconds) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void EndNow(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// A process as /proc tells it: its parent, its name (at most 15 bytes) and when it started,
// which tells it from a later process that takes its number.
struct ProcessFacts {
    qint64 parent = 0;
    QByteArray name;
    QByteArray started;
};

std::optional<ProcessFacts> FactsOf(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state parent ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return ProcessFacts{fields[1].toLongLong(), line.mid(open + 1, close - open - 1), fields[19]};
}

// The child of parent whose name begins so, once there is one within the time; 0 when none.
qint64 ChildNamed(qint64 parent, const QByteArray& name, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            const std::optional<ProcessFacts> facts = number ? FactsOf(pid) : std::nullopt;
            if (facts && facts->parent == parent && facts->name.startsWith(name))
                return pid;
        }
        QTest::qWait(50);
    }
    return 0;
}

// Whether the process seen as before has ended within the time: it is gone, or a zombie that
// nothing reaps. Its first thread is a zombie too while the others still run, so each counts.
bool EndedWithin(qint64 pid, const ProcessFacts& before, int milliseconds) {
    const auto ended = [&] {
        const std::optional<ProcessFacts> now = FactsOf(pid);
        if (!now || now->started != before.started)
            return true;
        for (const QString& task :
             QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QString("/proc/%1/task/%2/stat").arg(pid).arg(task));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
            if (state != "Z" && state != "X")
                return false;
        }
        return true;
    };
    QDeadlineTimer deadline(milliseconds);
    while (!ended()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Whether the process has a file open whose path matches the wildcard pattern, within the time.
bool HoldsOpenWithin(qint64 pid, const QString& pattern, int milliseconds) {
    const QRegularExpression path(QRegularExpression::wildcardToRegularExpression(pattern));
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const QDir descriptors(QString("/proc/%1/fd").arg(pid));
        for (const QString& descriptor :
             descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (path.match(QFile::symLinkTarget(descriptors.filePath(descriptor))).hasMatch())
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// The runs' private folders in the folder.
QStringList RunFolders(const QString& folder) {
    return QDir(folder).entryList({"vexlo-*"}, QDir::Dirs | QDir::Hidden | QDir::System);
}

// The source the table types into: CR LF lines with Chinese comments, of about the given size,
// in the given encoding (UCS-2 with its byte-order mark, by which it is recognised).
QByteArray SourceOf(qint64 size, const QString& encoding) {
    const std::string line = "    mov ax, 0x1234 ; 把数值送入寄存器\r\n";
    std::string text;
    text.reserve(static_cast<std::size_t>(size) + line.size());
    while (static_cast<qint64>(text.size()) < size)
        text += line;
    if (encoding == "utf8")
        return QByteArray::fromStdString(text);
    const std::string bytes = ConvertEncodingFromUTF8(text, encoding.toStdString());
    return (encoding == "ucs2le" ? QByteArray("\xFF\xFE") : QByteArray()) +
           QByteArray::fromStdString(bytes);
}

} // namespace

class TestEndings : public QObject {
    Q_OBJECT
private slots:
    // A user whose files not in UTF-8 are GBK: the program guesses cp936 for them.
    void initTestCase() {
        qputenv("LANG", "zh_CN.UTF-8");
        qunsetenv("LC_ALL");
        qunsetenv("LC_CTYPE");
        QCOMPARE(SystemDefaultEncoding(), std::string("cp936"));
    }
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void signalsKeepUnsavedWorkAndEnd_data();
    void signalsKeepUnsavedWorkAndEnd();
    void signalsDuringACompileEndTheCompilerFirst_data();
    void signalsDuringACompileEndTheCompilerFirst();
    void handOverMeetingTermNeverCrashes();
    void resumedWindowLeavesTheNewerOnesFiles();
    void killedWhileTypingRecoversUpToTheLastPause_data();
    void killedWhileTypingRecoversUpToTheLastPause();
    void killedWhileSavingIntoTheFileIsPutBack_data();
    void killedWhileSavingIntoTheFileIsPutBack();
    void emulatorsEndWithTheProgram_data();
    void emulatorsEndWithTheProgram();

private:
    // Recovers in the window what the session's windows left, answering 是.
    void recoverInProcess(const Session& session, TForm1& form);

    std::optional<ModalScript> m_modals;
    int m_wholeRecoveries = 0;
    int m_killRuns = 0;
};

void TestEndings::recoverInProcess(const Session& session, TForm1& form) {
    form.StartRecovery(session.recoveryRoot());
    m_modals->press(QMessageBox::Yes);
    form.OfferRecovery(session.recoveryRoot());
}

void TestEndings::signalsKeepUnsavedWorkAndEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

// A modified document: the program ends within 2 s asking nothing, its text is kept and
// offered back, and the open files are remembered.
void TestEndings::signalsKeepUnsavedWorkAndEnd() {
    QFETCH(int, signal);
    VirtualDisplay display;
    if (!display.isReady())
        QSKIP("needs Xvfb and xdotool to type into the window");
    Workspace ws;
    const Session session(ws);
    const QString source = ws.write("big.asm", "nop\r\n");
    const auto window = session.start({source}, &display);
    const QString id = display.windowOf(window->processId(), source);
    QVERIFY2(!id.isEmpty(), "the window never showed");
    QVERIFY(display.focusEditor(id));
    QVERIFY(display.type("hlt "));
    // Typed, and not yet kept: the signal must keep it.
    QTest::qWait(300);

    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(window->processId()), signal);
    const bool ended = EndedWithin(*window, 2000);
    const qint64 took = ending.elapsed();
    EndNow(*window);
    QVERIFY2(ended, qPrintable(QString("still running or failed after %1 ms").arg(took)));
    QVERIFY2(ReadBytes(session.settings()).contains("RecentFile=" + source.toUtf8() + ";"),
             ReadBytes(session.settings()).constData());
    QCOMPARE(session.recoveryFiles().size(), 1);

    OpenSettings(session.settings().toStdString());
    TForm1 form;
    recoverInProcess(session, form);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY2(m_modals->texts().first().contains("上次有未保存的修改没有保存：" + source),
             qPrintable(m_modals->texts().first()));
    QCOMPARE(form.PageControl1->count(), 1);
    QCOMPARE(form.ActiveDoc()->FileName, source);
    QCOMPARE(form.ActiveDoc()->Editor->documentText(), std::string("hlt nop\r\n"));
    QVERIFY(form.ActiveDoc()->IsModified());
}

void TestEndings::signalsDuringACompileEndTheCompilerFirst_data() {
    signalsKeepUnsavedWorkAndEnd_data();
}

// The compiler runs 3 s and then writes its output; a signal at 1 s ends it with the program.
void TestEndings::signalsDuringACompileEndTheCompilerFirst() {
    QFETCH(int, signal);
    VirtualDisplay display;
    if (!display.isReady())
        QSKIP("needs Xvfb and xdotool to press F9 in the window");
    Workspace ws;
    const Session session(ws);
    const QString output = ws.path("compiler-output");
    const QString compiler =
        ws.write("slow-nasm.sh", "#!/bin/sh\nsleep 3\necho done > '" + output.toUtf8() + "'\n");
    QFile::setPermissions(compiler, QFile::ReadOwner | QFile::ExeOwner);
    ws.write("vexlo2.ini", "[Options]\r\nCompiler=" + compiler.toUtf8() + "\r\n");
    const QString source = ws.write("boot.asm", "nop\r\n");
    const auto window = session.start({source}, &display);
    const QString id = display.windowOf(window->processId(), source);
    QVERIFY2(!id.isEmpty(), "the window never showed");
    QVERIFY(display.focusEditor(id));
    QVERIFY(Run("xdotool", {"key", "F9"}, nullptr, display.environment()));
    QTest::qWait(1000);

    ::kill(static_cast<pid_t>(window->processId()), signal);
    const bool ended = EndedWithin(*window, 2500);
    EndNow(*window);
    QVERIFY(ended);
    QTest::qWait(3000);
    QVERIFY2(!QFileInfo::exists(output), "the compiler ran on after the window had gone");
}

// Caught a crash: the hand-over, queued, ran after the close had taken the documents away.
void TestEndings::handOverMeetingTermNeverCrashes() {
    Workspace ws;
    const Session session(ws);
    const QString a = ws.write("a.asm", "nop\r\n");
    constexpr int Runs = 20;
    int crashes = 0;
    for (int run = 0; run < Runs; ++run) {
        const auto window = session.start({});
        QVERIFY(session.handOver({}));
        QLocalSocket socket;
        socket.connectToServer(session.socket());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << QStringList{a};
        socket.write(message);
        socket.flush();
        ::kill(static_cast<pid_t>(window->processId()), SIGTERM);
        if (!EndedWithin(*window, 10000))
            ++crashes;
        EndNow(*window);
    }
    QCOMPARE(crashes, 0);
}

// A window stopped for longer than a start waits is passed over; resumed and ended, it must not
// put its own files into the settings that the newer window now keeps.
void TestEndings::resumedWindowLeavesTheNewerOnesFiles() {
    Workspace ws;
    const Session session(ws);
    const QString a = ws.write("a.asm", "nop\r\n");
    const QString b = ws.write("b.asm", "hlt\r\n");
    const auto stopped = session.start({});
    QVERIFY(session.handOver({}));
    QVERIFY(session.handOver({a}));
    ::kill(static_cast<pid_t>(stopped->processId()), SIGSTOP);

    const auto newer = session.start({b});
    QVERIFY(session.handOver({}));
    const QByteArray before = ReadBytes(session.settings());
    ::kill(static_cast<pid_t>(stopped->processId()), SIGTERM);
    ::kill(static_cast<pid_t>(stopped->processId()), SIGCONT);
    const bool ended = EndedWithin(*stopped, 10000);
    EndNow(*stopped);
    QVERIFY(ended);
    QCOMPARE(ReadBytes(session.settings()), before);

    ::kill(static_cast<pid_t>(newer->processId()), SIGTERM);
    QVERIFY(EndedWithin(*newer, 10000));
    QVERIFY2(ReadBytes(session.settings()).contains("RecentFile=" + b.toUtf8() + ";\r\n"),
             ReadBytes(session.settings()).constData());
}

void TestEndings::killedWhileTypingRecoversUpToTheLastPause_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("runs");
    // Milliseconds the window has to keep the first words for recovery: it writes them 2 s
    // after the last key, and on a loaded machine writing 100 MB and syncing it takes seconds
    // more. The pause lasts until they are kept, never longer.
    QTest::addColumn<int>("keptWithin");
    // CTest runs the small and the large documents as tests of their own at once
    // (VEXLO_KILL_SIZES small or large) beside the rest of the suite (none), since they spend
    // most of their time waiting for the window they type into; run by hand, the table has
    // every row.
    const QByteArray sizes = qgetenv("VEXLO_KILL_SIZES");
    for (const char* encoding : {"utf8", "cp936", "ucs2le"}) {
        if (sizes != "large") {
            QTest::addRow("1 KB %s", encoding)
                << qint64(1 << 10) << QString(encoding) << 2 << 30000;
            QTest::addRow("1 MB %s", encoding)
                << qint64(1 << 20) << QString(encoding) << 2 << 30000;
        }
        if (sizes != "small")
            QTest::addRow("100 MB %s", encoding)
                << qint64(100 << 20) << QString(encoding) << 1 << 120000;
    }
}

// Words typed, a pause, more words typed and the program killed at a random moment of them:
// the next start offers back the text as it was in the pause, byte for byte.
void TestEndings::killedWhileTypingRecoversUpToTheLastPause() {
    QFETCH(qint64, size);
    QFETCH(QString, encoding);
    QFETCH(int, runs);
    QFETCH(int, keptWithin);
    if (qgetenv("VEXLO_KILL_SIZES") == "none")
        QSKIP("CTest runs it as tests of their own (tst_endings_typing, tst_endings_large)");
    VirtualDisplay display;
    if (!display.isReady())
        QSKIP("needs Xvfb and xdotool to type into the window");
    for (int run = 0; run < runs; ++run) {
        Workspace ws;
        const Session session(ws);
        const QString source = ws.write("typed.asm", SourceOf(size, encoding));
        const TextFileContents original = ReadTextFile(source, SystemDefaultEncoding());
        const auto window = session.start({source}, &display);
        const QString id = display.windowOf(window->processId(), source);
        QVERIFY2(!id.isEmpty(), "the window never showed");
        QVERIFY(display.focusEditor(id));
        const QString kept = QString("kept%1 ").arg(run);
        QVERIFY(display.type(kept));
        const std::string expected = kept.toStdString() + original.text;
        QVERIFY2(session.waitForRecoveryOf(expected, keptWithin), "the typed text was never kept");
        const auto typing = display.startTyping("lost words typed after the pause", 30);
        QTest::qWait(QRandomGenerator::global()->bounded(900));
        ::kill(static_cast<pid_t>(window->processId()), SIGKILL);
        window->waitForFinished();
        typing->waitForFinished();

        OpenSettings(session.settings().toStdString());
        TForm1 form;
        recoverInProcess(session, form);
        ++m_killRuns;
        QVERIFY2(m_modals->done(), m_modals->fault());
        m_modals.emplace();
        QCOMPARE(form.PageControl1->count(), 2);
        const TDocWin* doc = form.ActiveDoc();
        QCOMPARE(doc->FileName, source);
        QCOMPARE(doc->Encoding, original.encoding);
        const std::string_view got = doc->Editor->contents();
        QVERIFY2(got == expected,
                 qPrintable(QString("recovered %1 bytes, expected %2; starts \"%3\"")
                                .arg(got.size())
                                .arg(expected.size())
                                .arg(QString::fromUtf8(got.substr(0, 40)))));
        ++m_wholeRecoveries;
        qInfo("kill -9 runs %d, recovered whole %d", m_killRuns, m_wholeRecoveries);
    }
}

void TestEndings::killedWhileSavingIntoTheFileIsPutBack_data() {
    // The moment the save is held at for the kill (SaveHold.h), or none: a random moment of it.
    QTest::addColumn<QString>("held");
    // The typed words take the place of as many bytes: the file's length tells nothing.
    QTest::addColumn<bool>("sameLength");
    QTest::addColumn<int>("runs");
    QTest::newRow("before the first byte") << "kept-copy" << false << 1;
    QTest::newRow("half-written") << "half-written" << false << 1;
    QTest::newRow("half-written, same length") << "half-written" << true << 1;
    QTest::newRow("every byte written") << "written" << false << 1;
    QTest::newRow("every byte written, same length") << "written" << true << 1;
    QTest::newRow("random moments") << "" << false << 2;
}

// A hard-linked file is saved by writing into it, and the program killed while it does. Whatever
// the moment, the next start leaves the file with one text whole, asks to put the old one back
// only where the file holds neither, and offers the typed text back exactly where the file does
// not hold it; the offered text then saves whole through both names.
void TestEndings::killedWhileSavingIntoTheFileIsPutBack() {
    QFETCH(QString, held);
    QFETCH(bool, sameLength);
    QFETCH(int, runs);
    if (const QByteArray sizes = qgetenv("VEXLO_KILL_SIZES"); sizes == "small" || sizes == "none")
        QSKIP("a 100 MB document: CTest runs it as a test of its own (tst_endings_saving)");
    VirtualDisplay display;
    if (!display.isReady())
        QSKIP("needs Xvfb and xdotool to type into the window");
    const auto view = [](const QByteArray& bytes) {
        return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    for (int run = 0; run < runs; ++run) {
        Workspace ws;
        const Session session(ws);
        const QByteArray original = SourceOf(100 << 20, "utf8");
        const QString source = ws.write("linked.asm", original);
        QVERIFY(::link(QFile::encodeName(source), QFile::encodeName(ws.path("other.asm"))) == 0);
        const QStringList hold =
            held.isEmpty() ? QStringList() : QStringList{"VEXLO_TEST_HOLD_SAVE=" + held};
        const auto window = session.start({source}, &display, hold);
        const QString id = display.windowOf(window->processId(), source);
        QVERIFY2(!id.isEmpty(), "the window never showed");
        QVERIFY(display.focusEditor(id));
        QVERIFY(display.type("kept "));
        QByteArray expected = "kept " + original;
        if (sameLength) {
            QVERIFY(Run("xdotool", {"key", "Delete", "Delete", "Delete", "Delete", "Delete"},
                        nullptr, display.environment()));
            expected = "kept " + original.mid(5);
        }
        QVERIFY2(session.waitForRecoveryOf(view(expected), 120000),
                 "the typed text was never kept");
        QVERIFY(Run("xdotool", {"key", "ctrl+s"}, nullptr, display.environment()));
        if (held.isEmpty()) {
            // The old content is whole beside the file once the write into it begins.
            QDeadlineTimer deadline(120000);
            bool writing = false;
            while (!writing && !deadline.hasExpired()) {
                for (const QFileInfo& copy :
                     QDir(ws.path("")).entryInfoList({"linked.asm.*"}, QDir::Files))
                    writing = writing || copy.size() == original.size();
                if (!writing)
                    QTest::qWait(10);
            }
            QVERIFY2(writing, "the save never began to write into the file");
            QTest::qWait(QRandomGenerator::global()->bounded(100));
        } else {
            QVERIFY2(StoppedWithin(window->processId(), 120000),
                     qPrintable("the save never came to the moment " + held));
        }
        ::kill(static_cast<pid_t>(window->processId()), SIGKILL);
        window->waitForFinished();

        // Where the kill left the file: the old text, the new one, or (while it was written
        // into) neither, with the old one whole beside it.
        const QByteArray left = ws.read("linked.asm");
        const bool whole = left == original || left == expected;
        if (held == "kept-copy")
            QVERIFY(left == original);
        else if (held == "half-written")
            // The same-length words changed only the first bytes, which the first block holds.
            QVERIFY(sameLength ? left == expected : !whole);
        else if (held == "written")
            QVERIFY(left == expected);
        if (!whole) {
            const QStringList beside = QDir(ws.path("")).entryList({"linked.asm.*"}, QDir::Files);
            QCOMPARE(beside.size(), 1);
            QVERIFY(ws.read(beside.constFirst()) == original);
        }
        // The typed text is lost where the file does not end up holding it.
        const bool lost = left != expected;
        if (!whole)
            m_modals->press(QMessageBox::Yes);
        if (lost)
            m_modals->press(QMessageBox::Yes);
        OpenSettings(session.settings().toStdString());
        TForm1 form;
        form.StartRecovery(session.recoveryRoot());
        form.OfferRecovery(session.recoveryRoot());
        QVERIFY2(m_modals->done(), m_modals->fault());
        const QStringList asked = m_modals->texts();
        m_modals.emplace();
        QCOMPARE(asked.size(), int(!whole) + int(lost));
        if (!whole)
            QVERIFY2(asked.first().startsWith("上次保存文件" + source), qPrintable(asked.first()));
        if (lost)
            QVERIFY2(asked.last().startsWith("上次有未保存的修改没有保存：" + source),
                     qPrintable(asked.last()));
        qInfo("kill -9 %s: the file left %s, the typed text %s",
              qPrintable(held.isEmpty() ? "at a random moment" : "at " + held),
              left == original   ? "old"
              : left == expected ? "new"
                                 : "half-written",
              lost ? "offered" : "saved already");
        QVERIFY(ws.read("linked.asm") == (lost ? original : expected));
        QCOMPARE(QDir(ws.path("")).entryList({"linked.asm.*"}, QDir::Files), QStringList());
        if (!lost) {
            QCOMPARE(form.PageControl1->count(), 1);
            QCOMPARE(session.recoveryFiles(), QStringList());
            continue;
        }
        QCOMPARE(form.ActiveDoc()->FileName, source);
        QVERIFY(form.ActiveDoc()->Editor->contents() == view(expected));
        // A file that changed since the text was kept is asked about before it is written over.
        if (form.ActiveDoc()->Disk.overwritesChange(StampFile(source)))
            m_modals->press(QMessageBox::Yes);
        QVERIFY(form.DoSaveFile());
        QVERIFY2(m_modals->done(), m_modals->fault());
        m_modals.emplace();
        QVERIFY(ws.read("linked.asm") == expected);
        QVERIFY(ws.read("other.asm") == expected);
        QCOMPARE(QDir(ws.path("")).entryList({"linked.asm.*"}, QDir::Files), QStringList());
    }
}

void TestEndings::emulatorsEndWithTheProgram_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("key"); // as xdotool names it
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("name"); // the program's process name, as /proc gives it
    // A file the program holds open once it runs (a path in the workspace, wildcards allowed).
    QTest::addColumn<QString>("held");
    QTest::newRow("运行 in QEMU") << "idle.asm"
                                  << "ctrl+F9"
                                  << "qemu-system-i386" << QByteArray("qemu-system")
                                  << "tmp/vexlo-run-*/disk.img";
    QTest::newRow("调试 in QEMU") << "idle.asm"
                                  << "shift+F9"
                                  << "qemu-system-i386" << QByteArray("qemu-system")
                                  << "tmp/vexlo-run-*/disk.img";
    QTest::newRow("运行 in DOSBox")
        << "forever-com.asm"
        << "ctrl+F9"
        << "dosbox" << QByteArray("dosbox") << "tmp/vexlo-dos-*/OUTPUT.TXT";
    QTest::newRow("编译源文件 in NASM") << "endless-assembly.asm"
                                        << "F9"
                                        << "nasm" << QByteArray("nasm") << "endless-assembly.asm";
}

// The program, in a session of its own, runs or debugs a program that never ends, or assembles
// a source that takes minutes, and is killed with kill -9, it alone: the emulator or the compiler
// it started ends by itself within 2 s, and the next start removes the private folder the run
// left.
void TestEndings::emulatorsEndWithTheProgram() {
    QFETCH(QString, fixture);
    QFETCH(QString, key);
    QFETCH(QString, program);
    QFETCH(QByteArray, name);
    QFETCH(QString, held);
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP(qPrintable(program + " is not installed"));
    VirtualDisplay display;
    if (!display.isReady())
        QSKIP("needs Xvfb and xdotool to press the run key in the window");
    Workspace ws;
    const Session session(ws);
    const QString nasm = QStandardPaths::findExecutable("nasm");
    QVERIFY2(!nasm.isEmpty(), "nasm is not installed");
    ws.write("vexlo2.ini", "[Options]\r\nCompiler=" + nasm.toUtf8() + "\r\n");
    const QString temporary = ws.path("tmp");
    QVERIFY(QDir().mkpath(temporary));
    // DOSBox draws into SDL's dummy driver instead of a window of its own.
    const QStringList assignments{"TMPDIR=" + temporary, "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
    const QString source =
        ws.write(fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/running/") + fixture));

    const auto window = session.start({source}, &display, assignments, true);
    const QString id = display.windowOf(window->processId(), source);
    QVERIFY2(!id.isEmpty(), "the window never showed");
    QVERIFY(display.focusEditor(id));
    QVERIFY(Run("xdotool", {"key", key}, nullptr, display.environment()));
    const qint64 child = ChildNamed(window->processId(), name, 60000);
    const std::optional<ProcessFacts> running = FactsOf(child);
    QVERIFY2(child > 0 && running, qPrintable(program + " never started"));
    // Killed before then, DOSBox ends anyway, at its first message to the window's pipe.
    QVERIFY2(HoldsOpenWithin(child, ws.path(held), 60000),
             qPrintable(program + " never opened " + held));
    // One private folder: the run's, once the map of its assembly has gone; an assembly's map.
    QTRY_COMPARE_WITH_TIMEOUT(RunFolders(temporary).size(), 1, 10000);

    ::kill(static_cast<pid_t>(window->processId()), SIGKILL);
    window->waitForFinished();
    const bool ended = EndedWithin(child, *running, 2000);
    if (!ended)
        ::kill(static_cast<pid_t>(child), SIGKILL);
    QVERIFY2(ended, qPrintable(program + " outlived the program"));

    const auto next = session.start({source}, &display, assignments, true);
    const QString nextId = display.windowOf(next->processId(), source);
    const QStringList left = RunFolders(temporary);
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    const bool nextEnded = EndedWithin(*next, 10000);
    EndNow(*next);
    QVERIFY2(!nextId.isEmpty(), "the next window never showed");
    QVERIFY(nextEnded);
    QCOMPARE(left, QStringList());
}

QTEST_MAIN(TestEndings)
#include "tst_endings.moc"
