#include "debugging/BreakpointSession.h"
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

// The list's breakpoints on a session, as the debugger has them: placed before each command,
// the engine's stops on them decided by the list.
struct Listed {
    BreakpointList list;
    std::unique_ptr<BreakpointSession> placed;
    DebugEngine* engine = nullptr;

    explicit Listed(DebugEngine& session)
        : placed(std::make_unique<BreakpointSession>(list, session)), engine(&session) {
        session.setStopFilter([this] { return placed->decide(); });
    }
    bool resume() {
        placed->apply({});
        return StopsAfter(*engine, [this] { engine->resume(); });
    }
    QString message() { return placed->takeMessage(); }
};

Breakpoint AddressBreakpoint(const Address& address, const QString& condition = {}) {
    Breakpoint breakpoint;
    breakpoint.address = address;
    breakpoint.condition = condition;
    return breakpoint;
}

QString Hex(std::uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

QString Hex2(std::uint32_t value) {
    return QStringLiteral("%1 %2")
        .arg(value & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(value >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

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
    void listedAddressesStopBeforeTheirInstruction_data();
    void listedAddressesStopBeforeTheirInstruction();
    void watchNamesTheLineThatWrote_data();
    void watchNamesTheLineThatWrote();
    void watchByPhysicalAddressAndByLabel_data();
    void watchByPhysicalAddressAndByLabel();
    void conditionFalseNinetyNineTimes();
    void interruptStopsAtItsHandler_data();
    void interruptStopsAtItsHandler();
    void interruptThroughTheIDT();
    void modeChangeStopsBeforeTheSwitch_data();
    void modeChangeStopsBeforeTheSwitch();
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

void TestQemuEngine::listedAddressesStopBeforeTheirInstruction_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("space"); // AddressSpace
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("told");
    // watched.asm's nop in the loop (7C23h), paged.asm's mov eax, 1 after paging went on (7C85h).
    QTest::newRow("segment:offset") << "watched.asm" << 19 << int(AddressSpace::Logical) << 0x07C0
                                    << "断点 1：07C0:0023（第 1 次）";
    QTest::newRow("linear") << "watched.asm" << 19 << int(AddressSpace::Linear) << 0
                            << "断点 1：线性地址 00007C23（第 1 次）";
    QTest::newRow("physical, no paging") << "watched.asm" << 19 << int(AddressSpace::Physical) << 0
                                         << "断点 1：物理地址 00007C23（第 1 次）";
    // Set in real mode: the selector means something only once protection is on.
    QTest::newRow("selector:offset") << "paged.asm" << 39 << int(AddressSpace::Logical) << 0x0008
                                     << "断点 1：0008:00007C85（第 1 次）";
    // Set before the page tables exist, found again after mov cr0 turned paging on.
    QTest::newRow("physical, paging") << "paged.asm" << 39 << int(AddressSpace::Physical) << 0
                                      << "断点 1：物理地址 00007C85（第 1 次）";
}

// Each kind of address stops before its instruction, once, told in the status bar's words.
void TestQemuEngine::listedAddressesStopBeforeTheirInstruction() {
    QFETCH(QString, fixture);
    QFETCH(int, line);
    QFETCH(int, space);
    QFETCH(int, segment);
    QFETCH(QString, told);
    Machine machine;
    BOOT(machine, fixture);
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    const std::uint32_t linear = machine.address(qPrintable(fixture), line);
    Address address{static_cast<AddressSpace>(space), static_cast<std::uint16_t>(segment),
                    linear - std::uint32_t(segment) * 16 *
                                 (space == int(AddressSpace::Logical) && segment == 0x07C0)};
    Listed listed(session);
    listed.list.add(AddressBreakpoint(address));
    QVERIFY(listed.resume());
    QCOMPARE(LineOf(session), line);
    QCOMPARE(*InstructionAddress(session.machine()), linear);
    QCOMPARE(session.stopCause().kind, DebugEngine::StopCause::Kind::Breakpoint);
    QCOMPARE(listed.list.find(1)->hits, 1);
    QCOMPARE(listed.message(), told);
}

void TestQemuEngine::watchNamesTheLineThatWrote_data() {
    QTest::addColumn<int>("watched");
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("ip"); // the line the machine stopped before, 0: outside the program
    QTest::newRow("mov") << 0x7E00 << 10 << 11;
    // The third round of 16: the machine stops on the rep itself, CX not yet 0.
    QTest::newRow("rep stosw") << 0x7E24 << 14 << 14;
    // The return address pushed, the machine in the subroutine.
    QTest::newRow("call") << 0x7BFE << 15 << 30;
}

// A watched word written once: the stop names the line that wrote it, with the bytes before
// and after, wherever the writing left IP.
void TestQemuEngine::watchNamesTheLineThatWrote() {
    QFETCH(int, watched);
    QFETCH(int, writer);
    QFETCH(int, ip);
    Machine machine;
    BOOT(machine, "watched.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    const std::string old = session.readMemory(Address::linear(std::uint32_t(watched)), 2);
    Listed listed(session);
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::logical(0, std::uint32_t(watched));
    watch.length = 2;
    listed.list.add(watch);
    QVERIFY(listed.resume());
    QCOMPARE(session.stopCause().kind, DebugEngine::StopCause::Kind::Watch);
    QCOMPARE(LineOf(session), ip);
    const std::string now = session.readMemory(Address::linear(std::uint32_t(watched)), 2);
    const auto word = [](const std::string& bytes) {
        return std::uint32_t(static_cast<unsigned char>(bytes[0]) |
                             static_cast<unsigned char>(bytes[1]) << 8);
    };
    QCOMPARE(listed.message(),
             QStringLiteral(
                 "监视点 1：写入 0000:%1（2 字节）%2 → %3，由 watched.asm 第 %4 行（第 1 次）")
                 .arg(Hex(std::uint32_t(watched), 4))
                 .arg(Hex2(word(old)), Hex2(word(now)))
                 .arg(writer));
    if (writer == 10)
        QCOMPARE(word(now), 0x1234u);
    if (writer == 15)
        QCOMPARE(word(now), machine.address("watched.asm", 16) & 0xFFFF);
}

void TestQemuEngine::watchByPhysicalAddressAndByLabel_data() {
    QTest::addColumn<QString>("label"); // empty: by physical address
    QTest::addColumn<int>("watched");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("access"); // Breakpoint::Access
    QTest::addColumn<int>("ip");     // the line the machine stopped before
    QTest::addColumn<QString>("told");
    // paged.asm zeroes its page tables from 9000h with rep stosd, paging still off.
    QTest::newRow("physical, rep stosd")
        << QString() << 0x9000 << 4 << int(Breakpoint::Access::Write) << 22
        << "监视点 1：写入 物理地址 00009000（4 字节）%1 → 00 00 00 00，"
           "由 paged.asm 第 22 行（第 1 次）";
    // lgdt reads the 6 bytes at gdt_pointer.
    QTest::newRow("read by label")
        << "gdt_pointer" << 0 << 6 << int(Breakpoint::Access::Read) << 8
        << "监视点 1：读取 gdt_pointer（6 字节），值 %1，由 paged.asm 第 7 行（第 1 次）";
}

// A watch on a physical address in 32-bit code, and one on a label read, not written.
void TestQemuEngine::watchByPhysicalAddressAndByLabel() {
    QFETCH(QString, label);
    QFETCH(int, watched);
    QFETCH(int, length);
    QFETCH(int, access);
    QFETCH(int, ip);
    QFETCH(QString, told);
    Machine machine;
    BOOT(machine, "paged.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    Listed listed(session);
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::physical(std::uint32_t(watched));
    watch.file = machine.fixture.path(QStringLiteral("paged.asm"));
    watch.label = label;
    watch.length = std::uint32_t(length);
    watch.access = static_cast<Breakpoint::Access>(access);
    listed.list.add(watch);
    const std::uint32_t at =
        label.isEmpty() ? std::uint32_t(watched) : *session.programs().labelAddress("gdt_pointer");
    const auto bytes = [&] {
        QStringList each;
        for (const char b : session.readMemory(Address::linear(at), std::uint32_t(length)))
            each << Hex(static_cast<unsigned char>(b), 2);
        return each.join(u' ');
    };
    const QString before = bytes();
    QVERIFY(listed.resume());
    QCOMPARE(session.stopCause().kind, DebugEngine::StopCause::Kind::Watch);
    QCOMPARE(listed.message(), told.arg(label.isEmpty() ? before : bytes()));
    QCOMPARE(LineOf(session), ip);
}

// A condition false 99 times and true once: one stop, one hit, and the run goes on to the next
// breakpoint.
void TestQemuEngine::conditionFalseNinetyNineTimes() {
    Machine machine;
    BOOT(machine, "watched.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    Listed listed(session);
    listed.list.add(AddressBreakpoint(Address::linear(machine.address("watched.asm", 19)),
                                      QStringLiteral("bx == 64h && (cx == 0 || [ds:7E00h] != 0)")));
    listed.list.add(AddressBreakpoint(Address::linear(machine.address("watched.asm", 28))));
    QVERIFY(listed.resume());
    QCOMPARE(LineOf(session), 19);
    QCOMPARE(session.machine()[Register::EBX] & 0xFFFF, 100u);
    QCOMPARE(listed.list.find(1)->hits, 1);
    QVERIFY(listed.resume());
    QCOMPARE(LineOf(session), 28);
    QCOMPARE(listed.list.find(1)->hits, 1);
    QCOMPARE(listed.list.find(2)->hits, 1);
}

void TestQemuEngine::interruptStopsAtItsHandler_data() {
    QTest::addColumn<int>("ah"); // -1: any
    QTest::addColumn<int>("caller");
    QTest::newRow("any AH") << -1 << 24;
    QTest::newRow("AH = 0Eh") << 0x0E << 26;
}

// An int's breakpoint stops at the handler the vector table names, only with AH as given,
// and says which line called it.
void TestQemuEngine::interruptStopsAtItsHandler() {
    QFETCH(int, ah);
    QFETCH(int, caller);
    Machine machine;
    BOOT(machine, "watched.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    const std::string vector = session.readMemory(Address::linear(0x10 * 4), 4);
    const auto word = [&](int at) {
        return std::uint32_t(static_cast<unsigned char>(vector[std::size_t(at)]) |
                             static_cast<unsigned char>(vector[std::size_t(at) + 1]) << 8);
    };
    Listed listed(session);
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Interrupt;
    breakpoint.vector = 0x10;
    if (ah >= 0)
        breakpoint.ah = static_cast<std::uint8_t>(ah);
    listed.list.add(breakpoint);
    QVERIFY(listed.resume());
    QCOMPARE(session.machine()[Register::CS], word(2));
    QCOMPARE(session.machine()[Register::EIP], word(0));
    QCOMPARE(LineOf(session), 0);
    const std::uint32_t expectedAH = caller == 24 ? 0x03 : 0x0E;
    QCOMPARE(session.machine()[Register::EAX] >> 8 & 0xFF, expectedAH);
    QCOMPARE(listed.list.find(1)->hits, 1);
    QCOMPARE(listed.message(), QStringLiteral("中断断点 1：int 10h（AH = %1h）的处理程序 %2:%3，由 "
                                              "watched.asm 第 %4 行调用（第 1 次）")
                                   .arg(Hex(expectedAH, 2), Hex(word(2), 4), Hex(word(0), 4))
                                   .arg(caller));
}

// In protected mode the handler is the IDT gate's selector:offset, found again after the
// program loaded its IDT: set in real mode, the breakpoint stops at the program's own handler,
// with AH = 2 only.
void TestQemuEngine::interruptThroughTheIDT() {
    Machine machine;
    BOOT(machine, "gate.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    Listed listed(session);
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Interrupt;
    breakpoint.vector = 0x20;
    breakpoint.ah = 2;
    listed.list.add(breakpoint);
    QVERIFY(listed.resume());
    QCOMPARE(LineOf(session), 25);
    QCOMPARE(session.machine()[Register::EAX] >> 8 & 0xFF, 2u);
    QCOMPARE(session.machine()[Register::CS], 8u);
    QCOMPARE(listed.list.find(1)->hits, 1);
    QCOMPARE(listed.message(),
             QStringLiteral("中断断点 1：int 20h（AH = 02h）的处理程序 0008:%1，由 gate.asm 第 22 "
                            "行调用（第 1 次）")
                 .arg(Hex(machine.address("gate.asm", 25), 8)));
}

void TestQemuEngine::modeChangeStopsBeforeTheSwitch_data() {
    QTest::addColumn<int>("mode"); // Breakpoint::Mode
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("first");
    // paged.asm: mov cr0 setting PE (10), the far jmp into 32-bit code (11), mov cr3 with
    // paging still off (34, no change), mov cr0 setting PG (37).
    QTest::newRow("any") << int(Breakpoint::Mode::Any) << QList<int>{10, 11, 37}
                         << "从实模式进入保护模式";
    QTest::newRow("protected") << int(Breakpoint::Mode::Protected) << QList<int>{10}
                               << "从实模式进入保护模式";
    QTest::newRow("paging on") << int(Breakpoint::Mode::PagingOn) << QList<int>{37} << "开启分页";
}

// A mode-change breakpoint stops before the instruction that changes the mode it names, and
// nowhere else.
void TestQemuEngine::modeChangeStopsBeforeTheSwitch() {
    QFETCH(int, mode);
    QFETCH(QList<int>, lines);
    QFETCH(QString, first);
    Machine machine;
    BOOT(machine, "paged.asm");
    DebugEngine& session = *machine.session;
    QVERIFY(StopsAfter(session, [&] { session.start(); }));
    Listed listed(session);
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::ModeChange;
    breakpoint.mode = static_cast<Breakpoint::Mode>(mode);
    listed.list.add(breakpoint);
    listed.list.add(AddressBreakpoint(Address::linear(machine.address("paged.asm", 40))));
    for (const int line : lines) {
        QVERIFY(listed.resume());
        QCOMPARE(LineOf(session), line);
        if (line == lines.front())
            QCOMPARE(
                listed.message(),
                QStringLiteral("模式切换断点 1：下一条指令（paged.asm 第 %1 行）将%2（第 1 次）")
                    .arg(line)
                    .arg(first));
    }
    QVERIFY(listed.resume());
    QCOMPARE(LineOf(session), 40);
    QCOMPARE(listed.list.find(1)->hits, int(lines.size()));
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
