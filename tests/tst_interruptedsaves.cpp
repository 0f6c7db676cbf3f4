#include "documents/InterruptedSaves.h"
#include "documents/RecoverySession.h"
#include "mainwindow/Unit1.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SaveMarker.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/ScriptedQuestions.h"
#include "support/StoppedProcess.h"
#include "support/Workspace.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Saves ended by kill -9 half-way, and what the next start makes of what they left. The writer
// is this test's own binary, started as a child that saves through a window's recovery folder
// and is killed by its id.

namespace {

constexpr const char* ChildArgument = "--interrupted-save";

// The content before the save and the one it writes: both larger than one write, so that a
// writer stopped after its first write leaves a file that is neither.
QByteArray Repeated(const QByteArray& line, qint64 size) {
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

const QByteArray& OldText() {
    static const QByteArray text = Repeated("old line ; 原来的内容\n", 20 << 20);
    return text;
}

const QByteArray& NewText() {
    static const QByteArray text = Repeated("    mov ax, 0x1234 ; 新的内容\r\n", 40 << 20);
    return text;
}

// The child: a window's recovery folder under root, then the new text saved into file. With
// "stop" it stops after its first write and waits to be killed.
int InterruptedSaveChild(const QString& root, const QString& file, bool stop) {
    const RecoverySession session(root);
    if (!session.isReady())
        return 2;
    SetSaveMarkerFolder(session.folder());
    const std::string_view text(NewText().constData(), static_cast<std::size_t>(NewText().size()));
    QString reason;
    std::printf("started\n");
    std::fflush(stdout);
    WriteFileAtomically(file, std::span(&text, 1), &reason, [stop](qint64, qint64) {
        std::printf("writing\n");
        std::fflush(stdout);
        // Bounded, should the test that kills it have gone.
        if (stop)
            ::sleep(120);
    });
    return 0;
}

// A child that saves file and is killed by its id: after its first write (a negative delay),
// or delay milliseconds after it started. False when it never came that far.
bool KillSave(const QString& root, const QString& file, int delay = -1) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {ChildArgument, root, file, delay < 0 ? "stop" : "run"});
    const QByteArray awaited = delay < 0 ? "writing" : "started";
    QByteArray output;
    QDeadlineTimer deadline(60000);
    while (!output.contains(awaited) && !deadline.hasExpired() &&
           child.state() != QProcess::NotRunning)
        if (child.waitForReadyRead(1000))
            output += child.readAllStandardOutput();
    const bool reached = output.contains(awaited);
    if (reached && delay > 0)
        QTest::qSleep(delay);
    if (child.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(30000);
    return reached;
}

// A child that saves file, held at the moment (SaveHold.h) and killed there by its id. False
// when it never came to it.
bool KillHeldSave(const QString& root, const QString& file, const QString& moment) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VEXLO_TEST_HOLD_SAVE", moment);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, root, file, "run"});
    const bool held = child.waitForStarted(30000) && StoppedWithin(child.processId(), 60000);
    if (child.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(30000);
    return held;
}

// A child that saves file, held at the moment and killed there by its id, but not waited for:
// it stays a zombie until the caller waits for the id returned. 0 when it never came to the
// moment (that child is waited for).
pid_t KillHeldSaveLeavingZombie(const QString& root, const QString& file, const QString& moment) {
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray rootArgument = QFile::encodeName(root);
    const QByteArray fileArgument = QFile::encodeName(file);
    char* argv[] = {const_cast<char*>(program.constData()),
                    const_cast<char*>(ChildArgument),
                    const_cast<char*>(rootArgument.constData()),
                    const_cast<char*>(fileArgument.constData()),
                    const_cast<char*>("run"),
                    nullptr};
    QByteArrayList environment;
    for (char** variable = environ; *variable; ++variable)
        environment << QByteArray(*variable);
    environment << "VEXLO_TEST_HOLD_SAVE=" + moment.toUtf8();
    std::vector<char*> envp;
    for (QByteArray& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()) != 0)
        return 0;
    const bool held = StoppedWithin(pid, 60000);
    ::kill(pid, SIGKILL);
    // Waits for its end and leaves it to be collected later.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    if (held)
        return pid;
    ::waitpid(pid, nullptr, 0);
    return 0;
}

// Milliseconds a child takes to save file whole, from its start; -1 when it never ends.
qint64 TimeSave(const QString& root, const QString& file) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, root, file, "run"});
    QElapsedTimer took;
    if (!child.waitForReadyRead(60000))
        return -1;
    took.start();
    if (!child.waitForFinished(120000)) {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        return -1;
    }
    return took.elapsed();
}

// What the killed writer's folders hold, settled as the next start does.
QStringList SettleOrphans(const QString& root, Questions& questions) {
    QStringList failures;
    for (OrphanedSession& orphan : ClaimOrphanedSessions(root)) {
        failures << SettleInterruptedSaves(orphan, questions);
        orphan.discard();
    }
    return failures;
}

// Every file in the folder but the ones named.
QStringList Beside(const QString& folder, const QStringList& named) {
    QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : named)
        others.removeAll(name);
    return others;
}

int SaveMarkersUnder(const QString& root) {
    int markers = 0;
    for (const QFileInfo& session : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        markers += static_cast<int>(FindSaveMarkers(session.filePath()).size());
    return markers;
}

// A process that has ended and is not waited for until the object goes: a zombie.
class Zombie {
public:
    Zombie() : m_pid(::fork()) {
        if (m_pid == 0)
            ::_exit(0);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }
    ~Zombie() { ::waitpid(m_pid, nullptr, 0); }
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// The id of a process that has ended.
qint64 GoneProcess() {
    QProcess process;
    process.start("true", {});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

Q_DECLARE_METATYPE(InterruptedSaveStep)

class TestInterruptedSaves : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void decision_data();
    void decision();
    void temporariesOfGoneWritersOnlyGo_data();
    void temporariesOfGoneWritersOnlyGo();
    void killedSaveIsSettledAtTheNextStart_data();
    void killedSaveIsSettledAtTheNextStart();
    void killedAtEachMomentIsAskedAboutOnlyHalfWritten_data();
    void killedAtEachMomentIsAskedAboutOnlyHalfWritten();
    void killedWriterLeftAZombieIsAskedAbout();
    void killedAtRandomMomentsLeavesOneWholeText();
    void windowPutsTheCopyBackAtStart();

private:
    std::optional<ModalScript> m_modals;
};

void TestInterruptedSaves::decision_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<bool>("besideExists");
    QTest::addColumn<qint64>("besideSize");
    QTest::addColumn<bool>("sameFile");
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<qint64>("fileSize");
    // What reading the file showed, where its length left the question open: the kept copy's
    // bytes, or what saving the text kept for recovery writes.
    QTest::addColumn<bool>("holdsOld");
    QTest::addColumn<bool>("holdsNew");
    QTest::addColumn<InterruptedSaveStep>("step");
    using S = InterruptedSaveStep;
    // The file was 100 bytes when the save began.
    QTest::newRow("written into, half-way")
        << true << true << true << 100LL << true << 300LL << 150LL << false << false << S::Ask;
    QTest::newRow("written into, shorter text, not cut yet")
        << true << true << true << 100LL << true << 40LL << 100LL << false << false << S::Ask;
    QTest::newRow("written into, same length: nothing tells")
        << true << true << true << 100LL << true << 100LL << 100LL << false << false << S::Ask;
    QTest::newRow("written into, room made lengthened it")
        << true << true << true << 100LL << true << -1LL << 300LL << false << false << S::Ask;
    QTest::newRow("written into, every byte written")
        << true << true << true << 100LL << true << 300LL << 300LL << false << false
        << S::RemoveBeside;
    QTest::newRow("written into, cut to the shorter text")
        << true << true << true << 100LL << true << 40LL << 40LL << false << false
        << S::RemoveBeside;
    QTest::newRow("killed while the old content was kept")
        << true << true << true << 60LL << true << 300LL << 100LL << false << false
        << S::RemoveBeside;
    QTest::newRow("killed before the copy was made")
        << true << true << false << 0LL << true << 300LL << 100LL << false << false << S::Forget;
    QTest::newRow("file replaced since: the copy stays")
        << true << true << true << 100LL << false << 300LL << 0LL << false << false << S::LeaveCopy;
    QTest::newRow("copy longer than the file was: the copy stays")
        << true << true << true << 120LL << true << 300LL << 150LL << false << false
        << S::LeaveCopy;
    QTest::newRow("copy not provably ours")
        << true << false << true << 100LL << true << 300LL << 150LL << false << false << S::Forget;
    QTest::newRow("rename path: the temporary goes") << false << true << true << 70LL << true << 0LL
                                                     << 100LL << false << false << S::RemoveBeside;
    QTest::newRow("rename path: a temporary not provably ours")
        << false << false << true << 70LL << true << 0LL << 100LL << false << false << S::Forget;
    QTest::newRow("written into, same length, holds the kept copy: nothing written yet")
        << true << true << true << 100LL << true << 100LL << 100LL << true << false
        << S::RemoveBeside;
    QTest::newRow("written into, same length, holds the kept text: every byte written")
        << true << true << true << 100LL << true << 100LL << 100LL << false << true
        << S::RemoveBeside;
    QTest::newRow("written into, not lengthened yet, holds the kept copy")
        << true << true << true << 100LL << true << 300LL << 100LL << true << false
        << S::RemoveBeside;
    QTest::newRow("room made lengthened it, holds the kept text")
        << true << true << true << 100LL << true << -1LL << 300LL << false << true
        << S::RemoveBeside;
    QTest::newRow("file replaced since, holding the kept text: the copy stays")
        << true << true << true << 100LL << false << 300LL << 0LL << false << true << S::LeaveCopy;
    QTest::newRow("copy not provably ours, holding it")
        << true << false << true << 100LL << true << 100LL << 100LL << true << false << S::Forget;
}

void TestInterruptedSaves::decision() {
    InterruptedSaveFacts facts;
    QFETCH(bool, inPlace);
    QFETCH(bool, ours);
    QFETCH(bool, besideExists);
    QFETCH(qint64, besideSize);
    QFETCH(bool, sameFile);
    QFETCH(qint64, newSize);
    QFETCH(qint64, fileSize);
    QFETCH(bool, holdsOld);
    QFETCH(bool, holdsNew);
    QFETCH(InterruptedSaveStep, step);
    facts.inPlace = inPlace;
    facts.besideIsOurs = ours;
    facts.besideExists = besideExists;
    facts.besideSize = besideSize;
    facts.size = 100;
    facts.sameFile = sameFile;
    facts.newSize = newSize;
    facts.fileSize = fileSize;
    facts.fileHoldsOld = holdsOld;
    facts.fileHoldsNew = holdsNew;
    QCOMPARE(DecideInterruptedSave(facts), step);
}

void TestInterruptedSaves::temporariesOfGoneWritersOnlyGo_data() {
    // %1 a writer that has ended, %2 this process, %3 a writer that has ended and was not yet
    // waited for
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("this file's, its writer gone") << "boot.asm.vexlo-%1-a1B2c3" << true;
    QTest::newRow("this file's, its writer a zombie") << "boot.asm.vexlo-%3-a1B2c3" << true;
    QTest::newRow("this file's, its writer running") << "boot.asm.vexlo-%2-a1B2c3" << false;
    QTest::newRow("a kept copy of content before a save")
        << "boot.asm.vexlo-old-%1-a1B2c3" << false;
    QTest::newRow("another file's") << "other.asm.vexlo-%1-a1B2c3" << false;
    QTest::newRow("another program's, like ours") << "boot.asm.vexlo-%1-a1B2c" << false;
    QTest::newRow("another program's") << "boot.asm.vexlo-backup" << false;
    QTest::newRow("the old name of temporaries") << "boot.asm.a1B2c3" << false;
}

// At the next save of the file, single name and hard-linked alike (the next start finds them
// through the killed save's marker, below).
void TestInterruptedSaves::temporariesOfGoneWritersOnlyGo() {
    QFETCH(QString, name);
    QFETCH(bool, removed);
    const Zombie zombie;
    const QString leftover = QString(name)
                                 .replace("%1", QString::number(GoneProcess()))
                                 .replace("%2", QString::number(QCoreApplication::applicationPid()))
                                 .replace("%3", QString::number(zombie.pid()));
    for (const bool linked : {false, true}) {
        Workspace ws;
        const QString file = ws.write("src/boot.asm", "nop\n");
        if (linked)
            QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/boot.lnk"))) ==
                    0);
        ws.write("src/" + leftover, "partial");
        QString reason;
        QVERIFY2(WriteFileAtomically(file, std::string_view("hlt\n"), &reason), qPrintable(reason));
        QCOMPARE(ws.read("src/boot.asm"), QByteArray("hlt\n"));
        QCOMPARE(QFileInfo::exists(ws.path("src/" + leftover)), !removed);
    }
}

void TestInterruptedSaves::killedSaveIsSettledAtTheNextStart_data() {
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("putBack");
    QTest::newRow("written into, put back") << true << true;
    QTest::newRow("written into, both kept") << true << false;
    QTest::newRow("new file beside, renamed over it") << false << false;
}

// The writer killed after its first write: a hard-linked file is half-written and asked about,
// a file of one name is as it was and only the writer's temporary is removed.
void TestInterruptedSaves::killedSaveIsSettledAtTheNextStart() {
    QFETCH(bool, linked);
    QFETCH(bool, putBack);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("src/big.asm", OldText());
    const QStringList names = linked ? QStringList{"big.asm", "big.lnk"} : QStringList{"big.asm"};
    if (linked)
        QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
    QVERIFY2(KillSave(root, file), "the writer never wrote");
    const QStringList left = Beside(ws.path("src"), names);
    QCOMPARE(left.size(), 1);
    const QString copy = ws.path("src/" + left.constFirst());

    QList<ScriptedQuestions::Reply> script;
    if (linked)
        script << ScriptedQuestions::Reply{ScriptedQuestions::Asked::PutBackInterruptedSave,
                                           putBack ? Questions::Answer::Yes
                                                   : Questions::Answer::No};
    ScriptedQuestions questions(script);
    if (linked) {
        // What a kill leaves on today's disk: neither text.
        QVERIFY(ws.read("src/big.asm") != OldText());
        QCOMPARE(ws.read("src/big.asm").left(1 << 20), NewText().left(1 << 20));
    }
    QCOMPARE(SettleOrphans(root, questions), QStringList());
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
    if (linked)
        QCOMPARE(questions.named(), QStringList(file));
    QCOMPARE(SaveMarkersUnder(root), 0);
    if (!linked || putBack) {
        QVERIFY(ws.read("src/big.asm") == OldText());
        QVERIFY(Beside(ws.path("src"), names).isEmpty());
        if (linked) {
            struct stat a {
            }, b{};
            QVERIFY(::stat(QFile::encodeName(file), &a) == 0 &&
                    ::stat(QFile::encodeName(ws.path("src/big.lnk")), &b) == 0);
            QCOMPARE(a.st_ino, b.st_ino);
        }
        return;
    }
    // Both kept: the copy still holds the content before the save, and nobody asks again.
    QVERIFY(ReadBytes(copy) == OldText());
    QVERIFY(ws.read("src/big.asm") != OldText());
    ScriptedQuestions again({});
    QCOMPARE(SettleOrphans(root, again), QStringList());
    QVERIFY2(again.done(), qPrintable(again.fault()));
    QVERIFY(ReadBytes(copy) == OldText());
}

void TestInterruptedSaves::killedAtEachMomentIsAskedAboutOnlyHalfWritten_data() {
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("newText"); // the file holds the new text after the start
    QTest::newRow("its marker being written") << "marking" << false << false;
    QTest::newRow("old content kept, nothing written") << "kept-copy" << false << false;
    QTest::newRow("half-written") << "half-written" << true << false;
    QTest::newRow("every byte written") << "written" << false << true;
}

// A hard-linked file's save held at each moment of its write and killed there: the next start
// asks (and puts the old content back on 是) only where the file holds neither text, and leaves
// nothing of the save beside it.
void TestInterruptedSaves::killedAtEachMomentIsAskedAboutOnlyHalfWritten() {
    QFETCH(QString, moment);
    QFETCH(bool, asked);
    QFETCH(bool, newText);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("src/big.asm", OldText());
    QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
    QVERIFY2(KillHeldSave(root, file, moment), "the save never came to the moment");
    QCOMPARE(SaveMarkersUnder(root), 1);
    QList<ScriptedQuestions::Reply> script;
    if (asked)
        script << ScriptedQuestions::Reply{ScriptedQuestions::Asked::PutBackInterruptedSave,
                                           Questions::Answer::Yes};
    ScriptedQuestions questions(script);
    QCOMPARE(SettleOrphans(root, questions), QStringList());
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
    QVERIFY(ws.read("src/big.asm") == (newText ? NewText() : OldText()));
    QVERIFY(ws.read("src/big.lnk") == ws.read("src/big.asm"));
    QCOMPARE(Beside(ws.path("src"), {"big.asm", "big.lnk"}), QStringList());
    QCOMPARE(SaveMarkersUnder(root), 0);
}

// The next start comes while the killed writer is a zombie (its parent has not waited for it
// yet), which still takes signals: its folder's lock tells that it is gone, and the half-written
// file is asked about and put back.
void TestInterruptedSaves::killedWriterLeftAZombieIsAskedAbout() {
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("src/big.asm", OldText());
    QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
    const pid_t zombie = KillHeldSaveLeavingZombie(root, file, "half-written");
    QVERIFY2(zombie > 0, "the save never came to the moment");
    const auto collect = qScopeGuard([zombie] { ::waitpid(zombie, nullptr, 0); });
    QCOMPARE(::kill(zombie, 0), 0);
    ScriptedQuestions questions(
        {{ScriptedQuestions::Asked::PutBackInterruptedSave, Questions::Answer::Yes}});
    QCOMPARE(SettleOrphans(root, questions), QStringList());
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
    QVERIFY(ws.read("src/big.asm") == OldText());
    QCOMPARE(Beside(ws.path("src"), {"big.asm", "big.lnk"}), QStringList());
}

// Whatever the moment of the kill, the next start leaves the file with one whole text, the old
// or the new, and nothing of the save beside it.
void TestInterruptedSaves::killedAtRandomMomentsLeavesOneWholeText() {
    constexpr int Runs = 8;
    // The moments spread over one whole save on this machine at its load now.
    qint64 whole = 0;
    {
        Workspace ws;
        const QString file = ws.write("src/big.asm", OldText());
        QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
        whole = TimeSave(ws.path("recovery"), file);
        QVERIFY2(whole >= 0, "the save never ended");
        QVERIFY(ws.read("src/big.asm") == NewText());
    }
    int asked = 0;
    int oldText = 0;
    for (int run = 0; run < Runs; ++run) {
        Workspace ws;
        const QString root = ws.path("recovery");
        const QString file = ws.write("src/big.asm", OldText());
        QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
        const int delay = static_cast<int>(QRandomGenerator::global()->bounded(whole + 1));
        QVERIFY2(KillSave(root, file, delay), "the writer never started");
        // Asked, and answered 是, wherever the save was under way with the old content whole
        // beside the file, and the file held neither text.
        const QStringList left = Beside(ws.path("src"), {"big.asm", "big.lnk"});
        const bool copyWhole =
            left.size() == 1 && ReadBytes(ws.path("src/" + left.constFirst())) == OldText();
        const QByteArray before = ws.read("src/big.asm");
        const bool underWay =
            SaveMarkersUnder(root) > 0 && copyWhole && before != NewText() && before != OldText();
        QList<ScriptedQuestions::Reply> script;
        if (underWay)
            script << ScriptedQuestions::Reply{ScriptedQuestions::Asked::PutBackInterruptedSave,
                                               Questions::Answer::Yes};
        ScriptedQuestions questions(script);
        QCOMPARE(SettleOrphans(root, questions), QStringList());
        QVERIFY2(questions.done(), qPrintable(questions.fault()));
        const QByteArray after = ws.read("src/big.asm");
        QVERIFY(underWay ? after == OldText() : after == OldText() || after == NewText());
        QCOMPARE(Beside(ws.path("src"), {"big.asm", "big.lnk"}), QStringList());
        QCOMPARE(SaveMarkersUnder(root), 0);
        asked += underWay;
        oldText += after == OldText();
    }
    qInfo("kill -9 at random moments of a %lld ms save: %d runs, %d asked about, %d left with the "
          "old text, %d with the new",
          whole, Runs, asked, oldText, Runs - oldText);
}

// The window at start-up asks with its own words, naming the file and the copy, and puts the
// copy back on 是.
void TestInterruptedSaves::windowPutsTheCopyBackAtStart() {
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("src/big.asm", OldText());
    QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(ws.path("src/big.lnk"))) == 0);
    QVERIFY2(KillSave(root, file), "the writer never wrote");
    const QString copy = ws.path("src/" + Beside(ws.path("src"), {"big.asm", "big.lnk"}).value(0));

    TForm1 form;
    form.StartRecovery(root);
    m_modals->press(QMessageBox::Yes);
    form.OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(),
             QStringList(QStringLiteral("上次保存文件%1时程序意外结束，文件可能已不完整；保存前的"
                                        "内容完整保存在“%2”。是否用它恢复文件？选“否”将保留这两个"
                                        "文件。")
                             .arg(file, copy)));
    QVERIFY(ws.read("src/big.asm") == OldText());
    QVERIFY(!QFileInfo::exists(copy));
}

int main(int argc, char* argv[]) {
    if (argc == 5 && std::strcmp(argv[1], ChildArgument) == 0) {
        QCoreApplication app(argc, argv);
        return InterruptedSaveChild(QString::fromLocal8Bit(argv[2]),
                                    QString::fromLocal8Bit(argv[3]),
                                    std::strcmp(argv[4], "stop") == 0);
    }
    QApplication app(argc, argv);
    TestInterruptedSaves test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_interruptedsaves.moc"
