/*
 * Checks the parts of running a program that need neither a window nor an emulator: decoding the
 * guest's screen, choosing the machine, planning disk layouts, building floppy images, translating
 * keys, clearing left-over folders and reading QEMU's log. Nearly every check is a table of rows
 * with a body that runs once per row, feeding made-up input to one function and comparing the
 * result. The checks share no members; what they need on disk they make in temporary folders of
 * their own. The exceptions to made-up input are the origin check, which runs the real NASM, and a
 * log read from the test data. The keyboard and the log reader keep state between calls, so their
 * checks feed them step by step and compare at the end.
 */
#include "platform/files/FileError.h"
#include "running/BootImage.h"
#include "running/BoundedLog.h"
#include "running/FaultLog.h"
#include "running/GuestKeyboard.h"
#include "running/GuestKeys.h"
#include "running/LayoutLaunch.h"
#include "running/OriginProbe.h"
#include "running/RunFolder.h"
#include "running/RunLaunch.h"
#include "running/TextScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A BIOS data area (from 400h) with the video fields set.
QByteArray BiosData(int mode, int columns, int rows, int page, int column, int row,
                    int cursorStart = 6) {
    // Offsets here count from 400h, so byte 49h of the array is address 449h. What is not set
    // stays zero, and callers that want an area nobody set up pass 256 zero bytes instead of
    // calling this.
    QByteArray data(256, '\0');
    data[0x49] = char(mode);
    data[0x4A] = char(columns);
    // The active page's offset in display memory, low byte first, at two bytes per character cell.
    // Page 1 of 40x25 starts at 1 * 40 * 25 * 2 = 2000 = 7D0h, stored as D0h and 07h.
    data[0x4E] = char((page * columns * rows * 2) & 0xFF);
    data[0x4F] = char((page * columns * rows * 2) >> 8);
    // Cursor positions are kept per page as a column byte and then a row byte, so the pair has to
    // be written for the page under test and not for page 0.
    data[0x50 + 2 * page] = char(column);
    data[0x51 + 2 * page] = char(row);
    data[0x61] = char(cursorStart);
    data[0x60] = char(7);
    data[0x62] = char(page);
    // The BIOS keeps the number of the last row, not the count: 25 rows are stored as 24.
    data[0x84] = char(rows - 1);
    return data;
}

// Display memory holding the text in row order, each character with the attribute.
QByteArray Cells(const QByteArray& characters, char attribute, int count) {
    // The result has exactly count cells whatever the text's length: a shorter text is filled up
    // with spaces, a longer one is cut. "Hello  " with a count of 10 gives 20 bytes, a character
    // and an attribute for each cell.
    QByteArray cells;
    for (int i = 0; i < count; ++i) {
        cells.append(i < characters.size() ? characters[i] : ' ');
        cells.append(attribute);
    }
    return cells;
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data, which fills its table before the
// body runs row by row. Renaming one of a pair without the other leaves the body without its
// columns.
class TestRunningCore : public QObject {
    Q_OBJECT
private slots:
    void videoState_data();
    void videoState();
    void screenText_data();
    void screenText();
    void originDecidesTheEngine_data();
    void originDecidesTheEngine();
    void runPlan_data();
    void runPlan();
    void floppyImage();
    void layoutPlan_data();
    void layoutPlan();
    void bootSignature_data();
    void bootSignature();
    void guestKeys_data();
    void guestKeys();
    void abandonedRunFolders_data();
    void abandonedRunFolders();
    void heldKeys_data();
    void heldKeys();
    void faultOfLog_data();
    void faultOfLog();
    void logKeptSmall();
};

void TestRunningCore::videoState_data() {
    QTest::addColumn<QByteArray>("biosData");
    QTest::addColumn<bool>("text");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("cursorVisible");

    QTest::newRow("80x25 colour") << BiosData(3, 80, 25, 0, 4, 2) << true << 0xB8000u << 80 << 25
                                  << true;
    // The expected address is the colour base B8000h plus the page offset 7D0h that BiosData
    // stored, so a decoder that ignored the active page would give B8000h and fail here.
    QTest::newRow("40x25, page 1")
        << BiosData(1, 40, 25, 1, 0, 0) << true << 0xB87D0u << 40 << 25 << true;
    QTest::newRow("monochrome") << BiosData(7, 80, 25, 0, 0, 0) << true << 0xB0000u << 80 << 25
                                << true;
    // Row 49 is the last of 50 and so still on the screen. A decoder that took 25 rows for granted
    // would get both the row count and the cursor wrong.
    QTest::newRow("80x50") << BiosData(3, 80, 50, 0, 0, 49) << true << 0xB8000u << 80 << 50 << true;
    QTest::newRow("cursor switched off")
        << BiosData(3, 80, 25, 0, 0, 0, 0x26) << true << 0xB8000u << 80 << 25 << false;
    // Rows run from 0 to 24 here, so row 30 is outside and the cursor counts as not visible
    // although its shape bits leave it on.
    QTest::newRow("cursor below the screen")
        << BiosData(3, 80, 25, 0, 0, 30) << true << 0xB8000u << 80 << 25 << false;
    // A graphics mode turns the text flag off, but the other fields are compared for this row too,
    // so they have to be filled in as for a text mode.
    QTest::newRow("mode 13h") << BiosData(0x13, 40, 25, 0, 0, 0) << false << 0xB8000u << 40 << 25
                              << true;
    // Zero columns and zero rows cannot describe a screen. The decoder falls back to 80x25 colour
    // text, so a panel that looks before the BIOS has set up its area still gets usable sizes.
    QTest::newRow("area not set up")
        << QByteArray(256, '\0') << true << 0xB8000u << 80 << 25 << true;
    // The guest can write what it likes into this area. Sizes are held to 132 columns and 60 rows,
    // which bounds how much display memory a reader would fetch for one screen.
    QTest::newRow("absurd sizes") << BiosData(3, 255, 255, 0, 0, 0) << true << 0xB8000u << 132 << 60
                                  << true;
}

void TestRunningCore::videoState() {
    QFETCH(QByteArray, biosData);
    QFETCH(bool, text);
    QFETCH(quint32, address);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, cursorVisible);

    const VideoState video = VideoStateFromBiosData(biosData);
    QCOMPARE(video.text, text);
    QCOMPARE(video.address, address);
    QCOMPARE(video.columns, columns);
    QCOMPARE(video.rows, rows);
    QCOMPARE(video.cursorVisible, cursorVisible);
}

void TestRunningCore::screenText_data() {
    QTest::addColumn<QByteArray>("characters");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("ASCII, trailing blanks trimmed") << QByteArray("Hello  ") << "Hello";
    // The bytes are code page 437, the character set of PC display memory, and come out as the
    // matching Unicode characters.
    QTest::newRow("box drawing and shades")
        << QByteArray("\xC9\xCD\xBB\xB0\xB1\xB2\xDB") << QString::fromUtf8("╔═╗░▒▓█");
    // In display memory the codes below 20h, and 7Fh, are drawn as symbols, so none of them may
    // act as a control character in the copied text.
    QTest::newRow("control codes are glyphs")
        << QByteArray("\x01\x02\x03\x0E\x1A\x7F", 6) << QString::fromUtf8("☺☻♥♫→⌂");
    QTest::newRow("accents and Greek")
        << QByteArray("\x82\x84\x9B\xE0\xE3") << QString::fromUtf8("éä¢απ");
    // The length is given because a QByteArray made from a plain literal would stop at the first
    // NUL and hold just "a".
    QTest::newRow("NUL cells are blanks") << QByteArray("a\0\0b", 4) << "a  b";
}

void TestRunningCore::screenText() {
    QFETCH(QByteArray, characters);
    QFETCH(QString, firstLine);

    // Three rows are declared but Cells supplies the first alone, 10 cells or 20 bytes. The two
    // rows without data must read as empty lines, which is why the expected text ends in three
    // newlines.
    VideoState video;
    video.columns = 10;
    video.rows = 3;
    const TextScreen screen(video, Cells(characters, 0x1E, 10));
    QCOMPARE(screen.text(), firstLine + "\n\n\n");
    QCOMPARE(screen.attribute(0, 0), 0x1E);
    // Limited by (0, 0), the text is the first line alone, still with its newline.
    QCOMPARE(screen.text(0, 0), firstLine + "\n");
}

void TestRunningCore::originDecidesTheEngine_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<qint64>("origin");
    QTest::addColumn<int>("engine");

    QTest::newRow("boot sector") << QByteArray("org 7c00h\njmp $\n") << qint64{0x7C00}
                                 << int(RunEngine::BootSector);
    QTest::newRow(".COM program") << QByteArray("org 100h\nret\n") << qint64{0x100}
                                  << int(RunEngine::DosProgram);
    // Without an org line the map gives origin 0, which is a known origin and differs from having
    // no map at all. Both lead to the boot image engine.
    QTest::newRow("no origin") << QByteArray("jmp $\n") << qint64{0} << int(RunEngine::BootImage);
    QTest::newRow("other origin") << QByteArray("org 0x600\ndb 1\n") << qint64{0x600}
                                  << int(RunEngine::BootImage);
}

// The origin as the real NASM writes it into the map, the source folder getting nothing else.
void TestRunningCore::originDecidesTheEngine() {
    QFETCH(QByteArray, source);
    QFETCH(qint64, origin);
    QFETCH(int, engine);

    const QString nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    QVERIFY2(!nasm.isEmpty(), "nasm is not installed");
    QTemporaryDir folder;
    QFile file(folder.filePath("prog.asm"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(source) == source.size());
    // Closed before NASM starts, so that the source is flushed to disk and not left in QFile's
    // buffer.
    file.close();

    OriginProbe probe;
    QVERIFY(!probe.nasmArguments().isEmpty());
    // Until NASM has run there is no map to read, and the probe says so with nullopt. Returning 0
    // here would look the same as a program without an org line.
    QCOMPARE(probe.origin(), std::nullopt);
    QProcess run;
    run.setWorkingDirectory(folder.path());
    // The probe's own arguments are added to an ordinary assembly, so one NASM run yields both the
    // binary and the map. The relative names resolve in the working directory set above.
    run.start(nasm, QStringList{"-fbin", "prog.asm", "-oprog.bin"} + probe.nasmArguments());
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(probe.origin(), std::optional<quint32>(quint32(origin)));
    QCOMPARE(int(EngineForOrigin(probe.origin())), engine);
    // The map has to go somewhere other than the source folder: after the run that holds the
    // source and the binary and nothing more.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"prog.asm", "prog.bin"}));
}

void TestRunningCore::runPlan_data() {
    QTest::addColumn<qint64>("origin"); // -1: NASM wrote no map
    QTest::addColumn<bool>("marked");   // the first sector ends in 55 AA
    QTest::addColumn<RunEngine>("engine");
    QTest::addColumn<bool>("asks");
    QTest::newRow("boot sector") << qint64(0x7C00) << true << RunEngine::BootSector << false;
    // The boot sector is run as asked: a student's first one often lacks the mark.
    QTest::newRow("boot sector without the mark")
        << qint64(0x7C00) << false << RunEngine::BootSector << false;
    // A .COM program is not booted, so the missing mark gives no reason to ask.
    QTest::newRow("DOS program") << qint64(0x100) << false << RunEngine::DosProgram << false;
    QTest::newRow("other origin, marked") << qint64(0) << true << RunEngine::BootImage << false;
    // The one combination that asks: the origin points to no particular engine and the BIOS would
    // refuse the sector.
    QTest::newRow("other origin, unmarked") << qint64(0) << false << RunEngine::BootImage << true;
    // A missing map is handled like an origin that is neither 7C00h nor 100h, so the mark again
    // decides whether to ask.
    QTest::newRow("no map, unmarked") << qint64(-1) << false << RunEngine::BootImage << true;
}

// What 运行 does, decided without a window: the machine, and whether to ask first.
void TestRunningCore::runPlan() {
    QFETCH(qint64, origin);
    QFETCH(bool, marked);
    QFETCH(RunEngine, engine);
    QFETCH(bool, asks);
    // Filled with 90h so that an unmarked sector cannot look marked. The mark goes to offsets 510
    // and 511, the last two of the 512 bytes.
    QByteArray sector(512, '\x90');
    if (marked)
        sector.replace(510, 2, "\x55\xAA");
    const QString binary = QStringLiteral("/home/学生/boot.bin");
    const RunPlan plan =
        PlanRun(binary, origin < 0 ? std::nullopt : std::optional(quint32(origin)), sector);
    QCOMPARE(plan.engine, engine);
    // An empty question is how the plan says that the run may start without asking.
    QCOMPARE(!plan.question.isEmpty(), asks);
    if (asks)
        QCOMPARE(plan.question,
                 binary +
                     QStringLiteral("的第一个扇区不以 55 AA 结尾，BIOS 不会引导它。仍然运行吗？"));
}

void TestRunningCore::layoutPlan_data() {
    QTest::addColumn<QStringList>("layouts"); // name=text, each a file in the folder
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("layout"); // the one that runs; empty: none
    QTest::addColumn<QString>("error");
    // The text before the first '=' is the file's name and the rest its contents, which hold more
    // '=' signs of their own.
    const QString c08 = QStringLiteral("c08.disk=disk = hard 10M\nsector 0 = mbr.asm\n"
                                       "sector 100 = user.asm\n");
    QTest::newRow("the layout itself") << QStringList{c08} << "c08.disk"
                                       << "c08.disk"
                                       << "";
    QTest::newRow("a source one layout names")
        << QStringList{c08, QStringLiteral("other.disk=disk = floppy\nsector 0 = boot.asm\n")}
        << "user.asm"
        << "c08.disk"
        << "";
    // No layout claims the source, and that is not an error: the plan is empty, so the caller can
    // run the source by itself.
    QTest::newRow("a source no layout names") << QStringList{c08} << "hello.asm"
                                              << ""
                                              << "";
    // Choosing one of the two would be a guess, so nothing runs and the message lists both. b.disk
    // is named first although c08.disk is written first, so the list does not follow the order of
    // creation.
    QTest::newRow("a source two layouts name")
        << QStringList{c08, QStringLiteral("b.disk=disk = hard 1M\nsector 0 = user.asm\n")}
        << "user.asm"
        << ""
        << "user.asm 出现在多个磁盘布局中：b.disk、c08.disk。请打开要运行的布局再运行。";
    QTest::newRow("a broken layout that names the source")
        << QStringList{QStringLiteral("c08.disk=disk = hard 10M\nsector 0 = mbr.asm\n"
                                      "sector 1O0 = user.asm\n")}
        << "user.asm"
        << ""
        << "c08.disk:3: 扇区号不是数字：1O0";
    // The same kind of error in a layout that does not mention the active source is none of its
    // concern. Neither a layout nor an error comes back, and the source can still be run.
    QTest::newRow("a broken layout that does not")
        << QStringList{QStringLiteral("c08.disk=disk = hard 10M\nsector x = mbr.asm\n")}
        << "user.asm"
        << ""
        << "";
    QTest::newRow("the broken layout itself")
        << QStringList{QStringLiteral("c08.disk=disk = hard 10M\nsector x = mbr.asm\n")}
        << "c08.disk"
        << ""
        << "c08.disk:2: 扇区号不是数字：x";
}

void TestRunningCore::layoutPlan() {
    QFETCH(QStringList, layouts);
    QFETCH(QString, active);
    QFETCH(QString, layout);
    QFETCH(QString, error);
    QTemporaryDir folder;
    for (const QString& named : layouts) {
        QFile file(folder.filePath(named.section(u'=', 0, 0)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Section 1 without an end takes the rest of the string, later '=' signs included:
        // "c08.disk=disk = hard 10M" is stored as "disk = hard 10M". The file is closed, and so
        // flushed, at the end of each turn of the loop.
        file.write(named.section(u'=', 1).toUtf8());
    }
    // An active source is not written to the folder here, so the plan has to come from its name
    // and the layouts beside it, not from opening the source.
    const LayoutPlan plan = PlanLayoutRun(folder.filePath(active));
    QCOMPARE(plan.error, error);
    QCOMPARE(plan.layout ? QFileInfo(plan.layout->file).fileName() : QString(), layout);
    if (plan.layout)
        QCOMPARE(plan.layout->file, folder.filePath(layout));
}

void TestRunningCore::floppyImage() {
    QTemporaryDir folder;
    const QString program = folder.filePath("prog.bin");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("\xEB\xFE") == 2);
    file.close();

    const QString image = folder.filePath("floppy.img");
    WriteFloppyImage(program, image);
    // A two-byte program still gives an image of the full floppy size.
    QCOMPARE(QFileInfo(image).size(), FloppyImageBytes);
    QFile written(image);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The program starts at offset 0 and zeros follow it. The explicit length 4 keeps the zeros in
    // the expected value, where a plain literal would end at the first of them.
    QCOMPARE(written.read(4), QByteArray("\xEB\xFE\0\0", 4));

    // Too large for a floppy: the error names the program.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(FloppyImageBytes + 1));
    file.close();
    // The program is now one byte over the limit, so the call must throw. QFAIL is reached if it
    // returns normally, and leaves the test at once.
    try {
        WriteFloppyImage(program, folder.filePath("other.img"));
        QFAIL("a program larger than a floppy was written into an image");
    } catch (const FileError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(program), error.what());
    }
    // A refused program must leave no image behind, not even an empty or partial one that a later
    // step could mistake for a good disk.
    QVERIFY(!QFileInfo::exists(folder.filePath("other.img")));
}

void TestRunningCore::bootSignature_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<bool>("bootable");

    QByteArray sector(512, '\0');
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    QTest::newRow("boot sector") << sector << true;
    // The mark is looked for at offsets 510 and 511, the end of the first sector, and not at the
    // end of the data: these 612 bytes end in 'x' and are still bootable.
    QTest::newRow("longer, marked") << sector + QByteArray(100, 'x') << true;
    QTest::newRow("reversed mark") << QByteArray(510, '\0') + "\xAA\x55" << false;
    // The data ends in the mark but is two bytes long. Without a whole first sector there is no
    // offset 510 to hold it, so the answer is false and nothing past the end may be read.
    QTest::newRow("short program") << QByteArray("\x55\xAA") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestRunningCore::bootSignature() {
    QFETCH(QByteArray, program);
    QFETCH(bool, bootable);
    QCOMPARE(EndsWithBootSignature(program), bootable);
}

void TestRunningCore::guestKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // The codes are in the order they go down, so a modifier comes before the key it changes.
    QTest::addColumn<QStringList>("codes");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << QStringList{"a"};
    QTest::newRow("capital") << int(Qt::Key_A) << shift << "A" << QStringList{"shift", "a"};
    // Qt reports the character '!' as the key, while the guest needs the physical key that makes
    // it on a US keyboard: 1 with Shift.
    QTest::newRow("shifted digit")
        << int(Qt::Key_Exclam) << shift << "!" << QStringList{"shift", "1"};
    QTest::newRow("punctuation") << int(Qt::Key_Colon) << shift << ":"
                                 << QStringList{"shift", "semicolon"};
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << QStringList{"ret"};
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << "\x1b" << QStringList{"esc"};
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b"
                               << QStringList{"backspace"};
    QTest::newRow("arrow") << int(Qt::Key_Left) << none << "" << QStringList{"left"};
    // Qt turns Shift+Tab into a key of its own, Key_Backtab. It has to be turned back into the two
    // keys a PC keyboard has.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << ""
                               << QStringList{"shift", "tab"};
    // With Ctrl held the text is a control character, 03h for C, so the letter has to come from
    // the key and not from the text.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                            << QStringList{"ctrl", "c"};
    QTest::newRow("F10") << int(Qt::Key_F10) << none << "" << QStringList{"f10"};
    // A character without a key on a PC keyboard gives an empty list, and so nothing to send.
    QTest::newRow("no PC key") << int(Qt::Key_unknown) << none << QString::fromUtf8("中")
                               << QStringList{};
}

void TestRunningCore::guestKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    QCOMPARE(GuestKeyCodes(key, Qt::KeyboardModifiers(modifiers), text), codes);
}

namespace {

// A process of the suite's own that locks the folder and then exits at once (a zombie until it
// is reaped) or waits until told to go.
class FolderHolder {
public:
    // Forks a child that takes the lock, and returns once the child is in the state asked for:
    // already ended but not reaped, or holding the lock. The test can then go on without a race.
    // The folder must exist, since the child opens it.
    FolderHolder(const QString& folder, bool exitAtOnce) {
        int go[2];
        if (::pipe(go) != 0)
            return;
        // The child leaves through _exit, so that it does not run the exit handlers or flush the
        // buffers it inherited from the test process.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(go[1]);
            // Opened after the fork, so the descriptor and the lock on it are the child's alone.
            // The kernel drops the lock when the child exits, even while it is still a zombie.
            const int lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            ::flock(lock, LOCK_EX);
            char c = 0;
            // The read blocks until the parent closes its end of the pipe, when it returns 0 and
            // the loop ends. A negative result, as when a signal interrupts it, just tries again.
            if (!exitAtOnce)
                while (::read(go[0], &c, 1) < 0) {
                }
            ::_exit(0);
        }
        ::close(go[0]);
        m_go = go[1];
        if (exitAtOnce) {
            // Ended, and left unreaped.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
        } else {
            // Until the lock is held: the folder answers no other lock.
            const int probe = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            // If the probe gets the lock, the child does not have it yet. It is given back at
            // once, since the child would otherwise wait for it, and tried again after 5 ms until
            // the attempt is refused.
            while (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
                ::flock(probe, LOCK_UN);
                QThread::msleep(5);
            }
            ::close(probe);
        }
    }
    // Closing the pipe comes first, because that is what lets a waiting child exit. Waiting for it
    // before the close would hang. The wait also reaps the child that was left as a zombie.
    ~FolderHolder() {
        ::close(m_go);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

private:
    // Stays -1 if the pipe could not be made, and the destructor then waits for nobody.
    pid_t m_pid = -1;
    // The write end of the pipe. Nothing is written to it; closing it is the signal to go.
    int m_go = -1;
};

} // namespace

void TestRunningCore::abandonedRunFolders_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a run that ended") << "ended" << true;
    // A zombie still has a process id but no open files, so its lock is gone. Judging by whether
    // the id exists would keep such a folder for no reason.
    QTest::newRow("left by a run whose process is a zombie") << "zombie" << true;
    QTest::newRow("a DOSBox run's, ended") << "dos" << true;
    QTest::newRow("an assembly's map, ended") << "map" << true;
    QTest::newRow("a running run's") << "running" << false;
    QTest::newRow("held by another running process") << "held" << false;
    QTest::newRow("mode 0755") << "open mode" << false;
    QTest::newRow("another user's") << "other user" << false;
    QTest::newRow("a link to a run's folder") << "link" << false;
    QTest::newRow("a name not a run's") << "other name" << false;
    QTest::newRow("a file of a run's name") << "file" << false;
}

// A start removes a folder only where it is a run's, the user's own, and no process holds it:
// never what a link in it leads to, never one whose run goes on.
void TestRunningCore::abandonedRunFolders() {
    QFETCH(QString, plant);
    QFETCH(bool, removed);
    QTemporaryDir temporary;
    QTemporaryDir elsewhere;
    // Where a run makes its folder.
    const QByteArray previous = qgetenv("TMPDIR");
    // A guard and not a line at the end, because a failing QVERIFY or QSKIP returns early and
    // later rows would then run with a TMPDIR that points to a deleted folder.
    const auto restore = qScopeGuard([&previous] {
        if (previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    });
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString bystander = elsewhere.filePath("bystander.txt");
    QFile(bystander).open(QIODevice::WriteOnly);

    const QString prefix = plant == "dos"          ? DosFolderPrefix
                           : plant == "map"        ? MapFolderPrefix
                           : plant == "other name" ? QStringLiteral("vexlo-runs")
                                                   : MachineFolderPrefix;
    // A real RunFolder stays alive to the end of the test, so its folder is in use by this very
    // process while the removal runs.
    std::optional<RunFolder> running;
    if (plant == "running") {
        running.emplace(MachineFolderPrefix);
        QVERIFY(running->isValid());
        QCOMPARE(QFileInfo(running->path()).path(), temporary.path());
    }
    // The planted names follow a run's pattern, a prefix with a dash and six characters, so a
    // folder that is kept is kept for the reason its row gives. The "other name" row differs in
    // the prefix alone.
    const QString name =
        running ? QFileInfo(running->path()).fileName() : prefix + QStringLiteral("-Ab3dE9");
    const QString folder = temporary.filePath(name);
    std::optional<FolderHolder> holder;
    if (plant == "link") {
        const QString target = elsewhere.filePath(name);
        QVERIFY(QDir().mkdir(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(target, folder));
    } else if (plant == "file") {
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    } else if (!running) {
        QVERIFY(QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // isDir follows links, so in the "link" row these files land in the target outside the
    // temporary folder, where the last check looks for them. The "file" row skips this.
    if (QFileInfo(folder).isDir()) {
        // What a run leaves: its files, a socket's name, a link out of the folder, a folder.
        QFile(folder + "/floppy.img").open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(bystander, folder + "/out"));
        QVERIFY(QDir().mkpath(folder + "/inner"));
        // A folder inside the run's folder with a link back to where the bystander lies: a
        // recursive removal that went through links would delete the bystander.
        QVERIFY(QFile::link(elsewhere.path(), folder + "/inner/up"));
    }
    // Comes after the folder is made and filled, since the holder opens it by name. "zombie" makes
    // the child exit at once, "held" keeps it waiting with the lock until the holder goes out of
    // scope.
    if (plant == "zombie" || plant == "held")
        holder.emplace(folder, plant == "zombie");
    if (plant == "open mode")
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    if (plant == "other user") {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
    }

    QCOMPARE(RemoveAbandonedRunFolders(temporary.path()), removed ? 1 : 0);
    // exists follows a link and would be false for one whose target is gone. Asking for the link
    // as well makes sure that the name itself is still there.
    QCOMPARE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(), !removed);
    QVERIFY(QFileInfo::exists(bystander));
    if (plant == "link")
        QVERIFY(QFileInfo::exists(elsewhere.filePath(name + "/floppy.img")));
}

void TestRunningCore::heldKeys_data() {
    // Steps: +key pressed, -key released, *key pressed again by auto-repeat, ~key auto-repeat's
    // release, "leave" the keyboard goes elsewhere; @N the moment it happens (else each step its
    // own, from 1; @0 unknown). Keys: shift, shift_r, ctrl (pressed by themselves), a, A (with
    // Shift), ^a (with Ctrl, no Ctrl of its own), ! (no Shift held).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("events"); // what the guest gets: key+ down, key- up
    // The releases that auto-repeat makes up (~a) send nothing and each repeat sends another key
    // down, so three downs are followed by the single up of the real release.
    QTest::newRow("held and repeated")
        << QStringList{"+a", "~a", "*a", "~a", "*a", "-a"} << "a+ a+ a+ a-";
    QTest::newRow("Shift held around A")
        << QStringList{"+shift", "+A", "-A", "-shift"} << "shift+ a+ a- shift-";
    QTest::newRow("right Shift counts as Shift")
        << QStringList{"+shift_r", "+A", "-A", "-shift_r"} << "shift_r+ a+ a- shift_r-";
    // The host reports '!' with no Shift held, so one is pressed around the key. Repeats send the
    // 1 again but not the Shift, and the added Shift goes up after the 1.
    QTest::newRow("! wrapped in the Shift it needs")
        << QStringList{"+!", "*!", "-!"} << "shift+ 1+ 1+ 1- shift-";
    QTest::newRow("Ctrl+a without a Ctrl key of its own")
        << QStringList{"+^a", "-^a"} << "ctrl+ a+ a- ctrl-";
    // The key went down as Ctrl+a and comes up as plain a, with other modifiers and other text.
    // The release still has to find the key that is down, or it would stay held in the guest.
    QTest::newRow("Ctrl held, released before the key")
        << QStringList{"+ctrl", "+^a", "-ctrl", "-a"} << "ctrl+ a+ ctrl- a-";
    // Leaving releases a and then shift, the reverse of how they went down. The two releases that
    // come afterwards find nothing held and send nothing.
    QTest::newRow("leaving lets go of all, the last first")
        << QStringList{"+shift", "+A", "leave", "-A", "-shift"} << "shift+ a+ a- shift-";
    QTest::newRow("a release never pressed here") << QStringList{"-a", "+a"} << "a+";
    // The release at 40 is held back, and the press at 40 shows it to be a repeat: another a+ with
    // no a- before it. The same happens at 80. The release at 95 has no press beside it and goes
    // up when the keyboard settles.
    QTest::newRow("repeats told as plain releases, known by their press at the same moment")
        << QStringList{"+a@1", "-a@40", "+a@40", "-a@80", "+a@80", "-a@95"} << "a+ a+ a+ a-";
    // One unit of time apart is enough to make this a real release, so a- is sent before the
    // second a+.
    QTest::newRow("released and pressed again a moment later")
        << QStringList{"+a@1", "-a@40", "+a@41"} << "a+ a- a+";
    // The same moment does not make it a repeat when the key differs. The waiting a- goes out
    // before shift+, so the guest sees the order in which things happened.
    QTest::newRow("a waiting release goes up before another key goes down")
        << QStringList{"+a@1", "-a@40", "+shift@40"} << "a+ a- shift+";
    // Time 0 means unknown. Two unknown moments must not count as the same one, so nothing is held
    // back.
    QTest::newRow("a release at no known moment goes up at once")
        << QStringList{"+a@0", "-a@0", "+a@0"} << "a+ a- a+";
    // The waiting release and the letting go concern the same key, and the guest must get one a-
    // for it, not two.
    QTest::newRow("leaving while a release waits") << QStringList{"+a", "-a", "leave"} << "a+ a-";
}

// The guest's keyboard follows the host's key by key (GuestKeyboard): down and up as they
// happen, auto-repeat as make codes only, nothing held once the keyboard goes elsewhere. After
// the steps the moment passes (settle) and a release still waiting goes up.
void TestRunningCore::heldKeys() {
    QFETCH(QStringList, steps);
    QFETCH(QString, events);
    struct Known {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint32 identity;
        quint32 symbol;
    };
    // What the host reports for each name in the steps. Both Shift keys have the same Qt key and
    // differ in identity and symbol, which is what tells shift from shift_r; a, A and ^a share
    // identity 38, being one key.
    const QHash<QString, Known> keys{
        {"shift", {Qt::Key_Shift, {}, "", 50, 0xFFE1}},
        {"shift_r", {Qt::Key_Shift, {}, "", 62, 0xFFE2}},
        {"ctrl", {Qt::Key_Control, {}, "", 37, 0xFFE3}},
        {"a", {Qt::Key_A, {}, "a", 38, 'a'}},
        {"A", {Qt::Key_A, Qt::ShiftModifier, "A", 38, 'A'}},
        {"^a", {Qt::Key_A, Qt::ControlModifier, "\x01", 38, 'a'}},
        {"!", {Qt::Key_Exclam, {}, "!", 10, '!'}},
    };
    GuestKeyboard keyboard;
    QStringList seen;
    const auto see = [&seen](const QList<GuestKeyEvent>& sent) {
        for (const GuestKeyEvent& event : sent)
            seen << event.code + (event.down ? "+" : "-");
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString step = steps[i].section('@', 0, 0);
        const quint64 time =
            steps[i].contains('@') ? steps[i].section('@', 1).toULongLong() : i + 1;
        if (step == "leave") {
            see(keyboard.releaseAll());
            continue;
        }
        // A name missing from the table above would otherwise give a default-made Known, and the
        // row would test a key that nobody meant.
        QVERIFY2(keys.contains(step.mid(1)), qPrintable(step));
        const Known known = keys[step.mid(1)];
        const HostKey key{known.key,    known.modifiers,
                          known.text,   known.identity,
                          known.symbol, step[0] == '*' || step[0] == '~',
                          time};
        see(step[0] == '+' || step[0] == '*' ? keyboard.press(key) : keyboard.release(key));
    }
    // Sends a release that still waits for a possible repeat. Without it the final a- of rows such
    // as "+a", "-a@95" would be missing, and the keyboard would still report itself unsettled.
    see(keyboard.settle());
    QVERIFY(!keyboard.unsettled());
    QCOMPARE(seen.join(' '), events);
}

// Starts the tests with a QCoreApplication and not a GUI application, so they run without a
// display.
QTEST_GUILESS_MAIN(TestRunningCore)
namespace {

// QEMU's own log of a boot sector that loads selector 18h past its GDT's limit at 7C32h with an
// empty IDT (tests/data/debugging/guard.asm).
QByteArray TripleFaultLog() {
    // A file that cannot be opened gives an empty log, which faultOfLog rejects before it parses
    // anything.
    QFile file(QStringLiteral(VEXLO_TEST_DATA "/running/triple-fault.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One exception as QEMU logs it: the check (old and new), then the delivery (a double fault
// where the two make one), then the registers (cut short).
QByteArray Raised(const char* old, const char* checked, const char* vector, const char* code,
                  const char* where) {
    // Checked and vector differ when two faults combine: old d, checked d and vector 8 give "old:
    // 0xd new 0xd" followed by "v=08". The vector is padded to two digits, so 6 becomes "v=06".
    return QByteArray("check_exception old: 0x") + old + " new 0x" + checked +
           "\n     7: v=" + QByteArray(vector).rightJustified(2, '0') + " e=" + code +
           " i=0 cpl=0 IP=" + where +
           " SP=0010:00090000 env->regs[R_EAX]=00000000\nEAX=00000000 EBX=00000000\n";
}

} // namespace

void TestRunningCore::faultOfLog_data() {
    // An old value of ffffffff means that no exception was being delivered, so it starts a new
    // chain; the chain's first fault is the one told as the cause. In the second row 6 starts it,
    // d follows while 6 is delivered, d again makes the double fault 8, and the last check ends in
    // the triple fault.
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("text"); // empty: no fault told
    QTest::newRow("QEMU's own: #GP, double fault, triple fault")
        << TripleFaultLog()
        << "#GP 一般保护错误（错误码 0018h）：guard.asm 第 21 "
           "行，0008:00007C32；双重错误后三重错误，"
           "机器已停止。";
    // Interrupts on the way are no exceptions: a timer tick in protected mode (no check before
    // it), a software int (i=1), hardware ones in real mode.
    QTest::newRow("interrupts before it are not counted")
        << QByteArray("Servicing hardware INT=0x08\n"
                      "    12: v=20 e=0000 i=0 cpl=0 IP=0008:00001000 pc=00001000 SP=0010:0\n"
                      "    13: v=30 e=0000 i=1 cpl=0 IP=0008:00007c10 pc=00007c10 SP=0010:0\n") +
               Raised("ffffffff", "6", "6", "0000", "0008:00007c40 pc=00007c40") +
               Raised("6", "d", "d", "0038", "0008:00007c40 pc=00007c40") +
               Raised("d", "d", "8", "0000", "0008:00007c40 pc=00007c40") +
               "check_exception old: 0x8 new 0xd\nTriple fault\n"
        << "#UD 无效操作码：guard.asm 第 30 行，0008:00007C40；一般保护错误后双重错误后三重错误，"
           "机器已停止。";
    // A fault the program's handler took is over; the chain that ended the machine starts
    // after it. Outside the programs the place is left out, the address said.
    QTest::newRow("an earlier fault that was handled")
        << Raised("ffffffff", "e", "e", "0002", "0008:00007c50 pc=00007c50") +
               Raised("ffffffff", "d", "d", "0000", "0008:00100000 pc=00100000") +
               "check_exception old: 0xd new 0xb\nTriple fault\n"
        << "#GP 一般保护错误（错误码 0000h）：0008:00100000；三重错误，机器已停止。";
    // A fault was delivered but the log has no triple fault line, so the machine did not end by it
    // and there is nothing to tell.
    QTest::newRow("no triple fault")
        << Raised("ffffffff", "e", "e", "0002", "0008:00007c50 pc=00007c50") << "";
    // With no chain to name a cause, the text still says how the machine ended.
    QTest::newRow("a triple fault with nothing logged before it")
        << QByteArray("Triple fault\n") << "三重错误，机器已停止。";
}

// What the log says of how the machine ended, told with the line of the faulting instruction.
void TestRunningCore::faultOfLog() {
    QFETCH(QByteArray, log);
    QFETCH(QString, text);
    QVERIFY(!log.isEmpty());
    const auto fault = FaultOfLog(std::string_view(log.constData(), std::size_t(log.size())));
    QCOMPARE(fault.has_value(), !text.isEmpty());
    if (!fault)
        return;
    // Stands in for the lookup from a linear address to a source line. The two addresses used in
    // the rows have one; for others FaultText has to give the address alone.
    const auto placeOf = [](std::uint32_t linear) {
        if (linear == 0x7C32)
            return QStringLiteral("guard.asm 第 21 行");
        if (linear == 0x7C40)
            return QStringLiteral("guard.asm 第 30 行");
        return QString();
    };
    QCOMPARE(FaultText(*fault, placeOf), text);
}

// QEMU writes its log without end and never reopens it: read as it grows, its blocks are given
// back while its size and QEMU's offset stay, and only its tail is kept.
void TestRunningCore::logKeptSmall() {
    QTemporaryDir folder;
    const QString path = folder.filePath("qemu.log");
    QFile writer(path);
    // Unbuffered, so that every write is in the file by the time follow reads it and the writer's
    // offset moves as QEMU's would.
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    BoundedLog log(path);
    const qint64 total = 4 * BoundedLog::KeptOnDisk;
    QByteArray written;
    for (int chunk = 0; written.size() < total; ++chunk) {
        // Each line is 15 bytes, so a chunk is 15000. The chunk number changes the contents from
        // one chunk to the next, and a tail taken from the wrong place would not match.
        const QByteArray line = QByteArray::number(chunk).rightJustified(8, '0') + ": v=20\n";
        const QByteArray lines = line.repeated(1000);
        QCOMPARE(writer.write(lines), lines.size());
        written += lines;
        // Called after every chunk, since the log has to be read before its blocks are given back.
        log.follow();
    }
    // The count of bytes read covers the whole log, including the part whose blocks have been
    // given back and which is no longer kept.
    QCOMPARE(log.read(), written.size());
    QCOMPARE(QFileInfo(path).size(), written.size());
    QCOMPARE(QByteArray::fromStdString(log.tail()), written.right(BoundedLog::TailBytes));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // st_blocks counts allocated units of 512 bytes, while the file's size stays as written. At
    // least four times KeptOnDisk was written and twice that may remain, so half or more must have
    // been freed.
    QVERIFY2(qint64(status.st_blocks) * 512 <= 2 * BoundedLog::KeptOnDisk,
             qPrintable(QString::number(qint64(status.st_blocks) * 512)));
    // The writer goes on at its own offset, and what it writes is read.
    QCOMPARE(writer.write("Triple fault\n"), 13);
    // The new line must follow the last one directly. Had the log been cut short, the writer's old
    // offset would have left a gap of zeros between them.
    log.follow();
    QVERIFY(QByteArray::fromStdString(log.tail()).endsWith(": v=20\nTriple fault\n"));
}

#include "tst_running_core.moc"
