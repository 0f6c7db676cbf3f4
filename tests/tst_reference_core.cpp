/*
 * Checks the x86 reference data and the functions that look entries up and show them, against
 * expectations written by hand and against NASM itself. The shipped text file is loaded once into
 * a shared book, and the later tests find or search entries there and compare names, flags and
 * HTML. NASM is run on a hand-made mnemonic list to prove that list, and the list is then compared
 * with the syntax definition and the book. Malformed input goes into a separate book, so the
 * shared one keeps the shipped data. NASM must be installed, and both data files are read from the
 * source tree.
 */
#include "reference/FlagMeaning.h"
#include "reference/ReferenceBook.h"
#include "reference/ReferencePage.h"
#include "reference/ReferenceReader.h"
#include "reference/ReferenceWord.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The macro must expand to a string literal, because it is joined to the path by the compiler. The
// path therefore does not depend on the folder the test is started in.
const QString ShippedReference = QStringLiteral(VEXLO_SOURCE_DIR "/data/x86-reference.txt");

// The integer, string, control-transfer, port, flag and system instructions of the 8086 to the
// 80386, as the processors' manuals list them, plus NASM's own spellings of them (the size
// suffixes, the prefixes o16 … a32, the undocumented salc and int1), each with one line that
// uses it. The suite has NASM assemble every line with "cpu 386", so that none of a later
// processor slips in.
const QList<QPair<QString, QString>> Mnemonics386 = {
    {"aaa", "aaa"},
    {"aad", "aad"},
    {"aam", "aam"},
    {"aas", "aas"},
    {"adc", "adc ax, bx"},
    {"add", "add ax, 1"},
    {"and", "and al, 0fh"},
    {"arpl", "arpl ax, bx"},
    {"bound", "bound ax, [bx]"},
    {"bsf", "bsf ax, bx"},
    {"bsr", "bsr eax, ebx"},
    {"bt", "bt ax, 1"},
    {"btc", "btc ax, 1"},
    {"btr", "btr ax, 1"},
    {"bts", "bts ax, 1"},
    {"call", "call $"},
    {"cbw", "cbw"},
    {"cdq", "cdq"},
    {"clc", "clc"},
    {"cld", "cld"},
    {"cli", "cli"},
    {"clts", "clts"},
    {"cmc", "cmc"},
    {"cmp", "cmp ax, bx"},
    {"cmpsb", "cmpsb"},
    {"cmpsw", "cmpsw"},
    {"cmpsd", "cmpsd"},
    {"cwd", "cwd"},
    {"cwde", "cwde"},
    {"daa", "daa"},
    {"das", "das"},
    {"dec", "dec ax"},
    {"div", "div bl"},
    {"enter", "enter 4, 0"},
    {"hlt", "hlt"},
    {"idiv", "idiv bx"},
    {"imul", "imul ax, bx, 3"},
    {"in", "in al, dx"},
    {"inc", "inc ax"},
    {"insb", "insb"},
    {"insw", "insw"},
    {"insd", "insd"},
    {"int", "int 10h"},
    {"int1", "int1"},
    {"icebp", "icebp"},
    {"int3", "int3"},
    {"into", "into"},
    {"iret", "iret"},
    {"iretw", "iretw"},
    {"iretd", "iretd"},
    {"jcxz", "jcxz $"},
    {"jecxz", "jecxz $"},
    {"jmp", "jmp 0x08:0x1000"},
    {"lahf", "lahf"},
    {"lar", "lar ax, bx"},
    {"lds", "lds si, [bx]"},
    {"les", "les di, [bx]"},
    {"lfs", "lfs si, [bx]"},
    {"lgs", "lgs si, [bx]"},
    {"lss", "lss sp, [bx]"},
    {"lea", "lea si, [bx+di]"},
    {"leave", "leave"},
    {"lgdt", "lgdt [bx]"},
    {"lidt", "lidt [bx]"},
    {"lldt", "lldt ax"},
    {"lmsw", "lmsw ax"},
    {"lock", "lock inc word [bx]"},
    {"lodsb", "lodsb"},
    {"lodsw", "lodsw"},
    {"lodsd", "lodsd"},
    {"loop", "loop $"},
    {"loope", "loope $"},
    {"loopne", "loopne $"},
    {"loopnz", "loopnz $"},
    {"loopz", "loopz $"},
    {"lsl", "lsl ax, bx"},
    {"ltr", "ltr ax"},
    {"mov", "mov cr0, eax"},
    {"movsb", "movsb"},
    {"movsw", "movsw"},
    {"movsd", "movsd"},
    {"movsx", "movsx ax, bl"},
    {"movzx", "movzx eax, bx"},
    {"mul", "mul cl"},
    {"neg", "neg ax"},
    {"nop", "nop"},
    {"not", "not ax"},
    {"or", "or al, 1"},
    {"out", "out dx, al"},
    {"outsb", "outsb"},
    {"outsw", "outsw"},
    {"outsd", "outsd"},
    {"pop", "pop ds"},
    {"popa", "popa"},
    {"popaw", "popaw"},
    {"popad", "popad"},
    {"popf", "popf"},
    {"popfw", "popfw"},
    {"popfd", "popfd"},
    {"push", "push 1234h"},
    {"pusha", "pusha"},
    {"pushaw", "pushaw"},
    {"pushad", "pushad"},
    {"pushf", "pushf"},
    {"pushfw", "pushfw"},
    {"pushfd", "pushfd"},
    {"rcl", "rcl ax, cl"},
    {"rcr", "rcr ax, 1"},
    {"rep", "rep movsb"},
    {"repe", "repe cmpsb"},
    {"repne", "repne scasb"},
    {"repnz", "repnz scasb"},
    {"repz", "repz cmpsb"},
    {"ret", "ret"},
    {"retn", "retn"},
    {"retf", "retf 4"},
    {"retw", "retw"},
    {"retd", "retd"},
    {"retfw", "retfw"},
    {"retfd", "retfd"},
    {"rol", "rol ax, cl"},
    {"ror", "ror ax, 3"},
    {"sahf", "sahf"},
    {"sal", "sal ax, 1"},
    {"salc", "salc"},
    {"sar", "sar ax, cl"},
    {"sbb", "sbb ax, bx"},
    {"scasb", "scasb"},
    {"scasw", "scasw"},
    {"scasd", "scasd"},
    {"sgdt", "sgdt [bx]"},
    {"shl", "shl ax, cl"},
    {"shld", "shld ax, bx, cl"},
    {"shr", "shr ax, 1"},
    {"shrd", "shrd eax, ebx, 4"},
    {"sidt", "sidt [bx]"},
    {"sldt", "sldt ax"},
    {"smsw", "smsw ax"},
    {"stc", "stc"},
    {"std", "std"},
    {"sti", "sti"},
    {"stosb", "stosb"},
    {"stosw", "stosw"},
    {"stosd", "stosd"},
    {"str", "str ax"},
    {"sub", "sub ax, 1"},
    {"test", "test al, 80h"},
    {"verr", "verr ax"},
    {"verw", "verw ax"},
    {"wait", "wait"},
    {"xchg", "xchg ax, bx"},
    {"xlat", "xlat"},
    {"xlatb", "xlatb"},
    {"xor", "xor ax, ax"},
    {"o16", "o16 pushf"},
    {"o32", "o32 pushf"},
    {"a16", "a16 lodsb"},
    {"a32", "a32 lodsb"},
    {"ja", "ja $"},
    {"jae", "jae $"},
    {"jb", "jb $"},
    {"jbe", "jbe $"},
    {"jc", "jc $"},
    {"je", "je $"},
    {"jg", "jg $"},
    {"jge", "jge $"},
    {"jl", "jl $"},
    {"jle", "jle $"},
    {"jna", "jna $"},
    {"jnae", "jnae $"},
    {"jnb", "jnb $"},
    {"jnbe", "jnbe $"},
    {"jnc", "jnc $"},
    {"jne", "jne $"},
    {"jng", "jng $"},
    {"jnge", "jnge $"},
    {"jnl", "jnl $"},
    {"jnle", "jnle $"},
    {"jno", "jno $"},
    {"jnp", "jnp $"},
    {"jns", "jns $"},
    {"jnz", "jnz $"},
    {"jo", "jo $"},
    {"jp", "jp $"},
    {"jpe", "jpe $"},
    {"jpo", "jpo $"},
    {"js", "js $"},
    {"jz", "jz $"},
    {"seta", "seta al"},
    {"setae", "setae al"},
    {"setb", "setb al"},
    {"setbe", "setbe al"},
    {"setc", "setc al"},
    {"sete", "sete al"},
    {"setg", "setg al"},
    {"setge", "setge al"},
    {"setl", "setl al"},
    {"setle", "setle al"},
    {"setna", "setna al"},
    {"setnae", "setnae al"},
    {"setnb", "setnb al"},
    {"setnbe", "setnbe al"},
    {"setnc", "setnc al"},
    {"setne", "setne al"},
    {"setng", "setng al"},
    {"setnge", "setnge al"},
    {"setnl", "setnl al"},
    {"setnle", "setnle al"},
    {"setno", "setno al"},
    {"setnp", "setnp al"},
    {"setns", "setns al"},
    {"setnz", "setnz al"},
    {"seto", "seto al"},
    {"setp", "setp al"},
    {"setpe", "setpe al"},
    {"setpo", "setpo al"},
    {"sets", "sets al"},
    {"setz", "setz al"},
};

// Instructions of the 80486 and later: NASM must refuse each under "cpu 386", or the check of
// the list above would prove nothing.
const QStringList Later = {"bswap eax", "xadd ax, bx", "cmpxchg ax, bx", "cpuid",       "invd",
                           "wbinvd",    "invlpg [bx]", "rdtsc",          "cmovz ax, bx"};

// NASM's messages for a source of the given lines after "cpu 386" and "bits N", by the number
// of the line (from 1) in the given list.
QMap<int, QString> NasmMessages(const QStringList& lines, int bits) {
    // A missing NASM ends the whole run through qFatal instead of skipping, so the list can't go
    // unchecked without anyone noticing.
    const QString nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    if (nasm.isEmpty())
        qFatal("nasm is not installed");
    // The folder and what is in it are removed when this function returns, so source and output of
    // one call can't be mixed up with those of the next.
    QTemporaryDir folder;
    const QString source = folder.filePath("lines.asm");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(source));
    file.write(QStringLiteral("cpu 386\nbits %1\n").arg(bits).toUtf8() + lines.join('\n').toUtf8() +
               '\n');
    // Closing writes out what QFile still buffers. Without it NASM could read a file that is empty
    // or cut short.
    file.close();
    QProcess process;
    // NASM reports errors on standard error while readAll() reads standard output, so the two are
    // merged. Otherwise the map would stay empty and a refused line would look accepted.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(nasm, {"-f", "bin", "-o", folder.filePath("lines.bin"), source});
    // Also false when the process could not be started, so that case ends here too and not as an
    // empty list of messages. The limit is 60 seconds. The exit code is not looked at, since for
    // one of the lists refusal is the expected outcome.
    if (!process.waitForFinished(60000))
        qFatal("nasm did not finish");
    QMap<int, QString> messages;
    // Takes a message of the form "path:number: text", the path being all before the first colon.
    // Output of another form is passed over.
    const QRegularExpression line(QStringLiteral("^[^:]*:(\\d+): (.*)$"));
    for (const QString& text : QString::fromUtf8(process.readAll()).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        // For "lines.asm:3: error: ..." the key is 3 - 2 = 1, the first given line. Several
        // messages for one line are joined by +=, which starts from the empty string that
        // operator[] inserts.
        if (match.hasMatch())
            messages[match.captured(1).toInt() - 2] += match.captured(2);
    }
    return messages;
}

// The instruction keywords of the syntax definition.
QSet<QString> SyntaxInstructions() {
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read asm8086.xml");
    QXmlStreamReader xml(&file);
    QSet<QString> words;
    // readNextStartElement() is also false at the end tag of an enclosing element, so that alone
    // must not stop the walk through the nested elements. atEnd() stops it, at the end of the
    // document or after a parse error.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("keywords") &&
            xml.attributes().value("style") == QLatin1String("instruction")) {
            // The words may be spread over several lines: the split takes runs of blanks and line
            // breaks, and the empty parts at both ends are dropped. Lower case makes them
            // comparable with the mnemonics of the list above. Reading the text leaves the reader
            // on the closing tag, from which the loop goes on.
            for (const QString& word :
                 xml.readElementText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                words.insert(word.toLower());
        } else if (!xml.isStartElement()) {
            xml.readNext();
        }
    }
    return words;
}

// A flags row written as "CF=* OF=?": the flags named, each with its effect.
QMap<QString, QChar> Effects(const QString& written) {
    // "CF=* OF=?" gives CF → * and OF → ?: the name is what stands before the '=', the effect is
    // the last character of the token. A flag named twice would keep its last effect.
    QMap<QString, QChar> effects;
    for (const QString& token : written.split(' ', Qt::SkipEmptyParts))
        effects.insert(token.section('=', 0, 0), token.back());
    return effects;
}

// The reverse of Effects(). QMap iterates in key order, so "ZF=* CF=?" comes back as "CF=? ZF=*",
// and two rows that differ only in order give the same text. Comparing texts instead of maps also
// makes a failed comparison readable.
QString Written(const QMap<QString, QChar>& effects) {
    QStringList tokens;
    for (auto at = effects.cbegin(); at != effects.cend(); ++at)
        tokens << at.key() + '=' + at.value();
    return tokens.join(' ');
}

// The heading of each entry, which is the first of its names, in the order of the given entries;
// search results thus keep their ranking. An entry must have at least one name.
QStringList Names(const std::vector<const ReferenceEntry*>& entries) {
    QStringList names;
    for (const ReferenceEntry* entry : entries)
        names << entry->names.front();
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() before the
// others. A slot whose name ends in _data is not a test: it fills the table for the slot of the
// same name, which then runs once for each row and reads the row with QFETCH. A column's name and
// type must therefore agree with the QFETCH that reads it.
class TestReferenceCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void the386ListIsWhatNasmTakesFor386();
    void everyListedMnemonicHasAnInstructionEntry();
    void flagsRowsAgreeWithTheManual_data();
    void flagsRowsAgreeWithTheManual();
    void lookUpFoldsCaseAndTakesAliases_data();
    void lookUpFoldsCaseAndTakesAliases();
    void searchFindsNamesAndChineseWords_data();
    void searchFindsNamesAndChineseWords();
    void faultyFilesAreNamedWithTheirLine_data();
    void faultyFilesAreNamedWithTheirLine();
    void wordAtAnOffset_data();
    void wordAtAnOffset();
    void pagesShowTheFlagsAndTheTipTheFirstLines();
    void flagMeanings_data();
    void flagMeanings();

private:
    // Filled by initTestCase() and from then on only read, through find() and search(). The
    // entries these return are used through pointers, so a test that loads other data uses its own
    // book.
    ReferenceBook m_book;
};

// Nothing here catches a ReferenceError, so a shipped file that can't be loaded shows up at this
// point and not as missing entries in the tests that follow.
void TestReferenceCore::initTestCase() {
    m_book.LoadFromFile(ShippedReference);
}

void TestReferenceCore::the386ListIsWhatNasmTakesFor386() {
    // The position in this list ties a message back to its line, so it must keep the order of
    // Mnemonics386 and take one line for each mnemonic.
    QStringList lines;
    for (const auto& [mnemonic, line] : Mnemonics386)
        lines << line;
    // Both modes are tried because the operand size and the default prefixes differ between them,
    // and a line could be accepted in one and refused in the other.
    for (const int bits : {16, 32}) {
        const QMap<int, QString> messages = NasmMessages(lines, bits);
        // The list passes when the map is empty: any numbered message fails it, a warning as much
        // as an error. The first one, by line number, ends the test. Keys count from 1 and the
        // list from 0, hence the - 1; value() gives an empty string for a message about the
        // preamble, whose key is 0 or -1.
        for (auto at = messages.cbegin(); at != messages.cend(); ++at)
            QFAIL(qPrintable(QStringLiteral("bits %1: %2: %3")
                                 .arg(bits)
                                 .arg(lines.value(at.key() - 1), at.value())));
        const QMap<int, QString> refused = NasmMessages(Later, bits);
        // The wording is checked, not just that there is a message, so that a mistyped line,
        // refused for its syntax, doesn't count as refused for its processor. A line NASM accepts
        // has no key; value() is then empty and the check fails.
        for (int i = 1; i <= Later.size(); ++i)
            QVERIFY2(refused.value(i).contains("no instruction for this cpu level"),
                     qPrintable(Later[i - 1] + ": " + refused.value(i)));
    }
}

void TestReferenceCore::everyListedMnemonicHasAnInstructionEntry() {
    const QSet<QString> listed = SyntaxInstructions();
    // Two words known to belong in the syntax file. If its layout changed and no keywords were
    // read, the loop below would skip every mnemonic and find nothing missing.
    QVERIFY(listed.contains("lgdt") && listed.contains("iretd"));
    QStringList missing;
    int checked = 0;
    for (const auto& [mnemonic, line] : Mnemonics386) {
        // Only mnemonics that the syntax definition highlights need an entry. The ones skipped
        // here are not counted, which is what gives the last check its meaning.
        if (!listed.contains(mnemonic))
            continue;
        ++checked;
        const ReferenceEntry* entry = m_book.find(mnemonic);
        // Finding the name is not enough, since the book also holds registers and directives.
        // Processor, forms and example must all be filled in. Misses are collected, so one run
        // names them all.
        if (!entry || entry->processor.isEmpty() || entry->forms.isEmpty() ||
            entry->example.isEmpty())
            missing << mnemonic;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("no instruction entry: " + missing.join(' ')));
    // Nearly all of the list is in the syntax file: the comparison has something to compare.
    QVERIFY2(checked > Mnemonics386.size() * 9 / 10, qPrintable(QString::number(checked)));
}

// Each row written from the processor's manual, apart from the data file: a flag not named is
// left alone; * set by the result, 0 cleared, 1 set, ? undefined.
void TestReferenceCore::flagsRowsAgreeWithTheManual_data() {
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("when"); // the row's condition in the data
    QTest::addColumn<QString>("expected");
    // These two texts are compared with the condition in the data character by character. If the
    // wording changes there, it must change here too, or the rows aren't found.
    const QString one = QStringLiteral("移 1 位");
    const QString byCount = QStringLiteral("按 CL 或立即数移位");
    // For the multiplications only CF and OF carry a meaning: they tell whether the product needs
    // its upper half. The divisions below leave all six flags undefined.
    QTest::newRow("mul") << "mul"
                         << ""
                         << "CF=* OF=* SF=? ZF=? AF=? PF=?";
    QTest::newRow("imul") << "imul"
                          << ""
                          << "CF=* OF=* SF=? ZF=? AF=? PF=?";
    QTest::newRow("div") << "div"
                         << ""
                         << "CF=? OF=? SF=? ZF=? AF=? PF=?";
    QTest::newRow("idiv") << "idiv"
                          << ""
                          << "CF=? OF=? SF=? ZF=? AF=? PF=?";
    // A shift by one bit and a shift by a count need separate rows because OF is defined only for
    // the single bit; with a count it is '?'.
    QTest::newRow("shl by 1") << "shl" << one << "CF=* OF=* SF=* ZF=* PF=* AF=?";
    QTest::newRow("shl by CL") << "shl" << byCount << "CF=* OF=? SF=* ZF=* PF=* AF=?";
    QTest::newRow("shr by CL") << "shr" << byCount << "CF=* OF=? SF=* ZF=* PF=* AF=?";
    // OF is 0 here and not '*': an arithmetic shift right keeps the sign bit, so the sign can't
    // change. For example, 80h shifted by 1 gives C0h, still negative.
    QTest::newRow("sar by 1") << "sar" << one << "CF=* OF=0 SF=* ZF=* PF=* AF=?";
    QTest::newRow("sar by CL") << "sar" << byCount << "CF=* OF=? SF=* ZF=* PF=* AF=?";
    // Rotations touch CF and OF alone. SF, ZF, AF and PF are left out of the expected text, so a
    // data row that names one of them fails.
    QTest::newRow("rol by 1") << "rol" << one << "CF=* OF=*";
    QTest::newRow("rol by CL") << "rol" << byCount << "CF=* OF=?";
    QTest::newRow("ror by CL") << "ror" << byCount << "CF=* OF=?";
    QTest::newRow("rcl by CL") << "rcl" << byCount << "CF=* OF=?";
    QTest::newRow("rcr by CL") << "rcr" << byCount << "CF=* OF=?";
    QTest::newRow("shld by CL") << "shld" << byCount << "CF=* OF=? SF=* ZF=* PF=* AF=?";
    QTest::newRow("bsf") << "bsf"
                         << ""
                         << "ZF=* CF=? OF=? SF=? AF=? PF=?";
    QTest::newRow("bsr") << "bsr"
                         << ""
                         << "ZF=* CF=? OF=? SF=? AF=? PF=?";
    // ZF is absent on purpose: the expected row has bt leave it alone, unlike bsf and bsr above,
    // which set it by the result.
    QTest::newRow("bt") << "bt"
                        << ""
                        << "CF=* OF=? SF=? AF=? PF=?";
    QTest::newRow("aaa") << "aaa"
                         << ""
                         << "AF=* CF=* OF=? SF=? ZF=? PF=?";
    QTest::newRow("aas") << "aas"
                         << ""
                         << "AF=* CF=* OF=? SF=? ZF=? PF=?";
    QTest::newRow("daa") << "daa"
                         << ""
                         << "CF=* AF=* SF=* ZF=* PF=* OF=?";
    QTest::newRow("das") << "das"
                         << ""
                         << "CF=* AF=* SF=* ZF=* PF=* OF=?";
    QTest::newRow("aam") << "aam"
                         << ""
                         << "SF=* ZF=* PF=* OF=? AF=? CF=?";
    QTest::newRow("aad") << "aad"
                         << ""
                         << "SF=* ZF=* PF=* OF=? AF=? CF=?";
    QTest::newRow("and") << "and"
                         << ""
                         << "OF=0 CF=0 SF=* ZF=* PF=* AF=?";
    QTest::newRow("test") << "test"
                          << ""
                          << "OF=0 CF=0 SF=* ZF=* PF=* AF=?";
    // CF must be missing from the row. Loops over multi-word numbers rely on this, as they step a
    // pointer with inc between two adc.
    QTest::newRow("inc leaves CF") << "inc"
                                   << ""
                                   << "OF=* SF=* ZF=* AF=* PF=*";
    QTest::newRow("neg") << "neg"
                         << ""
                         << "CF=* OF=* SF=* ZF=* AF=* PF=*";
    // mov has two rows in the data, told apart by their condition: moves to and from control and
    // debug registers leave the flags undefined, the general form leaves them alone.
    QTest::newRow("mov to CR0") << "mov"
                                << "读写 CRn、DRn"
                                << "OF=? SF=? ZF=? AF=? PF=? CF=?";
    QTest::newRow("mov") << "mov"
                         << "一般形式"
                         << "";
    // R is an effect beyond the four listed above: the flag is loaded from a register, here AH,
    // and not computed. OF is not named because AH covers just the low byte of the flags, where OF
    // has no place.
    QTest::newRow("sahf") << "sahf"
                          << ""
                          << "SF=R ZF=R AF=R PF=R CF=R";
    QTest::newRow("int") << "int"
                         << ""
                         << "IF=0 TF=0";
    QTest::newRow("cli") << "cli"
                         << ""
                         << "IF=0";
    QTest::newRow("std") << "std"
                         << ""
                         << "DF=1";
    QTest::newRow("lar") << "lar"
                         << ""
                         << "ZF=*";
    QTest::newRow("arpl") << "arpl"
                          << ""
                          << "ZF=*";
}

void TestReferenceCore::flagsRowsAgreeWithTheManual() {
    QFETCH(QString, mnemonic);
    QFETCH(QString, when);
    QFETCH(QString, expected);
    const ReferenceEntry* entry = m_book.find(mnemonic);
    // QVERIFY returns from the slot when it fails, so the pointer is not used when the mnemonic
    // has no entry. The check of the iterator further down does the same for a missing row.
    QVERIFY(entry);
    QVERIFY(entry->hasFlags);
    // The condition must match exactly; a row for another condition of the same instruction is not
    // taken in its place.
    const auto row = std::find_if(entry->flags.begin(), entry->flags.end(),
                                  [&when](const FlagsRow& r) { return r.when == when; });
    QVERIFY2(row != entry->flags.end(), qPrintable("no flags row “" + when + "”"));
    // Both sides go through Written(), so the order of the flags in the data file is free, but a
    // flag too many, one too few or a different effect fails.
    QCOMPARE(Written(row->effects), Written(Effects(expected)));
}

// The heading is the first name of the entry found, so an alias row shows which entry owns the
// alias: jz leads to je, and setnz to the common entry setcc.
void TestReferenceCore::lookUpFoldsCaseAndTakesAliases_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("heading"); // empty: no entry
    QTest::newRow("as written") << "lgdt"
                                << "lgdt";
    QTest::newRow("capitals") << "LGDT"
                              << "lgdt";
    QTest::newRow("alias") << "jz"
                           << "je";
    QTest::newRow("alias in capitals") << "JNZ"
                                       << "jne";
    QTest::newRow("sal is shl") << "sal"
                                << "shl";
    QTest::newRow("a setcc") << "setnz"
                             << "setcc";
    QTest::newRow("32-bit register") << "EAX"
                                     << "ax";
    QTest::newRow("control register") << "cr0"
                                      << "cr0";
    QTest::newRow("directive") << "org"
                               << "org";
    QTest::newRow("section's attribute") << "vstart"
                                         << "section";
    QTest::newRow("preprocessor word") << "%Include"
                                       << "%include";
    QTest::newRow("dollar") << "$"
                            << "$";
    // '$' and "$$" have entries of their own; a lookup that cut a word down to its first character
    // would confuse them.
    QTest::newRow("two dollars") << "$$"
                                 << "$$";
    QTest::newRow("data") << "dw"
                          << "db";
    QTest::newRow("a label") << "start"
                             << "";
    // The percent sign is part of the name: "%Include" above is found whatever its case, the bare
    // word is not.
    QTest::newRow("include without its %") << "include"
                                           << "";
}

void TestReferenceCore::lookUpFoldsCaseAndTakesAliases() {
    QFETCH(QString, word);
    QFETCH(QString, heading);
    const ReferenceEntry* entry = m_book.find(word);
    // A lookup that finds nothing gives a null pointer, turned here into an empty string. QString
    // treats null and empty as equal, so this matches the rows that expect no entry.
    QCOMPARE(entry ? entry->names.front() : QString(), heading);
}

// The first column of results fixes the ranking, the other names only have to appear somewhere.
// Further hits not named in a row don't fail it.
void TestReferenceCore::searchFindsNamesAndChineseWords_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");     // the best match
    QTest::addColumn<QStringList>("among"); // also found
    QTest::newRow("a name") << "lgdt"
                            << "lgdt" << QStringList{};
    // None of the names is "lod" itself, so this row needs matching by the start of a name, and
    // lodsb must come before its wider forms.
    QTest::newRow("a name's start") << "lod"
                                    << "lodsb" << QStringList{"lodsw", "lodsd"};
    QTest::newRow("a Chinese name") << "全局描述符表"
                                    << "lgdt" << QStringList{"sgdt", "gdtr"};
    QTest::newRow("a Chinese word") << "中断返回"
                                    << "iret" << QStringList{"iretd"};
    // The query is the meaning of CF, so it has to reach instructions through their text as well
    // as the entry on the flags register.
    QTest::newRow("a flag's meaning") << "进位"
                                      << "adc" << QStringList{"clc", "stc", "flags"};
    QTest::newRow("two words") << "端口 字节"
                               << "insb" << QStringList{"outsb"};
    QTest::newRow("a directive in Chinese") << "对齐"
                                            << "align" << QStringList{};
    QTest::newRow("capitals") << "LODS"
                              << "lodsb" << QStringList{"lodsd"};
}

void TestReferenceCore::searchFindsNamesAndChineseWords() {
    QFETCH(QString, query);
    QFETCH(QString, first);
    QFETCH(QStringList, among);
    const QStringList found = Names(m_book.search(query));
    // Emptiness is tested first because front() must not be called on an empty list. On failure
    // the whole ranking is printed.
    QVERIFY2(!found.isEmpty() && found.front() == first, qPrintable(found.join(' ')));
    for (const QString& name : among)
        QVERIFY2(found.contains(name), qPrintable(name + " not in " + found.join(' ')));
    // A query meaning "there is no such instruction" must give nothing at all, so search() can't
    // pass by returning loosely related entries.
    QVERIFY(Names(m_book.search("没有这种指令")).isEmpty());
}

void TestReferenceCore::faultyFilesAreNamedWithTheirLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason"); // the start of what() after the file's name
    const QByteArray head("@nop\nzh 空操作\ncpu 8086\ndoes 什么也不做。\n");
    QTest::newRow("a flag that is none") << head + "flags XF=*\n"
                                         << ":5: 标志“XF=*”";
    QTest::newRow("an effect that is none") << head + "flags CF=x\n"
                                            << ":5: 标志“CF=x”";
    QTest::newRow("a flag twice") << head + "flags CF=* CF=0\n"
                                  << ":5: 标志 CF 写了两次";
    QTest::newRow("an unknown key") << head + "flags -\nsee mov\n"
                                    << ":6: 不认识的项“see”";
    QTest::newRow("an instruction without flags") << head << ":1: 指令 nop 缺少 flags 行";
    QTest::newRow("text before the first entry") << QByteArray("zh 空\n") << ":1: 第一个条目";
    QTest::newRow("a stray indented line") << QByteArray("@x\n  y\n") << ":2: 缩进的行";
    // This message carries no line number, since the fault lies between two entries. Neither has a
    // flags line, yet the expected complaint is the shared name.
    QTest::newRow("a name twice") << QByteArray("@a b\nzh 甲\ndoes 甲。\n@b\nzh 乙\ndoes 乙。\n")
                                  << ": 名称 b 属于两个条目";
    QTest::newRow("not UTF-8") << QByteArray("@a\nzh \xff\n") << ":1: 不是 UTF-8 文本";
}

void TestReferenceCore::faultyFilesAreNamedWithTheirLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    ReferenceBook book;
    // A valid load comes first, so that there is an entry to lose when the second load fails; the
    // find() after it checks that a failed load leaves the book as it was.
    book.LoadFromBytes("@nop\nzh 空操作\nkind 其他\ncpu 8086\nflags -\ndoes 什么也不做。\n",
                       "good");
    // The name passed with the bytes is no file to be opened; it is what the message must begin
    // with. If nothing is thrown, QFAIL reports it and leaves the slot.
    try {
        book.LoadFromBytes(text, "/data/bad.txt");
        QFAIL("loaded");
    } catch (const ReferenceError& error) {
        // The messages hold Chinese text as UTF-8 bytes, so they are decoded before the
        // comparison. Only the beginning is compared, which leaves the rest of the wording free.
        const QString what = QString::fromUtf8(error.what());
        QVERIFY2(what.startsWith("/data/bad.txt" + reason), qPrintable(what));
    }
    // The entries it had stay.
    QVERIFY(book.find("nop"));
    // A file that can't be read has no line to name, so its path is followed directly by a colon
    // and a blank.
    try {
        book.LoadFromFile("/nonexistent/x86-reference.txt");
        QFAIL("loaded");
    } catch (const ReferenceError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith("/nonexistent/x86-reference.txt: "),
                 error.what());
    }
}

// Offsets count bytes, not characters. In the sample line the two Chinese characters take three
// bytes each, so GDTR begins at byte 33, where a count of characters would give 29; offset 34 is
// its D.
void TestReferenceCore::wordAtAnOffset_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("code");
    const QByteArray line("start:  lgdt [gdt_ptr]  ; 加载 GDTR");
    QTest::newRow("inside") << line << 10 << "lgdt" << true;
    QTest::newRow("at the start") << line << 8 << "lgdt" << true;
    // lgdt covers bytes 8 to 11. Offset 12 is the blank behind it and still gives the word, as
    // with a text cursor at its end, while offset 7, the blank before it, gives none.
    QTest::newRow("just after") << line << 12 << "lgdt" << true;
    QTest::newRow("an operand") << line << 16 << "gdt_ptr" << true;
    QTest::newRow("a blank") << line << 7 << "" << true;
    QTest::newRow("in the comment") << line << 34 << "GDTR" << false;
    QTest::newRow("a preprocessor word")
        << QByteArray("%include \"a.inc\"") << 3 << "%include" << true;
    // A word is found inside a string too, but it is reported as not code: the two functions
    // answer separate questions.
    QTest::newRow("in a string") << QByteArray("db 'mov ax', 0") << 5 << "mov" << false;
    // The semicolon at offset 4 is quoted and starts no comment. The 0 at offset 8 is therefore
    // still code, ahead of the real comment at offset 10.
    QTest::newRow("after a string") << QByteArray("db ';', 0 ; x") << 8 << "0" << true;
    // Offset 14 is the second of the two dollars, so the word must be extended to the left to give
    // "$$".
    QTest::newRow("dollars") << QByteArray("times 510-($-$$) db 0") << 14 << "$$" << true;
    // Nine is well beyond the three bytes of the line. Such an offset is allowed: it gives no word
    // and counts as code.
    QTest::newRow("past the end") << QByteArray("nop") << 9 << "" << true;
}

void TestReferenceCore::wordAtAnOffset() {
    QFETCH(QByteArray, line);
    QFETCH(int, offset);
    QFETCH(QString, word);
    QFETCH(bool, code);
    // The view only borrows the bytes of the array, which lives until the end of the slot, longer
    // than both calls.
    const std::string_view text(line.constData(), static_cast<std::size_t>(line.size()));
    QCOMPARE(ReferenceWordAt(text, static_cast<std::size_t>(offset)), word);
    QCOMPARE(IsCodeAt(text, static_cast<std::size_t>(offset)), code);
}

void TestReferenceCore::pagesShowTheFlagsAndTheTipTheFirstLines() {
    const ReferenceEntry* lgdt = m_book.find("lgdt");
    QVERIFY(lgdt);
    // The page is HTML, so the & in the operand m16&32 must come out as &amp;. One of the parts
    // looked for includes a closing tag, which ties the test to the markup around the flags
    // heading.
    const QString page = ReferencePageHtml(*lgdt);
    for (const char* part : {"加载全局描述符表寄存器", "80286", "lgdt m16&amp;32", "GDTR.界限",
                             "标志：</b>都不改变", "示例"})
        QVERIFY2(page.contains(QString::fromUtf8(part)), part);
    // The tip is to be a shorter extract of the same entry: it keeps the form of the instruction,
    // drops the pseudo-code, and must be smaller than the page.
    const QString tip = ReferenceTipHtml(*lgdt);
    QVERIFY(tip.contains("lgdt m16&amp;32"));
    QVERIFY(!tip.contains("GDTR.界限")); // the pseudo-code is the page's
    QVERIFY(tip.size() < page.size());

    const ReferenceEntry* mul = m_book.find("mul");
    QVERIFY(mul);
    // mul is used because it has flags that change, unlike lgdt. The column head must show the
    // flag's name together with its meaning.
    QVERIFY(ReferencePageHtml(*mul).contains("<th>AF<br/><small>辅助进位</small></th>"));
    // The tip groups the flags by effect, here two by the result and four undefined, as in the mul
    // row of the flags test. The order within a group may be either of these two.
    QVERIFY2(ReferenceTipHtml(*mul).contains("OF CF 按结果；SF ZF AF PF 未定义") ||
                 ReferenceTipHtml(*mul).contains("CF OF 按结果；AF PF SF ZF 未定义"),
             qPrintable(ReferenceTipHtml(*mul)));
}

// Covers the nine flags, then a name in lower case, and a register, for which the meaning must be
// empty.
void TestReferenceCore::flagMeanings_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("CF") << "CF"
                        << "进位";
    QTest::newRow("PF") << "PF"
                        << "奇偶";
    QTest::newRow("AF") << "AF"
                        << "辅助进位";
    QTest::newRow("ZF") << "ZF"
                        << "零";
    QTest::newRow("SF") << "SF"
                        << "符号";
    QTest::newRow("TF") << "TF"
                        << "陷阱";
    QTest::newRow("IF") << "IF"
                        << "中断允许";
    QTest::newRow("DF") << "DF"
                        << "方向";
    QTest::newRow("OF") << "OF"
                        << "溢出";
    QTest::newRow("lower case") << "zf"
                                << "零";
    QTest::newRow("a register") << "AX"
                                << "";
}

void TestReferenceCore::flagMeanings() {
    QFETCH(QString, flag);
    QFETCH(QString, meaning);
    QCOMPARE(FlagMeaning(flag), meaning);
}

// Supplies main() with a QCoreApplication, so the test needs no display. The include after it is
// needed because a class with Q_OBJECT is defined in this .cpp: the code moc generates must see
// that definition, so it has to follow the class.
QTEST_GUILESS_MAIN(TestReferenceCore)
#include "tst_reference_core.moc"
