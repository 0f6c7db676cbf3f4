/*
 * Runs the real NASM over small broken programs and checks that the shipped table explains what it
 * prints, then tests the table's parser, its matching and the splitting of source statements on
 * fixed text. In the NASM tests a source goes through explain, which assembles it in a temporary
 * folder, parses each printed line and asks the table for a hint using the source line the message
 * names. The other tests use tables or lines written in their rows and need no assembler run. The
 * NASM path and the loaded table are shared between tests and are set up once by initTestCase, so
 * explain depends on it having run.
 */
#include "assembling/MessageSources.h"
#include "assembling/NasmHints.h"
#include "assembling/NasmMessage.h"
#include "assembling/SourceStatement.h"
#include "support/Files.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The shipped table of explanations, checked against what the real NASM says about the
// mistakes students make, and the table's own rules.

namespace {

// VEXLO_SOURCE_DIR has to be a string literal, as it is joined with the path at compile time. The
// table is read from the source tree, so an edit to it is tested without installing anything.
const QString ShippedTable = QStringLiteral(VEXLO_SOURCE_DIR "/data/nasm-hints.txt");

// One of NASM's lines with the hint the shipped table gives it.
struct Explained {
    // Kept as printed, because the tests search it for the expected message text and parse it
    // again for its kind.
    QString line;
    // Empty when the table has no entry that applies, which is a result the tests check for and
    // not an error.
    std::optional<QString> hint;
};

// For lines already known to be messages. A line that does not parse ends the whole test program
// through qFatal, because the QVERIFY macros return without a value and cannot be used in a
// function that returns one.
NasmMessage MessageOf(const QString& line) {
    const std::optional<NasmMessage> message = ParseNasmMessage(line);
    if (!message)
        qFatal("not a message: %s", qPrintable(line));
    return *message;
}

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the rows for the slot of
// the same name, which then runs once for each row. Slots must stay private slots to be found;
// explain is an ordinary method and is not run as a test.
class TestNasmHints : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void brokenSourcesAreExplained_data();
    void brokenSourcesAreExplained();
    void messagesWithoutEntryGetNone_data();
    void messagesWithoutEntryGetNone();
    void matching_data();
    void matching();
    void faultyTablesAreNamed_data();
    void faultyTablesAreNamed();
    void unreadableTableIsNamed();
    void statements_data();
    void statements();

private:
    // Assembles source as the window does (boot.asm in a folder of its own, to a .bin) and
    // gives each message line NASM printed with its hint from the shipped table.
    QList<Explained> explain(const QByteArray& source);

    // Full path of the executable found on the PATH; explain starts it.
    QString m_nasm;
    // The shipped table. Tests of matching and of faulty tables parse their own and leave this one
    // alone.
    NasmHints m_table;
};

// Runs before the first test. When it fails, Qt Test does not go on to the tests, so none of them
// meets an empty path or an unloaded table.
void TestNasmHints::initTestCase() {
    m_nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    // A machine without NASM fails here and does not skip, since most of the rows would otherwise
    // go unchecked without notice.
    QVERIFY2(!m_nasm.isEmpty(), "nasm is not installed");
    try {
        // Load throws on a faulty table. Catching it here puts the error's own text, which names
        // the place, into the test report.
        m_table = NasmHints::Load(ShippedTable);
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

QList<Explained> TestNasmHints::explain(const QByteArray& source) {
    // Removed with its contents when explain returns, so it has to outlive the loop below, which
    // looks up source lines in it.
    QTemporaryDir folder;
    WriteBytes(folder.filePath("boot.asm"), source);
    QProcess nasm;
    nasm.setWorkingDirectory(folder.path());
    // NASM prints its errors on standard error; merging the channels lets the one readAll below
    // collect everything.
    nasm.setProcessChannelMode(QProcess::MergedChannels);
    // The file names are relative to the working directory, so messages name the source as
    // boot.asm and not by a temporary path. The exit code is not looked at, because failing to
    // assemble is what these sources are meant to do.
    nasm.start(m_nasm, {"-fbin", "boot.asm", "-lboot.lst", "-oboot.bin"});
    // The limit is 60 seconds. waitForFinished is also false when the process could not be
    // started, so that case ends here too.
    if (!nasm.waitForFinished(60000))
        qFatal("nasm did not finish");
    MessageSources sources(folder.path());
    QList<Explained> explained;
    for (const QString& line : QString::fromUtf8(nasm.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const std::optional<NasmMessage> message = ParseNasmMessage(line);
        // NASM can print text that is not in the form of a message; such lines are left out and so
        // never count as lacking a hint.
        if (!message)
            continue;
        // The hint depends on the message and on the source line it points to, since one NASM
        // message can stand for many different mistakes.
        explained.append(
            {line, m_table.hintFor(*message, sources.line(message->file, message->line))});
    }
    return explained;
}

void TestNasmHints::brokenSourcesAreExplained_data() {
    QTest::addColumn<QByteArray>("source");
    // Compared as plain text inside the printed line, so it can be short, but it must be specific
    // enough to pick out the intended message when NASM prints several.
    QTest::addColumn<QString>("message");  // a part of the message NASM gives for the mistake
    // Each part must occur somewhere in the hint; their order does not matter. Text between the
    // parts can be reworded without breaking the row.
    QTest::addColumn<QStringList>("hint"); // parts of its hint, with the placeholders filled

    // Sizes.
    QTest::newRow("store without a size")
        << QByteArray("mov [bx], 1\n") << "operation size not specified"
        << QStringList{"`mov [bx], 1` 没有说明写一个字节还是一个字，写成 `mov byte [bx], 1` 或 "
                       "`mov word [bx], 1`。"};
    // The hint quotes the bare instruction: the label, the comment and the extra blanks must be
    // gone, so the line becomes `inc [si]` before a size is put in.
    QTest::newRow("inc without a size, with a label and a comment")
        << QByteArray("count:  inc   [si]   ; one more\n") << "operation size not specified"
        << QStringList{"`inc [si]`", "`inc byte [si]`", "`inc word [si]`"};
    QTest::newRow("push without a size")
        << QByteArray("push [bx]\n") << "operation size not specified"
        << QStringList{"`push word [bx]`"};
    QTest::newRow("compare without a size")
        << QByteArray("cmp [di], 0\n") << "operation size not specified"
        << QStringList{"`cmp byte [di], 0`"};
    // The message names the line with the call, `clear`, which has no memory operand to put a size
    // in front of. The table must then fall back to a hint that does not quote a rewritten
    // instruction.
    QTest::newRow("store without a size in a macro, named at its call")
        << QByteArray("%macro clear 0\n    mov [di], 0\n%endmacro\nclear\n")
        << "operation size not specified" << QStringList{"写上 byte、word 或 dword"};
    QTest::newRow("size keyword against the register")
        << QByteArray("mov ax, byte [bx]\n") << "mismatch in operand sizes"
        << QStringList{"`mov ax, byte [bx]`"};
    // This row and many below get the same NASM message about an invalid combination. Only the
    // source line tells the mistakes apart, so these rows also guard the order and the expressions
    // of the table's entries.
    QTest::newRow("word register into a byte register")
        << QByteArray("mov al, bx\n") << "invalid combination" << QStringList{"`al`", "`bx`"};
    // The opposite direction of the row above needs different advice: a byte can be widened with
    // movzx, or by clearing ah.
    QTest::newRow("byte register into a word register")
        << QByteArray("mov ax, bl\n") << "invalid combination"
        << QStringList{"`movzx ax, bl`", "mov ah, 0"};
    QTest::newRow("32-bit register into a 16-bit one")
        << QByteArray("mov ax, ebx\n") << "invalid combination"
        << QStringList{"`ax` 是 16 位寄存器", "`ebx` 是 32 位寄存器"};

    // Operand combinations.
    QTest::newRow("memory to memory")
        << QByteArray("mov word [a], [b]\na: dw 1\nb: dw 2\n") << "invalid combination"
        << QStringList{"`mov word [a], [b]`", "最多只能访问一个内存操作数"};
    QTest::newRow("immediate into a segment register")
        << QByteArray("mov ds, 0x7c0\n") << "invalid combination"
        << QStringList{"`mov ax, 0x7c0`", "`mov ds, ax`"};
    QTest::newRow("segment register into a segment register")
        << QByteArray("mov es, ds\n") << "invalid combination"
        << QStringList{"`mov ax, ds`", "`mov es, ax`", "`pop es`"};
    QTest::newRow("operands the wrong way round")
        << QByteArray("mov 5, ax\n") << "invalid combination" << QStringList{"`5`", "`mov ax, 5`"};
    QTest::newRow("push of a byte register")
        << QByteArray("push al\n") << "invalid combination" << QStringList{"`al`", "push"};
    QTest::newRow("shift count in bx") << QByteArray("shl ax, bx\n") << "invalid combination"
                                       << QStringList{"`bx`", "`shl ax, cl`"};
    QTest::newRow("port in bx") << QByteArray("in al, bx\n") << "invalid combination"
                                << QStringList{"`bx`", "`in al, dx`"};
    // 0x3f8 is 1016, too large for the one-byte port number in the instruction. The faulty line is
    // the second one, so the row also depends on the right source line being looked up.
    QTest::newRow("port number above 255")
        << QByteArray("mov al, 1\nout 0x3f8, al\n") << "byte data exceeds bounds"
        << QStringList{"0～255", "`mov dx, 端口号`"};
    QTest::newRow("mul by an immediate") << QByteArray("mul 10\n") << "invalid combination"
                                         << QStringList{"`mov bx, 10`", "`mul bx`"};
    QTest::newRow("div with two operands") << QByteArray("div ax, bx\n") << "invalid combination"
                                           << QStringList{"`div` 只写一个操作数"};
    QTest::newRow("lea of a register")
        << QByteArray("lea si, bx\n") << "invalid combination" << QStringList{"方括号里的地址"};
    QTest::newRow("cr0 from a 16-bit register")
        << QByteArray("mov cr0, ax\n") << "invalid combination" << QStringList{"`mov cr0, eax`"};
    QTest::newRow("nothing after the comma") << QByteArray("mov ax,\n") << "invalid combination"
                                             << QStringList{"`mov ax,` 的逗号后面少了一个操作数"};
    // The hint must quote the whole statement and speak of three operands, not of a size mismatch
    // between the first two.
    QTest::newRow("three operands") << QByteArray("add ax, bx, 1\n") << "invalid combination"
                                    << QStringList{"`add ax, bx, 1`", "三个"};
    QTest::newRow("exchange with an immediate")
        << QByteArray("xchg ax, 5\n") << "invalid combination"
        << QStringList{"`xchg` 没有 `ax, 5` 这种操作数搭配"};

    // Symbols and labels.
    QTest::newRow("undefined symbol") << QByteArray("mov cx, count\n") << "symbol `count'"
                                      << QStringList{"符号 `count` 没有定义"};
    QTest::newRow("misspelt label") << QByteArray("jmp stratr\nstart: hlt\n") << "symbol `stratr'"
                                    << QStringList{"`stratr`", "`stratr:`"};
    // A local label belongs to the last global label before it. The jump therefore asks for
    // main.done, while the label that exists is other.done.
    QTest::newRow("local label under another global one")
        << QByteArray("main:\n    jmp .done\nother:\n.done:\n    ret\n") << "symbol `main.done'"
        << QStringList{"`.done`", "`main`", "`main.done`"};
    // Here .print stands before any global label, but the call comes after start, so NASM looks
    // for start.print. The hint has to tell this from the row above, though both messages report
    // an undefined symbol.
    QTest::newRow("local label before any global one")
        << QByteArray(".print:\n    lodsb\n    ret\nstart:\n    call .print\n    jmp $\n"
                      "done:\n    hlt\n")
        << "symbol `start.print'" << QStringList{"`.print`", "`start.print`", "第一个全局标号之前"};
    QTest::newRow("label defined twice")
        << QByteArray("again: nop\nagain: nop\n") << "label `again' inconsistently redefined"
        << QStringList{"标号 `again` 定义了不止一次"};
    QTest::newRow("constant defined twice")
        << QByteArray("LEN equ 1\nLEN equ 2\n") << "label `LEN' inconsistently redefined"
        << QStringList{"`LEN`"};
    QTest::newRow("equ without a name")
        << QByteArray("equ 5\n") << "EQU not preceded by label" << QStringList{"`名字 equ 值`"};
    QTest::newRow("label without a colon")
        << QByteArray("start\n    nop\n") << "label alone" << QStringList{"`start`", "`start:`"};
    QTest::newRow("label starting with a digit")
        << QByteArray("1st: nop\n") << "label or instruction expected"
        << QStringList{"`1st: nop` 以数字开头"};
    QTest::newRow("misspelt instruction")
        << QByteArray("mvo ax, bx\n") << "parser: instruction expected"
        << QStringList{"`mvo ax, bx`", "`mvo`"};

    // Jumps.
    QTest::newRow("short jump out of range")
        << QByteArray("jmp short away\ntimes 200 nop\naway: hlt\n") << "short jump is out of range"
        << QStringList{"去掉 `short`"};
    // Backwards this time: 130 nops and the 2 bytes of loop itself make a distance of -132, below
    // -128. Unlike jmp, loop has no longer form, so dropping `short` would be useless advice.
    QTest::newRow("loop out of range")
        << QByteArray("top:\ntimes 130 nop\nloop top\n") << "short jump is out of range"
        << QStringList{"`loop`", "`dec cx`"};
    QTest::newRow("jcxz out of range") << QByteArray("jcxz away\ntimes 200 nop\naway: hlt\n")
                                       << "short jump is out of range" << QStringList{"`jcxz`"};
    QTest::newRow("far jump to a bare address")
        << QByteArray("jmp far 0x1234\n") << "value referenced by FAR"
        << QStringList{"`jmp 0x0000:0x7c00`"};

    // Data and numbers.
    QTest::newRow("byte too large")
        << QByteArray("db 300\n") << "byte data exceeds bounds" << QStringList{"-128～255"};
    QTest::newRow("word too large")
        << QByteArray("dw 70000\n") << "word data exceeds bounds" << QStringList{"-32768～65535"};
    // NASM treats a string used as a number as a character constant of at most 8 bytes; this one
    // has 12.
    QTest::newRow("string as an immediate")
        << QByteArray("mov ax, \"hello, world\"\n") << "character constant too long"
        << QStringList{"`msg: db \"hello\", 0`"};
    QTest::newRow("two characters too many for a byte")
        << QByteArray("mov al, 'ab'\n") << "byte data exceeds bounds"
        << QStringList{"只能有 1 个字符"};
    // The same message as for `db 300`, but the hint must speak of the interrupt number, so the
    // entry has to be chosen by the source line.
    QTest::newRow("interrupt number too large")
        << QByteArray("int 300\n") << "byte data exceeds bounds" << QStringList{"中断号 300"};
    QTest::newRow("initialised data in .bss")
        << QByteArray("section .bss\ncounter: dw 5\n") << "nobits section" << QStringList{"resb"};
    QTest::newRow("reserved space among the code")
        << QByteArray("section .text\nnop\nbuffer: resb 4\n") << "uninitialized space"
        << QStringList{".text 段"};
    QTest::newRow("division by zero")
        << QByteArray("LEN equ 10/0\nmov ax, LEN\n") << "division by zero" << QStringList{"除以 0"};

    // times and org.
    QTest::newRow("boot sector too long")
        << QByteArray("org 0x7c00\ntimes 600 db 0x90\ntimes 510-($-$$) db 0\ndw 0xaa55\n")
        << "TIMES value -90 is negative" << QStringList{"`times` 的次数算出来是 -90"};
    // NASM must know the count when it reaches the line, and len is defined only after it.
    QTest::newRow("times counted by a later label")
        << QByteArray("times len db 0\nlen: db 1\n") << "non-constant argument"
        << QStringList{"定义在后面的标号"};
    QTest::newRow("times without a count")
        << QByteArray("times db 0\n") << "non-constant argument" << QStringList{"`times 10 db 0`"};
    QTest::newRow("origin twice") << QByteArray("org 0x7c00\norg 0x100\n")
                                  << "program origin redefined" << QStringList{"org 只能写一次"};
    // .boot fills bytes 0 to 15 and .data starts at 8, so they share bytes 8 to 15. The hint takes
    // both section names from the message.
    QTest::newRow("sections of a .bin overlap")
        << QByteArray("section .boot start=0\ntimes 16 db 1\nsection .data start=8\ndb 2\n")
        << "overlap" << QStringList{"段 .boot 与 .data", "把 .data 的 start= 往后调"};
    QTest::newRow("seg in a .bin") << QByteArray("mov ax, seg start\nstart: hlt\n")
                                   << "segment base references" << QStringList{"`seg`"};

    // 16 and 32 bits, processors.
    QTest::newRow("64-bit register in 16-bit code")
        << QByteArray("mov rax, 1\n") << "not supported in 16-bit mode"
        << QStringList{"`mov rax, 1`"};
    QTest::newRow("32-bit register in a 16-bit address")
        << QByteArray("mov ax, [eax+si]\n") << "impossible combination of address sizes"
        << QStringList{"`[eax+si]`"};
    // A 16-bit address can be built only from bx, bp, si and di.
    QTest::newRow("ax as an address")
        << QByteArray("mov ax, [ax]\n") << "invalid 16-bit effective address"
        << QStringList{"ax、cx、dx、sp 不能放进方括号"};
    // Both registers are allowed in an address, but si and di are both index registers and only
    // one may be used. The message is that of the row above, so the hint must look at the
    // registers.
    QTest::newRow("si and di added")
        << QByteArray("mov ax, [si+di]\n") << "invalid 16-bit effective address"
        << QStringList{"si 与 di"};
    // Push with an immediate operand came with the 80186, so `cpu 8086` makes NASM refuse it.
    QTest::newRow("80186 instruction on the 8086")
        << QByteArray("cpu 8086\npush 5\n") << "no instruction for this cpu level"
        << QStringList{"`push 5`"};
    QTest::newRow("32-bit register on the 80286")
        << QByteArray("cpu 286\nmov eax, 1\n") << "no instruction for this cpu level"
        << QStringList{"`mov eax, 1`", "80386"};
    QTest::newRow("bits 17") << QByteArray("bits 17\n") << "not a valid segment size"
                             << QStringList{"不能是 17"};
    QTest::newRow("pop cs") << QByteArray("pop cs\n") << "obsolete" << QStringList{"`pop cs`"};

    // What other assemblers accept.
    QTest::newRow("MASM's ptr") << QByteArray("mov ax, word ptr [bx]\n") << "symbol `ptr'"
                                << QStringList{"`word [bx]`"};
    QTest::newRow("MASM's offset") << QByteArray("mov ax, offset msg\nmsg: db 0\n")
                                   << "comma, colon, decorator" << QStringList{"`mov ax, msg`"};
    QTest::newRow("MASM's segments") << QByteArray("code segment\nnop\ncode ends\n")
                                     << "parser: instruction expected" << QStringList{"`section`"};
    // NASM takes the first word of each line as a label, so main is defined twice. The hint must
    // not be the one for an ordinary repeated label.
    QTest::newRow("MASM's procedures") << QByteArray("main proc\nret\nmain endp\n")
                                       << "inconsistently redefined" << QStringList{"proc…endp"};
    QTest::newRow("missing comma") << QByteArray("mov ax bx\n") << "comma, colon, decorator"
                                   << QStringList{"`mov ax bx` 的两个操作数之间少了逗号"};

    // Syntax.
    QTest::newRow("unterminated string")
        << QByteArray("msg: db \"hello\n") << "unterminated string" << QStringList{"结尾的 \""};
    QTest::newRow("unclosed bracket")
        << QByteArray("mov ax, [bx\n") << "expecting ]" << QStringList{"补上 ]"};
    QTest::newRow("unclosed parenthesis")
        << QByteArray("mov ax, (1+2\n") << "expecting `)'" << QStringList{"补上右括号"};
    QTest::newRow("hexadecimal starting with a letter")
        << QByteArray("mov ax, 12h3\n") << "expression syntax error" << QStringList{"0A0h"};

    // The preprocessor.
    QTest::newRow("missing %endmacro")
        << QByteArray("%macro print 1\n    mov si, %1\n") << "still defining macro `print'"
        << QStringList{"宏 `print`", "`%endmacro`"};
    QTest::newRow("stray %endmacro")
        << QByteArray("%endmacro\n") << "not defining a macro" << QStringList{"`%macro print 1`"};
    // The macro wants 2 parameters and the call gives 1; the hint must name the macro and the
    // number given.
    QTest::newRow("macro given too few parameters")
        << QByteArray("%macro two 2\n    mov ax, %1\n    mov bx, %2\n%endmacro\ntwo 1\n")
        << "multi-line macro `two'" << QStringList{"宏 `two`", "1 个"};
    QTest::newRow("%include not found") << QByteArray("%include \"io.inc\"\n")
                                        << "unable to open include file" << QStringList{"`io.inc`"};
    QTest::newRow("%include without quotes")
        << QByteArray("%include io.inc\n") << "expects a file name"
        << QStringList{"`%include \"文件名\"`"};
    QTest::newRow("missing %endif")
        << QByteArray("%if 1\nnop\n") << "expected `%endif'" << QStringList{"`%endif`"};
    QTest::newRow("stray %else") << QByteArray("%else\n") << "no matching `%if'"
                                 << QStringList{"`%else`"};
    QTest::newRow("missing %endrep")
        << QByteArray("%rep 3\nnop\n") << "still in %rep" << QStringList{"`%endrep`"};
    QTest::newRow("incbin file not found")
        << QByteArray("incbin \"logo.bin\"\n") << "incbin" << QStringList{"`logo.bin`"};
}

// Every message that a broken source gives gets a hint, the row's message among them with
// the parts the row names filled in.
void TestNasmHints::brokenSourcesAreExplained() {
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    QFETCH(QStringList, hint);

    // The assembler is run anew for each row, so rows cannot influence one another.
    const QList<Explained> explained = explain(source);
    // Set when the row's own message has been seen. Without it, a row whose message NASM words
    // differently would pass with its hint parts never compared.
    bool found = false;
    for (const Explained& line : explained) {
        if (MessageOf(line.line).kind == NasmMessageKind::Note)
            continue; // NASM's "info:" lines are no errors or warnings
        // Checked before the filter on the row's message, so follow-up errors and warnings must
        // have hints as well.
        QVERIFY2(line.hint, qPrintable("no hint for: " + line.line));
        if (!line.line.contains(message))
            continue;
        found = true;
        for (const QString& part : hint)
            QVERIFY2(line.hint->contains(part), qPrintable(line.line + "\n" + *line.hint));
    }
    QVERIFY2(found, qPrintable("NASM did not say: " + message));
}

void TestNasmHints::messagesWithoutEntryGetNone_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message");

    // Nothing was pushed, so %pop fails with a message of its own.
    QTest::newRow("a message no entry has")
        << QByteArray("%pop\n") << "`%pop': context stack is empty";
    // The text after %error is free, so a program can print something close to NASM's undefined
    // symbol message; the extra word must keep it from matching.
    QTest::newRow("the program's own %error")
        << QByteArray("%error \"symbol `x' not defined here\"\n") << "symbol `x' not defined here";
}

// A message that no entry is for gets no hint, even when it reads much like one that has.
void TestNasmHints::messagesWithoutEntryGetNone() {
    QFETCH(QByteArray, source);
    QFETCH(QString, message);

    const QList<Explained> explained = explain(source);
    // Exactly one message is required, which also makes sure that element 0 exists for the checks
    // below.
    QCOMPARE(explained.size(), 1);
    // Compared at the end of the line, so the file name, line number and severity in front do not
    // matter.
    QVERIFY2(explained[0].line.endsWith(message), qPrintable(explained[0].line));
    QVERIFY2(!explained[0].hint, qPrintable(explained[0].hint.value_or(QString())));
}

void TestNasmHints::matching_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("line");   // NASM's
    QTest::addColumn<QString>("source"); // the line it names
    QTest::addColumn<QString>("hint");   // empty: none

    // Two entries for one message: the first needs a source line to fill its placeholder, the
    // second does not. Entries are tried in the order of the table, so the more specific one has
    // to come first.
    const QString sized = QStringLiteral("消息：operation size not specified\n"
                                         "提示：写成 `{字节写法}`。\n"
                                         "\n"
                                         "消息：operation size not specified\n"
                                         "提示：写明大小。\n");
    QTest::newRow("a source placeholder filled")
        << sized << "a.asm:1: error: operation size not specified"
        << "mov [bx], 1"
        << "写成 `mov byte [bx], 1`。";
    // With no source line there is no statement to put byte into, and an entry with an unfilled
    // placeholder is passed over, not shown with a gap.
    QTest::newRow("unknown source line: the next entry")
        << sized << "a.asm:1: error: operation size not specified"
        << ""
        << "写明大小。";
    // The operand already has a size, so no byte form can be made and the first entry drops out
    // again.
    QTest::newRow("size already named: the next entry")
        << sized << "a.asm:1: error: operation size not specified"
        << "mov word [bx], 1"
        << "写明大小。";

    // The placeholder stands in the message, so its value is taken from NASM's text and not from
    // the source line.
    const QString token =
        QStringLiteral("消息：comma, decorator or end of line expected, got {记号}\n"
                       "提示：记号 {记号}。\n");
    QTest::newRow("raw token number")
        << token << "a.asm:3: error: comma, decorator or end of line expected, got 290"
        << ""
        << "记号 290。";
    // The last placeholder takes "290 more", blank included; it does not stop after the first
    // word.
    QTest::newRow("placeholder at the end takes the rest")
        << token << "a.asm:3: error: comma, decorator or end of line expected, got 290 more"
        << ""
        << "记号 290 more。";
    // The message lacks the word decorator. Text outside placeholders has to agree, so similar
    // wording is not enough.
    QTest::newRow("literal text differs") << token
                                          << "a.asm:3: error: comma or end of line expected, "
                                             "got 290"
                                          << ""
                                          << "";

    const QString warning = QStringLiteral("消息：byte data exceeds bounds\n"
                                           "提示：太大。\n");
    // NASM adds the name of the warning option in brackets. It must be cut off before matching, or
    // the entry would have to repeat it.
    QTest::newRow("warning option left out")
        << warning << "a.asm:2: warning: byte data exceeds bounds [-w+number-overflow]"
        << ""
        << "太大。";
    // The text is the same as in the row above; the severity alone withholds the hint.
    QTest::newRow("a note gets none") << warning << "a.asm:2: note: byte data exceeds bounds"
                                      << ""
                                      << "";
    // No line number follows the file name here. The placeholders split the message at the fixed
    // text between them, giving .text and .data.
    QTest::newRow("fatal error without a line")
        << QStringLiteral("消息：sections {a} and {b} overlap!\n提示：{a}/{b}\n")
        << "a.asm: fatal: sections .text and .data overlap!"
        << ""
        << ".text/.data";

    // Covers the ASCII colon as well as the full-width one, a comment line, an expression on the
    // source line whose named groups become placeholders, and doubled braces, which stand for
    // single ones.
    const QString grouped =
        QStringLiteral("# a comment\n"
                       "消息: invalid combination of opcode and operands\n"
                       "源行: ^mov\\s+(?<seg>[cdefgs]s)\\s*,\\s*(?<v>\\d\\w*)$\n"
                       "提示: mov ax, {v} / mov {seg}, ax\n"
                       "\n"
                       "消息：invalid combination of opcode and operands\n"
                       "提示：`{助记符}` / `{操作数}` / {{x}}\n");
    // The expression is in lower case and ends with $, so it can match only if case is ignored and
    // the comment is stripped. The groups give v = 0x7c0 and seg = DS, with the spelling of the
    // source kept.
    QTest::newRow("named groups of the source expression")
        << grouped << "a.asm:1: error: invalid combination of opcode and operands"
        << "  MOV  DS , 0x7c0  ; comment"
        << "mov ax, 0x7c0 / mov DS, ax";
    // al is no segment register, so the first entry fails and the second is used. Its placeholders
    // give the mnemonic and the operands without the label.
    QTest::newRow("source expression not met: the next entry")
        << grouped << "a.asm:1: error: invalid combination of opcode and operands"
        << "start: mov al, bx"
        << "`mov` / `al, bx` / {x}";
    // The drive letter's colon and the blank belong to the file name, so the line cannot simply be
    // cut at its first colon.
    QTest::newRow("file name with a colon and a line")
        << grouped << "C:\\作业\\a b.asm:12: error: invalid combination of opcode and operands"
        << "push al"
        << "`push` / `al` / {x}";
}

void TestNasmHints::matching() {
    QFETCH(QString, table);
    QFETCH(QString, line);
    QFETCH(QString, source);
    QFETCH(QString, hint);

    const NasmHints hints = NasmHints::Parse(table, "table.txt");
    // An absent hint and an empty one look alike here. The tables in these rows have no empty
    // hints, so an empty expectation means that no entry matched.
    QCOMPARE(hints.hintFor(MessageOf(line), source).value_or(QString()), hint);
}

void TestNasmHints::faultyTablesAreNamed_data() {
    QTest::addColumn<QString>("table");
    // Begins with the table's name and the line at fault, so these rows pin the line counting too.
    QTest::addColumn<QString>("fault"); // the start of the error's text

    QTest::newRow("no hint") << "# x\n\n消息：a\n源行：b\n\n"
                             << "table.txt:3: 这一条没有“提示：”";
    QTest::newRow("no message") << "提示：a\n"
                                << "table.txt:1: 这一条没有“消息：”";
    QTest::newRow("unknown key") << "消息：a\n说明：b\n"
                                 << "table.txt:2: 这一行应以";
    QTest::newRow("two entries without a blank line")
        << "消息：a\n提示：b\n消息：c\n提示：d\n"
        << "table.txt:3: 这一条已有“消息：”（第 1 行）";
    QTest::newRow("empty value") << "消息：\n提示：b\n"
                                 << "table.txt:1: “消息：”后面是空的";
    // The open parenthesis must be found when the table is parsed, not when a message first
    // reaches the entry.
    QTest::newRow("bad expression") << "消息：a\n源行：(mov\n提示：b\n"
                                    << "table.txt:2: “源行”的正则表达式有误";
    // The message supplies only {符号}, so {名字} could never be filled.
    QTest::newRow("unknown placeholder") << "消息：symbol `{符号}' not defined\n提示：{名字}\n"
                                         << "table.txt:2: “提示”里的 {名字}";
    // One name would have two values, and nothing would say which of them the hint should show.
    QTest::newRow("placeholder twice") << "消息：{a} and {a}\n提示：b\n"
                                       << "table.txt:1: “消息”里的占位符 {a} 出现了不止一次";
    QTest::newRow("unclosed brace") << "消息：a {b\n提示：c\n"
                                    << "table.txt:1: “消息”里的“{”";
    QTest::newRow("stray closing brace") << "消息：a\n提示：c}\n"
                                         << "table.txt:2: “提示”里的“}”";
}

// A teacher who edits the table learns where it is wrong and why.
void TestNasmHints::faultyTablesAreNamed() {
    QFETCH(QString, table);
    QFETCH(QString, fault);

    try {
        NasmHints::Parse(table, "table.txt");
        // Reached only if Parse did not throw, so a table accepted by mistake fails the row.
        QFAIL("the table was taken");
    } catch (const NasmHintsError& error) {
        const QString text = QString::fromUtf8(error.what());
        // Only the start is compared, which leaves the rest of the explanation free to change.
        QVERIFY2(text.startsWith(fault), qPrintable(text));
    }
}

void TestNasmHints::unreadableTableIsNamed() {
    QTemporaryDir folder;
    const QString gbk = folder.filePath("gbk.txt");
    // These bytes are not valid UTF-8, as 0xcf must be followed by a byte from 0x80 to 0xbf and
    // 0xfb is not one. The literal is split before the a because a is a hexadecimal digit and
    // would otherwise be read as part of the last escape.
    WriteBytes(gbk, "\xcf\xfb\xcf\xa2\xa3\xba"
                    "a\n"); // 消息：in GBK
    const QString missing = folder.filePath("missing.txt");
    // Three ways to be unreadable: a wrong encoding, a file that was never created, and a folder
    // in place of a file.
    for (const QString& file : {gbk, missing, folder.path()}) {
        try {
            NasmHints::Load(file);
            QFAIL(qPrintable("taken: " + file));
        } catch (const std::exception& error) {
            // The full path must be in the text, so that the reader knows which file was meant.
            QVERIFY2(QString::fromUtf8(error.what()).contains(file), error.what());
        }
    }
}

void TestNasmHints::statements_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("instruction");
    // Empty when there is no memory operand that still lacks a size.
    QTest::addColumn<QString>("word"); // WithOperandSize(instruction, "word")

    // Runs of blanks and tabs shrink to one blank, yet the blank before the comma stays. The
    // carriage return goes away with the comment.
    QTest::newRow("comment and blanks") << "\tmov\t[bx] ,  1 ; set it\r"
                                        << "mov [bx] , 1"
                                        << "mov [bx] , 1"
                                        << "mov word [bx] , 1";
    // The statement keeps its label; only the instruction made from it drops the label.
    QTest::newRow("label") << "next: inc [si]"
                           << "next: inc [si]"
                           << "inc [si]"
                           << "inc word [si]";
    QTest::newRow("local label, no blank") << ".l:push [bp+4]"
                                           << ".l:push [bp+4]"
                                           << "push [bp+4]"
                                           << "push word [bp+4]";
    // Inside quotes a semicolon starts no comment, blanks are kept as they are, and [x] is text
    // and not a memory operand.
    QTest::newRow("semicolon and blanks in quotes") << "db 'a;  b', \"[x]\"  ; c"
                                                    << "db 'a;  b', \"[x]\""
                                                    << "db 'a;  b', \"[x]\""
                                                    << "";
    QTest::newRow("size named already") << "mov byte [bx], 1"
                                        << "mov byte [bx], 1"
                                        << "mov byte [bx], 1"
                                        << "";
    // The size goes directly before the bracket, wherever the operand stands.
    QTest::newRow("memory operand second") << "movzx ax, [bx]"
                                           << "movzx ax, [bx]"
                                           << "movzx ax, [bx]"
                                           << "movzx ax, word [bx]";
    QTest::newRow("comment only") << "; nothing here"
                                  << ""
                                  << ""
                                  << "";
}

void TestNasmHints::statements() {
    QFETCH(QString, line);
    QFETCH(QString, statement);
    QFETCH(QString, instruction);
    QFETCH(QString, word);

    QCOMPARE(SourceStatement(line), statement);
    // Each step is fed the expected result of the one before it, not the computed one, so every
    // function is checked against known input.
    QCOMPARE(StatementInstruction(statement), instruction);
    QCOMPARE(WithOperandSize(instruction, u"word"), word);
}

// Uses a QCoreApplication, so the tests run without a display. The generated .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNasmHints)
#include "tst_nasm_hints.moc"
