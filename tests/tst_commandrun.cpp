/*
 * Runs the built program as a child process on small boot-sector, disk and DOS sources, and checks
 * its exit code, its two output streams and that the emulator is gone afterwards. init() copies
 * the fixtures into a fresh temporary folder for each test row; a test may rewrite some of them,
 * then calls start() and after it finish(), which fills m_output and m_errors for the checks. What
 * the guest program prints is expected on standard output, and the messages about assembling and
 * ending on standard error, so the two are compared apart. Leftover emulators are found through
 * /proc by the name of the test's own folder.
 */
#include "disks/SourceTemplates.h"
#include "support/ProgramUnderTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// A user program for the fixture MBR that never ends.
const QByteArray EndlessUser = "org 0\n"
                               "dw 1, start\n"
                               "start: mov al, '.'\n"
                               "out 0e9h, al\n"
                               "again: jmp again\n";

// Every process whose command line names the folder: an emulator started for a run in it.
QStringList ProcessesNaming(const QString& folder) {
    QStringList found;
    // The command line in /proc is raw bytes, so the folder name is compared in the file system's
    // encoding and not as a QString.
    const QByteArray name = QFile::encodeName(folder);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Entries such as "self" or "sys" convert to 0 and are passed over, which leaves the
        // numbered process folders.
        if (pid.toInt() <= 0)
            continue;
        // A process may end between the listing and this open; the open then fails and the process
        // counts as gone. The program under test does not match by itself, because start() hands
        // it the folder through the environment and the tests pass relative file names.
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains(name))
            found << pid;
    }
    return found;
}

} // namespace

// Qt Test calls init() before and cleanup() after each row, and fills the rows of a test from the
// slot of the same name with _data added.
class TestCommandRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void runs_data();
    void runs();
    void refusals_data();
    void refusals();
    void timeoutEndsTheEmulator();
    void terminationEndsTheEmulator();
    void imageLineWritesTheDiskBesideTheLayout();
    void comProgramRunsInDosBoxWithoutADisplay();
    void templatesRun_data();
    void templatesRun();
    void helpListsTheRun();

private:
    // Starts `vexlo ARGUMENTS` in the fixture folder, with no display and a private temporary
    // folder, so that an emulator of its run names this test's folder.
    void start(const QStringList& arguments);
    // Waits (bounded) for the end; false when it did not come.
    bool finish(int seconds = 90);
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Declared before m_vexlo, so that even without cleanup() the process object is destroyed
    // before the folder it works in.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced by each start(), so a test can run the program more than once.
    std::unique_ptr<QProcess> m_vexlo;
    // Standard output of the last finished run, kept as bytes because the guest's line ends are
    // compared exactly.
    QByteArray m_output;
    QString m_errors;
};

void TestCommandRun::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString fixtures = QStringLiteral(VEXLO_TEST_DATA "/disks");
    // The tree is copied with its subfolders, because the tests name files as "hard/ata.disk" and
    // a layout refers to sources beside it. Working on copies lets a test rewrite a layout or a
    // source without touching the next row.
    QDirIterator files(fixtures, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = path(QDir(fixtures).relativeFilePath(file));
        // QFile::copy makes no folders, so the target's folder has to exist first.
        QDir().mkpath(QFileInfo(target).path());
        QVERIFY(QFile::copy(file, target));
    }
    // Placed at the top of the folder, apart from the layouts, for the row that runs a source
    // belonging to no layout.
    QFile::copy(QStringLiteral(VEXLO_TEST_DATA "/running/hello.asm"), path("hello.asm"));
    // start() passes this folder as TMPDIR, so it must be there before the program runs.
    QDir().mkpath(path("tmp"));
}

void TestCommandRun::cleanup() {
    // After a failed check the program may still be running. It is killed and waited for, so that
    // it no longer uses the folder when m_dir.reset() deletes it.
    if (m_vexlo && m_vexlo->state() != QProcess::NotRunning) {
        m_vexlo->kill();
        m_vexlo->waitForFinished(10000);
    }
    m_vexlo.reset();
    m_dir.reset();
}

void TestCommandRun::start(const QStringList& arguments) {
    m_vexlo = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables a run that needs a window would fail here, even on a developer's
    // desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    // Points the configuration folder into the test's folder, so that the user's own settings
    // neither influence the run nor get changed by it.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_vexlo->setProcessEnvironment(environment);
    m_vexlo->setWorkingDirectory(m_dir->path());
    m_vexlo->start(ProgramUnderTest(), arguments);
    QVERIFY2(m_vexlo->waitForStarted(10000), qPrintable(m_vexlo->errorString()));
}

bool TestCommandRun::finish(int seconds) {
    // Waiting takes milliseconds, so the default of 90 seconds becomes 90000. The streams are read
    // even when the wait fails, so that a test can still show what had arrived.
    const bool ended = m_vexlo->waitForFinished(seconds * 1000);
    m_output = m_vexlo->readAllStandardOutput();
    m_errors = QString::fromUtf8(m_vexlo->readAllStandardError());
    return ended;
}

// Each row gives the file to run, the exit code the guest program ends with, and both streams in
// full. The messages also fix the order in which the sources are assembled.
void TestCommandRun::runs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("errors");
    QTest::newRow("MBR loads LBA 100 through the ATA ports")
        << "hard/ata.disk" << QStringList() << 42
        << QByteArray("user program from LBA 100\r\nsecond sector read too\r\n")
        << "—— 汇编 mbr.asm ——\n—— 汇编 user.asm ——\n程序结束，退出码 42。\n";
    // The file named here is a source and not a layout, yet boot.asm is expected to be assembled
    // first: the run covers the whole disk that the source belongs to. The 600 dots make the
    // output longer than one 512-byte sector, so a stage cut off after its first sector would
    // show.
    QTest::newRow("second stage read with int 13h, from its source")
        << "floppy/stage2.asm" << QStringList() << 7
        << QByteArray("stage 2 read with int 13h\r\n") + QByteArray(600, '.') +
               "\r\nend of stage 2\r\n"
        << "—— 汇编 boot.asm ——\n—— 汇编 stage2.asm ——\n程序结束，退出码 7。\n";
    QTest::newRow("FAT12 boot sector finds LOADER.BIN")
        << "fat12/files.disk" << QStringList() << 51
        << QByteArray("LOADER.BIN found in the root directory\r\nlast cluster of LOADER.BIN\r\n")
        << "—— 汇编 fatboot.asm ——\n—— 汇编 kernel.asm ——\n—— 汇编 loader.asm ——\n"
           "程序结束，退出码 51。\n";
    // The 520 dashes again exceed 512 bytes, so the kernel must have been loaded beyond its first
    // sector.
    QTest::newRow("kernel at sector 9 loaded by a loader at sector 2 with int 13h's LBA read")
        << "kernel/kernel.disk" << QStringList() << 9
        << QByteArray("kernel from sector 9\r\n") + QByteArray(520, '-') + "\r\n"
        << "—— 汇编 boot.asm ——\n—— 汇编 loader.asm ——\n—— 汇编 kernel.asm ——\n"
           "程序结束，退出码 9。\n";
    QTest::newRow("a source in no layout, as before")
        << "hello.asm" << QStringList() << 3
        << QByteArray("Hello from the boot sector\nserial line\n") << "程序结束，退出码 3。\n";
}

void TestCommandRun::runs() {
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QString, errors);
    start(QStringList{QStringLiteral("--run"), file} + options);
    QVERIFY(finish());
    QCOMPARE(m_vexlo->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_output, output);
    QCOMPARE(m_errors, errors);
    QCOMPARE(m_vexlo->exitCode(), status);
    // The run has ended, so no process may still name its temporary folder; an emulator left
    // behind would be listed here.
    QCOMPARE(ProcessesNaming(path("tmp")), QStringList());

    // The screen's text follows the output.
    start({QStringLiteral("--run"), file, QStringLiteral("--screen")});
    QVERIFY(finish());
    QCOMPARE(m_vexlo->exitCode(), status);
    QVERIFY2(m_output.startsWith(output), m_output.constData());
    // The startsWith check above has to pass first, since sliced() requires that the output is at
    // least this long.
    const QString screen = QString::fromUtf8(m_output.sliced(output.size()));
    QVERIFY2(screen.contains(QStringLiteral("SeaBIOS")), qPrintable(screen));
    // Hard disk rows also check how the text sits on the screen: the guest's "\r\n" appears there
    // as a plain "\n" between rows.
    if (file.startsWith(QLatin1String("hard/")))
        QVERIFY2(
            screen.contains(QStringLiteral("Booting from Hard Disk...\nuser program from LBA 100\n"
                                           "second sector read too")),
            qPrintable(screen));
}

// An empty layout keeps the copied ata.disk, any other text replaces it. In the expected errors %1
// stands for the temporary folder, which is known only at run time.
void TestCommandRun::refusals_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("errors");
    // The number after the file name is the line within the layout, counted from 1: "sector x" is
    // the third line, hence ata.disk:3.
    QTest::newRow("layout error") << "disk = hard 10M\nsector 0 = mbr.asm\nsector x = user.asm\n"
                                  << "hard/ata.disk" << QStringList()
                                  << "ata.disk:3: 扇区号不是数字：x\n";
    // The run starts from user.asm, but the message must name the layout, where the mistake is.
    QTest::newRow("layout error, run from a source it names")
        << "disk = hard 10M\nsector 0 = mbr.asm\nsector 100 = user.asm at 1000q\n"
        << "hard/user.asm" << QStringList() << "ata.disk:3: 地址不是数字：1000q\n";
    // The clash is known only after assembling, because it depends on the size of the result:
    // user.asm starts at sector 1 and fills two sectors, 1 and 2, and mbr.asm is to go to sector 2
    // as well.
    QTest::newRow("overlap")
        << "disk = hard 10M\nsector 0 = mbr.asm\nsector 1 = user.asm\nsector 2 = mbr.asm\n"
        << "hard/ata.disk" << QStringList()
        << "—— 汇编 mbr.asm ——\n—— 汇编 user.asm ——\n"
           "ata.disk:4: mbr.asm（扇区 2）与第 3 行的 user.asm（扇区 1–2）重叠\n";
    QTest::newRow("NASM fails on the first source: the second is not assembled")
        << "disk = hard 10M\nsector 0 = broken.asm\nsector 100 = user.asm\n"
        << "hard/ata.disk" << QStringList()
        << "—— 汇编 broken.asm ——\nbroken.asm:1: error: parser: instruction expected\n"
           "编译失败（退出码 1）：%1/hard/broken.asm\n";
    QTest::newRow("missing file") << QString() << "hard/none.disk" << QStringList()
                                  << "找不到文件：%1/hard/none.disk\n";
    QTest::newRow("bad timeout") << QString() << "hard/ata.disk"
                                 << QStringList(
                                        {QStringLiteral("--timeout"), QStringLiteral("soon")})
                                 << "--timeout 需要 1 到 86400 之间的秒数：soon\n";
}

void TestCommandRun::refusals() {
    QFETCH(QString, layout);
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(QString, errors);
    if (!layout.isEmpty()) {
        // The file is closed at the end of this block and its buffer written out, before start()
        // lets the program read it.
        QFile text(path("hard/ata.disk"));
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(layout.toUtf8());
    }
    QFile broken(path("hard/broken.asm"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is not an instruction\n");
    broken.close();
    start(QStringList{QStringLiteral("--run"), file} + options);
    QVERIFY(finish());
    QCOMPARE(m_errors, errors.replace(QStringLiteral("%1"), m_dir->path()));
    // Every refusal ends with 125 and an empty standard output, which keeps it apart from the exit
    // codes of the guest programs in runs_data().
    QCOMPARE(m_vexlo->exitCode(), 125);
    QCOMPARE(m_output, QByteArray());
    // The first failure stops the assembly: the next source is not assembled.
    if (errors.contains(QLatin1String("broken")))
        QVERIFY(!QFile::exists(path("hard/user.bin")));
}

void TestCommandRun::timeoutEndsTheEmulator() {
    // Replaces the program that the fixture layout places on the disk, so that the boot path stays
    // the same and only the ending is missing.
    QFile user(path("hard/user.asm"));
    QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
    user.write(EndlessUser);
    user.close();
    start({QStringLiteral("--run"), QStringLiteral("hard/ata.disk"), QStringLiteral("--timeout"),
           QStringLiteral("2")});
    QVERIFY(finish());
    // 124 marks a run stopped by its time limit. The single dot below shows that the guest had
    // started and that its output is still delivered.
    QCOMPARE(m_vexlo->exitCode(), 124);
    QCOMPARE(m_output, QByteArray("."));
    QVERIFY2(m_errors.endsWith(QStringLiteral("运行超过 2 秒，已停止。\n")), qPrintable(m_errors));
    QCOMPARE(ProcessesNaming(path("tmp")), QStringList());
}

void TestCommandRun::terminationEndsTheEmulator() {
    QFile user(path("hard/user.asm"));
    QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
    user.write(EndlessUser);
    user.close();
    start({QStringLiteral("--run"), QStringLiteral("hard/ata.disk")});
    // The program's first byte: QEMU runs it.
    QTRY_VERIFY_WITH_TIMEOUT(m_vexlo->bytesAvailable() > 0 || m_vexlo->waitForReadyRead(100),
                             60000);
    // Shows that the search does find the emulator while it runs; without this the empty list at
    // the end would prove nothing.
    QVERIFY(!ProcessesNaming(path("tmp")).isEmpty());
    ::kill(pid_t(m_vexlo->processId()), SIGTERM);
    QVERIFY(finish(30));
    // 143 is 128 + 15, the usual status for an end by SIGTERM. The program reports it as an exit
    // code after it has stopped the emulator.
    QCOMPARE(m_vexlo->exitCode(), 143);
    QVERIFY2(m_errors.endsWith(QStringLiteral("已停止。\n")), qPrintable(m_errors));
    QCOMPARE(ProcessesNaming(path("tmp")), QStringList());
}

void TestCommandRun::imageLineWritesTheDiskBesideTheLayout() {
    QFile layout(path("hard/ata.disk"));
    QVERIFY(layout.open(QIODevice::Append));
    // Appended to the fixture layout, so the rest of the disk is as in the other tests.
    layout.write("image = c08.img\n");
    layout.close();
    start({QStringLiteral("--run"), QStringLiteral("hard/ata.disk")});
    QVERIFY(finish());
    QCOMPARE(m_vexlo->exitCode(), 42);
    QFile image(path("hard/c08.img"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    // 10 << 20 is 10485760 bytes: the image has the full size of the disk and does not stop after
    // the last written sector.
    QCOMPARE(image.size(), qint64{10} << 20);
    QFile user(path("hard/user.bin"));
    QVERIFY(user.open(QIODevice::ReadOnly));
    const QByteArray program = user.readAll();
    // Sector 100 begins at byte 100 * 512 = 51200, and the assembled user program must stand there
    // unchanged.
    QVERIFY(image.seek(100 * 512));
    QCOMPARE(image.read(program.size()), program);
    // The last two bytes of the first 512-byte sector are the boot signature, 55h at offset 510
    // and AAh at 511.
    QVERIFY(image.seek(510));
    QCOMPARE(image.read(2), QByteArray("\x55\xAA"));
}

void TestCommandRun::comProgramRunsInDosBoxWithoutADisplay() {
    QFile::copy(QStringLiteral(VEXLO_TEST_DATA "/running/hello-com.asm"), path("hello-com.asm"));
    start({QStringLiteral("--run"), QStringLiteral("hello-com.asm")});
    QVERIFY(finish());
    QVERIFY2(m_output.startsWith("Hello from DOS"), m_output.constData());
    // Unlike the boot disks, a DOS program's end is reported without an exit code.
    QCOMPARE(m_errors, QStringLiteral("程序结束。\n"));
    QCOMPARE(m_vexlo->exitCode(), 0);
    QCOMPARE(ProcessesNaming(path("tmp")), QStringList());
}

void TestCommandRun::templatesRun_data() {
    // The index is the position in SourceTemplates(), so reordering the templates means changing
    // these rows too.
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("boot sector") << 0 << QByteArray("Hello from the boot sector\r\n");
    QTest::newRow("MBR and user program")
        << 1 << QByteArray("user program loaded from LBA 100\r\n");
    QTest::newRow("protected mode") << 2 << QByteArray("Running in 32-bit protected mode\n");
}

void TestCommandRun::templatesRun() {
    QFETCH(int, index);
    QFETCH(QByteArray, output);
    const SourceTemplate& source = SourceTemplates().at(index);
    QDir().mkpath(path("template"));
    for (const TemplateFile& file : source.files) {
        QFile out(path("template/" + file.name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.text);
    }
    // The last file of a template is the one to run; all of them lie in the same folder, so that
    // its companions can be found.
    start({QStringLiteral("--run"), QStringLiteral("template/") + source.files.constLast().name,
           QStringLiteral("--screen")});
    QVERIFY(finish());
    QCOMPARE(m_vexlo->exitCode(), 0);
    QVERIFY2(m_output.startsWith(output), m_output.constData());
    // What it printed is on the screen too.
    QVERIFY2(m_output.sliced(output.size()).contains(output.trimmed()), m_output.constData());
}

void TestCommandRun::helpListsTheRun() {
    start({QStringLiteral("--help")});
    QVERIFY(finish());
    QCOMPARE(m_vexlo->exitCode(), 0);
    // The option names are compared as text and the help holds Chinese words, hence the decoding
    // from UTF-8.
    const QString help = QString::fromUtf8(m_output);
    for (const QString& option : {QStringLiteral("--run <文件>"),
                                  QStringLiteral("--timeout <秒数>"), QStringLiteral("--screen")})
        QVERIFY2(help.contains(option), qPrintable(help));
}

// Starts without a GUI application object, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandRun)
#include "tst_commandrun.moc"
