#include "debugging/DebugMargins.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/MemoryDock.h"
#include "debugging/PageTablesDock.h"
#include "debugging/RegistersDock.h"
#include "documents/DocumentList.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "running/RunPerspective.h"
#include "settings/Config.h"
#include "support/DebugStops.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Workspace.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

// Booting and stepping under a loaded machine; never a measure of speed.
constexpr int StopTimeout = 30000;

// The register dock's row of that name: its value, or its tip.
QString RegisterShown(const TForm1& form, const QString& name, int role = Qt::DisplayRole) {
    const QAbstractItemModel* model = form.Debugging->registersDock()->view()->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name)
                return model->index(row, role == Qt::DisplayRole ? 1 : 0, parent)
                    .data(role)
                    .toString();
    }
    return {};
}

} // namespace

// The machine's registers and tables in the debugger's docks, at stops in protected mode of
// real QEMU.
class TestMachineTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registersInProtectedMode();
    void tablesBesideTheirLines_data();
    void tablesBesideTheirLines();
    void pageTablesOfTheMachine();
    void memoryBySpace();
    void xchgBxBxStops_data();
    void xchgBxBxStops();
    void privilegeChangesNamed();
    void runTellsTheFaultWithItsLine();
    void debuggingHoldsTheFaultedMachine();

private:
    // Opens the fixture, sets a breakpoint on its 1-based line and debugs to it.
    bool debugTo(TForm1& form, const QString& fixture, int line);

    QString m_nasm;
    std::unique_ptr<Workspace> m_workspace;
    std::optional<ModalScript> m_modals;
};

void TestMachineTables::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
}

void TestMachineTables::init() {
    m_workspace = std::make_unique<Workspace>();
    SetCompilerPath(m_nasm.toStdString());
    m_modals.emplace();
}

void TestMachineTables::cleanup() {
    m_modals.reset();
    m_workspace.reset();
}

bool TestMachineTables::debugTo(TForm1& form, const QString& fixture, int line) {
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/" + fixture, ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/") + fixture)));
    form.DoLoadFile(path, QString());
    DebugMargins::ToggleBreakpoint(form.Tabs->activeEditor(), line - 1);
    return StopsAfter(form, &TForm1::RunDebugClick);
}

#define REQUIRE_QEMU()                                                                             \
    if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty())                              \
    QSKIP("qemu-system-i386 is not installed (package qemu-system-x86)")

// Flat 32-bit code: the registers by their 32-bit names, CS with the cache the far jump loaded,
// GDTR where the fixture's table is, and the mode beside the status text.
void TestMachineTables::registersInProtectedMode() {
    REQUIRE_QEMU();
    TForm1 form;
    QVERIFY(debugTo(form, "flat32.asm", 17));
    QCOMPARE(RegisterShown(form, "AX"), QString());
    QCOMPARE(RegisterShown(form, "EAX").size(), 8);
    // The accessed bit is QEMU's to set, in the cache or not.
    QVERIFY(RegisterShown(form, "CS").startsWith("0008 基址 00000000 界限 FFFFFFFF 属性 C09"));
    QVERIFY2(RegisterShown(form, "CS", Qt::ToolTipRole).contains("32 位代码段，可读"),
             qPrintable(RegisterShown(form, "CS", Qt::ToolTipRole)));
    QVERIFY(RegisterShown(form, "DS").startsWith("0010 基址 00000000 界限 FFFFFFFF 属性 C09"));
    // The fixture's gdt is at 7C37h, three entries long.
    QCOMPARE(RegisterShown(form, "GDTR"), QString("基址 00007C37 界限 0017"));
    QVERIFY(RegisterShown(form, "CR0").contains("PE"));
    QCOMPARE(form.Debugging->modePanel()->text(), QString("32 位保护模式，CPL 0"));
    QVERIFY(form.Debugging->modePanel()->isVisibleTo(&form));
}

void TestMachineTables::tablesBesideTheirLines_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QStringList>("gdt"); // each entry's columns joined by |
    QTest::newRow("flat 32-bit")
        << "flat32.asm" << 17
        << QStringList{"0|0000|||空||||||flat32.asm 第 24 行",
                       "1|0008|00000000|FFFFFFFF|代码段|0|1|1|CS||flat32.asm 第 25 行",
                       "2|0010|00000000|FFFFFFFF|数据段|0|1|1|SS DS||flat32.asm 第 26 行"};
    QTest::newRow("code based at 7C00h")
        << "based.asm" << 15
        << QStringList{"0|0000|||空||||||based.asm 第 20 行",
                       "1|0008|00007C00|0000FFFF|代码段|0|1|1|CS||based.asm 第 21 行"};
    // GDTR names the table through a page that paging maps onto the boot sector's.
    QTest::newRow("paging maps the GDT elsewhere")
        << "paged.asm" << 39
        << QStringList{"0|0000|||空||||||paged.asm 第 41 行",
                       "1|0008|00000000|FFFFFFFF|代码段|0|1|1|CS||paged.asm 第 42 行",
                       "2|0010|00000000|FFFFFFFF|数据段|0|1|1|SS DS ES||paged.asm 第 43 行"};
}

// At a stop in protected mode the GDT is the one the fixture wrote, each entry beside its line;
// a click on one goes there. Behind the memory dock, the tables are not read until looked at.
void TestMachineTables::tablesBesideTheirLines() {
    REQUIRE_QEMU();
    QFETCH(QString, fixture);
    QFETCH(int, stop);
    QFETCH(QStringList, gdt);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(debugTo(form, fixture, stop));
    DescriptorTablesDock* dock = form.Debugging->tablesDock();
    QTreeWidget* view = dock->table(0);
    QCOMPARE(view->topLevelItemCount(), 0);
    dock->raise();
    QVERIFY(QTest::qWaitFor([&] { return view->topLevelItemCount() > 0; }, StopTimeout));
    QStringList shown;
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        QStringList columns;
        for (int column = 0; column < view->columnCount(); ++column)
            columns << view->topLevelItem(row)->text(column);
        shown << columns.join('|');
    }
    QCOMPARE(shown, gdt);
    QCOMPARE(dock->tabs()->tabText(0), QString("GDT"));
    // The IDT is read once its tab is chosen: the BIOS's, 0 to 3FFh, as descriptors.
    QCOMPARE(dock->table(2)->topLevelItemCount(), 0);
    dock->tabs()->setCurrentIndex(2);
    QCOMPARE(dock->tabs()->tabText(2), QString("IDT"));
    QCOMPARE(dock->table(2)->topLevelItemCount(), 128);
    dock->tabs()->setCurrentIndex(0);
    // CS's entry stands out.
    QVERIFY(view->topLevelItem(1)->font(0).bold());
    QVERIFY(!view->topLevelItem(0)->font(0).bold());

    SourceEditor* editor = form.Tabs->activeEditor();
    editor->setCursorPosition(0, 0);
    const QRect row = view->visualItemRect(view->topLevelItem(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    QCOMPARE(line + 1, gdt.at(1).section(' ', -2, -2).toInt());
}

// paged.asm after paging is on: the page at 400000h maps the boot sector's page, the first
// 4 MiB map themselves; a linear address typed shows its walk, or the entry that is missing.
void TestMachineTables::pageTablesOfTheMachine() {
    REQUIRE_QEMU();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(debugTo(form, "paged.asm", 39));
    PageTablesDock* dock = form.Debugging->pagesDock();
    QCOMPARE(dock->view()->topLevelItemCount(), 0);
    dock->raise();
    QVERIFY(QTest::qWaitFor([&] { return dock->view()->topLevelItemCount() > 0; }, StopTimeout));
    QStringList ranges;
    for (int row = 0; row < dock->view()->topLevelItemCount(); ++row) {
        QStringList columns;
        for (int column = 0; column < 6; ++column)
            columns << dock->view()->topLevelItem(row)->text(column);
        ranges << columns.join('|');
    }
    QVERIFY2(ranges.first().startsWith("00000000–"), qPrintable(ranges.join('\n')));
    QVERIFY2(ranges.last() == "00400000–00400FFF|00007000|4 KB|1|1|0",
             qPrintable(ranges.join('\n')));
    QCOMPARE(dock->walkText()->text(), QString("CR3 = 00009000：页目录在物理地址 00009000"));

    dock->addressField()->setText("400C37h");
    QTest::keyClick(dock->addressField(), Qt::Key_Return);
    const QStringList walk = dock->walkText()->text().split('\n');
    QCOMPARE(walk.size(), 3);
    QCOMPARE(walk[0], QString("线性地址 00400C37 → 物理地址 00007C37"));
    QVERIFY2(walk[1].startsWith("页目录项 1（物理地址 00009004）= 0000B0"), qPrintable(walk[1]));
    QVERIFY2(walk[2].startsWith("页表项 0（物理地址 0000B000）= 000070"), qPrintable(walk[2]));
    dock->addressField()->setText("0x800000");
    QTest::keyClick(dock->addressField(), Qt::Key_Return);
    QCOMPARE(
        dock->walkText()->text(),
        QString("线性地址 00800000 没有映射：\n页目录项 2（物理地址 00009008）= 00000000，不存在"));
}

// The 内存 dock in paged.asm: the GDT's bytes by their linear address through the page that
// maps them, by their physical one, by selector:offset; an address no entry maps told so.
void TestMachineTables::memoryBySpace() {
    REQUIRE_QEMU();
    TForm1 form;
    QVERIFY(debugTo(form, "paged.asm", 39));
    const auto gdt = form.Debugging->debugger().engine()->programs().labelAddress("gdt");
    QVERIFY(gdt);
    const auto hex = [](std::uint32_t value) {
        return QString::number(value, 16).toUpper();
    };
    const QString paged = hex(*gdt - 0x7000 + 0x400000);
    MemoryDock* memory = form.Debugging->memoryDock();
    const auto shown = [memory](const QString& address) {
        memory->addressField()->setText(address);
        QTest::keyClick(memory->addressField(), Qt::Key_Return);
        return memory->view()->toPlainText().section('\n', 0, 0);
    };
    const QString entries = "00 00 00 00 00 00 00 00 FF FF 00 00 00 9A CF 00";
    QCOMPARE(shown(paged + "h"), paged + "  " + entries + "  ................");
    QCOMPARE(shown("p " + hex(*gdt)), "0" + hex(*gdt) + "  " + entries + "  ................");
    QCOMPARE(shown("0010:" + paged), paged + "  " + entries + "  ................");
    QCOMPARE(shown("800000h"), QString("线性地址 00800000 没有映射到物理内存"));

    // Behind the tables' tab the memory is not read at a stop; chosen again, it is.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Debugging->tablesDock()->raise();
    memory->addressField()->setText("p 0");
    QVERIFY(StopsAfter(form, &TForm1::RunStepIntoClick));
    QCOMPARE(memory->view()->toPlainText().section('\n', 0, 0),
             QString("线性地址 00800000 没有映射到物理内存"));
    memory->raise();
    QVERIFY(QTest::qWaitFor([&] { return memory->view()->toPlainText().startsWith("00000  "); },
                            StopTimeout));
}

void TestMachineTables::xchgBxBxStops_data() {
    QTest::addColumn<bool>("stopAtXchg");
    QTest::newRow("on, as at first") << true;
    QTest::newRow("turned off") << false;
}

// 调试 on guard.asm without a breakpoint: xchg bx, bx on line 19 stops it like one; with the
// menu item off it stops at the first instruction, and 继续 runs on to its fault.
void TestMachineTables::xchgBxBxStops() {
    REQUIRE_QEMU();
    QFETCH(bool, stopAtXchg);
    TForm1 form;
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/guard.asm", ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/guard.asm"))));
    form.DoLoadFile(path, QString());
    if (!stopAtXchg)
        form.RunStopAtXchg->trigger();
    QCOMPARE(form.RunStopAtXchg->isChecked(), stopAtXchg);
    QVERIFY(StopsAfter(form, &TForm1::RunDebugClick));
    SourceEditor* editor = form.Tabs->activeEditor();
    QCOMPARE(editor->markerFindNext(0, 1 << DebugMargins::ArrowMarker), stopAtXchg ? 18 : 3);
    if (stopAtXchg)
        return;
    form.RunContinueClick();
    QVERIFY(QTest::qWaitFor([&] { return form.Debugging->machineHeld(); }, StopTimeout));
}

// rings.asm: ltr, retf down to ring 3, a call gate up to ring 0; each named at the stop after.
void TestMachineTables::privilegeChangesNamed() {
    REQUIRE_QEMU();
    TForm1 form;
    QVERIFY(debugTo(form, "rings.asm", 19));
    SourceEditor* editor = form.Tabs->activeEditor();
    DebugMargins::ToggleBreakpoint(editor, 25);
    DebugMargins::ToggleBreakpoint(editor, 28);
    QLabel* mode = form.Debugging->modePanel();
    QCOMPARE(mode->text(), QString("32 位保护模式，CPL 0"));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(editor->markerFindNext(0, 1 << DebugMargins::ArrowMarker), 25);
    QCOMPARE(mode->text(), QString("32 位保护模式，CPL 3；TR 装入 0028；返回特权级 3（原为 0）"));
    QVERIFY(StopsAfter(form, &TForm1::RunContinueClick));
    QCOMPARE(editor->markerFindNext(0, 1 << DebugMargins::ArrowMarker), 28);
    QCOMPARE(mode->text(), QString("32 位保护模式，CPL 0；经门进入特权级 0（原为 3）"));
    // The gate in the GDT, its target split into its parts.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Debugging->tablesDock()->raise();
    QTreeWidget* gdt = form.Debugging->tablesDock()->table(0);
    QVERIFY(QTest::qWaitFor([&] { return gdt->topLevelItemCount() == 7; }, StopTimeout));
    QCOMPARE(gdt->topLevelItem(5)->text(4), QString("TSS"));
    QCOMPARE(gdt->topLevelItem(5)->text(8), QString("TR"));
    QCOMPARE(gdt->topLevelItem(6)->text(4), QString("调用门"));
    QVERIFY(gdt->topLevelItem(6)->text(2).startsWith("0008:00007C"));
    QVERIFY(gdt->topLevelItem(6)->toolTip(0).contains("目标选择子 0008：索引 1，GDT，RPL 0"));
}

namespace {

// guard.asm: "mov es, ax" with 18h, past the GDT's limit, at 7C32h on line 21.
const QString GuardFault = QStringLiteral(
    "#GP 一般保护错误（错误码 0018h）：guard.asm 第 21 行，0008:00007C32；双重错误后三重错误，"
    "机器已停止。");

} // namespace

// 运行 on a program that triple-faults: the run ends at once (no reboot into the boot sector
// again), the output panel saying which line raised which exception.
void TestMachineTables::runTellsTheFaultWithItsLine() {
    REQUIRE_QEMU();
    TForm1 form;
    const QString path = QDir::toNativeSeparators(m_workspace->write(
        "project/guard.asm", ReadBytes(QStringLiteral(VEXLO_TEST_DATA "/debugging/guard.asm"))));
    form.DoLoadFile(path, QString());
    form.RunStartClick();
    QVERIFY(form.Running->isRunning());
    QVERIFY2(QTest::qWaitFor([&] { return !form.Running->isRunning(); }, StopTimeout),
             qPrintable(form.Memo1->toPlainText()));
    QVERIFY2(form.Memo1->toPlainText().endsWith(GuardFault), qPrintable(form.Memo1->toPlainText()));
}

// Debugging the same: the session stops on the faulting line with the machine held, its
// registers as the fault left them; it cannot go on, and its end tells the fault.
void TestMachineTables::debuggingHoldsTheFaultedMachine() {
    REQUIRE_QEMU();
    TForm1 form;
    // The xchg bx, bx on line 19 would stop it first.
    form.RunStopAtXchg->trigger();
    QVERIFY(debugTo(form, "guard.asm", 20));
    QVERIFY(form.RunContinue->isEnabled());
    QSignalSpy changes(&form.Debugging->debugger(), &Debugger::stateChanged);
    form.RunContinueClick();
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return form.Debugging->machineHeld() && form.Debugging->debugger().isStopped(); },
            StopTimeout),
        qPrintable(form.StatusPanels[4]->text()));
    SourceEditor* editor = form.Tabs->activeEditor();
    QCOMPARE(editor->markerFindNext(0, 1 << DebugMargins::ArrowMarker), 20);
    QCOMPARE(RegisterShown(form, "EIP"), QString("00007C32"));
    QCOMPARE(RegisterShown(form, "EAX").right(4), QString("0018"));
    QCOMPARE(form.StatusPanels[4]->text(), GuardFault);
    // QEMU's notice of the fault may come before the stub's stop: the stop, which has nothing
    // to say here, leaves the fault told.
    emit form.Debugging->debugger().message(QString());
    QCOMPARE(form.StatusPanels[4]->text(), GuardFault);
    QVERIFY(!form.RunContinue->isEnabled());
    QVERIFY(!form.RunStepInto->isEnabled());
    QVERIFY(!form.RunStepOver->isEnabled());
    QVERIFY(form.RunStop->isEnabled());
    form.RunStopClick();
    QVERIFY(QTest::qWaitFor([&] { return form.RunStart->isEnabled(); }, StopTimeout));
    QVERIFY2(form.Memo1->toPlainText().endsWith(GuardFault), qPrintable(form.Memo1->toPlainText()));
    QVERIFY(!form.Debugging->machineHeld());
}

QTEST_MAIN(TestMachineTables)
#include "tst_machinetables.moc"
