/*
 * Checks the breakpoint code that needs no window: reading and writing addresses, naming
 * breakpoints, measuring the data behind an assembler label, and the table model over the list.
 * The text tests are driven by rows from their _data functions. The model tests each build a
 * BreakpointList, then a BreakpointModel over it, and change one to see the other follow. Line
 * breakpoints come in through setLines and sit above the list's entries; changes to them go out as
 * signals, while changes to entries go to the list. Row positions therefore shift with the number
 * of lines, but an entry's own number does not.
 */
#include "debugging/BreakpointList.h"
#include "debugging/BreakpointModel.h"
#include "debugging/BreakpointText.h"
#include "debugging/DataLabel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// An empty ah is not the same as AH 0: in the place texts below it gives "int 13h", while 2 gives
// "int 13h, AH=02h".
Breakpoint Interrupt(std::uint8_t vector, std::optional<std::uint8_t> ah) {
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Interrupt;
    breakpoint.vector = vector;
    breakpoint.ah = ah;
    return breakpoint;
}

Breakpoint Watch(Address address, std::uint32_t length, Breakpoint::Access access) {
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Watch;
    breakpoint.address = address;
    breakpoint.length = length;
    breakpoint.access = access;
    return breakpoint;
}

// A cell without data and one with an empty text both come back as an empty string here.
QString Cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.index(row, column).data(role).toString();
}

} // namespace

// Qt Test pairs each test with the slot of the same name plus _data, where there is one. Each
// model test makes its own list and model, so entry numbers start from 1 again.
class TestBreakpointsCore : public QObject {
    Q_OBJECT
private slots:
    void addressTexts_data();
    void addressTexts();
    void placeTexts_data();
    void placeTexts();
    void dataLabels_data();
    void dataLabels();
    void rowsOfEveryKind();
    void editingConditionsAndEnabling();
    void deleting();
    void followingTheMargins();
    void hitsResetAndTheRowsStay();
};

// A row gives either the address expected or, with nullopt, the message expected in why. For an
// accepted text why stays empty and is not looked at.
void TestBreakpointsCore::addressTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Address>>("address");
    QTest::addColumn<QString>("why");
    const auto row = [](const char* name, const QString& text, std::optional<Address> address,
                        const QString& why = {}) {
        QTest::newRow(name) << text << address << why;
    };
    row("segment:offset", "0000:7C00", Address::logical(0, 0x7C00));
    // Blanks around the text and around the colon are dropped, and either half may carry its own
    // prefix or suffix. The pair is kept as written: 07C0:0010 does not turn into the linear
    // 7C10h.
    row("with h and 0x", " 07c0h : 0x0010 ", Address::logical(0x7C0, 0x10));
    row("selector and 32-bit offset", "0008:00100000", Address::logical(8, 0x100000));
    row("linear with h", "7C00h", Address::linear(0x7C00));
    row("linear with 0x", "0x7c00", Address::linear(0x7C00));
    row("linear bare", "B8000", Address::linear(0xB8000));
    row("linear as shown", "线性 00007C00", Address::linear(0x7C00));
    row("physical p", "p 0x7c00", Address::physical(0x7C00));
    row("physical P with h", "P 100000h", Address::physical(0x100000));
    row("physical in Chinese", "物理 7C00h", Address::physical(0x7C00));
    row("physical in Chinese, no space", "物理7C00h", Address::physical(0x7C00));
    row("empty", "  ", std::nullopt, "请输入地址。");
    row("not hexadecimal", "7G00", std::nullopt, "“7G00”不是十六进制数。");
    row("an octal suffix", "100q", std::nullopt, "“100q”不是十六进制数。");
    row("a label is not an address here", "start", std::nullopt, "“start”不是十六进制数。");
    row("over 32 bits", "1234567890", std::nullopt, "“1234567890”超出 32 位。");
    row("segment over 16 bits", "10000:0000", std::nullopt, "段或选择子“10000”超出 16 位。");
    // With a half missing the message quotes the whole text; with a bad half, as in the zz row, it
    // quotes that half alone.
    row("no offset", "0000:", std::nullopt, "“0000:”缺少偏移。");
    row("no segment", ":7C00", std::nullopt, "“:7C00”缺少段或选择子。");
    row("bad offset", "0000:zz", std::nullopt, "“zz”不是十六进制数。");
    row("physical segment:offset", "p 0000:7C00", std::nullopt, "物理地址不能写成 段:偏移。");
    row("physical without a number", "物理", std::nullopt, "缺少数值。");
    row("only h", "h", std::nullopt, "“h”不是十六进制数。");
}

// Whether a text was accepted is compared first, so that the branch on the expected address can
// use *parsed. An accepted text also goes through BreakpointAddressText and back, so the marks it
// was typed with may change but the address may not.
void TestBreakpointsCore::addressTexts() {
    QFETCH(QString, text);
    QFETCH(std::optional<Address>, address);
    QFETCH(QString, why);
    QString told;
    const auto parsed = ParseBreakpointAddress(text, &told);
    QCOMPARE(parsed.has_value(), address.has_value());
    if (address) {
        QVERIFY(parsed == address);
        // What the dock shows reads back as the same address.
        QString again;
        QVERIFY(ParseBreakpointAddress(BreakpointAddressText(*parsed), &again) == address);
    } else {
        QCOMPARE(told, why);
    }
}

// The local breakpoints are changed and reused between rows; this works because each row stores a
// copy of the value when it is streamed in.
void TestBreakpointsCore::placeTexts_data() {
    QTest::addColumn<Breakpoint>("breakpoint");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("place");
    Breakpoint address;
    address.address = Address::logical(0, 0x7C00);
    QTest::newRow("logical") << address << "地址"
                             << "0000:7C00";
    address.address = Address::logical(8, 0x100000);
    QTest::newRow("32-bit offset") << address << "地址"
                                   << "0008:00100000";
    address.address = Address::linear(0x7C00);
    QTest::newRow("linear") << address << "地址"
                            << "线性 00007C00";
    address.address = Address::physical(0x7C00);
    QTest::newRow("physical") << address << "地址"
                              << "物理 00007C00";
    QTest::newRow("int") << Interrupt(0x13, std::nullopt) << "中断"
                         << "int 13h";
    QTest::newRow("int with AH") << Interrupt(0x13, 2) << "中断"
                                 << "int 13h, AH=02h";
    QTest::newRow("int 1Ah") << Interrupt(0x1A, 0) << "中断"
                             << "int 1Ah, AH=00h";
    Breakpoint mode;
    mode.kind = Breakpoint::Kind::ModeChange;
    mode.mode = Breakpoint::Mode::Protected;
    QTest::newRow("to protected") << mode << "模式切换"
                                  << "实模式 → 保护模式";
    mode.mode = Breakpoint::Mode::Real;
    QTest::newRow("to real") << mode << "模式切换"
                             << "保护模式 → 实模式";
    mode.mode = Breakpoint::Mode::PagingOn;
    QTest::newRow("paging on") << mode << "模式切换"
                               << "开启分页";
    mode.mode = Breakpoint::Mode::PagingOff;
    QTest::newRow("paging off") << mode << "模式切换"
                                << "关闭分页";
    mode.mode = Breakpoint::Mode::Any;
    QTest::newRow("any change") << mode << "模式切换"
                                << "任意模式切换";
    // The end shown is the last byte covered, 7C10h + 2 - 1 = 7C11h, not the one after it.
    QTest::newRow("watch write") << Watch(Address::linear(0x7C10), 2, Breakpoint::Access::Write)
                                 << "监视写入"
                                 << "线性 00007C10–00007C11（2 字节）";
    QTest::newRow("watch read") << Watch(Address::physical(0xB8000), 1, Breakpoint::Access::Read)
                                << "监视读取"
                                << "物理 000B8000–000B8000（1 字节）";
    // A watch on a label leaves the address empty; the place is made of the label, the file's name
    // without its directories, and the length, 16 bytes here.
    Breakpoint label = Watch(Address{}, 16, Breakpoint::Access::Any);
    label.file = "/home/student/boot/hello.asm";
    label.label = "buffer";
    QTest::newRow("watch a label") << label << "监视访问"
                                   << "buffer（hello.asm，16 字节）";
}

void TestBreakpointsCore::placeTexts() {
    QFETCH(Breakpoint, breakpoint);
    QFETCH(QString, kind);
    QFETCH(QString, place);
    QCOMPARE(BreakpointKindText(breakpoint), kind);
    QCOMPARE(BreakpointPlaceText(breakpoint), place);
}

// Each row asks for the label at a 0-based line and column and gives the name and the number of
// bytes expected.
void TestBreakpointsCore::dataLabels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("label"); // empty: none
    QTest::addColumn<int>("length");
    // The rows below refer to these lines by the numbers on the right, so a line put in the middle
    // shifts the rows for the lines after it. The doubled backslashes in the text line reach the
    // parser as the assembler's own escapes, not as a line end.
    const QString source = "start:  mov ax, [count]\n"      // 0
                           "        jmp $\n"                // 1
                           "count dw 0\n"                   // 2
                           "buffer: times 16 db 0\n"        // 3
                           "msg db 'hi',0 ; 'x', comment\n" // 4
                           "table dd 1, 2, 3\n"             // 5
                           "big dq 0\n"                     // 6
                           "pad times 510-($-$$) db 0\n"    // 7
                           "words dw 'abc'\n"               // 8
                           "stack resb 64\n"                // 9
                           "grid times 4 dw 1, 2\n"         // 10
                           "lone:\n"                        // 11
                           "        ; the bytes follow\n"   // 12
                           "        db 1, 2, 3\n"           // 13
                           "text db `a\\n\\x41`, 0\n"       // 14
                           "hex times 10h db 0\n"           // 15
                           "len equ $ - text\n"             // 16
                           "main:\n"                        // 17
                           ".local db 5, 6\n"               // 18
                           "        mov al, [.local]\n"     // 19
                           "code:   mov bx, ax\n"           // 20
                           "tight:times 4 dd 0\n";          // 21
    const auto row = [&](const char* name, int line, int column, const QString& label, int length) {
        QTest::newRow(name) << source << line << column << label << length;
    };
    row("dw", 2, 2, "count", 2);
    row("times N db", 3, 0, "buffer", 16);
    // Two characters and the zero make 3. The quotes and the comma after the semicolon belong to a
    // comment and must not be counted.
    row("string and a byte", 4, 1, "msg", 3);
    row("three dd", 5, 5, "table", 12);
    row("dq", 6, 0, "big", 8);
    // The count is an expression rather than a plain number, so only one db element is counted, 1
    // byte.
    row("times with an expression: one element", 7, 1, "pad", 1);
    // Three characters take 3 bytes, filled up to whole words of 2: 4.
    row("a string in words, rounded up", 8, 0, "words", 4);
    row("resb", 9, 0, "stack", 64);
    // Four repeats of two words: 4 * 2 * 2 = 16.
    row("times over items", 10, 0, "grid", 16);
    row("a label alone before its data", 11, 2, "lone", 3);
    // The letter, the two escapes and the zero are one byte each: 4.
    row("backquoted escapes", 14, 0, "text", 4);
    row("hexadecimal times", 15, 0, "hex", 16);
    row("a use of the label", 0, 19, "count", 2);
    // Column 5 is just behind the last letter of count, which fills columns 0 to 4, and still
    // belongs to it.
    row("end of the word", 2, 5, "count", 2);
    row("local label named in full", 18, 3, "main.local", 2);
    row("local label used", 19, 19, "main.local", 2);
    row("the directive itself", 2, 7, "", 0);
    row("an equ", 16, 1, "", 0);
    row("a code label", 20, 1, "", 0);
    row("a label before code", 0, 2, "", 0);
    row("a register", 0, 13, "", 0);
    row("a number", 3, 15, "", 0);
    row("white space", 1, 3, "", 0);
    // The next line holds data, but under a label of its own, .local, so its bytes are not given
    // to main.
    row("a label alone before code", 17, 1, "", 0);
    row("no space after the colon", 21, 1, "tight", 16);
    row("past the text", 40, 0, "", 0);
    // As the editor holds it, with CRLF.
    QString crlf = source;
    crlf.replace("\n", "\r\n");
    QTest::newRow("string, CRLF") << crlf << 4 << 1 << "msg" << 3;
    QTest::newRow("times over items, CRLF") << crlf << 10 << 0 << "grid" << 16;
    QTest::newRow("a label alone, CRLF") << crlf << 11 << 2 << "lone" << 3;
}

void TestBreakpointsCore::dataLabels() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, label);
    QFETCH(int, length);
    const auto found = DataLabelAt(text, line, column);
    if (label.isEmpty()) {
        // The message names a label found by mistake. The condition inside it avoids reading found
        // when it is empty, since the message can be built even if the check passes.
        QVERIFY2(!found, qPrintable(found ? found->label : QString()));
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->label, label);
    QCOMPARE(found->length, std::uint32_t(length));
}

// The lines first, then the list's entries by number, each kind with its texts.
void TestBreakpointsCore::rowsOfEveryKind() {
    // The model is made while the list is empty, so the entries below have to reach it as they are
    // added.
    BreakpointList list;
    BreakpointModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Breakpoint address;
    address.address = Address::logical(0, 0x7C00);
    address.condition = "ax == 5";
    list.add(address);
    list.add(Interrupt(0x13, 2));
    Breakpoint mode;
    mode.kind = Breakpoint::Kind::ModeChange;
    mode.mode = Breakpoint::Mode::Protected;
    list.add(mode);
    list.add(Watch(Address::linear(0x7C10), 2, Breakpoint::Access::Write));
    // 4 is the entry's number, given from 1 in the order of adding, and not a row; it is the
    // watch.
    list.hit(4);
    QObject document;
    // Each line gives its document, path, 0-based line and whether it is enabled. The third has
    // neither document nor path and is shown as unsaved.
    model.setLines({{&document, "/src/boot.asm", 4, true},
                    {&document, "/src/boot.asm", 9, false},
                    {nullptr, QString(), 0, true}});
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), 6);
    const QStringList headers{"启用", "编号", "类型", "位置", "条件", "命中"};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                 headers[column]);

    QCOMPARE(Cell(model, 0, BreakpointModel::KindColumn), QString("行"));
    QCOMPARE(Cell(model, 0, BreakpointModel::PlaceColumn), QString("boot.asm:5"));
    QCOMPARE(Cell(model, 0, BreakpointModel::PlaceColumn, Qt::ToolTipRole),
             QString("/src/boot.asm"));
    QCOMPARE(Cell(model, 0, BreakpointModel::NumberColumn), QString());
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(Cell(model, 2, BreakpointModel::PlaceColumn), QString("（未保存）:1"));

    const QStringList kinds{"地址", "中断", "模式切换", "监视写入"};
    const QStringList places{"0000:7C00", "int 13h, AH=02h", "实模式 → 保护模式",
                             "线性 00007C10–00007C11（2 字节）"};
    // The entries start at row 3, after the three lines, so row 3 + at holds number at + 1: row 6
    // is number 4.
    for (int at = 0; at < 4; ++at) {
        const int row = 3 + at;
        QCOMPARE(Cell(model, row, BreakpointModel::NumberColumn), QString::number(at + 1));
        QCOMPARE(Cell(model, row, BreakpointModel::KindColumn), kinds[at]);
        QCOMPARE(Cell(model, row, BreakpointModel::PlaceColumn), places[at]);
        QCOMPARE(model.index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
    QCOMPARE(Cell(model, 3, BreakpointModel::ConditionColumn), QString("ax == 5"));
    QCOMPARE(Cell(model, 6, BreakpointModel::HitsColumn), QString("1"));
    QCOMPARE(Cell(model, 3, BreakpointModel::HitsColumn), QString("0"));
    QVERIFY(model.lineAt(2) && !model.entryAt(2));
    QVERIFY(model.entryAt(3) && !model.lineAt(3));
    QCOMPARE(model.entryAt(6)->number, 4);
}

// A condition is edited in place on the list's rows only; enabling goes to the list, or is
// asked of the margins for a line, whose row shows it at once.
void TestBreakpointsCore::editingConditionsAndEnabling() {
    BreakpointList list;
    BreakpointModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.add(Interrupt(0x10, std::nullopt));
    QObject document;
    model.setLines({{&document, "/src/boot.asm", 4, true}});
    const QModelIndex lineCondition = model.index(0, BreakpointModel::ConditionColumn);
    const QModelIndex condition = model.index(1, BreakpointModel::ConditionColumn);
    QVERIFY(!(model.flags(lineCondition) & Qt::ItemIsEditable));
    QVERIFY(model.flags(condition) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(1, BreakpointModel::PlaceColumn)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    // setData refuses by itself too, so a caller that ignores the flags cannot put a condition on
    // a line.
    QVERIFY(!model.setData(lineCondition, "ax == 1", Qt::EditRole));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(condition, " ah == 0Eh ", Qt::EditRole));
    QCOMPARE(list.entries().front().breakpoint.condition, QString("ah == 0Eh"));
    QCOMPARE(condition.data().toString(), QString("ah == 0Eh"));
    QVERIFY(!changed.isEmpty());

    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!list.entries().front().breakpoint.enabled);

    std::vector<std::pair<MarginLine, bool>> asked;
    connect(&model, &BreakpointModel::lineEnableAsked,
            [&](const MarginLine& line, bool enabled) { asked.emplace_back(line, enabled); });
    // Row 1 was already disabled above, so of the two rows only the line leads to a request.
    model.enable({0, 1}, false);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked.front().first.line, 4);
    QCOMPARE(asked.front().first.document, &document);
    QVERIFY(!asked.front().second);
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Already so: nothing is asked again.
    model.enable({0}, false);
    QCOMPARE(asked.size(), std::size_t(1));
    // Now both are off: the line leads to the second request, and the entry is changed in the list
    // without one.
    model.enable({0, 1}, true);
    QCOMPARE(asked.size(), std::size_t(2));
    QVERIFY(asked.back().second);
    QVERIFY(list.entries().front().breakpoint.enabled);
}

void TestBreakpointsCore::deleting() {
    BreakpointList list;
    BreakpointModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // These get the numbers 1 to 3; under the two lines they take rows 2 to 4.
    for (std::uint8_t vector : {0x10, 0x13, 0x16})
        list.add(Interrupt(vector, std::nullopt));
    QObject document;
    model.setLines({{&document, "/a.asm", 1, true}, {&document, "/a.asm", 7, true}});
    std::vector<int> removedLines;
    connect(&model, &BreakpointModel::lineRemovalAsked,
            [&](const MarginLine& line) { removedLines.push_back(line.line); });

    // The second line and int 13h: the rows that stay keep their order.
    model.remove({1, 3, 3});
    QCOMPARE(removedLines, std::vector<int>{7});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(Cell(model, 0, BreakpointModel::PlaceColumn), QString("a.asm:2"));
    QCOMPARE(Cell(model, 1, BreakpointModel::PlaceColumn), QString("int 10h"));
    QCOMPARE(Cell(model, 2, BreakpointModel::PlaceColumn), QString("int 16h"));
    QCOMPARE(list.entries().size(), std::size_t(2));
    // Number 2 is gone while two entries are left: 10h and 16h keep 1 and 3, and are not numbered
    // anew.
    QVERIFY(!list.find(2));

    model.removeAll();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(list.entries().empty());
    QCOMPARE(removedLines, (std::vector<int>{7, 1}));
}

// The margins tell the lines as they change: a line moved or enabled changes its row in
// place (a selection stays), a breakpoint set or gone resets the rows.
void TestBreakpointsCore::followingTheMargins() {
    BreakpointList list;
    BreakpointModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.add(Interrupt(0x21, 0x09));
    QObject first;
    QObject second;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setLines({{&first, "/a.asm", 2, true}, {&second, "/b.asm", 0, true}});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(Cell(model, 1, BreakpointModel::PlaceColumn), QString("b.asm:1"));

    // Two rows change, the first by its line and the second by its state, yet they are told in a
    // single dataChanged.
    model.setLines({{&first, "/a.asm", 5, true}, {&second, "/b.asm", 0, false}});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(Cell(model, 0, BreakpointModel::PlaceColumn), QString("a.asm:6"));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    model.setLines({{&first, "/a.asm", 5, true}, {&second, "/b.asm", 0, false}});
    QCOMPARE(changes.size(), 1);

    model.setLines({{&second, "/b.asm", 0, false}});
    QCOMPARE(resets.size(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(Cell(model, 1, BreakpointModel::PlaceColumn), QString("int 21h, AH=09h"));
    // With no lines left the entry is the only row; setLines leaves the list alone.
    model.setLines({});
    QCOMPARE(model.rowCount(), 1);
}

// A hit changes its row in place; a new session's reset of the hits keeps every entry.
void TestBreakpointsCore::hitsResetAndTheRowsStay() {
    BreakpointList list;
    BreakpointModel model(list);
    list.add(Interrupt(0x13, std::nullopt));
    list.add(Watch(Address::linear(0x500), 4, Breakpoint::Access::Any));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy listChanges(&list, &BreakpointList::changed);
    list.hit(2);
    list.hit(2);
    QCOMPARE(Cell(model, 1, BreakpointModel::HitsColumn), QString("2"));
    list.resetHits();
    QCOMPARE(Cell(model, 1, BreakpointModel::HitsColumn), QString("0"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.rowCount(), 2);
    // Two hits and one reset that had something to clear: three signals.
    QCOMPARE(listChanges.size(), 3);
    // No hits to reset: nothing changes.
    list.resetHits();
    QCOMPARE(listChanges.size(), 3);
}

// The model needs no widgets, so a QCoreApplication is enough to run these tests.
QTEST_GUILESS_MAIN(TestBreakpointsCore)
#include "tst_breakpoints_core.moc"
