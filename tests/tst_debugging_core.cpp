/*
 * Exercises the window-free part of a debugger: which source line placed which bytes, how
 * instructions, registers, descriptor tables and page tables are read, and how addresses,
 * conditions and debug plans are worked out. Tests that need machine code have AssembledFixture
 * run NASM on a source and take a ListingMap from the result; others fill a MachineState by hand,
 * often with a TestMemory behind it. QtTest pairs a slot ending in _data with the slot of the same
 * name and runs that once per row, so the column names and types in addColumn and QFETCH must
 * agree. A test builds its own fixture and state inside the slot, so rows don't depend on one
 * another. Results are mostly turned into text before they are compared, which lets one failing
 * QCOMPARE show both sides.
 */
#include "debugging/BreakCondition.h"
#include "debugging/BreakpointList.h"
#include "debugging/DebugLaunch.h"
#include "debugging/DescriptorTable.h"
#include "debugging/EditedLines.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/InstructionShape.h"
#include "debugging/ListingMap.h"
#include "debugging/MemoryAddress.h"
#include "debugging/PageText.h"
#include "debugging/ProgramSearch.h"
#include "debugging/RegisterRows.h"
#include "debugging/StepWrites.h"
#include "debugging/StubRegisters.h"
#include "debugging/Translation.h"
#include "platform/files/FileError.h"
#include "running/OriginProbe.h"
#include "support/AssembledFixture.h"

#include <QTest>

namespace {

// One fixture of tests/data/listing for each shape of listing line.
enum class Shape {
    Plain,
    Include,
    Macro,
    Repeat,
    LongData,
    Sections,
    Struc,
    Wrapped,
    Aligned,
    MacroSections,
    MasmSegments
};

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when Shape gains one. A new shape needs its enumerator, its file name here and a row in
// golden_data.
QString FixtureOf(Shape shape) {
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
    case Shape::Wrapped:
        return QStringLiteral("wrapped.asm");
    case Shape::Aligned:
        return QStringLiteral("aligned.asm");
    case Shape::MacroSections:
        return QStringLiteral("macrosections.asm");
    case Shape::MasmSegments:
        return QStringLiteral("masm.asm");
    }
    // Reached when the value is none of the enumerators, for example after a careless cast. qFatal
    // ends the program, so the function doesn't run off its end without a return value.
    qFatal("unknown listing shape %d", int(shape));
}

// VEXLO_TEST_DATA has to be a macro that expands to a string literal: the folder name is joined to
// it by the compiler's concatenation of adjacent literals, which a variable could not take part
// in.
const QString ListingFixtures = QStringLiteral(VEXLO_TEST_DATA "/listing");

// Each line with bytes, in listing order: "file:line address size bytes", the file relative to
// the fixture folder, the first eight bytes or "res" for reserved space.
QStringList Describe(const ListingMap& map, const QDir& folder) {
    // Collects the pieces of one source line. The address and the reserved flag stay those of the
    // first piece met; size and bytes grow as further pieces of the same line turn up.
    struct Line {
        SourceLine source;
        std::uint32_t linear;
        std::uint32_t size;
        std::string bytes;
        bool reserved;
    };
    std::vector<Line> lines;
    for (const PlacedBytes& piece : map.pieces()) {
        // A plain search by file and line number keeps the lines in the order in which the map
        // first names them. The expected tables rely on that: sections.asm:10 at 0104 comes after
        // sections.asm:8 at 010C, which sorting by address would turn round.
        auto same = std::ranges::find(lines, piece.source, &Line::source);
        if (same == lines.end()) {
            lines.push_back({piece.source, piece.linear, piece.size, piece.bytes, piece.reserved});
            continue;
        }
        // Size and bytes are added up apart because a piece's bytes may be just the beginning of
        // what its size covers, as the prefix check in mapHoldsEveryByteOnce allows. The length of
        // the byte string therefore can't stand in for the size.
        same->size += piece.size;
        same->bytes += piece.bytes;
    }
    QStringList described;
    for (const Line& line : lines) {
        // substr takes what there is when a line has fewer than eight bytes, so short lines are
        // shown whole. The 66 bytes of longdb.asm:3 come out as the 16 hex digits
        // 41206C696E65206F, and the size column carries the rest of the information.
        const QString bytes =
            line.reserved ? QStringLiteral("res")
                          : QByteArray::fromStdString(line.bytes.substr(0, 8)).toHex().toUpper();
        // Relative names keep the fixture's own folder out of the expected text. rightJustified
        // pads to four digits but doesn't cut, so 100h is written 0100 while an address above
        // FFFFh keeps its digits.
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

// addColumn and QFETCH carry values through Qt's metatype system. The macro specialises a Qt
// template, so it has to stand at file scope, outside the unnamed namespace that holds Shape.
Q_DECLARE_METATYPE(Shape)
using WatchPieceList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// The alias is what makes this line possible: the comma inside std::pair's template arguments
// would otherwise split the type into two macro arguments.
Q_DECLARE_METATYPE(WatchPieceList)

class TestDebuggingCore : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds the tests through moc, as private slots, and runs them in the order of
    // declaration. A new test that isn't declared here doesn't run. Slots without a _data partner,
    // such as lookups or memoryLines, run once.
    void breakpointNumbers();
    void conditions_data();
    void conditions();
    void watchPieces_data();
    void watchPieces();
    void watchHits_data();
    void watchHits();
    void golden_data();
    void golden();
    void lookups();
    void includedCode_data();
    void includedCode();
    void editedLines_data();
    void editedLines();
    void instructionShapes_data();
    void instructionShapes();
    void stepsThatMayHaveWritten_data();
    void stepsThatMayHaveWritten();
    void mapHoldsEveryByteOnce_data();
    void mapHoldsEveryByteOnce();
    void loadedImageFound_data();
    void loadedImageFound();
    void registerGroups();
    void modeText_data();
    void modeText();
    void transitions_data();
    void transitions();
    void debugPlan_data();
    void debugPlan();
    void descriptors_data();
    void descriptors();
    void tableEntries_data();
    void tableEntries();
    void tablesThroughThePageWalk();
    void interruptVectors();
    void memoryAddressForms_data();
    void memoryAddressForms();
    void magicBreakpoints();
    void pageWalk_data();
    void pageWalk();
    void pageMappings();
    void logicalToLinear_data();
    void logicalToLinear();
    void linearToPhysical_data();
    void linearToPhysical();
    void memoryAddress_data();
    void memoryAddress();
    void memoryLines();
};

// The expected bytes check one another through their jump displacements. In include.asm, E80700 at
// 7C00 ends at 7C03 and calls 7 further on, 7C0A, which is lib/print.inc:4; E8F6FF at 7C0C ends at
// 7C0F and calls 10 back, 7C05, which is lib/char.inc:2. In wrapped.asm the four jumps at 7C50
// carry AE, AC, AA and A8, each two less than the one before, because each starts two bytes later
// and they share the target 7C00.
void TestDebuggingCore::golden_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QStringList>("lines");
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
    // The sizes chain the addresses: 7C07 plus 20 reserved bytes (14h) is 7C1B, two more bytes
    // give 7C1D, and 481 bytes of filling (1E1h) reach 7DFE. The last two bytes, 55AA, then end at
    // 7E00, 512 bytes after the start.
    QTest::newRow("times, resb, %rep")
        << Shape::Repeat << QStringList{"repeat.asm:2 7C00 3 909090",
                                        "repeat.asm:3 7C03 4 01020102",
                                        "repeat.asm:4 7C07 20 res",
                                        "repeat.asm:6 7C1B 2 4040",
                                        "repeat.asm:8 7C1D 481 0000000000000000",
                                        "repeat.asm:9 7DFE 2 55AA"};
    // The repeat on the line below applies to all of the line's bytes; the bytes of the jumps
    // differ, and come from the image.
    QTest::newRow("times wrapped onto two listing lines")
        << Shape::Wrapped
        << QStringList{"wrapped.asm:4 7C00 80 0102030405010203",
                       "wrapped.asm:5 7C50 8 EBAEEBACEBAAEBA8", "wrapped.asm:6 7C58 1 90"};
    // smartalign's <rep Dh> repeats the last byte only: 15 bytes, up to the next line.
    QTest::newRow("smartalign padding")
        << Shape::Aligned
        << QStringList{"aligned.asm:5 7C00 1 90", "aligned.asm:6 7C01 15 EB0D909090909090",
                       "aligned.asm:7 7C10 1 90"};
    // Sections whose names the listing shows before expansion: found by their bytes in the
    // image.
    QTest::newRow("sections named by macros")
        << Shape::MacroSections
        << QStringList{"macrosections.asm:6 7C00 2 EB00",    "macrosections.asm:9 7C0C 2 B001",
                       "macrosections.asm:10 7C0E 1 C3",     "macrosections.asm:13 7C10 2 B002",
                       "macrosections.asm:14 7C12 1 C3",     "macrosections.asm:17 7C02 3 E80700",
                       "macrosections.asm:18 7C05 3 E80800", "macrosections.asm:19 7C08 2 EBFE",
                       "macrosections.asm:22 7C14 1 03"};
    // MASM's "name segment" under NASM's masm package.
    QTest::newRow("MASM-style segments")
        << Shape::MasmSegments << QStringList{"masm.asm:5 7C00 3 B80100", "masm.asm:8 7C04 1 05"};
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

// Compares the whole map with the row's text first, then goes the other way, from address to line
// and from line to address. The second part needs no expected values of its own, since the pieces
// already compared supply them.
void TestDebuggingCore::golden() {
    QFETCH(Shape, shape);
    QFETCH(QStringList, lines);
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(ListingFixtures, FixtureOf(shape)), qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    QCOMPARE(Describe(map, QDir(fixture.path({}))), lines);
    // Every byte of every line leads back to it, and the line to its first byte.
    for (const PlacedBytes& piece : map.pieces()) {
        // A reserved piece of more than 64 bytes skips the address check below as well as the byte
        // loop. Smaller ones go through both, so reserved space also has to lead back to the line
        // that declared it.
        if (piece.reserved && piece.size > 64)
            continue;
        // The range is half open: linear + size already belongs to whatever follows. The expected
        // line is wrapped in an optional so that both sides of QCOMPARE have the type that lineAt
        // returns.
        for (std::uint32_t at = piece.linear; at < piece.linear + piece.size; ++at)
            QCOMPARE(map.lineAt(at), std::optional<SourceLine>(piece.source));
        // At most, not equal: the bytes of one line may come in several pieces, and the later ones
        // lie above the address that stands for the line.
        QVERIFY(map.addressOf(piece.source) <= std::optional<std::uint32_t>(piece.linear));
    }
}

void TestDebuggingCore::lookups() {
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(ListingFixtures, QStringLiteral("plain.asm")),
             qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    const std::filesystem::path file = fixture.path(QStringLiteral("plain.asm")).toStdString();
    QCOMPARE(map.entry(), std::optional<std::uint32_t>(0x7C00));
    QCOMPARE(map.labelAddress("start"), std::optional<std::uint32_t>(0x7C00));
    QCOMPARE(map.labelAddress("nowhere"), std::nullopt);
    // Outside the program's bytes: just below, just after, in the BIOS.
    QCOMPARE(map.lineAt(0x7BFF), std::nullopt);
    QCOMPARE(map.lineAt(0x7C07), std::nullopt);
    QCOMPARE(map.lineAt(0xFFFF0), std::nullopt);
    // A label's line and a blank line give way to the next line with code; none after the last.
    QCOMPARE(map.lineWithCodeFrom({file, 3}), std::optional<SourceLine>({file, 4}));
    QCOMPARE(map.lineWithCodeFrom({file, 6}), std::optional<SourceLine>({file, 7}));
    // A line that has code is its own answer; the search begins at the line asked for, not at the
    // one after it.
    QCOMPARE(map.lineWithCodeFrom({file, 4}), std::optional<SourceLine>({file, 4}));
    QCOMPARE(map.lineWithCodeFrom({file, 8}), std::nullopt);
    QCOMPARE(map.lineWithCodeFrom({"elsewhere.asm", 1}), std::nullopt);
    QCOMPARE(map.addressOf({file, 6}), std::nullopt);
}

void TestDebuggingCore::includedCode_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("file"); // relative to the fixture folder
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("code"); // "file:line", empty for none
    // The include's first bytes come from the file it includes in turn.
    QTest::newRow("nested") << "include.asm"
                            << "include.asm" << 4 << "lib/char.inc:2";
    QTest::newRow("inner %include") << "include.asm"
                                    << "lib/print.inc" << 2 << "lib/char.inc:2";
    QTest::newRow("a line with code") << "include.asm"
                                      << "include.asm" << 2 << "";
    QTest::newRow("a line without") << "include.asm"
                                    << "lib/print.inc" << 3 << "";
    // Names only: the bytes of the line after the %include are not the file's.
    QTest::newRow("file without bytes") << "names.asm"
                                        << "names.asm" << 2 << "";
}

// Asks for the code an %include line brought in and writes the answer as "file:line" relative to
// the fixture folder, the form of the code column. Nothing found becomes an empty text, so rows
// with and without a result go through the same comparison.
void TestDebuggingCore::includedCode() {
    QFETCH(QString, source);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, code);
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(ListingFixtures, source), qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    const auto found = map.includedCodeAt({fixture.path(file).toStdString(), line});
    const QDir folder(fixture.path({}));
    QCOMPARE(found ? QStringLiteral("%1:%2")
                         .arg(folder.relativeFilePath(QString::fromStdString(found->file.string())))
                         .arg(found->line)
                   : QString(),
             code);
}

namespace {

// Numbered lines "<prefix>0" … for a text of many lines.
QByteArray ManyLines(const char* prefix, int count) {
    // The text ends with a line end, and EditedLines counts what follows the last line end as a
    // line too, as the row "other line ends" shows with its fourth line. A text made here
    // therefore has one line more than count.
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += prefix + QByteArray::number(i) + "\n";
    return text;
}

// For each line before, its line after or "-", as "0 1 - 2".
QString AfterOfEach(const EditedLines& lines, int count) {
    QStringList after;
    for (int line = 0; line < count; ++line) {
        // Line numbers are counted from 0 on both sides, and an old line that has no partner in
        // the new text gives an empty optional, written as a dash.
        const auto found = lines.afterOf(line);
        after << (found ? QString::number(*found) : QStringLiteral("-"));
    }
    return after.join(' ');
}

} // namespace

void TestDebuggingCore::editedLines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("afterOfEach");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("as it was") << QByteArray("a\r\nb\r\nc") << QByteArray("a\r\nb\r\nc") << "0 1 2"
                               << true;
    // Line ends are not part of the lines.
    QTest::newRow("other line ends")
        << QByteArray("a\r\nb\rc\n") << QByteArray("a\nb\nc\r\n") << "0 1 2 3" << true;
    // Text put in above moves the old lines without touching them: each number goes up by 3, none
    // is lost. unchanged is still false, since it speaks of the whole text.
    QTest::newRow("three above") << QByteArray("a\nb\nc") << QByteArray("x\ny\nz\na\nb\nc")
                                 << "3 4 5" << false;
    QTest::newRow("one changed") << QByteArray("a\nb\nc") << QByteArray("a\nB\nc") << "0 - 2"
                                 << false;
    QTest::newRow("one deleted") << QByteArray("a\nb\nc") << QByteArray("a\nc") << "0 - 1" << false;
    // Of two equal lines, one goes; a line typed on its own is no old one.
    QTest::newRow("twins, one deleted")
        << QByteArray("nop\nnop\nret") << QByteArray("nop\nret") << "0 - 1" << false;
    QTest::newRow("changes apart")
        << QByteArray("a\nb\nc\nd\ne") << QByteArray("a\nx\nc\ny\ne") << "0 - 2 - 4" << false;
    QTest::newRow("swapped") << QByteArray("a\nb\nc") << QByteArray("b\na\nc") << "- 0 2" << false;
    QTest::newRow("all gone") << QByteArray("a\nb") << QByteArray("") << "- -" << false;
    // Far apart: 500 lines typed between the halves of 600.
    const QByteArray half = ManyLines("a", 300);
    // The second prefix keeps the halves apart: no line of one equals a line of the other, so the
    // expected pairs are the only ones the texts allow.
    const QByteArray other = ManyLines("b", 300);
    QStringList apart;
    for (int line = 0; line <= 600; ++line)
        apart << QString::number(line < 300 ? line : line + 500);
    QTest::newRow("500 lines inside")
        << half + other << half + ManyLines("new", 500) + other << apart.join(' ') << false;
    // More edits in one place than the search goes through: the lines around them still match.
    QStringList beyond{"0"};
    for (int line = 0; line < 1200; ++line)
        beyond << QStringLiteral("-");
    beyond << "1201"
           << "1202";
    QTest::newRow("beyond the search") << "head\n" + ManyLines("a", 1200) + "tail\n"
                                       << "head\n" + ManyLines("b", 1200) + "tail\n"
                                       << beyond.join(' ') << false;
}

void TestDebuggingCore::editedLines() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, afterOfEach);
    QFETCH(bool, unchanged);
    const EditedLines lines(before.toStdString(), after.toStdString());
    // LinesOf splits the text by EditedLines' own rules, so the number of lines asked about agrees
    // with the numbering used by afterOf. Counting line feeds here would go wrong for the row that
    // has a lone carriage return.
    const int count = int(EditedLines::LinesOf(before.toStdString()).size());
    QCOMPARE(AfterOfEach(lines, count), afterOfEach);
    QCOMPARE(lines.unchanged(), unchanged);
    // The way back is the same pairs.
    for (int line = 0; line < count; ++line)
        if (const auto found = lines.afterOf(line))
            QCOMPARE(lines.beforeOf(*found), std::optional<int>(line));
    // The loop above catches an old line whose partner doesn't point back. This one starts from
    // the new text and catches a new line that claims an old one which points elsewhere or
    // nowhere. Both are needed to show that the two directions hold the same pairs.
    const int afterCount = int(EditedLines::LinesOf(after.toStdString()).size());
    for (int line = 0; line < afterCount; ++line)
        if (const auto found = lines.beforeOf(line))
            QCOMPARE(lines.afterOf(*found), std::optional<int>(line));
}

// The rows give the kind and the code size but no length, since instructionShapes takes the length
// from NASM's output. What varies inside a kind is the encoding: prefixes, displacement sizes and
// addressing forms, which are what makes the length hard to find.
void TestDebuggingCore::instructionShapes_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<InstructionShape::Kind>("kind");
    QTest::addColumn<int>("bits"); // the code's size
    using Kind = InstructionShape::Kind;
    QTest::newRow("call near") << "call $+100" << Kind::Call << 16;
    // "o32 call" would not do: NASM gives it a 16-bit displacement that the processor reads as 32.
    QTest::newRow("call near, 32-bit") << "call dword $+100" << Kind::Call << 16;
    QTest::newRow("call far") << "call 0F000h:1234h" << Kind::Call << 16;
    QTest::newRow("call register") << "call bx" << Kind::Call << 16;
    QTest::newRow("call memory") << "call [1234h]" << Kind::Call << 16;
    // FF 57 02 is opcode, ModRM and one displacement byte, 3 bytes in all. In the next row 1000h
    // doesn't fit into a byte, so the displacement takes two: FF 92 00 10, 4 bytes. The length
    // hangs on the top two bits of ModRM.
    QTest::newRow("call memory, disp8") << "call [bx+2]" << Kind::Call << 16;
    QTest::newRow("call memory, disp16") << "call [bp+si+1000h]" << Kind::Call << 16;
    QTest::newRow("call far memory") << "call far [es:1234h]" << Kind::Call << 16;
    QTest::newRow("call, 32-bit address, SIB") << "call [esp+4]" << Kind::Call << 16;
    // The longest of the indirect calls here: 67 FF 14 85 00 10 00 00. The prefix switches to
    // 32-bit addressing, ModRM 14 asks for a SIB byte, and SIB 85 names no base register, which
    // brings a four-byte displacement although the top bits of ModRM are 00. That makes 8 bytes.
    QTest::newRow("call, 32-bit address, SIB, disp32") << "call [eax*4+1000h]" << Kind::Call << 16;
    QTest::newRow("int") << "int 10h" << Kind::Interrupt << 16;
    QTest::newRow("int3") << "int3" << Kind::Interrupt << 16;
    QTest::newRow("loop") << "loop $" << Kind::Loop << 16;
    QTest::newRow("loopne") << "loopne $" << Kind::Loop << 16;
    QTest::newRow("rep movsb") << "rep movsb" << Kind::Repeated << 16;
    QTest::newRow("repe cmpsw") << "repe cmpsw" << Kind::Repeated << 16;
    QTest::newRow("rep movsd") << "rep movsd" << Kind::Repeated << 16;
    QTest::newRow("rep stosb with segment") << "rep es stosb" << Kind::Repeated << 16;
    QTest::newRow("hlt") << "hlt" << Kind::Halt << 16;
    // inc, jmp and call through memory share the opcode FF and differ in the middle three bits of
    // ModRM. This row and the next would fail if the kind were decided by the opcode alone.
    QTest::newRow("inc memory") << "inc word [1234h]" << Kind::Plain << 16;
    QTest::newRow("jmp memory") << "jmp [bx]" << Kind::Plain << 16;
    QTest::newRow("movsb without rep") << "movsb" << Kind::Plain << 16;
    // pause is encoded as F3 90, a rep prefix before nop. The prefix by itself doesn't make an
    // instruction a repeated one; the string instruction after it does.
    QTest::newRow("pause") << "pause" << Kind::Plain << 16;
    QTest::newRow("mov") << "mov ax, 1234h" << Kind::Plain << 16;
    // In 32-bit code the sizes are the other way round: a prefix makes them 16-bit.
    QTest::newRow("32-bit code: call near") << "call $+100" << Kind::Call << 32;
    QTest::newRow("32-bit code: call near, 16-bit") << "call word $+100" << Kind::Call << 32;
    // 9A followed by a four-byte offset and a two-byte selector, 7 bytes. The far call of 16-bit
    // code above has a two-byte offset and takes 5.
    QTest::newRow("32-bit code: call far") << "call 08h:12345678h" << Kind::Call << 32;
    QTest::newRow("32-bit code: call memory") << "call [12345678h]" << Kind::Call << 32;
    QTest::newRow("32-bit code: call, 16-bit address") << "call [bx+2]" << Kind::Call << 32;
    QTest::newRow("32-bit code: int") << "int 21h" << Kind::Interrupt << 32;
    QTest::newRow("32-bit code: mov") << "mov eax, 12345678h" << Kind::Plain << 32;
}

// The kinds as the table says, the lengths as NASM assembled them.
void TestDebuggingCore::instructionShapes() {
    QFETCH(QString, instruction);
    QFETCH(InstructionShape::Kind, kind);
    QFETCH(int, bits);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("one.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    // bits selects the default operand and address size NASM encodes for, and the same number goes
    // to ShapeOf below. The two have to agree, or the bytes would be measured by the wrong rules.
    source.write(
        QStringLiteral("    org 7C00h\n    bits %1\n    %2\n").arg(bits).arg(instruction).toUtf8());
    // Closing writes out what QFile still buffers. NASM opens the file by name as a separate
    // process and could find it empty or cut short otherwise.
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("one.asm")),
             qPrintable(fixture.error()));
    const ListingMap map = fixture.map();
    // The source has one line that yields bytes, so the map must hold one piece, and that piece's
    // size is the length of the instruction. The last check relies on it.
    QCOMPARE(map.pieces().size(), std::size_t(1));
    // An x86 instruction is at most 15 bytes long, so with 15 nops behind it a decoder finds bytes
    // to read wherever it looks. The length must then come from the instruction and not from the
    // end of the string.
    const std::string bytes = fixture.image().toStdString() + std::string(15, '\x90');
    const InstructionShape shape = ShapeOf(bytes, bits);
    QCOMPARE(shape.kind, kind);
    // For Plain the kind alone is compared; the test asks nothing of the length there.
    if (kind != InstructionShape::Kind::Plain)
        QCOMPARE(shape.length, int(map.pieces().front().size));
}

void TestDebuggingCore::stepsThatMayHaveWritten_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<int>("bits");
    // Where the step left the machine: "next" after the instruction, "there" at the label 16
    // bytes past it, "handler" elsewhere, "pushed" after it with the stack 6 bytes lower,
    // "far" after it in another code segment, "paged" after it with paging on throughout.
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("written");

    // The rows down to the first comment among them expect false: the instruction stores nothing
    // in memory and the machine stands where the instruction alone would have taken it. Both
    // halves are needed, and the later rows break one or the other.
    QTest::newRow("inc") << "inc ax" << 16 << "next" << false;
    QTest::newRow("add registers") << "add bx, ax" << 16 << "next" << false;
    QTest::newRow("mov from memory") << "mov ax, [bx+si]" << 16 << "next" << false;
    QTest::newRow("compare memory") << "cmp word [bx], 1" << 16 << "next" << false;
    QTest::newRow("lea") << "lea si, [bx+di+2]" << 16 << "next" << false;
    QTest::newRow("xchg registers") << "xchg ax, bx" << 16 << "next" << false;
    // A lower stack pointer doesn't decide the matter by itself. Here the instruction writes SP,
    // so the change is accounted for; inc ax with the same change further down gives true, because
    // inc doesn't touch the stack.
    QTest::newRow("mov sp") << "mov sp, 7000h" << 16 << "pushed" << false;
    QTest::newRow("jmp") << "jmp there" << 16 << "there" << false;
    // A conditional jump has two places it may lead to. This row takes the one after the
    // instruction, while the loop row below takes the target, and both count as the instruction's
    // own doing.
    QTest::newRow("jnz not taken") << "jnz there" << 16 << "next" << false;
    QTest::newRow("loop") << "loop there" << 16 << "there" << false;
    QTest::newRow("32-bit code: inc") << "inc eax" << 32 << "next" << false;
    QTest::newRow("32-bit code: jmp") << "jmp there" << 32 << "there" << false;
    QTest::newRow("32-bit code: mov from memory") << "mov eax, [ebx+4]" << 32 << "next" << false;
    // The machine is not where the instruction leads: an exception or an interrupt ran.
    QTest::newRow("inc, then a handler") << "inc ax" << 16 << "handler" << true;
    QTest::newRow("jmp, then a handler") << "jmp there" << 16 << "handler" << true;
    // Six bytes is what an interrupt pushes in real mode: flags, CS and IP, two bytes each. The
    // instruction pointer is where inc leaves it, so the stack pointer is the one sign that
    // something else ran in between.
    QTest::newRow("inc, stack pushed") << "inc ax" << 16 << "pushed" << true;
    QTest::newRow("inc, another code segment") << "inc ax" << 16 << "far" << true;
    QTest::newRow("inc, paging on") << "inc ax" << 16 << "paged" << true;
    QTest::newRow("mov to memory") << "mov [bx], ax" << 16 << "next" << true;
    QTest::newRow("mov to the screen") << "mov [es:di], ax" << 16 << "next" << true;
    QTest::newRow("add to memory") << "add [bx], ax" << 16 << "next" << true;
    QTest::newRow("xchg with memory") << "xchg ax, [bx]" << 16 << "next" << true;
    QTest::newRow("setcc") << "setz [bx]" << 16 << "next" << true;
    // Capstone's tables call these memory operands read.
    QTest::newRow("fstp") << "fstp dword [bx]" << 16 << "next" << true;
    QTest::newRow("cmpxchg8b") << "cmpxchg8b [bx]" << 16 << "next" << true;
    QTest::newRow("push") << "push ax" << 16 << "pushed" << true;
    QTest::newRow("pushf") << "pushf" << 16 << "pushed" << true;
    QTest::newRow("enter") << "enter 4, 0" << 16 << "pushed" << true;
    QTest::newRow("call") << "call there" << 16 << "there" << true;
    QTest::newRow("int") << "int 10h" << 16 << "next" << true;
    // ret, and further down lodsb, mov es and hlt, store nothing in memory themselves and still
    // give true. The answer is that the step may have written, so whatever isn't known to leave
    // memory alone falls on this side.
    QTest::newRow("ret") << "ret" << 16 << "there" << true;
    QTest::newRow("stosb") << "stosb" << 16 << "next" << true;
    QTest::newRow("lodsb") << "lodsb" << 16 << "next" << true;
    QTest::newRow("rep movsb") << "rep movsb" << 16 << "next" << true;
    QTest::newRow("out") << "out dx, al" << 16 << "next" << true;
    QTest::newRow("mov es") << "mov es, ax" << 16 << "next" << true;
    QTest::newRow("hlt") << "hlt" << 16 << "next" << true;
    // FF FF encodes no x86 instruction: the middle bits of its ModRM byte, 7, are unused with this
    // opcode. Bytes that can't be decoded count as a possible write.
    QTest::newRow("no instruction") << "db 0FFh, 0FFh" << 16 << "next" << true;
    QTest::newRow("32-bit code: mov to memory") << "mov [ebx], eax" << 32 << "next" << true;
    QTest::newRow("32-bit code: push") << "push eax" << 32 << "pushed" << true;
}

// The instruction as NASM assembles it, stepped from 7C00h to where the row says.
void TestDebuggingCore::stepsThatMayHaveWritten() {
    QFETCH(QString, instruction);
    QFETCH(int, bits);
    QFETCH(QString, after);
    QFETCH(bool, written);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("one.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    // The 16 nops put the label at a fixed distance behind the instruction whatever its length,
    // which is what the case "there" adds below. Jumps and calls need the label to exist; the
    // other rows just carry it along.
    source.write(QStringLiteral("    org 7C00h\n    bits %1\n    %2\n    times 16 nop\nthere:\n")
                     .arg(bits)
                     .arg(instruction)
                     .toUtf8());
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("one.asm")),
             qPrintable(fixture.error()));
    // The instruction is the first line with bytes, ahead of the nops, so the front piece is the
    // instruction. The map is a temporary that lives to the end of this statement, and the size is
    // copied out of it in time.
    const std::uint32_t length = fixture.map().pieces().front().size;
    const std::string bytes = fixture.image().toStdString() + std::string(15, '\x90');

    MachineState before;
    before.eip = 0x7C00;
    before.general[4] = 0x7C00; // ESP
    if (bits == 32) {
        before.control[0] = MachineState::ProtectionEnabled;
        // The attributes have bit 4000h set, the D bit of a code segment, which makes the
        // processor read 32-bit instructions. With protection on but without this bit, the bytes
        // NASM assembled for 32 bits would be decoded as 16-bit code.
        before.segments[0] = {0x08, {0, 0xFFFFFFFF, 0xC09A, true}};
        before.segments[1] = {0x10, {0, 0xFFFFFFFF, 0xC092, true}};
    }
    if (after == QLatin1String("paged"))
        before.control[0] = MachineState::ProtectionEnabled | MachineState::PagingEnabled;
    MachineState state = before;
    // Starts from the plain outcome, the instruction pointer just past the instruction, and the
    // chain below changes at most one thing. For the one-byte inc ax that is 7C01; "there" would
    // be 7C11. In the pushed and far rows the pointer keeps this value, so the other register
    // alone has to give the change away.
    state.eip = 0x7C00 + length;
    if (after == QLatin1String("there"))
        state.eip += 16;
    else if (after == QLatin1String("handler"))
        state.eip = 0x1000;
    else if (after == QLatin1String("pushed"))
        state.general[4] -= 6;
    else if (after == QLatin1String("far"))
        state.segments[0].selector = 0x07C0;
    QCOMPARE(StepMayHaveWritten(bytes, before, state), written);
}

void TestDebuggingCore::mapHoldsEveryByteOnce_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("source");
    // Every program of the suites' fixtures that assembles alone, in one section.
    for (const QString& folder :
         {QStringLiteral("listing"), QStringLiteral("debugging"), QStringLiteral("running")}) {
        // Rows come from the folders, so a source added to one of them is tested without a change
        // here. One that uses several sections, or that doesn't assemble by itself, has to be
        // added to the exceptions below.
        const QDir dir(QStringLiteral(VEXLO_TEST_DATA "/") + folder);
        for (const QString& source : dir.entryList({QStringLiteral("*.asm")}, QDir::Files)) {
            if (source == QLatin1String("sections.asm") ||
                source == QLatin1String("macrosections.asm") ||
                source == QLatin1String("masm.asm") ||
                source == QLatin1String("endless-assembly.asm"))
                continue; // several sections; a source NASM takes hours over
            // The folder is part of the row's name, so sources of the same name in two folders
            // remain distinct in the output and can be run separately.
            QTest::newRow(qPrintable(folder + '/' + source)) << dir.path() << source;
        }
    }
}

// Checked apart from how the map is made: placed where the image is loaded, the program's
// lines cover each byte of the image once, in order, without overlap or gap, each holds the
// image's bytes at its place, and each line is found again at its address.
void TestDebuggingCore::mapHoldsEveryByteOnce() {
    QFETCH(QString, folder);
    QFETCH(QString, source);
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder, source), qPrintable(fixture.error()));
    // A load address of its own, so the addresses in the map must follow the place given to map()
    // and can't simply repeat the origin written in the source. An offset into the image is an
    // address minus this value.
    constexpr std::uint32_t Load = 0x10000;
    const ListingMap map = fixture.map(Load);
    const QByteArray image = fixture.image();
    // Space reserved in the program's one section is in the image too, as zeros.
    std::vector<const PlacedBytes*> pieces;
    // The pointers refer into the map's own list. map is const and lives to the end of the
    // function, so they hold while the pieces are sorted by address; the map's order follows the
    // listing, which sections show can differ.
    for (const PlacedBytes& piece : map.pieces())
        pieces.push_back(&piece);
    std::ranges::sort(pieces, {}, &PlacedBytes::linear);
    std::uint32_t next = Load;
    for (const PlacedBytes* piece : pieces) {
        const QString where =
            QStringLiteral("%1:%2 at %3")
                .arg(QString::fromStdString(piece->source.file.filename().string()))
                .arg(piece->source.line)
                .arg(piece->linear, 0, 16);
        // One comparison finds both errors: a piece that starts above next leaves a gap, one that
        // starts below it overlaps the piece before.
        QVERIFY2(piece->linear == next,
                 qPrintable(where + QStringLiteral(", expected at ") + QString::number(next, 16)));
        // mid stops at the end of the image, so a piece that reaches past it yields fewer bytes
        // than its size. The size check that follows turns this into its own message instead of a
        // puzzling difference in content.
        const QByteArray bytes = image.mid(qsizetype(piece->linear - Load), qsizetype(piece->size));
        QVERIFY2(bytes.size() == qsizetype(piece->size),
                 qPrintable(where + " runs past the image"));
        // For a piece with bytes the image has to begin with them; they may be fewer than the
        // size. Reserved space is compared by counting zeros, which must make up the whole
        // stretch.
        QVERIFY2(piece->reserved ? bytes.count('\0') == bytes.size()
                                 : bytes.startsWith(QByteArray::fromStdString(piece->bytes)),
                 qPrintable(where));
        // Looks up the first address and each seventh after it, whereas golden asks for each byte
        // of its smaller fixtures. A piece of up to seven bytes is asked once.
        for (std::uint32_t at = piece->linear; at < piece->linear + piece->size; at += 7)
            QVERIFY2(map.lineAt(at) == piece->source, qPrintable(where));
        QVERIFY2(map.addressOf(piece->source) <= std::optional(piece->linear), qPrintable(where));
        next = piece->linear + piece->size;
    }
    // The loop proves that the pieces join up, but not that they reach the end. This compares the
    // end of the last one with the size of the image: 512 bytes would have to end at 10200h.
    QCOMPARE(next - Load, std::uint32_t(image.size()));
}

void TestDebuggingCore::loadedImageFound_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("placed"); // as the loader left it in RAM
    QTest::addColumn<qint64>("at");         // -1: not found
    QByteArray program;
    // i * 37 alone would repeat after 256 bytes. The i / 7 term shifts each later round, so the
    // 600 bytes are no repeating pattern and a stretch of them tells where it belongs.
    for (int i = 0; i < 600; ++i)
        program += char((i * 37 + i / 7) & 0xFF);
    QByteArray rewritten = program;
    // The length is given because the text begins with a zero byte, where a conversion from a
    // plain C string would stop.
    rewritten.replace(0, 4, QByteArray("\x00\x10\x34\x12", 4)); // a segment and an entry fixed up
    // Built on the rewritten copy, so this row differs from the file at both ends of the
    // difficulty: four bytes at the head and byte 300, which was 86h and becomes 78h. The search
    // has to bear a difference inside the program, not just at its start.
    QByteArray touched = rewritten;
    touched[300] = 'x';
    QTest::newRow("as it is") << program << program << qint64(0x10000);
    QTest::newRow("its head rewritten") << program << rewritten << qint64(0x10000);
    QTest::newRow("its head and a byte within") << program << touched << qint64(0x10000);
    QTest::newRow("not loaded") << program << QByteArray() << qint64(-1);
    // An image of zeros matches the zeroed RAM in a great many places. The right answer is none at
    // all, even though a copy does lie at 10000h.
    QTest::newRow("too plain to tell")
        << QByteArray(600, '\0') << QByteArray(600, '\0') << qint64(-1);
    QTest::newRow("too short") << program.left(20) << program.left(20) << qint64(-1);
}

// A program a loader put somewhere the layout does not say: found by its bytes, a head the
// loader rewrote allowed for, nothing found for what could be anywhere.
void TestDebuggingCore::loadedImageFound() {
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, placed);
    QFETCH(qint64, at);
    // RAM starts as zeros, and the whole copy goes to 10000h, above the cut one at 8000h. A search
    // from the bottom meets the cut copy first and has to go on past it.
    QByteArray ram(0x20000, '\0');
    // A first copy cut short (a buffer the loader read the first sector into) is passed over.
    ram.replace(0x8000, 100, image.left(100));
    // In the row without a placed program RAM holds just the 100 bytes at 8000h, and these must
    // not be taken for the program.
    if (!placed.isEmpty())
        ram.replace(0x10000, placed.size(), placed);
    const auto found = FindLoadedImage(ram, image);
    QCOMPARE(found ? qint64(*found) : qint64(-1), at);
}

void TestDebuggingCore::registerGroups() {
    // The registers not set here are expected as zeros in the lists below. now starts as a copy of
    // before, so a star in the result marks one of the four assignments that follow or a flag that
    // changed with EFLAGS.
    StubRegisters before;
    before[Register::EFLAGS] = 0x0202; // IF
    before[Register::ESP] = 0x7C00;
    StubRegisters now = before;
    now[Register::EAX] = 0x1234;
    now[Register::EBX] = 0x12345678;
    // 0246h is 0202h with ZF (40h) and PF (4) added. FLAGS, ZF and PF therefore get a star, while
    // IF, set in both, does not.
    now[Register::EFLAGS] = 0x0246; // IF, ZF, PF
    now[Register::CS] = 0xF000;
    // Flattens the groups into one list: the group's name with a colon, then its rows as
    // name=value, with a star for a row that differs from the previous state. Order and grouping
    // are thus compared along with the values.
    const auto shown = [](const MachineState& at, const MachineState& previous) {
        QStringList rows;
        for (const RegisterGroup& group : RegisterGroups(at, previous)) {
            rows << group.name + QLatin1Char(':');
            for (const RegisterRow& row : group.rows)
                rows << row.name + QLatin1Char('=') + row.value +
                            (row.changed ? QStringLiteral("*") : QString());
        }
        return rows;
    };
    // Real mode: 16-bit names, but a register whose high half is not zero by its 32-bit one.
    QCOMPARE(shown(StateOfStub(now), StateOfStub(before)),
             (QStringList{"通用:",   "AX=1234*", "EBX=12345678*", "CX=0000",     "DX=0000",
                          "SI=0000", "DI=0000",  "BP=0000",       "SP=7C00",     "IP=0000",
                          "段:",     "CS=F000*", "DS=0000",       "ES=0000",     "SS=0000",
                          "FS=0000", "GS=0000",  "标志:",         "FLAGS=0246*", "CF=0",
                          "PF=1*",   "AF=0",     "ZF=1*",         "SF=0",        "TF=0",
                          "IF=1",    "DF=0",     "OF=0"}));

    // Protected mode, flat 32-bit code: every register by its 32-bit name, each segment with
    // its cache, the system registers, the control registers with their bits named.
    MachineState real = StateOfStub(now);
    // flat starts as a copy of the real-mode state, and that state is the one compared against.
    // Stars appear just on what is replaced here, which is why the general registers are shown
    // without any.
    MachineState flat = real;
    // The index is the register's number: [0] is CR0 and [3] is CR3. 80000011h is PG, ET and PE,
    // the names expected after the value; 10h in CR4 is PSE.
    flat.control = {0x80000011, 0, 0, 0x1000, 0x10};
    flat.segment(Segment::CS) = {0x0008, {0, 0xFFFFFFFF, 0xC09B, true}};
    // The limit is the offset of the last byte, so 17h covers 24 bytes, or three descriptors of 8.
    flat.gdtr = {0x7C40, 0x17};
    flat.tr = {0x0018, {0x500, 0x67, 0x008B, true}};
    const QStringList rows = shown(flat, real);
    QCOMPARE(rows.mid(0, 3), (QStringList{"通用:", "EAX=00001234", "EBX=12345678"}));
    QVERIFY(rows.contains("EIP=00000000"));
    QVERIFY(rows.contains("CS=0008 基址 00000000 界限 FFFFFFFF 属性 C09B*"));
    QVERIFY(rows.contains("DS=0000 基址 00000000 界限 0000FFFF 属性 0093"));
    const qsizetype system = rows.indexOf("系统:");
    QVERIFY(system > rows.indexOf("GS=0000 基址 00000000 界限 0000FFFF 属性 0093"));
    QCOMPARE(rows.mid(system + 1, 9),
             (QStringList{"GDTR=基址 00007C40 界限 0017*", "IDTR=基址 00000000 界限 0000",
                          "LDTR=0000 基址 00000000 界限 0000FFFF 属性 0000",
                          "TR=0018 基址 00000500 界限 00000067 属性 008B*",
                          "控制:", "CR0=80000011 PE ET PG*", "CR2=00000000", "CR3=00001000*",
                          "CR4=00000010 PSE*"}));
    QCOMPARE(rows.mid(rows.indexOf("标志:") + 1, 1), QStringList{"EFLAGS=00000246"});
    // In protected mode the flags go on past OF with IOPL, NT, RF and VM. The real-mode list above
    // ends at OF, so these four rows must depend on the mode.
    QCOMPARE(rows.mid(rows.size() - 4), (QStringList{"IOPL=0", "NT=0", "RF=0", "VM=0"}));

    // The tips spell out what the values pack.
    const auto tipOf = [&flat, &real](const QString& name) {
        for (const RegisterGroup& group : RegisterGroups(flat, real))
            for (const RegisterRow& row : group.rows)
                if (row.name == name)
                    return row.tip;
        return QString();
    };
    // Selector 0008h splits into index 1 (8 / 8), table bit 0 for the GDT and privilege 0. The
    // attributes C09Bh split into 9Bh, a present, readable code segment that has been accessed,
    // and C0h for the G and D/B bits.
    QCOMPARE(tipOf("CS"), QStringLiteral("选择子 0008：索引 1，GDT，RPL 0\n"
                                         "32 位代码段，可读，已访问；DPL 0；存在；D/B=1；"
                                         "G=1（界限以 4 KB 为单位）"));
    // 8Bh is a present 32-bit TSS marked busy, and neither G nor D/B is set, so the limit counts
    // bytes. Selector 0018h is index 3.
    QCOMPARE(tipOf("TR"),
             QStringLiteral("选择子 0018：索引 3，GDT，RPL 0\n"
                            "32 位 TSS，忙；DPL 0；存在；D/B=0；G=0（界限以字节为单位）"));
    QVERIFY(tipOf("CR0").contains("PG=1 分页"));
    QVERIFY(tipOf("CR0").contains("WP=0 写保护"));
}

void TestDebuggingCore::modeText_data() {
    QTest::addColumn<uint>("cr0");
    QTest::addColumn<uint>("eflags");
    QTest::addColumn<uint>("cs");
    QTest::addColumn<uint>("attributes"); // CS's
    QTest::addColumn<QString>("text");
    // CR0 has ET (10h) but not PE (1), so the mode is real whatever CS holds. The next row adds PE
    // and changes the outcome.
    QTest::newRow("real mode") << 0x10u << 0x2u << 0x7C0u << 0x93u << "实模式";
    QTest::newRow("16-bit protected") << 0x11u << 0x2u << 0x8u << 0x9Bu << "16 位保护模式，CPL 0";
    // The privilege is the low two bits of CS: 1Bh gives 3. The width comes from the attributes:
    // C0FBh has the bit 4000h that 009Bh in the row above lacks.
    QTest::newRow("32-bit, ring 3") << 0x11u << 0x2u << 0x1Bu << 0xC0FBu << "32 位保护模式，CPL 3";
    QTest::newRow("paging") << 0x80000011u << 0x2u << 0x8u << 0xC09Bu
                            << "32 位保护模式，分页，CPL 0";
    // Bit 20000h of EFLAGS is VM. CS is then a paragraph number and no selector, so its low bits
    // say nothing: they are 0 in B800h, and the privilege is 3 all the same.
    QTest::newRow("virtual 8086") << 0x11u << 0x20002u << 0xB800u << 0xF3u << "虚拟 8086，CPL 3";
}

void TestDebuggingCore::modeText() {
    QFETCH(uint, cr0);
    QFETCH(uint, eflags);
    QFETCH(uint, cs);
    QFETCH(uint, attributes);
    QFETCH(QString, text);
    MachineState state;
    state.control[0] = cr0;
    state.eflags = eflags;
    state.segment(Segment::CS).selector = std::uint16_t(cs);
    state.segment(Segment::CS).cache.attributes = std::uint16_t(attributes);
    QCOMPARE(ModeText(state), text);
}

namespace {

// 64 KiB of memory that the tables of a test are written into, read as the machine's would be.
class TestMemory {
public:
    // Lowest byte first, as x86 keeps numbers: put32(0x1004, 0x2003) stores 03 20 00 00. The index
    // isn't checked, so at + 3 must stay below 10000h.
    void put32(std::uint32_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + std::uint32_t(i)] = char(value >> (8 * i));
    }
    // Replaces as many bytes as it writes, so what lies behind keeps its place and the memory its
    // size, as long as the bytes end below 10000h.
    void put(std::uint32_t at, const QByteArray& bytes) {
        m_bytes.replace(at, std::size_t(bytes.size()), bytes.constData(),
                        std::size_t(bytes.size()));
    }
    // The function refers to this object rather than to a copy, so it sees later writes and must
    // not be used after the TestMemory is gone. A read past the end gives an empty string and one
    // across the end a shorter one; the test before substr is there because substr throws for a
    // start beyond the size.
    MemoryReader reader() const {
        return [this](std::uint32_t at, std::uint32_t size) {
            return at >= m_bytes.size() ? std::string() : m_bytes.substr(at, size);
        };
    }

private:
    std::string m_bytes = std::string(0x10000, '\0');
};

} // namespace

void TestDebuggingCore::debugPlan_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dosDebugger");
    QTest::addColumn<QString>("refusal"); // its start; empty: debugged
    const QString debugger = QStringLiteral("/usr/bin/dosbox-debug");
    QTest::newRow("boot sector") << "    org 7C00h\n    mov ax, 1\n    jmp $\n" << debugger << "";
    // Without an org the program has no place of its own to copy itself to, so debugPlan expects
    // it at 7C00h alone. The DOS debugger is left out here, which must not matter to a program
    // that doesn't need it.
    QTest::newRow("other origin") << "    mov ax, 1\n    jmp $\n" << QString() << "";
    QTest::newRow("DOS program") << "    org 100h\n    mov ah, 4Ch\n    int 21h\n"
                                 << debugger << "";
    // The same source as the row before, but with no debugger path. %1 stands for the path of the
    // binary, known once the fixture has assembled; debugPlan fills it in before comparing.
    QTest::newRow("DOS program, no DOSBox debugger")
        << "    org 100h\n    mov ah, 4Ch\n    int 21h\n"
        << QString()
        << "%1 是 DOS 的 .COM 程序，调试它需要带调试器的 DOSBox（dosbox-debug），但找不到它。"
           "请安装软件包 dosbox-debug（sudo apt-get install dosbox-debug）。";
    QTest::newRow("no code") << "    org 7C00h\n; only a comment\n"
                             << debugger << "NASM 的列表文件里没有 ";
    // An origin that is neither 7C00h nor the DOS one. The program is loaded at 7C00h and may move
    // itself to 7A00h, so debugPlan expects its lines at both places.
    QTest::newRow("copies itself to its origin") << "    org 7A00h\n    mov ax, 1\n    jmp $\n"
                                                 << debugger << "";
}

// What 调试 does, decided without a window: the programs and where they are loaded, or why not.
void TestDebuggingCore::debugPlan() {
    QFETCH(QString, source);
    QFETCH(QString, dosDebugger);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("plan.asm")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source.toUtf8());
    file.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("plan.asm")),
             qPrintable(fixture.error()));
    const QString assembled = fixture.path(QStringLiteral("plan.asm"));
    const QString binary = fixture.path(QStringLiteral("plan.bin"));
    const auto origin = MapFileOrigin(fixture.mapText());
    const DebugPlan plan = PlanDebug(assembled, binary, origin, fixture.mapText(), dosDebugger);
    QCOMPARE(plan.refusal.isEmpty(), refusal.isEmpty());
    if (!refusal.isEmpty()) {
        // Compares the beginning, so a row may give the first words of a message and leave the
        // rest open, as "no code" does. The path is put in for %1 first.
        QVERIFY2(plan.refusal.startsWith(QString(refusal).replace("%1", binary)),
                 qPrintable(plan.refusal));
        return;
    }
    // A DOS program goes to DOSBox's debugger, placed where DOS loads it at its first stop.
    const bool dos = origin == 0x100u;
    QCOMPARE(plan.machine, dos ? DebugPlan::Machine::DosBox : DebugPlan::Machine::Qemu);
    if (dos) {
        QVERIFY(plan.programs.programs().empty());
        const ProgramSet placed = DosProgramAt(assembled, fixture.mapText(), 0x1DD0 + 0x100);
        QCOMPARE(placed.entry(), std::optional<std::uint32_t>(0x1ED0));
        QCOMPARE(placed.addressesOf({assembled.toStdString(), 3}),
                 std::vector<std::uint32_t>{0x1ED2});
        return;
    }
    // Where the BIOS loads it, whatever its org; and at its origin as well when that is another
    // place it may copy itself to.
    const bool copied = origin && *origin != 0x7C00 && *origin != 0;
    QCOMPARE(plan.programs.programs().size(), std::size_t(copied ? 2 : 1));
    QCOMPARE(plan.programs.programs().front().loadAddress, 0x7C00u);
    QCOMPARE(plan.programs.entry(), std::optional<std::uint32_t>(0x7C00));
    const SourceLine first{assembled.toStdString(), source.startsWith("    org") ? 2 : 1};
    std::vector<std::uint32_t> places{0x7C00};
    if (copied)
        places.push_back(*origin);
    // For org 7A00h the expected list is 7C00h, then 7A00h: the place where the BIOS loads the
    // program comes first, although it is the higher address.
    QCOMPARE(plan.programs.addressesOf(first), places);
    // NASM's listing gone: the file is named.
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("plan.lst"))));
    // The listing is read when the plan is made, so taking the file away after the first call is
    // enough to make the second one fail. QFAIL covers the case that no exception comes; one of
    // another type would leave the test through QtTest.
    try {
        PlanDebug(assembled, binary, origin, fixture.mapText(), dosDebugger);
        QFAIL("a plan without the listing");
    } catch (const FileError& error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(QStringLiteral("plan.lst")),
                 error.what());
    }
}

void TestDebuggingCore::descriptors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("base");
    QTest::addColumn<uint>("limit");
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<bool>("big");
    // Bytes 0 and 1 give the limit's low part, FFFF, and the low half of byte 6 its top, F:
    // FFFFFh. The high half of byte 6, C, has G set, so the limit counts 4 KiB units and becomes
    // FFFFFFFFh. Attributes join that half with byte 5: C09Ah.
    QTest::newRow("flat 32-bit code, 4 KiB granules")
        << QByteArray::fromHex("FFFF0000009ACF00") << 0u << 0xFFFFFFFFu << 0xC09Au << true;
    QTest::newRow("16-bit data on the text screen, byte granules")
        << QByteArray::fromHex("FF7F00800B920000") << 0xB8000u << 0x7FFFu << 0x0092u << false;
    // 34 12 and the B of 4B make the limit B1234h, left unscaled because G is clear in the 4. The
    // base is put together from 78 56, 34 and, behind the flags, 9A: 9A345678h. Distinct digits
    // show up a byte taken from the wrong place.
    QTest::newRow("base in all four bytes, limit's high nibble")
        << QByteArray::fromHex("3412785634924B9A") << 0x9A345678u << 0xB1234u << 0x4092u << true;
    QTest::newRow("not present") << QByteArray::fromHex("FFFF0000001ACF00") << 0u << 0xFFFFFFFFu
                                 << 0xC01Au << true;
}

void TestDebuggingCore::descriptors() {
    QFETCH(QByteArray, bytes);
    QFETCH(uint, base);
    QFETCH(uint, limit);
    QFETCH(uint, attributes);
    QFETCH(bool, big);
    // The view is given its length because descriptors contain zero bytes, at which a plain C
    // string would end.
    const auto cache = DecodeDescriptor(std::string_view(bytes.constData(), 8));
    QVERIFY(cache);
    QCOMPARE(cache->base, base);
    QCOMPARE(cache->limit, limit);
    QCOMPARE(uint(cache->attributes), attributes);
    QCOMPARE(cache->big(), big);
    QCOMPARE(cache->present(), (attributes & 0x80) != 0);
    // One byte too few gives no descriptor instead of one with a part made up. This is what a read
    // cut off at the end of memory leads to.
    QVERIFY(!DecodeDescriptor(std::string_view(bytes.constData(), 7)));
}

void TestDebuggingCore::transitions_data() {
    QTest::addColumn<uint>("csBefore");
    QTest::addColumn<uint>("trBefore");
    QTest::addColumn<uint>("cs");
    QTest::addColumn<uint>("tr");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0x08u << 0x28u << 0x08u << 0x28u << "";
    // CS changes from 08h to 10h, but the low two bits are 0 in both. A change of segment at the
    // same privilege isn't worth a message.
    QTest::newRow("another ring 0 segment") << 0x08u << 0x28u << 0x10u << 0x28u << "";
    QTest::newRow("down to ring 3") << 0x08u << 0x28u << 0x1Bu << 0x28u << "返回特权级 3（原为 0）";
    QTest::newRow("up through a gate")
        << 0x1Bu << 0x28u << 0x08u << 0x28u << "经门进入特权级 0（原为 3）";
    QTest::newRow("task switch") << 0x08u << 0x28u << 0x08u << 0x30u << "任务切换：TR 0028 → 0030";
    // TR goes from the null selector to its first value. That is a load, as a system does when it
    // starts up, and is worded differently from a switch between two tasks.
    QTest::newRow("the first TR") << 0x08u << 0x00u << 0x08u << 0x28u << "TR 装入 0028";
    QTest::newRow("task switch into ring 3")
        << 0x08u << 0x28u << 0x1Bu << 0x30u << "任务切换：TR 0028 → 0030；返回特权级 3（原为 0）";
}

// What the stop after a change of privilege or of task says of it.
void TestDebuggingCore::transitions() {
    QFETCH(uint, csBefore);
    QFETCH(uint, trBefore);
    QFETCH(uint, cs);
    QFETCH(uint, tr);
    QFETCH(QString, text);
    MachineState before;
    before.control[0] = MachineState::ProtectionEnabled;
    before.segment(Segment::CS).selector = std::uint16_t(csBefore);
    before.tr.selector = std::uint16_t(trBefore);
    // Copying before keeps protection on in both states, so selectors are the sole difference. CPL
    // is read from the low bits of CS, which means nothing in real mode; the last check of this
    // test covers that.
    MachineState now = before;
    now.segment(Segment::CS).selector = std::uint16_t(cs);
    now.tr.selector = std::uint16_t(tr);
    QCOMPARE(TransitionText(before, now), text);
    // Out of real mode is no change of privilege.
    QCOMPARE(TransitionText(MachineState(), now), QString());
}

void TestDebuggingCore::tableEntries_data() {
    QTest::addColumn<QString>("table");    // GDT, LDT or IDT: where the bytes are entry 1
    QTest::addColumn<QByteArray>("bytes"); // as they lie in memory
    // 基址或目标, 界限, 类型, DPL, P, D/B, 使用者, 问题
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("attributes"); // the tip's spelling of them
    // Segments: base and limit scattered over the 8 bytes, the limit scaled by G.
    QTest::newRow("flat 32-bit code, in CS")
        << "GDT" << QByteArray::fromHex("FFFF0000009ACF00")
        << QStringList{"00000000", "FFFFFFFF", "代码段", "0", "1", "1", "CS", ""}
        << "32 位代码段，可读；DPL 0；存在；D/B=1；G=1（界限以 4 KB 为单位）";
    QTest::newRow("code based at 7C00h, byte granular")
        << "GDT" << QByteArray::fromHex("FFFF007C009A4000")
        << QStringList{"00007C00", "0000FFFF", "代码段", "0", "1", "1", "CS", ""}
        << "32 位代码段，可读；DPL 0；存在；D/B=1；G=0（界限以字节为单位）";
    // Limit ABCDh from CD AB, base 12345678h from 78 56, 34 and the last byte 12. F7h is present,
    // DPL 3, and a data segment whose low bits are expand-down, writable and accessed. The LDT
    // rows name no user, because the CS of the test points into the GDT.
    QTest::newRow("16-bit data, expand-down, DPL 3, accessed")
        << "LDT" << QByteArray::fromHex("CDAB785634F70012")
        << QStringList{"12345678", "0000ABCD", "数据段", "3", "1", "0", "", ""}
        << "16 位数据段，可写，向下扩展，已访问；DPL 3；存在；D/B=0；G=0（界限以字节为单位）";
    QTest::newRow("execute-only conforming code")
        << "GDT" << QByteArray::fromHex("FFFF0000009C4000")
        << QStringList{"00000000", "0000FFFF", "代码段", "0", "1", "1", "CS", ""}
        << "32 位代码段，只执行，一致；DPL 0；存在；D/B=1；G=0（界限以字节为单位）";
    QTest::newRow("32-bit TSS, in TR")
        << "GDT" << QByteArray::fromHex("6700000500890000")
        << QStringList{"00000500", "00000067", "TSS", "0", "1", "0", "CS TR", ""}
        << "32 位 TSS；DPL 0；存在；D/B=0；G=0（界限以字节为单位）";
    QTest::newRow("a data segment in TR")
        << "GDT" << QByteArray::fromHex("FFFF00000092CF00")
        << QStringList{"00000000", "FFFFFFFF", "数据段", "0", "1", "1", "CS TR", "TR 只能装入 TSS"}
        << "32 位数据段，可写；DPL 0；存在；D/B=1；G=1（界限以 4 KB 为单位）";
    QTest::newRow("LDT descriptor")
        << "GDT" << QByteArray::fromHex("1F00001000820000")
        << QStringList{"00001000", "0000001F", "LDT", "0", "1", "0", "CS", ""}
        << "LDT；DPL 0；存在；D/B=0；G=0（界限以字节为单位）";
    // Gates: a selector and an offset, the offset's halves at both ends.
    QTest::newRow("32-bit call gate, two parameters")
        << "GDT" << QByteArray::fromHex("3412080002EC4000")
        << QStringList{"0008:00401234", "", "调用门", "3", "1", "", "CS", ""}
        << "32 位调用门；DPL 3；存在";
    QTest::newRow("32-bit interrupt gate")
        << "IDT" << QByteArray::fromHex("507C0800008E0000")
        << QStringList{"0008:00007C50", "", "中断门", "0", "1", "", "", ""}
        << "32 位中断门；DPL 0；存在";
    QTest::newRow("16-bit trap gate, not present")
        << "IDT" << QByteArray::fromHex("0010080000070000")
        << QStringList{"0008:00001000",
                       "",
                       "陷阱门",
                       "0",
                       "0",
                       "",
                       "",
                       "不存在（P=0），使用时引发 #NP"}
        << "16 位陷阱门；DPL 0；不存在";
    QTest::newRow("task gate: a TSS's selector, no offset")
        << "IDT" << QByteArray::fromHex("0000280000850000")
        << QStringList{"0028", "", "任务门", "0", "1", "", "", ""} << "任务门；DPL 0；存在";
    // What the processor would refuse.
    QTest::newRow("a segment in the IDT")
        << "IDT" << QByteArray::fromHex("FFFF0000009ACF00")
        << QStringList{"00000000", "FFFFFFFF",
                       "代码段",   "0",
                       "1",        "1",
                       "",         "IDT 中只能有中断门、陷阱门或任务门，引发 #GP"}
        << "32 位代码段，可读；DPL 0；存在；D/B=1；G=1（界限以 4 KB 为单位）";
    QTest::newRow("a TSS in an LDT")
        << "LDT" << QByteArray::fromHex("6700000500890000")
        << QStringList{"00000500", "00000067", "TSS", "0", "1", "0", "", "LDT 中不能有 TSS"}
        << "32 位 TSS；DPL 0；存在；D/B=0；G=0（界限以字节为单位）";
    QTest::newRow("an interrupt gate in an LDT")
        << "LDT" << QByteArray::fromHex("507C0800008E0000")
        << QStringList{"0008:00007C50", "", "中断门", "0", "1", "", "", "LDT 中不能有中断门"}
        << "32 位中断门；DPL 0；存在";
    QTest::newRow("reserved type")
        << "GDT" << QByteArray::fromHex("FFFF000000800000")
        << QStringList{"00000000", "0000FFFF", "保留类型 0H", "0",
                       "1",        "0",        "CS",          "保留的类型，使用时引发 #GP"}
        << "保留类型 0H；DPL 0；存在；D/B=0；G=0（界限以字节为单位）";
    QTest::newRow("a gate to the null selector") << "GDT" << QByteArray::fromHex("00100000008C0000")
                                                 << QStringList{"0000:00001000",
                                                                "",
                                                                "调用门",
                                                                "0",
                                                                "1",
                                                                "",
                                                                "CS",
                                                                "门的选择子为空，使用时引发 #GP"}
                                                 << "32 位调用门；DPL 0；存在";
    QTest::newRow("all zeros, in CS")
        << "GDT" << QByteArray(8, '\0')
        << QStringList{"", "", "空", "", "", "", "CS", "空描述符，装入时引发 #GP"} << "";
}

// An entry's 8 bytes as the processor's manual lays them out, and what the table view shows of
// them: the decoded fields, who holds its selector, what the processor would refuse.
void TestDebuggingCore::tableEntries() {
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, columns);
    QFETCH(QString, attributes);
    TestMemory memory;
    MachineState state;
    state.control[0] = MachineState::ProtectionEnabled;
    // Selector 08h is entry 1 of the GDT, the entry under test. That is why CS is named as a user
    // in the GDT rows and in none of the others.
    state.segment(Segment::CS).selector = 0x08;
    state.segment(Segment::CS).cache.attributes = 0xC09B;
    // TR holds entry 1 in the rows that say so.
    if (columns.at(6).contains("TR"))
        state.tr.selector = 0x08;
    // A limit of 0Fh covers 16 bytes, two entries, the number expected below. The three tables lie
    // 1000h apart in memory that is otherwise zero, so reading the wrong one finds zeros instead
    // of the row's bytes.
    state.gdtr = {0x1000, 0x0F};
    state.ldtr = {0x0014, {0x2000, 0x0F, 0x0082, true}};
    state.idtr = {0x3000, 0x0F};
    const TableKind kind = table == "GDT"   ? TableKind::Global
                           : table == "LDT" ? TableKind::Local
                                            : TableKind::Interrupt;
    const std::uint32_t base = kind == TableKind::Global  ? 0x1000
                               : kind == TableKind::Local ? 0x2000
                                                          : 0x3000;
    // The bytes go into entry 1, eight bytes past the base, because entry 0 of a GDT is the null
    // descriptor and can't be used for a segment.
    memory.put(base + 8, bytes);
    const DescriptorTable read = ReadDescriptorTable(state, kind, memory.reader(), ProgramSet());
    QCOMPARE(read.unreadable, QString());
    QCOMPARE(read.entries.size(), std::size_t(2));
    const TableEntry& entry = read.entries[1];
    QCOMPARE(entry.linear, base + 8);
    // Columns 0 and 1 are the number and the selector, and the last is the source line; mid(2, 8)
    // takes the eight between them, in the order listed in tableEntries_data.
    QCOMPARE(DescriptorColumns(read, entry).mid(2, 8), columns);
    QCOMPARE(DescriptorColumns(read, entry).first(), kind == TableKind::Interrupt ? "01h" : "1");
    // Selectors split into their parts: the entry's own, a gate's target.
    const QString tip = DescriptorTip(read, entry);
    // The same index gives two selectors: 0008h in the GDT and 000Ch in the LDT, where bit 4 names
    // the table. Entries of an IDT are reached by vector and have no selector.
    if (kind != TableKind::Interrupt)
        QVERIFY2(tip.startsWith(kind == TableKind::Global ? "选择子 0008：索引 1，GDT，RPL 0"
                                                          : "选择子 000C：索引 1，LDT，RPL 0"),
                 qPrintable(tip));
    if (entry.gate && entry.kind != "任务门")
        QVERIFY(tip.contains("目标选择子 " + columns.first().left(4) + "：索引 "));
    QVERIFY2(attributes.isEmpty() || tip.contains(attributes), qPrintable(tip));
    QVERIFY(tip.endsWith(QString::fromLatin1(bytes.toHex(' ').toUpper())));
}

// A GDT that paging maps elsewhere than its physical place: read at its linear base through the
// page walk, its entries lead back to the lines that wrote them; read as if the base were
// physical, it would be zeros.
void TestDebuggingCore::tablesThroughThePageWalk() {
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(QStringLiteral(VEXLO_TEST_DATA "/debugging"), "paged.asm"),
             qPrintable(fixture.error()));
    std::vector<LoadedProgram> loaded;
    loaded.push_back({fixture.map(0x7C00), 0x7C00});
    const ProgramSet programs(std::move(loaded));
    // The optional is read without a test, so paged.asm must keep its gdt label. The address is
    // the one at which the program lies in physical memory.
    const std::uint32_t gdt = *programs.labelAddress("gdt");
    TestMemory memory;
    memory.put(0x7C00, fixture.image());
    // The fixture's own tables: 400000h is the page at 7000h.
    memory.put32(0x9000 + 1 * 4, 0xB000 | 3);
    // Directory entry 1 covers 400000h to 7FFFFFh and names the table at B000h, whose entry 0 maps
    // the first page to 7000h. The 3 in both marks the entry present and writable.
    memory.put32(0xB000, 0x7000 | 3);
    MachineState state;
    state.control[0] = MachineState::ProtectionEnabled | MachineState::PagingEnabled;
    state.control[3] = 0x9000;
    state.segment(Segment::CS).selector = 0x08;
    state.segment(Segment::DS).selector = 0x10;
    // Keeps the offset within the page and swaps the page: a gdt at 7C40h would get the linear
    // base 400C40h. This holds while the label lies between 7000h and 7FFFh. 17h covers three
    // entries.
    state.gdtr = {gdt - 0x7000 + 0x400000, 0x17};
    const DescriptorTable table =
        ReadDescriptorTable(state, TableKind::Global, memory.reader(), programs);
    QCOMPARE(table.unreadable, QString());
    QCOMPARE(table.entries.size(), std::size_t(3));
    const std::filesystem::path file = fixture.path("paged.asm").toStdString();
    QStringList shown;
    for (const TableEntry& entry : table.entries)
        shown << DescriptorColumns(table, entry).join('|');
    QCOMPARE(shown, (QStringList{"0|0000|||空||||||paged.asm 第 41 行",
                                 "1|0008|00000000|FFFFFFFF|代码段|0|1|1|CS||paged.asm 第 42 行",
                                 "2|0010|00000000|FFFFFFFF|数据段|0|1|1|DS||paged.asm 第 43 行"}));
    // Where no entry maps the base, the table says which address.
    state.gdtr.base = 0x800000;
    // 800000h belongs to directory entry 2, which this test doesn't set up, so the walk ends at
    // the first level. The message names the linear base and takes the place of a list of entries.
    QCOMPARE(ReadDescriptorTable(state, TableKind::Global, memory.reader(), programs).unreadable,
             QString("线性地址 00800000 没有映射到物理内存"));
}

// Real mode: the IDT is the vector table, segment:offset per vector, from 0.
void TestDebuggingCore::interruptVectors() {
    TestMemory memory;
    // A vector takes four bytes, offset first: 65 F0 and 00 F0 are F000:F065. Vector 10h is
    // therefore at 40h, and 1Ch at 70h, the address checked last.
    memory.put(0x10 * 4, QByteArray::fromHex("65F000F0"));
    memory.put(0x1C * 4, QByteArray::fromHex("107C0000"));
    // A default MachineState is in real mode, and no IDTR is set up here. The 256 vectors from
    // address 0 are expected all the same.
    const DescriptorTable table =
        ReadDescriptorTable(MachineState(), TableKind::Interrupt, memory.reader(), ProgramSet());
    QCOMPARE(table.name, QString("中断向量表"));
    QCOMPARE(table.entries.size(), std::size_t(256));
    QCOMPARE(DescriptorColumns(table, table.entries[0x10]).mid(0, 5),
             (QStringList{"10h", "", "F000:F065", "", "中断向量"}));
    QCOMPARE(DescriptorColumns(table, table.entries[0x1C])[2], QString("0000:7C10"));
    QCOMPARE(table.entries[0x1C].linear, 0x70u);
}

void TestDebuggingCore::logicalToLinear_data() {
    QTest::addColumn<QString>("mode"); // real, v86, protected
    QTest::addColumn<uint>("segment");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<qint64>("linear"); // -1: none
    QTest::newRow("real: text screen") << "real" << 0xB800u << 0u << qint64(0xB8000);
    // FFFFh * 16 is FFFF0h, and 10h more is 100000h. The sum is kept whole and doesn't wrap round
    // to 0 at 1 MiB.
    QTest::newRow("real: above 1 MiB") << "real" << 0xFFFFu << 0x10u << qint64(0x100000);
    QTest::newRow("virtual 8086") << "v86" << 0x1234u << 0x5u << qint64(0x12345);
    // The GDT at 1000h (limit 27h): null, code based at 10000h, data based at B8000h, one not
    // present, and past the limit; the LDT at 2000h holds one descriptor based at 30000h.
    QTest::newRow("protected: GDT code") << "protected" << 0x08u << 0x20u << qint64(0x10020);
    QTest::newRow("protected: GDT data") << "protected" << 0x10u << 0xA0u << qint64(0xB80A0);
    // 13h is index 2 with 3 in the low two bits. The result is that of 10h: the translation tells
    // where the data is, not whether the program may reach it.
    QTest::newRow("protected: RPL ignored") << "protected" << 0x13u << 0u << qint64(0xB8000);
    QTest::newRow("protected: 32-bit offset")
        << "protected" << 0x08u << 0x00100000u << qint64(0x110000);
    // 04h is index 0 with the table bit set. Entry 0 of an LDT is an ordinary descriptor, unlike
    // the null selector of the next row, so index 0 alone must not be refused.
    QTest::newRow("protected: LDT") << "protected" << 0x04u << 0x10u << qint64(0x30010);
    QTest::newRow("protected: null selector") << "protected" << 0x00u << 0x10u << qint64(-1);
    QTest::newRow("protected: not present") << "protected" << 0x18u << 0u << qint64(-1);
    // 28h would be the sixth descriptor, at 1028h, while the limit of 27h makes 1027h the last
    // byte of the table.
    QTest::newRow("protected: beyond the GDT's limit") << "protected" << 0x28u << 0u << qint64(-1);
}

void TestDebuggingCore::logicalToLinear() {
    QFETCH(QString, mode);
    QFETCH(uint, segment);
    QFETCH(uint, offset);
    QFETCH(qint64, linear);
    TestMemory memory;
    memory.put(0x1008, QByteArray::fromHex("FFFF0000019ACF00"));
    memory.put(0x1010, QByteArray::fromHex("FFFF00800B920000"));
    memory.put(0x1018, QByteArray::fromHex("FFFF00000012CF00"));
    memory.put(0x1020, QByteArray::fromHex("FFFF00000392CF00"));
    memory.put(0x2000, QByteArray::fromHex("FFFF00000392CF00"));
    MachineState state;
    if (mode != "real")
        state.control[0] = MachineState::ProtectionEnabled;
    // Virtual 8086 mode needs the flag on top of protection, which the line above has set for it.
    // Segments then count as in real mode although the GDT is there.
    if (mode == "v86")
        state.eflags = MachineState::Virtual8086Flag;
    state.gdtr = {0x1000, 0x27};
    // The LDT is given through the cached base and limit of LDTR alone, with no descriptor for it
    // in the GDT. A limit of 7 leaves room for one entry.
    state.ldtr.cache.base = 0x2000;
    state.ldtr.cache.limit = 7;
    const auto translated =
        LinearOf(state, Address::logical(std::uint16_t(segment), offset), memory.reader());
    QCOMPARE(translated ? qint64(*translated) : qint64(-1), linear);
}

void TestDebuggingCore::linearToPhysical_data() {
    QTest::addColumn<bool>("paging");
    QTest::addColumn<uint>("cr4");
    QTest::addColumn<uint>("linear");
    QTest::addColumn<qint64>("physical"); // -1: none
    QTest::newRow("no paging: the same") << false << 0u << 0x00401234u << qint64(0x00401234);
    // The page directory at 1000h: entry 1 names the table at 2000h, whose entry 1 maps the page
    // at 5000h and entry 2 nothing; entry 3 is a 4 MiB page at 1C00000h; entry 2 is empty.
    QTest::newRow("4 KiB page") << true << 0u << 0x00401234u << qint64(0x5234);
    QTest::newRow("table entry not present") << true << 0u << 0x00402000u << qint64(-1);
    QTest::newRow("directory entry not present") << true << 0u << 0x00800000u << qint64(-1);
    // 00C12345h has directory index 3, and in a 4 MiB page the remaining 22 bits are the offset:
    // 12345h on top of 1C00000h. No table is read, and PSE in CR4 is what gives the entry this
    // meaning.
    QTest::newRow("4 MiB page with PSE") << true << 0x10u << 0x00C12345u << qint64(0x01C12345);
    QTest::newRow("under PAE, not walked") << true << 0x20u << 0x00401234u << qint64(-1);
}

void TestDebuggingCore::linearToPhysical() {
    QFETCH(bool, paging);
    QFETCH(uint, cr4);
    QFETCH(uint, linear);
    QFETCH(qint64, physical);
    TestMemory memory;
    memory.put32(0x1000 + 1 * 4, 0x2000 | 0x3);
    // 83h is present, writable and, with 80h, the page size bit. The other two entries end in 3
    // and have no size bit, so they lead to a table and to a 4 KiB page.
    memory.put32(0x1000 + 3 * 4, 0x01C00000 | 0x83);
    memory.put32(0x2000 + 1 * 4, 0x5000 | 0x3);
    MachineState state;
    state.control[0] = MachineState::ProtectionEnabled | (paging ? MachineState::PagingEnabled : 0);
    state.control[3] = 0x1000;
    state.control[4] = cr4;
    const auto translated = PhysicalOf(state, linear, memory.reader());
    QCOMPARE(translated ? qint64(*translated) : qint64(-1), physical);
}

void TestDebuggingCore::memoryAddressForms_data() {
    QTest::addColumn<QString>("mode"); // real or protected
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // L linear, P physical, selector:offset; empty: none
    QTest::newRow("selector:offset") << "protected"
                                     << "0008:00000010"
                                     << "0008:00000010";
    QTest::newRow("32-bit offset from a register") << "protected"
                                                   << "ds:esi"
                                                   << "0010:12345678";
    // The register's name sets the width of the offset: si gives the low half of ESI, 5678h, even
    // in 32-bit protected mode, where esi in the row above gives the whole.
    QTest::newRow("16-bit name, 16 bits") << "protected"
                                          << "ds:si"
                                          << "0010:00005678";
    QTest::newRow("32-bit offset, real mode") << "real"
                                              << "0008:00010000"
                                              << "";
    QTest::newRow("32-bit register, real mode") << "real"
                                                << "ds:esi"
                                                << "";
    QTest::newRow("linear, 0x") << "protected"
                                << "0x400000"
                                << "L 00400000";
    QTest::newRow("linear, h") << "protected"
                               << "400000h"
                               << "L 00400000";
    QTest::newRow("physical") << "protected"
                              << "p 0x100000"
                              << "P 00100000";
    QTest::newRow("physical, no blank") << "real"
                                        << "P100000h"
                                        << "P 00100000";
    // The text starts with p, but the label is tried in full before p is taken as the mark of a
    // physical address. Otherwise "ad" would be read as a hex number.
    QTest::newRow("a label before p") << "real"
                                      << "pad"
                                      << "L 00007C00";
    QTest::newRow("p alone") << "real"
                             << "p"
                             << "";
}

// Every form of address the 内存 dock takes, by the space it names.
void TestDebuggingCore::memoryAddressForms() {
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(QString, address);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("pad.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("    org 7C00h\npad:\n    hlt\n");
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("pad.asm")),
             qPrintable(fixture.error()));
    std::vector<LoadedProgram> programs;
    programs.push_back({fixture.map(), 0x7C00});
    MachineState state;
    if (mode == "protected") {
        state.control[0] = MachineState::ProtectionEnabled;
        state.segment(Segment::CS).cache.attributes = 0xC09B;
    }
    state.segment(Segment::DS).selector = 0x10;
    state.general[6] = 0x12345678; // ESI
    // Parsing keeps the selector as it is and translates nothing, which is why ds:esi comes back
    // as 0010:12345678. No descriptor table or memory is needed here.
    const auto parsed = ParseMemoryAddress(text, ProgramSet(std::move(programs)), state);
    QString shown;
    if (parsed && parsed->space == AddressSpace::Logical)
        shown = QStringLiteral("%1:%2")
                    .arg(parsed->segment, 4, 16, QLatin1Char('0'))
                    .arg(parsed->offset, 8, 16, QLatin1Char('0'));
    else if (parsed)
        shown = QStringLiteral("%1 %2")
                    .arg(parsed->space == AddressSpace::Linear ? "L" : "P")
                    .arg(parsed->offset, 8, 16, QLatin1Char('0'));
    // arg writes hex digits in lower case; the expected column has capitals.
    QCOMPARE(shown.toUpper(), address);
}

// xchg bx, bx in 16-bit and in 32-bit code stops; an xchg of other registers does not. In
// 32-bit code xchg ebx, ebx has the bytes 16-bit code's xchg bx, bx has: it stops too.
void TestDebuggingCore::magicBreakpoints() {
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("magic.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    // The first xchg is 87 DB at 7C00, the second two more bytes at 7C02. In 32-bit code xchg bx,
    // bx needs an operand-size prefix, 66 87 DB, three bytes at 7C04, and xchg ebx, ebx is again
    // 87 DB, at 7C07. These are the three addresses expected.
    source.write("    org 7C00h\n    xchg bx, bx\n    xchg bx, cx\n    bits 32\n    xchg bx, bx\n"
                 "    xchg ebx, ebx\n    nop\n");
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("magic.asm")),
             qPrintable(fixture.error()));
    std::vector<LoadedProgram> programs;
    programs.push_back({fixture.map(), 0x7C00});
    QCOMPARE(ProgramSet(std::move(programs)).magicBreakpoints(),
             (std::vector<std::uint32_t>{0x7C00, 0x7C04, 0x7C07}));
}

void TestDebuggingCore::pageWalk_data() {
    QTest::addColumn<uint>("cr4");
    QTest::addColumn<uint>("linear");
    QTest::addColumn<QString>("text");
    // The tables of linearToPhysical.
    QTest::newRow("4 KiB page") << 0u << 0x00401234u
                                << "线性地址 00401234 → 物理地址 00005234\n"
                                   "页目录项 1（物理地址 00001004）= 00002003\n"
                                   "页表项 1（物理地址 00002004）= 00005003";
    QTest::newRow("4 MiB page") << 0x10u << 0x00C12345u
                                << "线性地址 00C12345 → 物理地址 01C12345（4 MB 页）\n"
                                   "页目录项 3（物理地址 0000100C）= 01C00083";
    QTest::newRow("table entry missing") << 0u << 0x00402000u
                                         << "线性地址 00402000 没有映射：\n"
                                            "页目录项 1（物理地址 00001004）= 00002003\n"
                                            "页表项 2（物理地址 00002008）= 00000000，不存在";
    // The walk stops at the directory, so the text has no line for a table entry: without a
    // directory entry there is no table to look in.
    QTest::newRow("directory entry missing")
        << 0u << 0x00800000u
        << "线性地址 00800000 没有映射：\n页目录项 2（物理地址 00001008）= 00000000，不存在";
}

// A linear address typed in the 页表 dock: the entries of its walk, or the one that is missing.
void TestDebuggingCore::pageWalk() {
    QFETCH(uint, cr4);
    QFETCH(uint, linear);
    QFETCH(QString, text);
    TestMemory memory;
    memory.put32(0x1000 + 1 * 4, 0x2000 | 0x3);
    memory.put32(0x1000 + 3 * 4, 0x01C00000 | 0x83);
    memory.put32(0x2000 + 1 * 4, 0x5000 | 0x3);
    MachineState state;
    state.control[0] = MachineState::ProtectionEnabled | MachineState::PagingEnabled;
    state.control[3] = 0x1000;
    state.control[4] = cr4;
    QCOMPARE(PageWalkText(state, linear, WalkPage(state, linear, memory.reader())), text);
}

// What CR3's directory maps: pages that go on together with the same flags make one range.
void TestDebuggingCore::pageMappings() {
    TestMemory memory;
    // The directory entry allows user access (4), the pages below it don't, and the expected user
    // column is 0. An access right needs both levels to grant it.
    memory.put32(0x1000 + 0 * 4, 0x2000 | 0x7);
    memory.put32(0x1000 + 3 * 4, 0x01C00000 | 0x83);
    // Three pages in a row at 5000h; then one where the physical run breaks; one accessed and
    // dirty; a hole; one read-only.
    memory.put32(0x2000 + 0 * 4, 0x5000 | 0x3);
    memory.put32(0x2000 + 1 * 4, 0x6000 | 0x3);
    memory.put32(0x2000 + 2 * 4, 0x7000 | 0x3);
    // Linear page 3 follows page 2, but the frames jump from 7000h to 9000h, so a new range
    // starts. Page 4 does follow page 3 in both respects and is kept apart by its flags: 63h adds
    // accessed (20h) and dirty (40h).
    memory.put32(0x2000 + 3 * 4, 0x9000 | 0x3);
    memory.put32(0x2000 + 4 * 4, 0xA000 | 0x63);
    // Entry 5 is left empty, so the list goes from 4FFFh straight to 6000h. A flag value of 1 is
    // present without writable, the one row with 0 in that column.
    memory.put32(0x2000 + 6 * 4, 0xC000 | 0x1);
    MachineState state;
    state.control[0] = MachineState::ProtectionEnabled | MachineState::PagingEnabled;
    state.control[3] = 0x1000;
    // PSE has to be on for directory entry 3 to be a 4 MiB page. Without it the entry would name a
    // page table at 1C00000h, outside this memory.
    state.control[4] = 0x10;
    QStringList shown;
    for (const PageRange& range : PageMappings(state, memory.reader()))
        shown << PageRangeColumns(range).join('|');
    QCOMPARE(shown, (QStringList{"00000000–00002FFF|00005000|12 KB|1|1|0|0|0",
                                 "00003000–00003FFF|00009000|4 KB|1|1|0|0|0",
                                 "00004000–00004FFF|0000A000|4 KB|1|1|0|1|1",
                                 "00006000–00006FFF|0000C000|4 KB|1|0|0|0|0",
                                 "00C00000–00FFFFFF|01C00000|4 MB|1|1|0|0|0"}));
    // With paging off there is nothing to list, even though CR3 still points to a filled
    // directory.
    state.control[0] = MachineState::ProtectionEnabled;
    QVERIFY(PageMappings(state, memory.reader()).empty());
}

void TestDebuggingCore::memoryAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("linear"); // -1: not an address
    QTest::newRow("segment:offset") << "B800:0000" << qint64(0xB8000);
    QTest::newRow("segment:offset, blanks, lower case") << " b800 : 00a0 " << qint64(0xB80A0);
    QTest::newRow("registers") << "ss:sp" << qint64(0x7BFE);
    // DS is 70h, so the segment begins at 700h and 10h more is 710h. The number after the colon
    // may carry an h, as an address standing alone may.
    QTest::newRow("register and number") << "DS:10h" << qint64(0x710);
    QTest::newRow("linear") << "7C00" << qint64(0x7C00);
    QTest::newRow("linear, h") << "7c00h" << qint64(0x7C00);
    QTest::newRow("linear, 0x") << "0x7C00" << qint64(0x7C00);
    QTest::newRow("label") << "start" << qint64(0x7C00);
    // Read as a number this would be CAFEh. The label is looked up first: three bytes of mov and
    // two nops after 7C00h put it at 7C05h.
    QTest::newRow("label of hex digits wins") << "cafe" << qint64(0x7C05);
    QTest::newRow("equ constant") << "screen" << qint64(0xB8000);
    // The offset needs 17 bits, more than real mode has. It is refused and not cut down to 0,
    // which would show memory nobody asked for.
    QTest::newRow("offset beyond 64 KiB") << "0:10000" << qint64(-1);
    QTest::newRow("unknown word") << "nowhere" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("empty segment") << ":100" << qint64(-1);
}

void TestDebuggingCore::memoryAddress() {
    QFETCH(QString, text);
    QFETCH(qint64, linear);
    QTemporaryDir folder;
    QFile source(folder.filePath(QStringLiteral("labels.asm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(
        "    org 7C00h\nscreen equ 0B8000h\nstart:\n    mov ax, 1\n    nop\n    nop\ncafe:\n"
        "    hlt\n");
    source.close();
    AssembledFixture fixture;
    QVERIFY2(fixture.assemble(folder.path(), QStringLiteral("labels.asm")),
             qPrintable(fixture.error()));
    StubRegisters registers;
    registers[Register::SS] = 0;
    registers[Register::ESP] = 0x7BFE;
    registers[Register::DS] = 0x70;
    std::vector<LoadedProgram> programs;
    programs.push_back({fixture.map(), 0x7C00});
    const MachineState state = StateOfStub(registers);
    const auto parsed = ParseMemoryAddress(text, ProgramSet(std::move(programs)), state);
    // Real mode: nothing needs reading to translate.
    const auto translated = parsed ? LinearOf(state, *parsed, {}) : std::nullopt;
    QCOMPARE(translated ? qint64(*translated) : qint64(-1), linear);
}

void TestDebuggingCore::memoryLines() {
    // The literal is split because a hex escape takes in as many hex digits as follow: \x7FAB
    // would be a single escape. The 18 bytes make one full line of 16 and a second with two.
    const std::string bytes = "Hello, world!\x01\xFF\x7F"
                              "AB";
    // 01, FF and 7F aren't printable and appear as dots. The short second line is filled up with
    // blanks so that its text stands in the same column, and its address is 16 higher.
    QCOMPARE(
        MemoryLines(0xB8000, bytes),
        (QStringList{"B8000  48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 01 FF 7F  Hello, world!...",
                     "B8010  41 42                                            AB"}));
}

// A breakpoint keeps its number until it is deleted and a number is never given twice, so that
// a console line naming one never reaches another.
void TestDebuggingCore::breakpointNumbers() {
    BreakpointList list;
    // Counts the signal for the total at the end. It comes from three adds, one removal, one
    // change each of enabling and condition, and two hits, which makes 8. The calls that name the
    // deleted number 1 fail and must stay silent.
    int changes = 0;
    connect(&list, &BreakpointList::changed, [&changes] { ++changes; });
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.address = Address::linear(0x7E00);
    watch.length = 2;
    QCOMPARE(list.add(Breakpoint{}), 1);
    QCOMPARE(list.add(watch), 2);
    QVERIFY(list.remove(1));
    QVERIFY(!list.remove(1));
    // The next number is 3, though 1 is free again by now.
    QCOMPARE(list.add(Breakpoint{}), 3);
    QVERIFY(list.setEnabled(2, false));
    QVERIFY(list.setCondition(2, "ax == 5"));
    QVERIFY(!list.setEnabled(1, true));
    list.hit(2);
    list.hit(2);
    list.hit(1);
    // Looked up after the changes, to see them together on one entry: two hits, switched off, a
    // condition, and the length it was added with.
    const BreakpointList::Entry* two = list.find(2);
    QVERIFY(two);
    QCOMPARE(two->hits, 2);
    QVERIFY(!two->breakpoint.enabled);
    QCOMPARE(two->breakpoint.condition, QStringLiteral("ax == 5"));
    QCOMPARE(two->breakpoint.length, 2u);
    QCOMPARE(list.entries().size(), size_t(2));
    QCOMPARE(list.entries().front().number, 2);
    QCOMPARE(changes, 8);
}

void TestDebuggingCore::conditions_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<QString>("error"); // empty: it parses
    const QString none;
    QTest::newRow("register") << "ax == 5" << true << none;
    QTest::newRow("not equal") << "ax != 5" << false << none;
    QTest::newRow("memory, segment given") << "[ds:si] == 0" << true << none;
    QTest::newRow("32 and 8 bits") << "eax != 0 && bl == 3" << true << none;
    QTest::newRow("high byte") << "bh == 1 && ah == 0" << true << none;
    // DS:SI+2 is 10012h, where 34 12 lie, lowest byte first: 1234h. With no size given the operand
    // is as wide as the code's words; a byte would have been 34h.
    QTest::newRow("word by default in 16-bit code") << "[si+2] == 1234h" << true << none;
    QTest::newRow("byte") << "byte [ds:si+3] == 0x12" << true << none;
    QTest::newRow("dword ptr") << "dword ptr [si] == 12340000h" << true << none;
    QTest::newRow("displacement back") << "[si+4-2] == 1234h" << true << none;
    // An address built on bp takes SS when no segment is named: 20002h holds 7. In DS the same
    // offset would be 10002h, which reads as 0.
    QTest::newRow("bp reads the stack") << "byte [bp+2] == 7" << true << none;
    QTest::newRow("segment register") << "ds == 1000h && ss == 2000h" << true << none;
    QTest::newRow("orders") << "ax >= 5 && ax <= 5 && ax > 4 && ax < 6" << true << none;
    QTest::newRow("orders false") << "ax < 5 || ax > 5" << false << none;
    QTest::newRow("parentheses") << "(ax == 4 || bl == 3) && (cx < 10)" << true << none;
    // The left part is false and cx is 0, so the whole is true. Were || to bind tighter, the
    // condition would begin with ax == 4 and be false.
    QTest::newRow("&& before ||") << "ax == 4 && bl == 9 || cx == 0" << true << none;
    QTest::newRow("value alone") << "cx" << false << none;
    QTest::newRow("number first") << "0x10 == si" << true << none;
    QTest::newRow("capitals") << "AX == 0005H" << true << none;
    QTest::newRow("one =") << "ax = 5" << false << "条件第 4 个字符处：比较相等要写 ==";
    // Positions count from 1, and a missing part is reported where it would have stood: the text
    // has six characters, so the place is 7. The missing parenthesis in the next row is at 9 for
    // the same reason.
    QTest::newRow("no operand") << "ax == " << false << "条件第 7 个字符处：缺少操作数";
    QTest::newRow("no right parenthesis") << "(ax == 5" << false << "条件第 9 个字符处：缺少右括号";
    QTest::newRow("unknown register") << "zx == 1" << false << "条件第 1 个字符处：“zx”不是寄存器";
    QTest::newRow("byte register in an address")
        << "[ds:al] == 1" << false << "条件第 5 个字符处：al 不能用在地址里";
    QTest::newRow("bad number") << "ax == 12g" << false << "条件第 7 个字符处：“12g”不是数";
    QTest::newRow("trailing") << "ax == 5 5" << false << "条件第 9 个字符处：多余的“5”";
    QTest::newRow("size without address")
        << "byte ax == 1" << false << "条件第 6 个字符处：byte 后面要有 [地址]";
    QTest::newRow("unclosed address") << "[si == 0" << false << "条件第 5 个字符处：地址缺少 ]";
}

// Parsed once and evaluated on a real-mode machine: DS = 1000h with 00 00 34 12 at DS:SI,
// SS = 2000h with 07 at SS:BP+2.
void TestDebuggingCore::conditions() {
    QFETCH(QString, condition);
    QFETCH(bool, holds);
    QFETCH(QString, error);
    // Filled in on failure and expected to stay empty otherwise, so one comparison covers both
    // kinds of row. A row with an error ends early, since there is no condition to evaluate.
    QString reason;
    const auto parsed = BreakCondition::parse(condition, &reason);
    QCOMPARE(reason, error);
    QCOMPARE(parsed.has_value(), error.isEmpty());
    if (!parsed)
        return;
    MachineState state;
    state.general[0] = 5;      // EAX
    state.general[1] = 0;      // ECX
    state.general[3] = 0x0103; // EBX
    state.general[5] = 0;      // EBP
    state.general[6] = 0x10;   // ESI
    // Selector and cache are both set because the test builds the state field by field, and
    // nothing here derives one from the other. Naming std::pair in the first element gives the
    // list its type, so the second can do with bare braces.
    for (const auto& [segment, value] : {std::pair{Segment::DS, 0x1000}, {Segment::SS, 0x2000}}) {
        state.segment(segment).selector = static_cast<std::uint16_t>(value);
        state.segment(segment).cache = RealModeSegment(static_cast<std::uint16_t>(value));
    }
    // Returns as many bytes as asked for, zeros except at three addresses: DS:SI is 1000h * 16 +
    // 10h, so the 34 12 lie at SI+2 and SI+3, and SS:BP+2 is 20002h.
    const MemoryReader memory = [](std::uint32_t at, std::uint32_t size) {
        std::string bytes(size, '\0');
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t byte = at + i;
            bytes[i] = byte == 0x10012   ? '\x34'
                       : byte == 0x10013 ? '\x12'
                       : byte == 0x20002 ? '\x07'
                                         : '\0';
        }
        return bytes;
    };
    QCOMPARE(parsed->holds(state, memory), holds);
}

void TestDebuggingCore::watchPieces_data() {
    using Pieces = WatchPieceList;
    QTest::addColumn<std::uint32_t>("linear");
    QTest::addColumn<std::uint32_t>("length");
    QTest::addColumn<Pieces>("pieces");
    QTest::newRow("aligned word") << 0x7E00u << 2u << Pieces{{0x7E00, 2}};
    // 7E01h is odd and allows one byte. At 7E02h three bytes remain and the address allows two; at
    // 7E04h the address would allow four, but one byte is left. The piece is the smaller of what
    // alignment and remainder permit.
    QTest::newRow("unaligned") << 0x7E01u << 4u << Pieces{{0x7E01, 1}, {0x7E02, 2}, {0x7E04, 1}};
    QTest::newRow("across a page") << 0x0FFEu << 4u << Pieces{{0x0FFE, 2}, {0x1000, 2}};
    QTest::newRow("two pages") << 0x1000u << 0x2000u << Pieces{{0x1000, 0x1000}, {0x2000, 0x1000}};
    // The range ends at 2^32, which a 32-bit number holds as 0. A split that compared addresses
    // with that end would come out wrong, so this row needs the remaining length to be counted
    // instead.
    QTest::newRow("top of memory") << 0xFFFFFFFEu << 2u << Pieces{{0xFFFFFFFE, 2}};
}

// A range as the stub's watchpoints: aligned powers of two inside a page, nothing left out.
void TestDebuggingCore::watchPieces() {
    using Pieces = WatchPieceList;
    QFETCH(std::uint32_t, linear);
    QFETCH(std::uint32_t, length);
    QFETCH(Pieces, pieces);
    QCOMPARE(WatchPieces(linear, length), pieces);
}

void TestDebuggingCore::watchHits_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("type"); // 0: none
    QTest::addColumn<std::uint32_t>("address");
    QTest::newRow("write") << "T05thread:01;watch:7e00;" << 2 << 0x7E00u;
    // The key contains "watch", so a search for that word alone would report a write. Keys have to
    // be compared whole. The thread id here is in the form with a process, which has to be passed
    // over.
    QTest::newRow("read") << "T05thread:p01.01;rwatch:1000;" << 3 << 0x1000u;
    QTest::newRow("access first") << "T05awatch:7bfe;thread:01;" << 4 << 0x7BFEu;
    QTest::newRow("breakpoint") << "T05thread:01;" << 0 << 0u;
    // An S reply of GDB's remote protocol carries a signal and no key and value pairs, so it can't
    // name a watchpoint.
    QTest::newRow("signal only") << "S05" << 0 << 0u;
    // z is no hex digit. The number is refused as a whole rather than read up to there, which
    // would give 7E0h, an address the stub didn't send.
    QTest::newRow("bad address") << "T05watch:7e0z;" << 0 << 0u;
}

// What a stop reply says of the watchpoint that stopped the program.
void TestDebuggingCore::watchHits() {
    QFETCH(QString, reply);
    QFETCH(int, type);
    QFETCH(std::uint32_t, address);
    const auto hit = WatchHitOf(reply.toStdString());
    QCOMPARE(hit.has_value(), type != 0);
    // The value is put in parentheses because the comma between its braces would split it into two
    // macro arguments. The types 2, 3 and 4 are write, read and access, the numbers of GDB's Z
    // packets.
    if (hit)
        QCOMPARE(*hit, (StubWatchHit{static_cast<StubWatch::Type>(type), address}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, so moc's output has to be included below it, or the Q_OBJECT functions would have no
// definition.
QTEST_GUILESS_MAIN(TestDebuggingCore)
#include "tst_debugging_core.moc"
