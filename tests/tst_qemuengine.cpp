#include "debugging/QemuEngine.h"
#include "debugging/StubRegisters.h"
#include "debugging/Translation.h"
#include "running/OriginProbe.h"
#include "support/AssembledFixture.h"
#include "support/ScriptedStub.h"
#include "support/StubbedQemu.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString Fixtures = QStringLiteral(VEXLO_TEST_DATA "/debugging");
constexpr int StopBoundMs = 15000;

// A fixture boot sector assembled, QEMU holding it, the client connected and a session on it.
struct Machine {
    AssembledFixture fixture;
    StubbedQemu qemu;
    GdbRemoteClient stub;
    QemuMonitor monitor;
    std::unique_ptr<QemuEngine> session;

    SourceLine line(const char* file, int number) const {
        return {fixture.path(QString::fromLatin1(file)).toStdString(), number};
    }
    std::uint32_t address(const char* file, int number) const {
        const auto at = session->programs().addressOf(line(file, number));
        if (!at)
            qFatal("%s:%d has no code", file, number);
        return *at;
    }
};

// Assembles and boots the fixture; the caller QSKIPs or fails on the returned reason.
QString Boot(Machine& machine, const QString& source) {
    if (StubbedQemu::program().isEmpty())
        return QStringLiteral("skip: qemu-system-i386 is not installed");
    if (!machine.fixture.assemble(Fixtures, source))
        return machine.fixture.error();
    if (!machine.qemu.start(machine.fixture.image()))
        return machine.qemu.error();
    try {
        machine.stub.connectTo(machine.qemu.socketPath(), 10000);
        machine.monitor.connectTo(machine.qemu.monitorPath(), 10000);
        // Where the BIOS loads a boot sector, and for one that copies itself, its origin too.
        std::vector<LoadedProgram> programs;
        programs.push_back({machine.fixture.map(0x7C00), 0x7C00});
        const auto origin = MapFileOrigin(machine.fixture.mapText());
        if (origin && *origin != 0x7C00 && *origin != 0)
            programs.push_back({machine.fixture.map(), *origin});
        machine.session = std::make_unique<QemuEngine>(
            machine.stub, ProgramSet(std::move(programs)), &machine.monitor);
    } catch (const std::runtime_error& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

#define BOOT(machine, source)                                                                      \
    do {                                                                                           \
        const QString reason = Boot(machine, QString(source));                                     \
        if (reason.startsWith(QLatin1String("skip: ")))                                            \
            QSKIP(qPrintable(reason.mid(6)));                                                      \
        QVERIFY2(reason.isEmpty(), qPrintable(reason));                                            \
    } while (false)

// Runs a command and waits, bounded, for the stop it ends with.
template <typename Command> bool StopsAfter(DebugEngine& session, Command command) {
    QSignalSpy stopped(&session, &DebugEngine::stopped);
    QSignalSpy failed(&session, &DebugEngine::failed);
    command();
    if (stopped.isEmpty() && failed.isEmpty())
        (void)QTest::qWaitFor([&] { return !stopped.isEmpty() || !failed.isEmpty(); }, StopBoundMs);
    if (!failed.isEmpty())
        qWarning("session failed: %s", qPrintable(failed.first().first().toString()));
    return stopped.size() == 1 && failed.isEmpty() &&
           session.state() == DebugEngine::State::Stopped;
}

int LineOf(const DebugEngine& session) {
    const auto line = session.currentLine();
    return line ? line->line : 0;
}

// Paused, and let run on, until it stops on the line: a running program comes to it in its own
// time, later on a loaded machine.
bool PausedOn(DebugEngine& session, int line) {
    const QDeadlineTimer deadline(StopBoundMs);
    while (StopsAfter(session, [&] { session.pause(); })) {
        if (LineOf(session) == line)
            return true;
        if (deadline.hasExpired())
            return false;
        session.resume();
        QTest::qWait(50);
    }
    return false;
}

QString FileOf(const DebugEngine& session) {
    const auto line = session.currentLine();
    return line ? QString::fromStdString(line->file.filename().string()) : QString();
}

constexpr std::uint32_t ZF = 1u << 6;

} // namespace

class TestQemuEngine : public QObject {
    Q_OBJECT
private slots:
    void stepsOverLineByLine();
    void stepIntoEntersCallsAndRunsIntsWhole();
    void breakpointsStopEveryTime();
    void breakpointInIncludedFile();
    void pauseOutsideTheProgram();
    void memoryInEachSpace();
    void writesWhileStopped();
    void linesWhereverTheBytesAre_data();
    void linesWhereverTheBytesAre();
    void stepsOver32BitCode_data();
    void stepsOver32BitCode();
    void stepsAsGdbSteps_data();
    void stepsAsGdbSteps();
    void emulatorDyingIsTold();
    void silentStubIsAnErrorAfterTwoSeconds();
    void answerInPieces_data();
    void answerInPieces();
    void lateStops_data();
    void lateStops();
};

// From the program's first instruction, 单步跳过 through steps.asm: the line about to run and
// the registers after each step. call, loop and int finish first.
void TestQemuEngine::stepsOverLineByLine() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QCOMPARE(*InstructionAddress(session.machine()), std::uint32_t(0x7C00));
    QCOMPARE(LineOf(session), 3);
    QCOMPARE(session.whereText(), QString());

    struct Row {
        int line; // after the step
        int ax;   // -1: not checked
        int cx;
        int zf;
    };
    const Row rows[] = {
        {4, 0x1234, -1, -1},  // mov ax, 1234h
        {5, 0, -1, 1},        // xor ax, ax sets ZF
        {6, 21, -1, -1},      // mov ax, 21
        {7, 42, -1, -1},      // call double: the subroutine's effect, back on the next line
        {9, 42, 3, -1},       // mov cx, 3 (line 8 is a label)
        {10, 42, 0, -1},      // loop count, all three rounds
        {11, -1, 0, -1},      // mov al, 'V'
        {12, 0x0E56, -1, -1}, // mov ah, 0Eh
        {13, -1, -1, -1},     // int 10h, the BIOS's whole
        {14, -1, -1, -1},     // call shout
        {14, -1, -1, -1},     // jmp $ comes back to itself
    };
    for (const Row& row : rows) {
        const int before = LineOf(session);
        QVERIFY2(StopsAfter(session, [&] { session.stepOver(); }),
                 qPrintable(QString::number(before)));
        const MachineState& r = session.machine();
        const QString where = QStringLiteral("step from line %1").arg(before);
        QVERIFY2(LineOf(session) == row.line,
                 qPrintable(where + QStringLiteral(": line %1").arg(LineOf(session))));
        if (row.ax >= 0)
            QVERIFY2((r[Register::EAX] & 0xFFFF) == std::uint32_t(row.ax),
                     qPrintable(where + QStringLiteral(": AX %1").arg(r[Register::EAX], 0, 16)));
        if (row.cx >= 0)
            QVERIFY2((r[Register::ECX] & 0xFFFF) == std::uint32_t(row.cx), qPrintable(where));
        if (row.zf >= 0)
            QVERIFY2(((r[Register::EFLAGS] & ZF) != 0) == (row.zf == 1), qPrintable(where));
    }
    QCOMPARE(session.machine()[Register::EBX] & 0xFFFF, 0xBEEFu);
}

void TestQemuEngine::stepIntoEntersCallsAndRunsIntsWhole() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    // 运行到光标处, on the call
    QVERIFY(StopsAfter(session, [&] { session.runTo(machine.address("steps.asm", 6)); }));
    QCOMPARE(LineOf(session), 6);
    const std::uint32_t sp = session.machine()[Register::ESP];
    QVERIFY(StopsAfter(session, [&] { session.stepInto(); }));
    QCOMPARE(LineOf(session), 16);
    QCOMPARE(session.machine()[Register::ESP], sp - 2);
    QVERIFY(StopsAfter(session, [&] { session.stepInto(); }));
    QCOMPARE(LineOf(session), 17);
    QCOMPARE(session.machine()[Register::EAX] & 0xFFFF, 42u);
    // Changed since the previous stop: AX and IP, not CX.
    QVERIFY(session.previousMachine()[Register::EAX] != session.machine()[Register::EAX]);
    QCOMPARE(session.previousMachine()[Register::ECX], session.machine()[Register::ECX]);
    QVERIFY(StopsAfter(session, [&] { session.stepInto(); }));
    QCOMPARE(LineOf(session), 7);
    QVERIFY(StopsAfter(session, [&] { session.runTo(machine.address("steps.asm", 12)); }));
    QCOMPARE(LineOf(session), 12);
    QVERIFY(StopsAfter(session, [&] { session.stepInto(); }));
    QCOMPARE(LineOf(session), 13);
    QCOMPARE(session.whereText(), QString());
}

// A breakpoint on the loop line stops each round; without it the program runs on.
void TestQemuEngine::breakpointsStopEveryTime() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    const std::uint32_t loopLine = machine.address("steps.asm", 9);
    session.setBreakpoints({loopLine});
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    for (const unsigned cx : {3u, 2u, 1u}) {
        QCOMPARE(LineOf(session), 9);
        QCOMPARE(*InstructionAddress(session.machine()), loopLine);
        QCOMPARE(session.machine()[Register::ECX] & 0xFFFF, cx);
        if (cx > 1)
            QVERIFY(StopsAfter(session, [&] { session.resume(); }));
    }
    session.setBreakpoints({});
    QSignalSpy resumed(&session, &DebugEngine::resumed);
    session.resume();
    QCOMPARE(session.state(), DebugEngine::State::Running);
    QCOMPARE(resumed.size(), 1);
    QVERIFY(PausedOn(session, 14));
    QCOMPARE(session.machine()[Register::EBX] & 0xFFFF, 0xBEEFu);
}

void TestQemuEngine::breakpointInIncludedFile() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    const std::uint32_t inShout = machine.address("shout.inc", 2);
    session.setBreakpoints({inShout});
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QCOMPARE(FileOf(session), QStringLiteral("shout.inc"));
    QCOMPARE(LineOf(session), 2);
    // IP is the origin plus the line's offset, CS being 0 as the BIOS jumps to 0:7C00.
    QCOMPARE(session.machine()[Register::CS], 0u);
    QCOMPARE(session.machine()[Register::EIP], inShout);
    QCOMPARE(session.machine()[Register::EAX] & 0xFF00, 0x0E00u);
}

// A program waiting for a key in the BIOS: 暂停 stops outside its bytes.
void TestQemuEngine::pauseOutsideTheProgram() {
    Machine machine;
    BOOT(machine, "waitkey.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QVERIFY(StopsAfter(session, [&] { session.stepOver(); }));
    QCOMPARE(LineOf(session), 3);
    session.stepOver(); // int 16h waits for a key that never comes
    QCOMPARE(session.state(), DebugEngine::State::Running);
    QTest::qWait(300);
    QVERIFY(StopsAfter(session, [&] { session.pause(); }));
    QCOMPARE(session.currentLine(), std::nullopt);
    const MachineState& r = session.machine();
    QCOMPARE(session.whereText(), QStringLiteral("当前位置不在程序中（CS:IP = %1:%2）")
                                      .arg(r[Register::CS], 4, 16, QLatin1Char('0'))
                                      .arg(r[Register::EIP], 4, 16, QLatin1Char('0'))
                                      .toUpper());
    QVERIFY(!machine.session->programs().contains(*InstructionAddress(r)));
}

// The boot sector's first bytes read by linear, logical and physical address alike; the stub's
// physical-memory mode is left again after a physical read.
void TestQemuEngine::memoryInEachSpace() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    const std::string bytes = machine.fixture.image().left(16).toStdString();
    QCOMPARE(session.readMemory(Address::linear(0x7C00), 16), bytes);
    QCOMPARE(session.readMemory(Address::logical(0x07C0, 0), 16), bytes);
    QCOMPARE(session.readMemory(Address::logical(0x0000, 0x7C00), 16), bytes);
    QCOMPARE(session.readMemory(Address::physical(0x7C00), 16), bytes);
    QCOMPARE(session.readMemory(Address::linear(0x7C00), 16), bytes);
    // Real mode, as the BIOS leaves it: CR0 says so.
    QVERIFY(session.machine().control[0] & 0x10); // CR0.ET: read from the stub
    QCOMPARE(session.machine().control[0] & MachineState::ProtectionEnabled, 0u);
    QCOMPARE(session.machine().mode(), CpuMode::Real);
}

// What the console and stepping back write goes into the machine itself: read back through the
// stub by another address space, more than one packet's worth, and a selector's segment base
// follows from it.
void TestQemuEngine::writesWhileStopped() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    std::string block(1500, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + 1);
    session.writeMemory(Address::linear(0x8000), block);
    QCOMPARE(session.readMemory(Address::physical(0x8000), 1500), block);
    session.writeMemory(Address::physical(0x9000), "\x12\x34");
    QCOMPARE(session.readMemory(Address::logical(0x0800, 0x1000), 2), std::string("\x12\x34"));
    session.writeMemory(Address::logical(0x0900, 0x0002), "\x56");
    QCOMPARE(session.readMemory(Address::linear(0x9000), 3), std::string("\x12\x34\x56"));

    session.writeRegister(Register::EAX, 0x12345678);
    session.writeRegister(Register::ES, 0x1234);
    QCOMPARE(session.machine().general[0], 0x12345678u);
    QCOMPARE(session.machine().segment(Segment::ES).selector, 0x1234);
    QCOMPARE(session.machine().segment(Segment::ES).cache.base, 0x12340u);
    session.writeRegister(Register::EAX, 0);
    QCOMPARE(session.machine().general[0], 0u);
}

void TestQemuEngine::linesWhereverTheBytesAre_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("line"); // the breakpoint's, where the stop must be
    QTest::addColumn<uint>("cs");
    QTest::addColumn<uint>("base"); // CS's base there
    QTest::addColumn<bool>("protectedMode");
    QTest::newRow("no org, reached through its segment")
        << "far-start.asm" << 6 << 0x07C0u << 0x7C00u << false;
    QTest::newRow("copies itself: before the copy")
        << "copies-itself.asm" << 9 << 0u << 0u << false;
    QTest::newRow("copies itself: at its origin") << "copies-itself.asm" << 13 << 0u << 0u << false;
    QTest::newRow("flat 32-bit code after the far jump")
        << "flat32.asm" << 17 << 0x08u << 0u << true;
    QTest::newRow("a code segment based at 7C00h, offsets from 0")
        << "based.asm" << 15 << 0x08u << 0x7C00u << true;
}

// A breakpoint in each shape of boot sector stops on its line, with CS:EIP where the processor
// has it: the lines are where the bytes are, whatever the org, and CS's base comes from the
// processor's cache in protected mode.
void TestQemuEngine::linesWhereverTheBytesAre() {
    QFETCH(QString, fixture);
    QFETCH(int, line);
    QFETCH(uint, cs);
    QFETCH(uint, base);
    QFETCH(bool, protectedMode);
    Machine machine;
    BOOT(machine, fixture);
    DebugEngine& session = *machine.session;
    const SourceLine wanted = machine.line(qPrintable(fixture), line);
    const std::vector<std::uint32_t> places = session.programs().addressesOf(wanted);
    QVERIFY(!places.empty());
    session.setBreakpoints({places.begin(), places.end()});
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QCOMPARE(LineOf(session), line);
    const MachineState& state = session.machine();
    QCOMPARE(uint(state.segment(Segment::CS).selector), cs);
    QCOMPARE(state.segment(Segment::CS).cache.base, base);
    QCOMPARE(state.mode() != CpuMode::Real, protectedMode);
    const auto here = InstructionAddress(state);
    QVERIFY(here && std::find(places.begin(), places.end(), *here) != places.end());
    QCOMPARE(state.eip, *here - base);
    QCOMPARE(session.whereText(), QString());
}

void TestQemuEngine::stepsOver32BitCode_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("lines"); // after each 单步跳过
    // A 5-byte mov, a 32-bit call run whole, then the line after it.
    QTest::newRow("flat: mov eax, imm32; call") << "flat32.asm" << 17 << QList<int>{18, 19};
    // loop counts ECX in 32-bit code: run whole, three rounds.
    QTest::newRow("based: loop by ECX") << "based.asm" << 16 << QList<int>{18, 19};
}

void TestQemuEngine::stepsOver32BitCode() {
    QFETCH(QString, fixture);
    QFETCH(int, from);
    QFETCH(QList<int>, lines);
    Machine machine;
    BOOT(machine, fixture);
    DebugEngine& session = *machine.session;
    session.setBreakpoints({machine.address(qPrintable(fixture), from)});
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QCOMPARE(LineOf(session), from);
    session.setBreakpoints({});
    for (const int expected : lines) {
        QVERIFY(StopsAfter(session, [&] { session.stepOver(); }));
        QCOMPARE(LineOf(session), expected);
        QCOMPARE(session.machine().codeSize(), 32);
    }
    if (fixture == "flat32.asm")
        QCOMPARE(session.machine()[Register::EAX], 0x2468ACF0u);
    else
        QCOMPARE(session.machine()[Register::ECX], 0u);
}

namespace {

// A machine as StubbedQemu holds it, stepped by gdb itself from 7C00h: EIP, EAX and CS after
// each of `steps` single steps, as gdb printed them; empty when gdb failed.
std::vector<std::array<std::uint32_t, 3>> GdbSteps(const QByteArray& image, int steps) {
    StubbedQemu qemu;
    if (!qemu.start(image))
        return {};
    // QEMU makes its socket while it starts; gdb tries once.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(qemu.socketPath()); }, 30000))
        return {};
    QTemporaryDir folder;
    QFile commands(folder.filePath(QStringLiteral("steps.gdb")));
    if (!commands.open(QIODevice::WriteOnly))
        return {};
    QByteArray script = "set pagination off\nset confirm off\ntarget remote " +
                        QFile::encodeName(qemu.socketPath()) +
                        "\nbreak *0x7c00\ncontinue\ndelete\n";
    for (int i = 0; i < steps; ++i)
        script += "stepi\nprintf \"STEP %x %x %x\\n\", $eip, $eax, $cs\n";
    commands.write(script + "kill\n");
    commands.close();
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStandardPaths::findExecutable(QStringLiteral("gdb")),
              {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-x"),
               commands.fileName()});
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished(5000);
        return {};
    }
    std::vector<std::array<std::uint32_t, 3>> seen;
    for (const QByteArray& line : gdb.readAll().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 4 && words[0] == "STEP")
            seen.push_back({words[1].toUInt(nullptr, 16), words[2].toUInt(nullptr, 16),
                            words[3].toUInt(nullptr, 16)});
    }
    return seen;
}

} // namespace

void TestQemuEngine::stepsAsGdbSteps_data() {
    QTest::addColumn<QString>("fixture");
    // Programs without an int, which 单步进入 runs whole and gdb steps into.
    QTest::newRow("into flat 32-bit code") << "flat32.asm";
    QTest::newRow("through a segment based at 7C00h") << "based.asm";
    QTest::newRow("a sector that copies itself, rep movsw by rounds") << "copies-itself.asm";
}

// 单步进入 from the first instruction goes where gdb's own single steps go on the same machine:
// EIP, EAX and CS after each step, through the switch into protected mode.
void TestQemuEngine::stepsAsGdbSteps() {
    QFETCH(QString, fixture);
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        QSKIP("gdb is not installed");
    Machine machine;
    BOOT(machine, fixture);
    constexpr int Steps = 60;
    const auto expected = GdbSteps(machine.fixture.image(), Steps);
    QCOMPARE(int(expected.size()), Steps);
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    QCOMPARE(session.machine().eip, 0x7C00u);
    for (int i = 0; i < Steps; ++i) {
        QVERIFY(StopsAfter(session, [&] { session.stepInto(); }));
        const MachineState& state = session.machine();
        const std::array<std::uint32_t, 3> ours{state.eip, state[Register::EAX],
                                                state[Register::CS]};
        QVERIFY2(ours == expected[std::size_t(i)],
                 qPrintable(QStringLiteral("step %1: EIP %2 EAX %3 CS %4, gdb: %5 %6 %7")
                                .arg(i + 1)
                                .arg(ours[0], 0, 16)
                                .arg(ours[1], 0, 16)
                                .arg(ours[2], 0, 16)
                                .arg(expected[std::size_t(i)][0], 0, 16)
                                .arg(expected[std::size_t(i)][1], 0, 16)
                                .arg(expected[std::size_t(i)][2], 0, 16)));
    }
}

void TestQemuEngine::emulatorDyingIsTold() {
    Machine machine;
    BOOT(machine, "steps.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    session.resume();
    QSignalSpy failed(&session, &DebugEngine::failed);
    machine.qemu.process().kill();
    QVERIFY(failed.wait(StopBoundMs));
    QVERIFY2(failed.first().first().toString().contains(machine.qemu.socketPath()),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(session.state(), DebugEngine::State::Ended);
    // Commands after the end do nothing and tell nothing more.
    session.stepOver();
    session.resume();
    QCOMPARE(failed.size(), 1);
}

// A stub that accepts and never answers: every request gives up at the bound, with the reason.
void TestQemuEngine::silentStubIsAnErrorAfterTwoSeconds() {
    QTemporaryDir folder;
    QLocalServer server;
    QVERIFY(server.listen(folder.filePath(QStringLiteral("silent.sock"))));
    GdbRemoteClient stub;
    stub.connectTo(server.fullServerName(), 5000);
    QElapsedTimer clock;
    clock.start();
    try {
        stub.readRegisters();
        QFAIL("a silent stub gave registers");
    } catch (const DebugStubError& error) {
        const QString text = QString::fromStdString(error.what());
        QVERIFY2(text.contains(QStringLiteral("2 秒内没有应答")), qPrintable(text));
        QVERIFY2(text.contains(server.fullServerName()), qPrintable(text));
    }
    QVERIFY(clock.elapsed() >= GdbRemoteClient::ReplyTimeoutMs - 100);
    // A socket nobody listens on: told within the bound too.
    GdbRemoteClient nobody;
    QVERIFY_THROWS_EXCEPTION(DebugStubError,
                             nobody.connectTo(folder.filePath(QStringLiteral("none.sock")), 300));
}

namespace {

// The answer to 'g' in hexadecimal: the sixteen registers (EAX 1234h, CS and EIP as given),
// then, where `control` is set, FS's, GS's and the kernel GS's bases and CR0, CR2, CR3, CR4.
std::string RegistersAnswer(std::uint32_t cs, std::uint32_t eip, bool control,
                            std::uint32_t cr0 = 0x10) {
    std::string hex;
    const auto word = [&hex](std::uint32_t value) {
        char byte[3];
        for (int i = 0; i < 4; ++i) {
            std::snprintf(byte, sizeof byte, "%02x", (value >> (8 * i)) & 0xFF);
            hex += byte;
        }
    };
    for (int i = 0; i < RegisterCount; ++i)
        word(i == int(Register::EAX)   ? 0x1234
             : i == int(Register::EIP) ? eip
             : i == int(Register::CS)  ? cs
                                       : 0);
    if (control)
        for (const std::uint32_t value : {0u, 0u, 0u, cr0, 0u, 0x2000u, 0u})
            word(value);
    return hex;
}

} // namespace

void TestQemuEngine::answerInPieces_data() {
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("pieces");
    QTest::newRow("whole, with the control registers") << true << 1;
    QTest::newRow("in three pieces, cut inside a number and before the checksum") << true << 3;
    QTest::newRow("the sixteen registers only") << false << 2;
}

// An answer that arrives in pieces is read whole; the control registers are taken where it
// holds them.
void TestQemuEngine::answerInPieces() {
    QFETCH(bool, control);
    QFETCH(int, pieces);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stub.sock"));
    const std::string frame = ScriptedStub::Frame(RegistersAnswer(0x0008, 0x7C00, control, 0x11));
    std::vector<ScriptedStub::Chunk> chunks;
    if (pieces == 1) {
        chunks.push_back({0, frame});
    } else {
        const std::size_t first = 13;              // inside the second register's digits
        const std::size_t last = frame.size() - 2; // between '#' and the checksum's digits
        chunks.push_back({0, frame.substr(0, first)});
        if (pieces == 3)
            chunks.push_back({40, frame.substr(first, last - first)});
        chunks.push_back({40, frame.substr(pieces == 3 ? last : first)});
    }
    ScriptedStub scripted(path, {{"g", chunks}});
    GdbRemoteClient stub;
    stub.connectTo(path, 5000);
    const StubRegisters registers = stub.readRegisters();
    QVERIFY(scripted.done());
    QCOMPARE(registers[Register::EAX], 0x1234u);
    QCOMPARE(registers[Register::CS], 0x0008u);
    QCOMPARE(registers[Register::EIP], 0x7C00u);
    QCOMPARE(registers.control.has_value(), control);
    const MachineState state = StateOfStub(registers);
    if (!control) {
        QCOMPARE(state.mode(), CpuMode::Real);
        QCOMPARE(InstructionAddress(state), std::optional<std::uint32_t>(0x7C80));
        return;
    }
    QCOMPARE((*registers.control)[0], 0x11u);
    QCOMPARE((*registers.control)[3], 0x2000u);
    // Protection on and no segment base sent: nothing is guessed.
    QCOMPARE(state.mode(), CpuMode::Protected16);
    QCOMPARE(InstructionAddress(state), std::nullopt);
}

void TestQemuEngine::lateStops_data() {
    QTest::addColumn<bool>("pause"); // stopped by 暂停, else by reaching a breakpoint
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("stops");
    // A running program has no bound: its stop comes when it comes.
    QTest::newRow("a stop after 2.5 s of running") << false << 2500 << true;
    QTest::newRow("a pause answered within the bound") << true << 800 << true;
    QTest::newRow("a pause unanswered past the bound") << true << 3500 << false;
}

// Stop replies that come late: a stop of a running program whenever it comes, a pause within
// the stub's bound; past it the session fails, with the reason.
void TestQemuEngine::lateStops() {
    QFETCH(bool, pause);
    QFETCH(int, delayMs);
    QFETCH(bool, stops);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stub.sock"));
    const std::string stop = ScriptedStub::Frame("T05");
    std::vector<ScriptedStub::Step> script{
        {"g", {{0, ScriptedStub::Frame(RegistersAnswer(0, 0x7C00, true))}}},
        {"c", pause ? std::vector<ScriptedStub::Chunk>{}
                    : std::vector{ScriptedStub::Chunk{delayMs, stop}}}};
    if (pause)
        script.push_back({"\x03", {{delayMs, stop}}});
    script.push_back({"g", {{0, ScriptedStub::Frame(RegistersAnswer(0, 0x7C05, true))}}});
    ScriptedStub scripted(path, script);
    GdbRemoteClient stub;
    stub.connectTo(path, 5000);
    QemuEngine engine(stub, ProgramSet{});
    QSignalSpy stopped(&engine, &DebugEngine::stopped);
    QSignalSpy failed(&engine, &DebugEngine::failed);
    engine.resume();
    QCOMPARE(engine.state(), DebugEngine::State::Running);
    if (pause)
        engine.pause();
    QVERIFY(QTest::qWaitFor([&] { return !stopped.isEmpty() || !failed.isEmpty(); }, StopBoundMs));
    QCOMPARE(stopped.size(), int(stops));
    QCOMPARE(failed.size(), int(!stops));
    if (stops) {
        QCOMPARE(engine.machine().eip, 0x7C05u);
        QVERIFY(scripted.done());
    } else {
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("2 秒内没有暂停")),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(engine.state(), DebugEngine::State::Ended);
    }
}

QTEST_GUILESS_MAIN(TestQemuEngine)
#include "tst_qemuengine.moc"
