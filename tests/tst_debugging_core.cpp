/*
 * Checks how assembled bytes are mapped back to source lines, how single instructions are classed
 * from their bytes, and how registers and memory are turned into text. The tests of listings,
 * instructions and addresses assemble a small source through AssembledFixture, then compare the
 * resulting ListingMap or image with values written out by hand. The register and memory dump
 * tests need no assembler and work on literal values. Functions ending in _data fill a table, and
 * the test of the same name runs once for each row. The test object holds no data and every test
 * builds its own fixture, so the tests can run in any order.
 */
#include "debugging/InstructionShape.h"
#include "debugging/ListingMap.h"
#include "debugging/MemoryAddress.h"
#include "debugging/RegisterRows.h"
#include "support/AssembledFixture.h"

#include <QTest>

namespace {

// One fixture of tests/data/listing for each shape of listing line.
enum class Shape { Plain, Include, Macro, Repeat, LongData, Sections, Struc };

QString FixtureOf(Shape shape) {
    // There is no default case, so a compiler that checks enum switches can point out a Shape
    // added without its fixture. qFatal ends the process, which is why nothing needs to be
    // returned after it.
    switch (shape) {
    case Shape::Plain:
        return QStringLiteral("plain.asm");
    case Shape::Include:
        return QStringLiteral("include.asm");
    case Shape::Macro:
        return QStringLiteral("macro.asm");
    case Shape::Repeat:
        return QStringLiteral("repeat.asm");
    case Shape::LongData:
        return QStringLiteral("longdb.asm");
    case Shape::Sections:
        return QStringLiteral("sections.asm");
    case Shape::Struc:
        return QStringLiteral("struc.asm");
    }
    qFatal("unknown listing shape %d", int(shape));
}

const QString ListingFixtures = QStringLiteral(VEXLO_TEST_DATA "/listing");

// Each line with bytes, in listing order: "file:line address size bytes", the file relative to
// the fixture folder, the first eight bytes or "res" for reserved space.
QStringList Describe(const ListingMap& map, const QDir& folder) {
    struct Line {
        SourceLine source;
        std::uint32_t linear;
        std::uint32_t size;
        std::string bytes;
        bool reserved;
    };
    std::vector<Line> lines;
    // A source line may own several pieces, as with a macro or a long db, so pieces are merged by
    // source line. A line keeps the place, address and reserved flag of its first piece, while
    // later pieces only add size and bytes. The result therefore follows the order of pieces(),
    // not of addresses.
    for (const PlacedBytes& piece : map.pieces()) {
        auto same = std::ranges::find(lines, piece.source, &Line::source);
        if (same == lines.end()) {
            lines.push_back({piece.source, piece.linear, piece.size, piece.bytes, piece.reserved});
            continue;
        }
        same->size += piece.size;
        same->bytes += piece.bytes;
    }
    QStringList described;
    for (const Line& line : lines) {
        // substr(0, 8) copes with shorter lines, but the printed size remains the full one: 481
        // zero bytes show as sixteen digits next to "481".
        const QString bytes =
            line.reserved ? QStringLiteral("res")
                          : QByteArray::fromStdString(line.bytes.substr(0, 8)).toHex().toUpper();
        described << QStringLiteral("%1:%2 %3 %4 %5")
                         .arg(folder.relativeFilePath(
                             QString::fromStdString(line.source.file.string())))
                         .arg(line.source.line)
                         .arg(QString::number(line.linear, 16)
                                  .toUpper()
                                  .rightJustified(4, QLatin1Char('0')))
                         .arg(line.size)
                         .arg(bytes);
    }
    return described;
}

} // namespace

// Lets Shape travel through QTest's data table by addColumn and QFETCH. The macro specializes a Qt
// template, so it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Shape)

class TestDebuggingCore : public QObject {
    Q_OBJECT
private slots:
    // QTest finds tests through the private slots and pairs each with its table by the _data
    // suffix, so the two names must change together.
    void golden_data();
    void golden();
    void lookups();
    void instructionShapes_data();
    void instructionShapes();
    void registerRows();
    void memoryAddress_data();
    void memoryAddress();
    void memoryLines();
};

void TestDebuggingCore::golden_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QStringList>("lines");
    // EBF9 is a short jump of -7 counted from the next instruction: 7C07 - 7 = 7C00, the first
    // line with code.
    QTest::newRow("top-level lines")
        << Shape::Plain
        << QStringList{"plain.asm:4 7C00 3 B83412", "plain.asm:5 7C03 2 31C0",
                       "plain.asm:7 7C05 2 EBF9"};
    // Nested includes, each line in its own file, the names relative to where NASM ran.
    QTest::newRow("%include") << Shape::Include
                              << QStringList{
                                     "include.asm:2 7C00 3 E80700",   "include.asm:3 7C03 2 EBFE",
                                     "lib/char.inc:2 7C05 2 B40E",    "lib/char.inc:3 7C07 2 CD10",
                                     "lib/char.inc:4 7C09 1 C3",      "lib/print.inc:4 7C0A 2 B041",
                                     "lib/print.inc:5 7C0C 3 E8F6FF", "lib/print.inc:6 7C0F 1 C3",
                                     "include.asm:5 7C10 1 01"};
    // A macro's bytes, a macro's inside it and a %rep's inside that, all on the using line.
    QTest::newRow("macro") << Shape::Macro
                           << QStringList{"macro.asm:12 7C00 5 B041E80800",
                                          "macro.asm:13 7C05 7 B042E803004343",
                                          "macro.asm:14 7C0C 1 F4", "macro.asm:16 7C0D 1 C3"};
    // The sizes add up to one boot sector: 3 + 4 + 20 + 2 + 481 + 2 = 512. Each address is the
    // previous one plus its size, for example 7C1D + 481 (1E1h) = 7DFE, where the closing 55AA
    // lies.
    QTest::newRow("times, resb, %rep")
        << Shape::Repeat << QStringList{"repeat.asm:2 7C00 3 909090",
                                        "repeat.asm:3 7C03 4 01020102",
                                        "repeat.asm:4 7C07 20 res",
                                        "repeat.asm:6 7C1B 2 4040",
                                        "repeat.asm:8 7C1D 481 0000000000000000",
                                        "repeat.asm:9 7DFE 2 55AA"};
    // Continued over eight listing lines; the relocated address comes from the image.
    QTest::newRow("long db") << Shape::LongData
                             << QStringList{"longdb.asm:2 0100 3 BE0301",
                                            "longdb.asm:3 0103 66 41206C696E65206F",
                                            "longdb.asm:4 0145 1 C3"};
    QTest::newRow("sections") << Shape::Sections
                              << QStringList{
                                     "sections.asm:3 0100 3 B80801", "sections.asm:4 0103 1 C3",
                                     "sections.asm:6 0108 3 686900", "sections.asm:8 010C 300 res",
                                     "sections.asm:10 0104 3 BB0C01"};
    // struc and absolute declare addresses, not bytes of the program.
    QTest::newRow("struc, absolute")
        << Shape::Struc << QStringList{"struc.asm:6 7C00 3 B80400", "struc.asm:10 7C03 4 FF060005"};
}

void TestDebuggingCore::golden() {
    QFETCH(Shape, shape);
    QFETCH(QStringList, lines);
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(ListingFixtures, FixtureOf(shape)), qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    QCOMPARE(Describe(map, QDir(fixture.path({}))), lines);
    // Every byte of every line leads back to it, and the line to its first byte.
    for (const PlacedBytes& piece : map.pieces()) {
        // Large reserved blocks are left out of both checks below to spare a lookup for each byte.
        // The 300 bytes of sections.asm:8 are skipped, the 20 of repeat.asm:4 are not.
        if (piece.reserved && piece.size > 64)
            continue;
        for (std::uint32_t at = piece.linear; at < piece.linear + piece.size; ++at)
            QCOMPARE(map.lineAt(at), std::optional<SourceLine>(piece.source));
        // The comparison is <= and not equality because a line made of several pieces has one
        // address, that of its first byte, and its later pieces lie above it.
        QVERIFY(map.addressOf(piece.source) <= std::optional<std::uint32_t>(piece.linear));
    }
}

void TestDebuggingCore::lookups() {
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(ListingFixtures, QStringLiteral("plain.asm")),
             qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    // SourceLine is compared by file as well as number, so the path has to be the one the fixture
    // assembled, not the bare file name.
    const std::filesystem::path file = fixture.path(QStringLiteral("plain.asm")).toStdString();
    QCOMPARE(map.entry(), std::optional<std::uint32_t>(0x7C00));
    QCOMPARE(map.labelAddress("start"), std::optional<std::uint32_t>(0x7C00));
    QCOMPARE(map.labelAddress("nowhere"), std::nullopt);
    // Outside the program's bytes: just below, just after, in the BIOS.
    QCOMPARE(map.lineAt(0x7BFF), std::nullopt);
    // The last piece starts at 7C05 and is two bytes long, covering 7C05 and 7C06, so the end of a
    // piece is exclusive.
    QCOMPARE(map.lineAt(0x7C07), std::nullopt);
    QCOMPARE(map.lineAt(0xFFFF0), std::nullopt);
    // A label's line and a blank line give way to the next line with code; none after the last.
    QCOMPARE(map.lineWithCodeFrom({file, 3}), std::optional<SourceLine>({file, 4}));
    QCOMPARE(map.lineWithCodeFrom({file, 6}), std::optional<SourceLine>({file, 7}));
    // The search includes the line it starts from: a line with code answers with itself.
    QCOMPARE(map.lineWithCodeFrom({file, 4}), std::optional<SourceLine>({file, 4}));
    QCOMPARE(map.lineWithCodeFrom({file, 8}), std::nullopt);
    QCOMPARE(map.lineWithCodeFrom({"elsewhere.asm", 1}), std::nullopt);
    QCOMPARE(map.addressOf({file, 6}), std::nullopt);
}

void TestDebuggingCore::instructionShapes_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<InstructionShape::Kind>("kind");
    using Kind = InstructionShape::Kind;
    // The rows state only the kind. The call rows vary the operand because its encoding decides
    // the length, which a caller needs to find the instruction after the call.
    QTest::newRow("call near") << "call $+100" << Kind::Call;
    // "o32 call" would not do: NASM gives it a 16-bit displacement that the processor reads as 32.
    QTest::newRow("call near, 32-bit") << "call dword $+100" << Kind::Call;
    QTest::newRow("call far") << "call 0F000h:1234h" << Kind::Call;
    QTest::newRow("call register") << "call bx" << Kind::Call;
    QTest::newRow("call memory") << "call [1234h]" << Kind::Call;
    // The displacement's size changes the length: [bx+2] needs one byte of it and makes a 3-byte
    // call, [bp+si+1000h] needs two and makes 4 bytes.
    QTest::newRow("call memory, disp8") << "call [bx+2]" << Kind::Call;
    QTest::newRow("call memory, disp16") << "call [bp+si+1000h]" << Kind::Call;
    QTest::newRow("call far memory") << "call far [es:1234h]" << Kind::Call;
    // In 16-bit code a 32-bit address adds a 67h prefix and here a SIB byte: 67 FF 54 24 04 is
    // five bytes. The next row has a four-byte displacement instead of one and comes to eight.
    QTest::newRow("call, 32-bit address, SIB") << "call [esp+4]" << Kind::Call;
    QTest::newRow("call, 32-bit address, SIB, disp32") << "call [eax*4+1000h]" << Kind::Call;
    QTest::newRow("int") << "int 10h" << Kind::Interrupt;
    QTest::newRow("int3") << "int3" << Kind::Interrupt;
    QTest::newRow("loop") << "loop $" << Kind::Loop;
    QTest::newRow("loopne") << "loopne $" << Kind::Loop;
    QTest::newRow("rep movsb") << "rep movsb" << Kind::Repeated;
    QTest::newRow("repe cmpsw") << "repe cmpsw" << Kind::Repeated;
    QTest::newRow("rep movsd") << "rep movsd" << Kind::Repeated;
    // A segment prefix stands beside the rep prefix, so the string opcode does not directly follow
    // F3.
    QTest::newRow("rep stosb with segment") << "rep es stosb" << Kind::Repeated;
    QTest::newRow("hlt") << "hlt" << Kind::Halt;
    // inc and jmp through memory share the opcode byte FF with indirect calls. Only the reg field
    // of the ModRM byte tells them apart, so these two rows guard against judging by the opcode
    // alone.
    QTest::newRow("inc memory") << "inc word [1234h]" << Kind::Plain;
    QTest::newRow("jmp memory") << "jmp [bx]" << Kind::Plain;
    QTest::newRow("movsb without rep") << "movsb" << Kind::Plain;
    // pause is encoded F3 90, with the same F3 byte that rep uses. The prefix alone must not make
    // an instruction Repeated.
    QTest::newRow("pause") << "pause" << Kind::Plain;
    QTest::newRow("mov") << "mov ax, 1234h" << Kind::Plain;
}

// The kinds as the table says, the lengths as NASM assembled them.
void TestDebuggingCore::instructionShapes() {
    QFETCH(QString, instruction);
    QFETCH(InstructionShape::Kind, kind);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("one.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(QStringLiteral("    org 7C00h\n    %1\n").arg(instruction).toUtf8());
    // Closing flushes the text to disk, which has to happen before the assembler reads the file.
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("one.asm")),
             qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    // With exactly one piece, the size of front() is the length of the whole instruction, which
    // the last check relies on.
    QCOMPARE(map.pieces().size(), std::size_t(1));
    // Fifteen bytes, the longest an x86 instruction may be, follow the real one. ShapeOf thus has
    // to find the end from the encoding and cannot take it from the length of the string.
    const std::string bytes = fixture.image().toStdString() + std::string(15, '\x90');
    const InstructionShape shape = ShapeOf(bytes);
    QCOMPARE(shape.kind, kind);
    // For Plain only the kind is compared; the length is left unchecked.
    if (kind != InstructionShape::Kind::Plain)
        QCOMPARE(shape.length, int(map.pieces().front().size));
}

void TestDebuggingCore::registerRows() {
    StubRegisters before;
    before[Register::EFLAGS] = 0x0202; // IF
    before[Register::ESP] = 0x7C00;
    // Starting from a copy means that only the registers assigned below differ, so only their rows
    // may carry the change mark.
    StubRegisters now = before;
    now[Register::EAX] = 0x1234;
    now[Register::EBX] = 0x12345678;
    now[Register::EFLAGS] = 0x0246; // IF, ZF, PF
    now[Register::CS] = 0xF000;
    QStringList shown;
    for (const RegisterRow& row : RegisterRows(now, before))
        shown << row.name + QLatin1Char('=') + row.value +
                     (row.changed ? QStringLiteral("*") : QString());
    // A general register shows four digits while its upper half is zero and eight otherwise, hence
    // AX=1234 but BX=12345678. Flags are marked one by one: from 0202 to 0246 PF and ZF turn on
    // and get a star, while IF is set in both and gets none.
    QCOMPARE(shown, (QStringList{"AX=1234*",    "BX=12345678*", "CX=0000", "DX=0000", "SI=0000",
                                 "DI=0000",     "BP=0000",      "SP=7C00", "IP=0000", "CS=F000*",
                                 "DS=0000",     "ES=0000",      "SS=0000", "FS=0000", "GS=0000",
                                 "FLAGS=0246*", "CF=0",         "PF=1*",   "AF=0",    "ZF=1*",
                                 "SF=0",        "TF=0",         "IF=1",    "DF=0",    "OF=0"}));
}

void TestDebuggingCore::memoryAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("linear"); // -1: not an address
    // A pair gives segment * 16 + offset, and numbers are hexadecimal even without a suffix: B800h
    // * 10h + 0 = B8000h.
    QTest::newRow("segment:offset") << "B800:0000" << qint64(0xB8000);
    QTest::newRow("segment:offset, blanks, lower case") << " b800 : 00a0 " << qint64(0xB80A0);
    QTest::newRow("registers") << "ss:sp" << qint64(0x7BFE);
    // Uses the DS value set in the test: 70h * 10h + 10h = 710h.
    QTest::newRow("register and number") << "DS:10h" << qint64(0x710);
    QTest::newRow("linear") << "7C00" << qint64(0x7C00);
    QTest::newRow("linear, h") << "7c00h" << qint64(0x7C00);
    QTest::newRow("linear, 0x") << "0x7C00" << qint64(0x7C00);
    QTest::newRow("label") << "start" << qint64(0x7C00);
    // The text is also a valid hexadecimal number, CAFEh, but the label is looked up first. It
    // lies at 7C05, after a three-byte mov and two one-byte nops.
    QTest::newRow("label of hex digits wins") << "cafe" << qint64(0x7C05);
    // 10000 is read as hexadecimal, one more than the largest 16-bit offset FFFF, and is refused
    // instead of wrapping to 0.
    QTest::newRow("offset beyond 64 KiB") << "0:10000" << qint64(-1);
    QTest::newRow("unknown word") << "nowhere" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    // A missing segment is an error; neither zero nor DS is assumed.
    QTest::newRow("empty segment") << ":100" << qint64(-1);
}

void TestDebuggingCore::memoryAddress() {
    QFETCH(QString, text);
    QFETCH(qint64, linear);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("labels.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("    org 7C00h\nstart:\n    mov ax, 1\n    nop\n    nop\ncafe:\n    hlt\n");
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("labels.asm")),
             qPrintable(fixture.error()));
    StubRegisters registers;
    registers[Register::SS] = 0;
    registers[Register::ESP] = 0x7BFE;
    registers[Register::DS] = 0x70;
    const auto parsed = ParseMemoryAddress(text, fixture.map(), registers);
    // An empty result becomes -1, which no linear address can be, so one column covers both
    // addresses and refusals.
    QCOMPARE(parsed ? qint64(*parsed) : qint64(-1), linear);
}

void TestDebuggingCore::memoryLines() {
    // The literal is split because A and B are hexadecimal digits and would otherwise be read as
    // part of the \x7F escape. The 13 characters and three unprintable bytes fill one row of 16,
    // and AB begins a second at B8010, whose hex column is padded so that the text lines up.
    const std::string bytes = "Hello, world!\x01\xFF\x7F"
                              "AB";
    QCOMPARE(
        MemoryLines(0xB8000, bytes),
        (QStringList{"B8000  48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 01 FF 7F  Hello, world!...",
                     "B8010  41 42                                            AB"}));
}

// Runs without a GUI application, so no display is needed. The .moc include below supplies the
// meta-object code for a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestDebuggingCore)
#include "tst_debugging_core.moc"
