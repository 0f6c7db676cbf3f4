/*
 * Tests the debugger console at three levels: parsing a typed line into a command, disassembling
 * bytes, and running commands against a live QEMU. Boot assembles a fixture, starts QEMU, connects
 * the engine and leaves the program stopped at a chosen place. Printed then runs one line and
 * gathers the answer, which may come at once or only after a later stop. Stops travel from the
 * engine's signal to the console through a connection made in Boot, so the Qt event loop has to
 * run while a test waits. The parser tests compare a one-line rendering of the command made by
 * Told, and the breakpoint test needs no engine.
 */
#include "debugging/ConsoleCommand.h"
#include "debugging/ConsoleTarget.h"
#include "debugging/DebugConsole.h"
#include "debugging/Disassembly.h"
#include "debugging/MemorySource.h"
#include "debugging/QemuEngine.h"
#include "support/AssembledFixture.h"
#include "support/StubbedQemu.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Boot hands this directory to the assembler together with a fixture's file name; VEXLO_TEST_DATA
// must be a string literal from the build, since it is joined to the suffix at compile time.
const QString Fixtures = QStringLiteral(VEXLO_TEST_DATA "/debugging");
// Upper bound in milliseconds for each wait on a stop. The waits end as soon as their condition
// holds, so a generous bound costs time only when a test fails.
constexpr int StopBoundMs = 15000;

// The console on an engine alone, as the debugger gives it one in the window: memory readable at
// each stop, the breakpoint list its own, the margins' breakpoints as the suite sets them.
class EngineTarget : public ConsoleTarget {
public:
    // Null until Boot creates the session. Tests that build an EngineTarget alone rely on this to
    // show the console a debugger without a session.
    const DebugEngine* engine() const override { return session.get(); }
    const MemorySource& memory() const override { return source; }
    BreakpointList& breakpointList() override { return list; }
    std::vector<LineBreakpoint> lineBreakpoints() override { return margins; }
    void resume() override {
        // Throws before the session is touched, so the machine stays stopped and later commands
        // can still read it.
        if (failResume)
            throw std::runtime_error("the stub is gone");
        session->resume();
    }
    void stepInto() override { session->stepInto(); }
    void stepOver() override { session->stepOver(); }
    void writeRegister(Register which, std::uint32_t value) override {
        session->writeRegister(which, value);
    }
    void writeMemory(const Address& address, const std::string& bytes) override {
        session->writeMemory(address, bytes);
    }

    // Empty in tests without a machine. The resume, step and write overrides dereference it
    // unchecked, so the console must look at engine() before it calls them.
    std::unique_ptr<QemuEngine> session;
    // Boot gives it its engine at each stop, before the console is told of that stop.
    MemorySource source;
    BreakpointList list;
    // Filled in directly by a test and returned by copy from lineBreakpoints(), so the console
    // cannot change the margins through it.
    std::vector<LineBreakpoint> margins;
    // When set, resume() fails as if the connection were lost. Stepping and writing are
    // unaffected.
    bool failResume = false;
};

// Everything one live test needs. Members are destroyed in reverse order, so the console goes
// before the target, and the target with its session before the monitor, the stub and the QEMU
// process they talk to. Keep that order when adding members.
struct Machine {
    AssembledFixture fixture;
    StubbedQemu qemu;
    GdbRemoteClient stub;
    QemuMonitor monitor;
    // File name of the fixture within its directory. Boot sets it before address() can be used,
    // because line lookups build their path from it.
    QString source;
    EngineTarget target;
    // Created by Boot only after the session exists; null if Boot returned early with a reason.
    std::unique_ptr<DebugConsole> console;

    // A label of the program, or the number of a line of its source.
    std::uint32_t address(const QString& where) const {
        bool line = false;
        const int number = where.toInt(&line);
        const auto at =
            line
                ? target.session->programs().addressOf({fixture.path(source).toStdString(), number})
                : target.session->programs().labelAddress(where.toStdString());
        // A wrong label or line is a mistake in the test itself, so the whole test process aborts
        // instead of one row failing.
        if (!at)
            qFatal("no code at %s", qPrintable(where));
        return *at;
    }
};

// Assembles and boots the fixture, stopped at its first instruction or at the label; the
// console on it. The caller QSKIPs or fails on the returned reason.
QString Boot(Machine& machine, const QString& source, const QString& stopAt = {}) {
    // The "skip: " prefix is a contract with the BOOT macro, which turns such a reason into a
    // skipped test. The other reasons returned here become failures.
    if (StubbedQemu::program().isEmpty())
        return QStringLiteral("skip: qemu-system-i386 is not installed");
    // Stored first, since address() needs it further down for a numeric stopAt.
    machine.source = source;
    if (!machine.fixture.assemble(Fixtures, source))
        return machine.fixture.error();
    if (!machine.qemu.start(machine.fixture.image()))
        return machine.qemu.error();
    // The connections and the engine report trouble by throwing. It is turned into a reason here,
    // so the calling test fails with a readable message instead of an uncaught exception.
    try {
        machine.stub.connectTo(machine.qemu.socketPath(), 10000);
        machine.monitor.connectTo(machine.qemu.monitorPath(), 10000);
        // The BIOS loads a boot sector at 0x7C00, so the program's map is made for that address.
        // Labels and source lines then resolve to the addresses the CPU really runs at.
        std::vector<LoadedProgram> programs;
        programs.push_back({machine.fixture.map(0x7C00), 0x7C00});
        machine.target.session = std::make_unique<QemuEngine>(
            machine.stub, ProgramSet(std::move(programs)), &machine.monitor);
    } catch (const std::runtime_error& error) {
        return QString::fromStdString(error.what());
    }
    QemuEngine& session = *machine.target.session;
    machine.console = std::make_unique<DebugConsole>(machine.target);
    // Connected before start(), so the console hears of the first stop too. The memory source gets
    // its engine before stopped() is called, because a stop report shows the bytes of the next
    // instruction and those come from memory. The console is the context object, so the connection
    // ends with it.
    QObject::connect(&session, &DebugEngine::stopped, machine.console.get(), [&machine] {
        machine.target.source.setEngine(machine.target.session.get());
        machine.console->stopped();
    });
    // Set before the machine starts, so it runs straight to the wanted place. With an empty stopAt
    // no breakpoint is set and the first stop is at the program's first instruction.
    if (!stopAt.isEmpty())
        session.setBreakpoints({machine.address(stopAt)});
    // Watches from before start(), so a stop that comes quickly is still counted.
    QSignalSpy stopped(&session, &DebugEngine::stopped);
    session.start();
    if (!QTest::qWaitFor([&] { return !stopped.isEmpty(); }, StopBoundMs))
        return QStringLiteral("no first stop");
    // Takes the helper breakpoint away again. Left in place at done, which is a jmp to itself, it
    // would stop a later c at once, and in the loop at again it could cut a command short.
    session.setBreakpoints({});
    return {};
}

// A macro and not a function, because QSKIP and QVERIFY2 work by returning from the function they
// stand in, which has to be the test itself. mid(6) drops the six characters of "skip: " before
// the reason is shown.
#define BOOT(machine, ...)                                                                         \
    do {                                                                                           \
        const QString reason = Boot(machine, __VA_ARGS__);                                         \
        if (reason.startsWith(QLatin1String("skip: ")))                                            \
            QSKIP(qPrintable(reason.mid(6)));                                                      \
        QVERIFY2(reason.isEmpty(), qPrintable(reason));                                            \
    } while (false)

// What the console prints for the line: at once, or at the stop it waits for.
QString Printed(DebugConsole& console, const QString& line) {
    // Created before run(), since many commands answer while run() is still executing and that
    // output would otherwise be missed.
    QSignalSpy output(&console, &DebugConsole::output);
    console.run(line);
    // Nothing printed yet means the command waits for a stop, so events are processed until the
    // first output arrives. If none comes in time the result is an empty string, which then fails
    // the caller's comparison.
    if (output.isEmpty())
        (void)QTest::qWaitFor([&] { return !output.isEmpty(); }, StopBoundMs);
    // Several outputs are joined with newlines, so an unexpected second one shows up as a
    // difference instead of being dropped.
    QStringList texts;
    for (const QList<QVariant>& text : output)
        texts << text.first().toString();
    return texts.join(u'\n');
}

// A parsed command told in a line, for the table below.
QString Told(const ConsoleCommand& c) {
    // One letter for the address space: p physical, l linear, v logical. It makes visible that "b
    // 0x7c00" and "lb 0x7c00" differ although the number is the same.
    const QString space = c.address.space == AddressSpace::Physical ? QStringLiteral("p")
                          : c.address.space == AddressSpace::Linear ? QStringLiteral("l")
                                                                    : QStringLiteral("v");
    // The count is told for every command, including those that take none; the parser leaves it at
    // 1 there.
    QString text = QStringLiteral("%1 n=%2").arg(c.word).arg(c.count);
    // Presence is a flag of its own, because 0 is a valid address: "xp /3gt 0" tells p0:0, while a
    // bare "u" tells no address at all. Segment and offset are both in hex without a prefix.
    if (c.hasAddress)
        text += QStringLiteral(" %1%2:%3")
                    .arg(space)
                    .arg(c.address.segment, 0, 16)
                    .arg(c.address.offset, 0, 16);
    // Adds the fields that matter for the kind of command. Kinds with nothing beyond count and
    // address fall to the default.
    switch (c.kind) {
    case ConsoleCommand::Kind::Examine:
        text += QStringLiteral(" unit=%1 f=%2").arg(c.unitBytes).arg(QLatin1Char(c.format));
        break;
    // Watch carries an access and a length in bytes. Any access other than Read is told as write.
    case ConsoleCommand::Kind::Watch:
        text += QStringLiteral(" %1 len=%2")
                    .arg(c.access == Breakpoint::Access::Read ? "read" : "write")
                    .arg(c.length);
        break;
    case ConsoleCommand::Kind::Delete:
    case ConsoleCommand::Kind::Enable:
    case ConsoleCommand::Kind::Disable:
        text += QStringLiteral(" #%1").arg(c.number);
        break;
    // Here the length is the size of the write in bytes, and the value has already been cut to
    // that size by the parser.
    case ConsoleCommand::Kind::SetMemory:
        text += QStringLiteral(" size=%1 value=%2").arg(c.length).arg(c.value, 0, 16);
        break;
    // A register name stands for a part of a full register: its width and the position of its
    // lowest bit. For ah that is 8 bits at shift 8, for cx 16 bits at shift 0.
    case ConsoleCommand::Kind::SetRegister:
        text += QStringLiteral(" %1 bits=%2 shift=%3 value=%4")
                    .arg(c.part.name)
                    .arg(c.part.bits)
                    .arg(c.part.shift)
                    .arg(c.value, 0, 16);
        break;
    // The topic is empty for a bare help, so the text then ends in "topic=".
    case ConsoleCommand::Kind::Help:
        text += QStringLiteral(" topic=%1").arg(c.topic);
        break;
    default:
        break;
    }
    return text;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot ending in _data
// first to fill the table for the test of the same name, which then runs once for each row. A new
// table must follow that naming or its test finds no data.
class TestDebugConsole : public QObject {
    Q_OBJECT
private slots:
    void numbersAsTheBooksWriteThem_data();
    void numbersAsTheBooksWriteThem();
    void parsesTheBooksLines_data();
    void parsesTheBooksLines();
    void badLinesAreAnsweredWithTheUsage_data();
    void badLinesAreAnsweredWithTheUsage();
    void helpListsEveryCommand();
    void disassemblesThroughCapstone_data();
    void disassemblesThroughCapstone();

    // From here on the tests run the console itself. Those that call BOOT are skipped when QEMU is
    // not installed, while the parser and disassembler tests above run anywhere.
    void commandsPrintAsTheBook_data();
    void commandsPrintAsTheBook();
    void stepsReportOnceAtTheEnd();
    void breakpointCommandsEditTheSharedList();
    void withoutASessionOrWhileRunning();
    void writesGoThroughTheEngine();
    void aFailureUnderACommandIsSaid();
};

void TestDebugConsole::numbersAsTheBooksWriteThem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("negative");
    // A 64-bit column, so that 0xFFFFFFFF, a valid result, stays distinct from the -1 that stands
    // for a refusal.
    QTest::addColumn<qint64>("value"); // -1: refused

    QTest::newRow("0x") << "0x7c00" << false << qint64(0x7C00);
    QTest::newRow("0X upper") << "0X7C00" << false << qint64(0x7C00);
    QTest::newRow("decimal") << "31744" << false << qint64(31744);
    QTest::newRow("nasm h") << "7c00h" << false << qint64(0x7C00);
    // NASM needs the leading 0 when a hex number begins with a letter, since B800H alone would
    // read as a name. The 0 adds nothing to the value.
    QTest::newRow("nasm H, leading 0") << "0B800H" << false << qint64(0xB800);
    // The greatest value that fits 32 bits. The next row is one more and must be refused, not
    // wrapped round to 0.
    QTest::newRow("largest") << "0xffffffff" << false << qint64(0xFFFFFFFF);
    QTest::newRow("too large") << "0x100000000" << false << qint64(-1);
    // Refused rather than guessed to be hex: without 0x or h a number is decimal, and c is no
    // decimal digit.
    QTest::newRow("hex without its mark") << "7c00" << false << qint64(-1);
    QTest::newRow("empty after 0x") << "0x" << false << qint64(-1);
    QTest::newRow("a sign QString would take") << "+5" << false << qint64(-1);
    // The same text as in the next row; only the flag that permits a minus differs.
    QTest::newRow("minus where none is taken") << "-1" << false << qint64(-1);
    // A permitted minus gives the 32-bit two's complement: 0x100000000 - 1 = 0xFFFFFFFF, and for
    // the row below 0x100000000 - 0x10 = 0xFFFFFFF0.
    QTest::newRow("minus one") << "-1" << true << qint64(0xFFFFFFFF);
    QTest::newRow("minus hex") << "-0x10" << true << qint64(0xFFFFFFF0);
    QTest::newRow("word") << "start" << false << qint64(-1);
}

void TestDebugConsole::numbersAsTheBooksWriteThem() {
    QFETCH(QString, text);
    QFETCH(bool, negative);
    QFETCH(qint64, value);
    // The parser returns an empty optional for refused text, which is mapped to the table's -1.
    const auto parsed = ParseConsoleNumber(text, negative);
    QCOMPARE(parsed ? qint64(*parsed) : qint64(-1), value);
}

// Each row pairs a typed line with the text Told gives for the parsed command. A changed default,
// address space or register part therefore shows up as a plain difference in text.
void TestDebugConsole::parsesTheBooksLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("told");

    QTest::newRow("c") << "c"
                       << "c n=1";
    QTest::newRow("s") << "s"
                       << "s n=1";
    QTest::newRow("s n") << "s 10"
                         << "s n=10";
    QTest::newRow("n, spaces around") << "  n  "
                                      << "n n=1";
    QTest::newRow("b physical") << "b 0x7c00"
                                << "b n=1 p0:7c00";
    QTest::newRow("pb") << "pb 7c05h"
                        << "pb n=1 p0:7c05";
    // 31744 is 0x7c00 in decimal, so the address is told as 7c00, now in the linear space.
    QTest::newRow("lb") << "lb 31744"
                        << "lb n=1 l0:7c00";
    // The pair is kept as typed and not folded into one number. In real mode it means 0x7c0 * 16 +
    // 5 = 0x7c05, but in protected mode the first half is a selector, as in the next row.
    QTest::newRow("vb seg:off") << "vb 0x07c0:0x0005"
                                << "vb n=1 v7c0:5";
    QTest::newRow("vb selector:off") << "vb 0008:00007c32h"
                                     << "vb n=1 v8:7c32";
    // Command word and hex prefix are accepted in either case, and the word comes out in lower
    // case.
    QTest::newRow("upper case") << "VB 0X0008:0X7C32"
                                << "vb n=1 v8:7c32";
    // The two words together form the command word, so each info command has its own name and
    // usage.
    QTest::newRow("info break") << "info break"
                                << "info break n=1";
    QTest::newRow("d") << "d 2"
                       << "d n=1 #2";
    QTest::newRow("bpe") << "bpe 1"
                         << "bpe n=1 #1";
    QTest::newRow("bpd") << "bpd 3"
                         << "bpd n=1 #3";
    // Without a length one byte is watched.
    QTest::newRow("watch write") << "watch write 0x7c20"
                                 << "watch n=1 p0:7c20 write len=1";
    QTest::newRow("watch read len") << "watch read 0xb8000 160"
                                    << "watch n=1 p0:b8000 read len=160";
    QTest::newRow("modebp") << "modebp"
                            << "modebp n=1";
    QTest::newRow("r") << "r"
                       << "r n=1";
    QTest::newRow("sreg") << "sreg"
                          << "sreg n=1";
    QTest::newRow("creg") << "creg"
                          << "creg n=1";
    QTest::newRow("info gdt") << "info gdt"
                              << "info gdt n=1";
    QTest::newRow("info tab") << "info tab"
                              << "info tab n=1";
    // The defaults of x: one unit of 4 bytes in hex, at a linear address. xp in the next row takes
    // a physical one.
    QTest::newRow("x defaults") << "x 0x7c00"
                                << "x n=1 l0:7c00 unit=4 f=x";
    QTest::newRow("xp /4bx") << "xp /4bx 0x7c00"
                             << "xp n=4 p0:7c00 unit=1 f=x";
    // The slash may follow the command word without a space. The word is still x, and 2hd gives
    // count 2, 2-byte units and decimal.
    QTest::newRow("x/ glued") << "x/2hd 7c00h"
                              << "x n=2 l0:7c00 unit=2 f=d";
    // The parts of /nuf are optional one by one. With the format alone, count and unit keep their
    // defaults of 1 and 4.
    QTest::newRow("x only the format") << "x /c 0x7c20"
                                       << "x n=1 l0:7c20 unit=4 f=c";
    QTest::newRow("xp giant") << "xp /3gt 0"
                              << "xp n=3 p0:0 unit=8 f=t";
    // No address is told, which leaves the choice to the console when the command runs: it starts
    // at the current CS:IP.
    QTest::newRow("u here") << "u"
                            << "u n=1";
    QTest::newRow("u /n addr") << "u /10 0x7c00"
                               << "u n=10 l0:7c00";
    QTest::newRow("u/ glued") << "u/3"
                              << "u n=3";
    QTest::newRow("page") << "page 0x400000"
                          << "page n=1 l0:400000";
    QTest::newRow("setpmem") << "setpmem 0x7c20 1 5"
                             << "setpmem n=1 p0:7c20 size=1 value=5";
    // A minus is accepted for a value and cut to the size given: -1 in 2 bytes is ffff.
    QTest::newRow("setpmem negative") << "setpmem 0x7c20 2 -1"
                                      << "setpmem n=1 p0:7c20 size=2 value=ffff";
    QTest::newRow("set $reg") << "set $eax = 0x10"
                              << "set n=1 eax bits=32 shift=0 value=10";
    QTest::newRow("set without $") << "set eax = 5"
                                   << "set n=1 eax bits=32 shift=0 value=5";
    // Neither the dollar sign nor spaces round the equals sign are needed. 0eh is 0xe, to be
    // placed in bits 8 to 15 of eax.
    QTest::newRow("set tight") << "set $ah=0eh"
                               << "set n=1 ah bits=8 shift=8 value=e";
    QTest::newRow("set segment") << "set $ds = 0x07c0"
                                 << "set n=1 ds bits=16 shift=0 value=7c0";
    // -1 is cut to the 16 bits of cx, not refused as too wide.
    QTest::newRow("set minus") << "set cx = -1"
                               << "set n=1 cx bits=16 shift=0 value=ffff";
    QTest::newRow("help") << "help"
                          << "help n=1 topic=";
    QTest::newRow("help CMD") << "help xp"
                              << "help n=1 topic=xp";
    QTest::newRow("help two words") << "help info gdt"
                                    << "help n=1 topic=info gdt";
}

void TestDebugConsole::parsesTheBooksLines() {
    QFETCH(QString, line);
    QFETCH(QString, told);
    const ConsoleParse parsed = ParseConsoleLine(line);
    // The optional must be checked before it is dereferenced below; on failure the parser's own
    // error becomes the message.
    QVERIFY2(parsed.command, qPrintable(parsed.error));
    QCOMPARE(Told(*parsed.command), told);
}

// The expected errors are whole texts: first what is wrong with the line, with the offending word
// quoted, then the command's usage after a newline. The comparison is exact, so a change of
// wording in the console has to be made here too.
void TestDebugConsole::badLinesAreAnsweredWithTheUsage_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    const QString xpUsage =
        QStringLiteral("用法：xp /nuf ADDR    按物理地址显示内存，n、u、f 同 x");
    // There is no usage to show for a word that is no command, so the answer points to help
    // instead.
    QTest::newRow("unknown command") << "foo 1"
                                     << "没有“foo”这个命令。输入 help 列出全部命令。";
    QTest::newRow("bad address") << "xp /4bx 0x7c0g"
                                 << "地址“0x7c0g”不是数：可写 0x7c00、31744 或 7c00h。\n" + xpUsage;
    QTest::newRow("hex without its mark")
        << "xp 7c00"
        << "地址“7c00”不是数：可写 0x7c00、31744 或 7c00h。\n" + xpUsage;
    QTest::newRow("no address") << "xp /4bx"
                                << "xp 缺少地址。\n" + xpUsage;
    // q is not a unit letter. The whole /nuf word is refused, not read as far as it makes sense.
    QTest::newRow("bad unit")
        << "xp /4qx 0x7c00"
        << "“/4qx”应是 /nuf：n 为个数，u 为 b、h、w、g 之一，f 为 x、d、u、o、t、c 之一。\n" +
               xpUsage;
    // A count of 0 would print nothing, so the accepted range begins at 1.
    QTest::newRow("zero units") << "xp /0bx 0x7c00"
                                << "个数“0”应在 1 到 4096 之间。\n" + xpUsage;
    QTest::newRow("vb without colon")
        << "vb 0x7c00"
        << "“0x7c00”不是 段:偏移 形式的地址（如 0x07c0:0x0005）。\n"
           "用法：vb SEG:OFF    在逻辑地址处设断点：实模式为段:偏移，保护模式为选择子:偏移";
    // 0x10000 is one more than a 16-bit segment or selector can hold.
    QTest::newRow("vb selector too wide")
        << "vb 0x10000:0"
        << "段或选择子“0x10000”应是 0 到 0xffff 之间的数。\n"
           "用法：vb SEG:OFF    在逻辑地址处设断点：实模式为段:偏移，保护模式为选择子:偏移";
    // A missing argument and a surplus one, in the next row, get different messages.
    QTest::newRow("b without address") << "b"
                                       << "b 缺少参数。\n用法：b ADDR    在物理地址 ADDR 处设断点";
    QTest::newRow("b with two") << "b 1 2"
                                << "b 的参数个数不对。\n用法：b ADDR    在物理地址 ADDR 处设断点";
    QTest::newRow("c with an argument") << "c 5"
                                        << "c 不带参数。\n用法：c    继续运行，到下一个断点停下";
    // Zero steps would leave the console with no stop to report, so the range begins at 1 here
    // too.
    QTest::newRow("s zero") << "s 0"
                            << "步数“0”应是 1 到 1000000 之间的数。\n"
                               "用法：s [n]    单步进入 n 条指令（默认 1 条），走完才报告停在哪里";
    QTest::newRow("d not a number")
        << "d one"
        << "断点编号“one”应是正整数（见 info break）。\n用法：d N    删除第 N 号断点";
    QTest::newRow("watch neither") << "watch rw 0x7c20"
                                   << "“rw”应是 read 或 write。\n"
                                      "用法：watch read|write ADDR [LEN]    物理地址 ADDR 起的 LEN "
                                      "个字节（默认 1）被读或被写之后停下";
    // A bare info names all six words that may follow it, but quotes the usage of the first two
    // only.
    QTest::newRow("info nothing") << "info"
                                  << "info 后应是 break、gdt、idt、ldt、tss 或 tab 之一。\n"
                                     "用法：info break    列出全部断点：源文件行上的和编号的\n"
                                     "用法：info gdt    列出全局描述符表 GDT";
    QTest::newRow("info unknown")
        << "info regs"
        << "info 后的“regs”不认识：应是 break、gdt、idt、ldt、tss 或 tab 之一。";
    // An instruction has its own length, so u takes a count and neither unit nor format.
    QTest::newRow("u with a format")
        << "u /4bx"
        << "“/4bx”应是 /n，n 为指令条数。\n"
           "用法：u [/n] [ADDR]    从线性地址 ADDR（默认 CS:EIP）起反汇编 n 条指令（默认 1 条）";
    QTest::newRow("setpmem size 3")
        << "setpmem 0x7c20 3 5"
        << "字节数“3”应是 1、2 或 4。\n"
           "用法：setpmem ADDR SIZE VALUE    把 VALUE 写入物理地址 ADDR 起的 SIZE（1、2、4）个字节";
    // One byte holds at most 0xff and 0x100 needs nine bits. A positive value that does not fit is
    // refused, whereas a small negative one is cut to size.
    QTest::newRow("setpmem value too wide")
        << "setpmem 0x7c20 1 0x100"
        << "值“0x100”放不进 1 个字节。\n"
           "用法：setpmem ADDR SIZE VALUE    把 VALUE 写入物理地址 ADDR 起的 SIZE（1、2、4）个字节";
    const QString setUsage = QStringLiteral(
        "用法：set $reg = VALUE    改寄存器的值，如 set $eax = 0x10、set ax = 5、set $cs = 0x07c0");
    // The name is quoted without its dollar sign. The registers here are those of the 32-bit
    // machine, so rax is unknown.
    QTest::newRow("set unknown register") << "set $rax = 1"
                                          << "没有寄存器“rax”。\n" + setUsage;
    QTest::newRow("set without equals") << "set eax 1"
                                        << "应写作 set $寄存器 = 值。\n" + setUsage;
    QTest::newRow("set value too wide") << "set al = 0x100"
                                        << "值“0x100”放不进 8 位的 al。\n" + setUsage;
    QTest::newRow("help unknown") << "help foo"
                                  << "没有“foo”这个命令。输入 help 列出全部命令。";
}

void TestDebugConsole::badLinesAreAnsweredWithTheUsage() {
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ConsoleParse parsed = ParseConsoleLine(line);
    // A refused line must yield no command at all, so nothing half parsed can be run by mistake.
    QVERIFY(!parsed.command);
    QCOMPARE(parsed.error, error);
}

void TestDebugConsole::helpListsEveryCommand() {
    // One entry for each line of the help text, searched below for every command.
    const QStringList lines = ConsoleHelp().split(u'\n');
    // A line for each command, its usage first; help CMD gives the same usage.
    for (const char* word :
         {"c",          "s",    "n",        "b",        "pb",       "vb",       "lb",
          "info break", "d",    "bpe",      "bpd",      "watch",    "modebp",   "r",
          "sreg",       "creg", "info gdt", "info idt", "info ldt", "info tss", "info tab",
          "x",          "xp",   "u",        "page",     "setpmem",  "set",      "help"}) {
        // The usage of one command, the same text that the error answers quote.
        const QString usage = ConsoleUsage(QString::fromLatin1(word));
        QVERIFY2(usage.startsWith(QStringLiteral("用法：") + QString::fromLatin1(word)), word);
        // mid(3) drops the three characters of the usage mark, and the section up to the four
        // spaces is the syntax without its explanation: for b this leaves "b ADDR".
        const QString shown = usage.mid(3).section(QStringLiteral("    "), 0, 0);
        // The space added to the syntax makes the match end at a word. For c it looks for "c ",
        // which the line of creg does not satisfy.
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& line) { return line.startsWith(shown + u' '); }),
                 word);
    }
    // Five newlines separate six usages, one for each info command: break, gdt, idt, ldt, tss and
    // tab.
    QCOMPARE(ConsoleUsage(QStringLiteral("info")).count(u'\n'), 5);
}

// Every row is disassembled as if it lay at 0x7C00. The expected lines give the address, the bytes
// and the text, so a wrong instruction length shows up in the next address.
void TestDebugConsole::disassemblesThroughCapstone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codeSize");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines");

    // The lengths 1, 2, 3 and 5 add up to 11, which puts loop at 0x7c0b. Its operand fc is -4,
    // counted from the next instruction at 0x7c0d, so the target is 0x7c09.
    QTest::newRow("16-bit") << QByteArray::fromHex("fa31c0b8c007c606207c05e2fc") << 16 << 5
                            << QStringList{"7c00 fa cli", "7c01 31c0 xor ax, ax",
                                           "7c03 b8c007 mov ax, 0x7c0",
                                           "7c06 c606207c05 mov byte [0x7c20], 5",
                                           "7c0b e2fc loop 0x7c09"};
    // The four bytes after b8 are a little-endian number: 78 56 34 12 is 0x12345678. The
    // instruction takes 5 bytes, so ret is at 0x7c05.
    QTest::newRow("32-bit") << QByteArray::fromHex("b878563412c3") << 32 << 2
                            << QStringList{"7c00 b878563412 mov eax, 0x12345678", "7c05 c3 ret"};
    // The same bytes read as 16-bit code are other instructions.
    QTest::newRow("32-bit bytes as 16")
        << QByteArray::fromHex("b87856") << 16 << 1 << QStringList{"7c00 b87856 mov ax, 0x5678"};
    // Capstone decodes no instruction from fe f8: the byte is told as data, and the next one
    // tried.
    QTest::newRow("no instruction")
        << QByteArray::fromHex("fef8" + QByteArray("90").repeated(16)) << 16 << 3
        << QStringList{"7c00 fe db 0xfe", "7c01 f8 clc", "7c02 90 nop"};
    // The bytes end within mov ax, imm16: nothing is made up of the part.
    QTest::newRow("cut short") << QByteArray::fromHex("90b8c0") << 16 << 3
                               << QStringList{"7c00 90 nop"};
}

void TestDebugConsole::disassemblesThroughCapstone() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, codeSize);
    QFETCH(int, count);
    QFETCH(QStringList, lines);
    QStringList shown;
    // The count is an upper limit: fewer instructions come back when the bytes run out first.
    // Comparing the whole list also catches one too many.
    for (const Instruction& i : Disassemble(bytes.toStdString(), 0x7C00, codeSize, count))
        shown << QStringLiteral("%1 %2 %3").arg(i.address, 0, 16).arg(HexBytes(i.bytes), i.text);
    QCOMPARE(shown, lines);
}

// Each row boots its own machine, so no row depends on what another has changed. The outputs
// include addresses, opcodes, line numbers and source text of the fixtures, so an edit to a
// fixture that moves code means updating the rows that use it.
void TestDebugConsole::commandsPrintAsTheBook_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("stopAt"); // a label or a line; empty: the first instruction
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("output");
    // A 16-bit program with interrupts switched on by sti, a short loop at again and a jmp to
    // itself at done.
    const QString real = QStringLiteral("console-real.asm");
    // Goes into protected mode with a small GDT, one interrupt gate and a TSS, and ends in a jmp
    // to itself.
    const QString pm = QStringLiteral("console-pm.asm");
    // Runs with paging on and its page directory at 0x9000. For 0x400c8c the directory index is 1,
    // so the entry is at 0x9000 + 1 * 4 = 0x9004 and points to the table at 0xb000. Entry 0 there
    // holds page 0x7000, and adding the offset 0xc8c gives 0x7c8c. The low digit 3 in both entries
    // is RW and P.
    const QString paged = QStringLiteral("paged.asm");
    // Builds the row's name from its own inputs, so a failing row tells which fixture, stop and
    // command it was. The output is decoded as UTF-8 because it holds Chinese text; the other
    // three are plain ASCII.
    const auto row = [](const QString& fixture, const char* stopAt, const char* line,
                        const char* output) {
        QTest::addRow("%s %s %s", qPrintable(fixture), stopAt, line)
            << fixture << QString::fromLatin1(stopAt) << QString::fromLatin1(line)
            << QString::fromUtf8(output);
    };
    // the bytes of cli, xor ax, ax and mov ds, ax, under the label there
    row(real, "", "xp /4bx 0x7c00", "0x00007c00 <start+       0>:\t0xfa\t0x31\t0xc0\t0x8e");
    // one step: where it stopped, then its source line
    row(real, "", "s",
        "(0) [0x000000007c01] 0000:7c01 (unk. ctxt): xor ax, ax                     ; 31c0\n"
        "console-real.asm 第 5 行：xor ax, ax");
    // three steps, told once
    row(real, "", "s 3",
        "(0) [0x000000007c05] 0000:7c05 (unk. ctxt): mov ss, ax                     ; 8ed0\n"
        "console-real.asm 第 7 行：mov ss, ax");
    // the loop runs whole
    row(real, "again", "n",
        "(0) [0x000000007c13] 0000:7c13 (unk. ctxt): loop 0x7c11                    ; e2fc\n"
        "console-real.asm 第 14 行：loop again");
    // loop steps back once, cx not yet 0
    row(real, "again", "s 2",
        "(0) [0x000000007c11] 0000:7c11 (unk. ctxt): add ax, cx                     ; 01c8\n"
        "console-real.asm 第 13 行：add ax, cx");
    // from CS:IP, each line beside its source
    row(real, "", "u /4",
        "0x00007c00: cli                            ; fa                  console-real.asm 第 4 "
        "行：cli\n"
        "0x00007c01: xor ax, ax                     ; 31c0                console-real.asm 第 5 "
        "行：xor ax, ax\n"
        "0x00007c03: mov ds, ax                     ; 8ed8                console-real.asm 第 6 "
        "行：mov ds, ax\n"
        "0x00007c05: mov ss, ax                     ; 8ed0                console-real.asm 第 7 "
        "行：mov ss, ax");
    row(real, "", "u /2 0x7c0e",
        "0x00007c0e: mov cx, 3                      ; b90300              console-real.asm 第 11 "
        "行：mov cx, 3\n"
        "0x00007c11: add ax, cx                     ; 01c8                console-real.asm 第 13 "
        "行：add ax, cx");
    // ax = 07c0h + 3 + 2 + 1, bx the message, sp after the push, IF from sti, PF from 0c6h
    row(real, "done", "r",
        "eax: 0x000007c6 1990\n"
        "ecx: 0x00000000 0\n"
        "edx: 0x00000000 0\n"
        "ebx: 0x00007c22 31778\n"
        "esp: 0x00007bfe 31742\n"
        "ebp: 0x00000000 0\n"
        "esi: 0x00000000 0\n"
        "edi: 0x00000000 0\n"
        "eip: 0x00007c20\n"
        "eflags 0x00000206: id vip vif ac vm rf nt IOPL=0 of df IF tf sf zf af PF cf");
    // In real mode the console makes up the descriptor caches from the segment values, as its
    // closing note says. That is why cs is told as a data segment like the others, and why the
    // note belongs to the expected output.
    row(real, "done", "sreg",
        "es:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "cs:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "ss:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "ds:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "fs:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "gs:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "ldtr:0x0000, dh=0x00000000, dl=0x0000ffff, valid=0\n"
        "tr:0x0000, dh=0x00000000, dl=0x0000ffff, valid=0\n"
        "gdtr:base=0x00000000, limit=0x0\n"
        "idtr:base=0x00000000, limit=0x0\n"
        "（实模式下调试器不向 QEMU 读 GDTR、IDTR 和描述符缓存：缓存按段值×16 给出，GDTR、IDTR "
        "显示为 0；置 CR0.PE 之后才是读出的值。）");
    // A flag in capitals is set, one in small letters is clear. 0x10 is bit 4 alone, which is ET.
    row(real, "done", "creg",
        "CR0=0x00000010: pg cd nw ac wp ne ET ts em mp pe\n"
        "CR2=page fault linear address=0x00000000\n"
        "CR3=0x00000000: PCD=page-level cache disable=0, PWT=page-level write-through=0\n"
        "CR4=0x00000000: pke smap smep osxsave pcid fsgsbase smx vmx la57 umip osxmmexcpt osfxsr "
        "pce pge mce pae pse de tsd pvi vme");
    // the pushed word, outside the program: no label
    row(real, "done", "x /2bx 0x7bfe", "0x00007bfe <bogus+       0>:\t0x34\t0x12");
    // 'Hi' and the 5 the program wrote into counter
    row(real, "done", "x /2hx 0x7c22", "0x00007c22 <message+       0>:\t0x6948\t0x0500");
    // The bytes fa 31 c0 8e form the little-endian word 0x8ec031fa. Its top bit is set, so as a
    // signed number it is 2394960378 - 4294967296 = -1900006918.
    row(real, "done", "xp /3wd 0x7c00",
        "0x00007c00 <start+       0>:\t-1900006918\t-1127182632\t-1191478272");
    // The same three words as in the row above, without a sign.
    row(real, "done", "xp /3wu 0x7c00",
        "0x00007c00 <start+       0>:\t2394960378\t3167784664\t3103489024");
    // 0x7c21 is the second byte of the jmp at done, hence done+1. That byte, 0xfe, is no printable
    // character and is told in octal, as is the zero that ends the message.
    row(real, "done", "xp /4bc 0x7c21", "0x00007c21 <done+       1>:\t\\376\t'H'\t'i'\t\\000");
    // Each byte is filled up with zeros to eight digits, so 0x31 is 00110001.
    row(real, "done", "xp /2bt 0x7c00", "0x00007c00 <start+       0>:\t11111010\t00110001");
    // Eight bytes need 22 octal digits, because 21 of them cover 63 bits and the first stands for
    // the one bit left. A 0 is put in front as the mark of octal.
    row(real, "done", "xp /1go 0x7c00", "0x00007c00 <start+       0>:\t01363204355421660030772");
    // The first eight bytes of the program read as one little-endian number, so fa from the
    // address itself comes last.
    row(real, "done", "xp /1gx 0x7c00", "0x00007c00 <start+       0>:\t0xbcd08ed88ec031fa");
    // real mode: GDTR not loaded
    row(real, "", "info gdt",
        "GDT 的界限为 0000：没有表项。\n"
        "（实模式下调试器不向 QEMU 读 GDTR、IDTR 和描述符缓存：缓存按段值×16 给出，GDTR、IDTR "
        "显示为 0；置 CR0.PE 之后才是读出的值。）");
    // No real mode note follows here or in the rows below, unlike for info gdt.
    row(real, "", "info ldt", "LDTR 为空：没有 LDT。");
    row(real, "", "info tss", "TR 没有装入 TSS。");
    row(real, "", "info tab", "分页未开启（CR0.PG=0）：线性地址就是物理地址。");
    // With paging off the address maps to itself, and no directory or table entry is shown.
    row(real, "", "page 0x7c00", "0x00007c00 -> 0x00007c00（分页未开启，线性地址就是物理地址）");
    // eip is at mov ebx, eax, which has not run yet, so ebx is still 0. In eflags 0x6 is PF
    // together with bit 1, which the CPU keeps at 1. if is small because interrupts are off.
    row(pm, "stop", "r",
        "eax: 0x12345678 305419896\n"
        "ecx: 0x00000000 0\n"
        "edx: 0x00000000 0\n"
        "ebx: 0x00000000 0\n"
        "esp: 0x00007c00 31744\n"
        "ebp: 0x00000000 0\n"
        "esi: 0x00000000 0\n"
        "edi: 0x00000000 0\n"
        "eip: 0x00007c39\n"
        "eflags 0x00000006: id vip vif ac vm rf nt IOPL=0 of df if tf sf zf af PF cf");
    // the caches as QEMU holds them: TR's from before ltr marked it busy
    row(pm, "stop", "sreg",
        "es:0x0010, dh=0x00cf9300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0xffffffff, Read/Write, Accessed\n"
        "cs:0x0008, dh=0x00cf9a00, dl=0x0000ffff, valid=1\n"
        "\tCode segment, base=0x00000000, limit=0xffffffff, Execute/Read, Non-Conforming, 32-bit\n"
        "ss:0x0010, dh=0x00cf9300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0xffffffff, Read/Write, Accessed\n"
        "ds:0x0010, dh=0x00cf9300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0xffffffff, Read/Write, Accessed\n"
        "fs:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "gs:0x0000, dh=0x00009300, dl=0x0000ffff, valid=1\n"
        "\tData segment, base=0x00000000, limit=0x0000ffff, Read/Write, Accessed\n"
        "ldtr:0x0000, dh=0x00008200, dl=0x0000ffff, valid=1\n"
        "\tLDT, base=0x00000000, limit=0x0000ffff\n"
        "tr:0x0018, dh=0x00008900, dl=0x7c740067, valid=1\n"
        "\tAvailable 32-bit TSS, base=0x00007c74, limit=0x00000067\n"
        "gdtr:base=0x00007c40, limit=0x1f\n"
        "idtr:base=0x00007c66, limit=0x7");
    // 0x11 is ET and PE: protected mode without paging.
    row(pm, "stop", "creg",
        "CR0=0x00000011: pg cd nw ac wp ne ET ts em mp PE\n"
        "CR2=page fault linear address=0x00000000\n"
        "CR3=0x00000000: PCD=page-level cache disable=0, PWT=page-level write-through=0\n"
        "CR4=0x00000000: pke smap smep osxsave pcid fsgsbase smx vmx la57 umip osxmmexcpt osfxsr "
        "pce pge mce pae pse de tsd pvi vme");
    // A limit of 31 covers 32 bytes, which is four descriptors of 8 bytes, with selectors 0, 8,
    // 0x10 and 0x18. The TSS is busy here because ltr marks the descriptor in memory, while sreg
    // shows the cached copy.
    row(pm, "stop", "info gdt",
        "Global Descriptor Table (base=0x00007c40, limit=31):\n"
        "GDT[0x0000]=??? descriptor hi=0x00000000, lo=0x00000000\n"
        "GDT[0x0008]=Code segment, base=0x00000000, limit=0xffffffff, Execute/Read, "
        "Non-Conforming, 32-bit\n"
        "GDT[0x0010]=Data segment, base=0x00000000, limit=0xffffffff, Read/Write, Accessed\n"
        "GDT[0x0018]=Busy 32-bit TSS, base=0x00007c74, limit=0x00000067");
    // A limit of 7 covers a single 8-byte gate, so vector 0 alone is listed. Its target 0x7c3d is
    // the iret of the fixture.
    row(pm, "stop", "info idt",
        "Interrupt Descriptor Table (base=0x00007c66, limit=7):\n"
        "IDT[0x00]=32-bit Interrupt Gate target=0x0008:0x00007c3d, DPL=0");
    // The first line shows the register's cached descriptor, the rest is read from memory at its
    // base. Limit 0x67 is 104 bytes less one, the size of a 32-bit TSS, and the fixture leaves the
    // fields shown at zero.
    row(pm, "stop", "info tss",
        "tr:0x0018 (Available 32-bit TSS, base=0x00007c74, limit=0x00000067)\n"
        "link=0x0000\n"
        "esp0=0x00000000, ss0=0x0000\n"
        "esp1=0x00000000, ss1=0x0000\n"
        "esp2=0x00000000, ss2=0x0000\n"
        "cr3=0x00000000, eip=0x00000000, eflags=0x00000000\n"
        "eax=0x00000000, ecx=0x00000000, edx=0x00000000, ebx=0x00000000\n"
        "esp=0x00000000, ebp=0x00000000, esi=0x00000000, edi=0x00000000\n"
        "es=0x0000, cs=0x0000, ss=0x0000, ds=0x0000\n"
        "fs=0x0000, gs=0x0000, ldt=0x0000, iomap=0x0000\n"
        "T=0");
    // sreg shows the cache of LDTR as valid at this stop, yet the selector is 0, and a null
    // selector means there is no LDT.
    row(pm, "stop", "info ldt", "LDTR 为空：没有 LDT。");
    // 32-bit code
    row(pm, "stop", "u /3",
        "0x00007c39: mov ebx, eax                   ; 89c3                console-pm.asm 第 26 "
        "行：mov ebx, eax\n"
        "0x00007c3b: jmp 0x7c3b                     ; ebfe                console-pm.asm 第 27 "
        "行：jmp $\n"
        "0x00007c3d: iretd                          ; cf                  console-pm.asm 第 30 "
        "行：iret");
    // the operand-size prefix of 16-bit mov in 32-bit code
    row(pm, "protected", "u",
        "0x00007c1e: mov ax, 0x10                   ; 66b81000            console-pm.asm 第 17 "
        "行：mov ax, 0x0010");
    // selector:32-bit offset
    row(pm, "stop", "s",
        "(0) [0x000000007c3b] 0008:00007c3b (unk. ctxt): jmp 0x7c3b                     ; ebfe\n"
        "console-pm.asm 第 27 行：jmp $");
    // The same GDT as raw words: the empty first descriptor, then the low and high halves of the
    // code segment's. The high half 0x00cf9a00 is the dh that sreg shows for cs.
    row(pm, "stop", "x /4wx 0x7c40",
        "0x00007c40 <gdt+       0>:\t0x00000000\t0x00000000\t0x0000ffff\t0x00cf9a00");
    // paging on
    row(paged, "39", "creg",
        "CR0=0x80000011: PG cd nw ac wp ne ET ts em mp PE\n"
        "CR2=page fault linear address=0x00000000\n"
        "CR3=0x00009000: PCD=page-level cache disable=0, PWT=page-level write-through=0\n"
        "CR4=0x00000000: pke smap smep osxsave pcid fsgsbase smx vmx la57 umip osxmmexcpt osfxsr "
        "pce pge mce pae pse de tsd pvi vme");
    // the page at 400000h onto the boot sector's page
    row(paged, "39", "page 0x400c8c",
        "0x00400c8c -> 0x00007c8c\n"
        "PDE[0x001] @0x00009004 = 0x0000b003: g ps d a pcd pwt us RW P\n"
        "PTE[0x000] @0x0000b000 = 0x00007003: g pat d a pcd pwt us RW P");
    // a directory entry not present
    row(paged, "39", "page 0x800000",
        "0x00800000：没有映射\n"
        "PDE[0x002] @0x00009008 = 0x00000000: g ps d a pcd pwt us rw p");
    // the boot sector's page accessed, so a range of its own
    row(paged, "39", "info tab",
        "0x00000000-0x00006fff -> 0x00000000-0x00006fff: g d a pcd pwt us RW P\n"
        "0x00007000-0x00007fff -> 0x00007000-0x00007fff: g d A pcd pwt us RW P\n"
        "0x00008000-0x003fffff -> 0x00008000-0x003fffff: g d a pcd pwt us RW P\n"
        "0x00400000-0x00400fff -> 0x00007000-0x00007fff: g d a pcd pwt us RW P");
}

void TestDebugConsole::commandsPrintAsTheBook() {
    QFETCH(QString, fixture);
    QFETCH(QString, stopAt);
    QFETCH(QString, line);
    QFETCH(QString, output);
    // Local to the row, so QEMU and the connections are taken down even when a check below returns
    // early.
    Machine machine;
    BOOT(machine, fixture, stopAt);
    QCOMPARE(Printed(*machine.console, line), output);
}

// s 5 steps five times through the engine and tells only where the last one ended; an empty
// line runs it again.
void TestDebugConsole::stepsReportOnceAtTheEnd() {
    Machine machine;
    BOOT(machine, "console-real.asm");
    DebugConsole& console = *machine.console;
    // Counts the engine's own stops, apart from what the console makes of them.
    QSignalSpy stops(machine.target.session.get(), &DebugEngine::stopped);
    QSignalSpy output(&console, &DebugConsole::output);
    QSignalSpy echoed(&console, &DebugConsole::echoed);
    console.run(QStringLiteral("s 5"));
    // run() returns while the steps are still to come. They happen in the event loop during the
    // wait below.
    QVERIFY(console.waiting());
    QVERIFY(QTest::qWaitFor([&] { return !output.isEmpty(); }, StopBoundMs));
    // Five stops but one output shows that the console kept the four stops in between to itself.
    QCOMPARE(stops.size(), 5);
    QCOMPARE(output.size(), 1);
    QVERIFY(!console.waiting());
    // cli, xor, two segment loads and the load of sp have run, so the next line is sti.
    QVERIFY2(
        output.first().first().toString().endsWith(QStringLiteral("console-real.asm 第 9 行：sti")),
        qPrintable(output.first().first().toString()));
    // sti, mov ax, mov cx, add, loop: five more.
    console.run(QString());
    QVERIFY(QTest::qWaitFor([&] { return output.size() == 2; }, StopBoundMs));
    // The count goes on from the first five, so the repeated command made exactly five steps
    // again.
    QCOMPARE(stops.size(), 10);
    // loop has taken cx from 3 to 2 and jumped back, so the stop is at again and not behind the
    // loop.
    QVERIFY2(output.last().first().toString().contains(QStringLiteral("0000:7c11 (unk. ctxt)")),
             qPrintable(output.last().first().toString()));
    // The repeated line is echoed as the command it stands for, with the number 2, and not as the
    // empty line that was typed.
    QCOMPARE(echoed.size(), 2);
    QCOMPARE(echoed.last(), (QVariantList{2, QStringLiteral("s 5")}));
}

// The breakpoint commands edit the list the debugger shares with the 断点 dock, with or without
// a session; info break lists the margins' breakpoints before them.
void TestDebugConsole::breakpointCommandsEditTheSharedList() {
    // Has no session, so the commands below work on the list alone.
    EngineTarget target;
    // The first margin breakpoint has an address and the second has none, so that info break is
    // tested on both.
    target.margins = {{QStringLiteral("boot.asm"), 5, {0x7C05}},
                      {QStringLiteral("other.asm"), 2, {}}};
    DebugConsole console(target);
    QStringList printed;
    connect(&console, &DebugConsole::output, this,
            [&printed](const QString& text) { printed << text; });
    // The six that create are numbered 1 to 6 in order. 3 is deleted twice to show that the second
    // try finds nothing, and 9 never existed.
    for (const char* line : {"b 0x7c00", "vb 0x0008:0x7c10", "lb 7c20h", "watch write 0xb8000 160",
                             "watch read 0x7c22", "modebp", "bpd 2", "d 3", "d 3", "bpe 9"})
        console.run(QString::fromLatin1(line));
    QCOMPARE(printed, (QStringList{
                          "1 号断点：pbreakpoint 0x000000007c00",
                          "2 号断点：vbreakpoint 0x0008:0x00007c10",
                          "3 号断点：lbreakpoint 0x000000007c20",
                          "4 号断点：wr watch 0x0000000b8000 起 160 字节",
                          "5 号断点：rd watch 0x000000007c22 起 1 字节",
                          "6 号断点：modebp 模式改变",
                          "2 号断点已停用。",
                          "3 号断点已删除。",
                          "没有 3 号断点（info break 列出全部断点）。",
                          "没有 9 号断点（info break 列出全部断点）。",
                      }));
    const std::vector<BreakpointList::Entry>& entries = target.list.entries();
    // Six were added and one was deleted. The rest keep their numbers, so entries[2] is number 4
    // and entries[4] is number 6.
    QCOMPARE(entries.size(), std::size_t(5));
    QCOMPARE(entries[0].breakpoint.address, Address::physical(0x7C00));
    QCOMPARE(entries[1].breakpoint.address, Address::logical(0x0008, 0x7C10));
    QVERIFY(!entries[1].breakpoint.enabled);
    QCOMPARE(entries[2].breakpoint.kind, Breakpoint::Kind::Watch);
    QCOMPARE(entries[2].breakpoint.access, Breakpoint::Access::Write);
    QCOMPARE(entries[2].breakpoint.length, 160u);
    QCOMPARE(entries[4].breakpoint.kind, Breakpoint::Kind::ModeChange);

    // Both calls take the breakpoint's number and not its place in the list: 5 is the read watch,
    // which is entries[3].
    target.list.hit(1);
    target.list.setCondition(5, QStringLiteral("ax == 5"));
    printed.clear();
    console.run(QStringLiteral("info break"));
    // The margins' breakpoints have a dash for a number, since d, bpe and bpd do not apply to
    // them. A line without code shows no address, and the line with the hit count follows only the
    // breakpoint that was hit.
    QCOMPARE(printed.join(u'\n'),
             QStringLiteral("Num Type           Disp Enb Address\n"
                            "  - source line    keep y   0x000000007c05 boot.asm 第 5 行\n"
                            "  - source line    keep y   other.asm 第 2 行\n"
                            "  1 pbreakpoint    keep y   0x000000007c00\n"
                            "\t已命中 1 次\n"
                            "  2 vbreakpoint    keep n   0x0008:0x00007c10\n"
                            "  4 wr watch       keep y   0x0000000b8000 起 160 字节\n"
                            "  5 rd watch       keep y   0x000000007c22 起 1 字节 if ax == 5\n"
                            "  6 modebp         keep y   模式改变"));
    // The second console writes to the same list of texts, so the first one's output has to go.
    printed.clear();
    EngineTarget empty;
    // With nothing to list a single sentence is printed and the table's heading is left out.
    DebugConsole none(empty);
    connect(&none, &DebugConsole::output, this,
            [&printed](const QString& text) { printed << text; });
    none.run(QStringLiteral("info break"));
    QCOMPARE(printed, QStringList{"没有断点。"});
}

// Commands on the machine wait for it: without a session, and while a c of the console runs.
// An unknown command is answered, never thrown.
void TestDebugConsole::withoutASessionOrWhileRunning() {
    {
        // In a block of its own, so that this console without a session is gone before the machine
        // is started.
        EngineTarget none;
        DebugConsole console(none);
        QSignalSpy output(&console, &DebugConsole::output);
        for (const char* line : {"r", "c", "xp /4bx 0x7c00", "set $eax = 1"})
            console.run(QString::fromLatin1(line));
        // The answers are there without waiting for events, because a refusal is printed within
        // run().
        QCOMPARE(output.size(), 4);
        for (const QList<QVariant>& text : output)
            QCOMPARE(text.first().toString(),
                     QStringLiteral("没有调试会话：先用 运行 > 调试 开始。"));
    }
    Machine machine;
    BOOT(machine, "console-real.asm", "done");
    DebugConsole& console = *machine.console;
    QSignalSpy output(&console, &DebugConsole::output);
    console.run(QStringLiteral("c")); // on jmp $: it runs until paused
    QVERIFY(console.waiting());
    // r and s need a stopped machine and are refused. An unknown word and help do not depend on
    // the machine, so they are answered as usual.
    console.run(QStringLiteral("r"));
    console.run(QStringLiteral("s"));
    console.run(QStringLiteral("frobnicate"));
    console.run(QStringLiteral("help n"));
    const QString running = QStringLiteral("程序正在运行：等它停下（或用 运行 > 暂停）再试。");
    // Four answers for four lines: the c itself has printed nothing yet, since it is still waiting
    // for its stop.
    QCOMPARE(output.size(), 4);
    QCOMPARE(output[0].first().toString(), running);
    QCOMPARE(output[1].first().toString(), running);
    QCOMPARE(output[2].first().toString(),
             QStringLiteral("没有“frobnicate”这个命令。输入 help 列出全部命令。"));
    QCOMPARE(output[3].first().toString(),
             QStringLiteral("用法：n    单步跳过：call、int、loop、rep 整条执行完"));
    // Paused from outside, the c is told of where it stopped. With interrupts on, the pause may
    // fall in the BIOS's timer handler, the more often the more loaded the machine: c again.
    QString told;
    // Ends as soon as a pause falls on the program's own jmp. The limit of 20 keeps the test from
    // going on forever if that never happens.
    for (int pause = 0; pause < 20 && !told.contains(QStringLiteral("jmp 0x7c20")); ++pause) {
        // On the first pass the c from above is still running. On later ones the last pause fell
        // elsewhere, so that stop must have been a proper report before c is run once more.
        if (pause > 0) {
            QVERIFY2(told.contains(QStringLiteral("(unk. ctxt)")), qPrintable(told));
            console.run(QStringLiteral("c"));
            QVERIFY(console.waiting());
        }
        // Taken before the pause, so the wait is for exactly one new output, the report of this
        // stop.
        const qsizetype before = output.size();
        machine.target.session->pause();
        QVERIFY(QTest::qWaitFor([&] { return output.size() == before + 1; }, StopBoundMs));
        told = output.last().first().toString();
    }
    // Checked again here, since the loop also ends when its tries are used up.
    QVERIFY2(told.contains(QStringLiteral("jmp 0x7c20")), qPrintable(told));
}

// What the target throws under a command is said in the console, and the command waits for no
// stop.
void TestDebugConsole::aFailureUnderACommandIsSaid() {
    Machine machine;
    BOOT(machine, "console-real.asm");
    // From now on c fails, while reading registers still goes to the live engine.
    machine.target.failResume = true;
    DebugConsole& console = *machine.console;
    // The text of the exception is appended to the console's own words, so the user sees the
    // cause.
    QCOMPARE(Printed(console, QStringLiteral("c")),
             QStringLiteral("命令没有完成：the stub is gone"));
    // If the console still believed the program to be running, it would refuse the r below.
    QVERIFY(!console.waiting());
    QVERIFY(Printed(console, QStringLiteral("r")).startsWith(QStringLiteral("eax: ")));
}

// set and setpmem change the stopped machine through the engine; r and xp show it at once.
void TestDebugConsole::writesGoThroughTheEngine() {
    Machine machine;
    BOOT(machine, "console-real.asm", "done");
    DebugConsole& console = *machine.console;
    // The answer shows the value at the register's width: eight digits for eax, two for ah and
    // four for cx.
    QCOMPARE(Printed(console, QStringLiteral("set $eax = 0x12345678")),
             QStringLiteral("eax = 0x12345678"));
    QCOMPARE(Printed(console, QStringLiteral("set ah = 0eh")), QStringLiteral("ah = 0x0e"));
    QCOMPARE(Printed(console, QStringLiteral("set cx = -1")), QStringLiteral("cx = 0xffff"));
    // Setting ah replaced bits 8 to 15 alone, so 0x12345678 has become 0x12340e78, and cx = 0xffff
    // left the upper half of ecx at 0.
    QVERIFY(Printed(console, QStringLiteral("r"))
                .startsWith(QStringLiteral("eax: 0x12340e78 305401464\necx: 0x0000ffff 65535\n")));
    // Stored little-endian: 0x4b, the letter K, at 0x7c22 and 0x4f, the letter O, behind it.
    QCOMPARE(Printed(console, QStringLiteral("setpmem 0x7c22 2 0x4f4b")),
             QStringLiteral("物理地址 0x00007c22 起 2 字节已写入 0x4f4b。"));
    // Reads one byte more than was written. The third is still the message's closing zero, so the
    // write kept to its two bytes.
    QCOMPARE(Printed(console, QStringLiteral("xp /3bc 0x7c22")),
             QStringLiteral("0x00007c22 <message+       0>:\t'K'\t'O'\t\\000"));
}

// Supplies main with a QCoreApplication, which gives the waits their event loop without needing a
// display. The moc file is included below because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestDebugConsole)
#include "tst_debugconsole.moc"
