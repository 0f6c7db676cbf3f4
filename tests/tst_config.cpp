/*
 * Checks the settings store against real files in temporary folders, comparing what it leaves on
 * disk byte by byte. OpenSettings() loads a file into one process-wide store; the getters answer
 * from that memory, and a setter changes it and writes the file. Because the store is shared, a
 * test that uses it opens its own file first, and opening the same file again proves that a value
 * came from disk. Further tests cover failed, refused and competing writes, damaged input, and the
 * text forms of the recent files and panel sizes.
 */
#include "settings/Config.h"
#include "settings/IniFile.h"
#include "settings/PanelSizes.h"
#include "settings/RecentFiles.h"
#include "support/Files.h"
#include "support/StdString.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// Keeps the NUL bytes of a literal.
template <std::size_t N> QByteArray BytesOf(const char (&literal)[N]) {
    // N counts the terminating NUL of the literal, so "a\0b" has N = 4 and gives 3 bytes. Without
    // the explicit length the array would end at the first NUL.
    return QByteArray(literal, N - 1);
}

std::filesystem::path FsPath(const QString& path) {
    // Goes through UTF-16, so that a path with non-ASCII letters does not depend on the narrow
    // encoding of the platform.
    return std::filesystem::path(path.toStdU16String());
}

std::string Str(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Runs a setter chosen by key name, so that one table can drive all four.
void SetByName(const QString& key, const QByteArray& value) {
    // The key is matched in exactly this spelling, whatever the file uses. An unknown key fails
    // the test, so a misspelt row cannot pass unnoticed.
    if (key == "Compiler")
        SetCompilerPath(Str(value));
    else if (key == "RecentFile")
        SetRecentFiles(Str(value));
    else if (key == "FontName")
        SetFontName(Str(value));
    else if (key == "FontSize")
        SetFontSize(value.toInt());
    else
        QFAIL(qPrintable("no setter for " + key));
}

// The error text of a call that must throw SettingsError, or a marker when it did not.
template <typename Call> QString ErrorOf(Call call) {
    // Other exception types pass through and fail the test. The result of the call is dropped, so
    // getters can be checked as well as setters.
    try {
        call();
    } catch (const SettingsError& e) {
        return QString::fromUtf8(e.what());
    }
    return "<no SettingsError>";
}

QString QuotedNative(const QString& path) {
    // The form in which the store's messages name the file: absolute, with the platform's
    // separators, between Chinese quotation marks.
    return "“" + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + "”";
}

// Makes the folder read-only; false when this process may write there anyway (root).
bool MakeReadOnly(const QString& folder) {
    // Execute permission stays, since without it the files in the folder could not be reached for
    // reading.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Permission bits do not bind root, so the only sure test is to try to create a file. The
    // probe is removed again because callers compare the folder's listing. The folder's
    // permissions stay changed in either case; callers undo them with MakeWritable().
    QFile probe(folder + "/probe");
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.remove();
    return false;
}

void MakeWritable(const QString& path) {
    // Includes execute permission because the path may be a folder, which could not be entered
    // without it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file with much of what users and other tools leave in settings: a byte-order mark, a comment
// and a stray line before the first section, lone CR and LF line ends, blanks around "=", names
// in other letter cases, an empty value, quotes, a line without "=", another section after ours.
const QByteArray Fixture = "\xEF\xBB\xBF; VEXLO settings\r\n"
                           "stray text before any section\r\n"
                           "\r\n"
                           "[Window]\r\n"
                           "Left=10\r\n"
                           "  ; position of the main window\n"
                           "Top = 20\r"
                           "\r\n"
                           "[OPTIONS]\r\n"
                           "Compiler=\"C:\\Program Files\\NASM\\nasm.exe\"\r\n"
                           "\tfontname=\r\n"
                           "FontSize = 12\r\n"
                           "line without an equals sign\r\n"
                           "; ours\r\n"
                           "RecentFile=C:\\src\\boot.asm;C:\\src\\lib.asm;\r\n"
                           "\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "Key = a=b \"quoted\"   \r\n";

// The fixture as the store writes it back: trimmed lines, no blanks around "=", CR LF everywhere,
// one empty line between sections; the stray line before the first section is gone.
const QByteArray FixtureRewritten = "\xEF\xBB\xBF; VEXLO settings\r\n"
                                    "[Window]\r\n"
                                    "Left=10\r\n"
                                    "; position of the main window\r\n"
                                    "Top=20\r\n"
                                    "\r\n"
                                    "[OPTIONS]\r\n"
                                    "Compiler=\"C:\\Program Files\\NASM\\nasm.exe\"\r\n"
                                    "fontname=\r\n"
                                    "FontSize=12\r\n"
                                    "line without an equals sign\r\n"
                                    "; ours\r\n"
                                    "RecentFile=C:\\src\\boot.asm;C:\\src\\lib.asm;\r\n"
                                    "\r\n"
                                    "[Other]\r\n"
                                    "Key=a=b \"quoted\"\r\n";

} // namespace

// The store outlives each test, so no test may rely on what an earlier one left in it; those that
// use it begin with OpenSettings().
class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void missingFileGivesDefaults();
    void missingFolderIsMadeOnFirstWrite();
    void fixtureValues();
    void setterKeepsRestOfFile_data();
    void setterKeepsRestOfFile();
    void newEntriesAreAppended_data();
    void newEntriesAreAppended();
    void fontSizeConversion_data();
    void fontSizeConversion();
    void fontSizeWritten_data();
    void fontSizeWritten();
    void lineBreakInValueIsRefused();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void unreadableFileIsNotOverwritten_data();
    void unreadableFileIsNotOverwritten();
    void hostileFiles_data();
    void hostileFiles();
    void filesThatAreNotFilesAreRefusedUnread_data();
    void filesThatAreNotFilesAreRefusedUnread();
    void changesElsewhereAreKept_data();
    void changesElsewhereAreKept();
    void recentFilesAsStored_data();
    void recentFilesAsStored();
    void recentFilesWrittenInOrder();
    void referenceTipsAsStored_data();
    void referenceTipsAsStored();
    void panelSizesAsStored_data();
    void panelSizesAsStored();
};

void TestConfig::missingFileGivesDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // OpenSettings() without a path uses vexlo2.ini in the current folder, so the test has to move
    // there. The guard is declared after dir and therefore runs first, leaving the temporary
    // folder before it is deleted.
    const QString before = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(dir.path()));

    OpenSettings();
    QCOMPARE(GetCompilerPath(), std::string());
    QCOMPARE(GetRecentFiles(), std::string());
    QCOMPARE(GetFontName(), std::string("Courer New"));
    QCOMPARE(GetFontSize(), 9);
    // Opening and reading must leave no file behind; the defaults exist only in memory.
    QVERIFY(QDir(dir.path()).isEmpty());

    SetCompilerPath("C:\\nasm\\nasm.exe");
    // The first setter writes its own key alone. The defaults of the others are not stored, so
    // they stay defaults.
    QCOMPARE(ReadBytes(dir.filePath("vexlo2.ini")), QByteArray("[Options]\r\n"
                                                               "Compiler=C:\\nasm\\nasm.exe\r\n"));
}

// The user's configuration folder, not yet there: reading makes nothing, the first setter makes
// the folders and the file.
void TestConfig::missingFolderIsMadeOnFirstWrite() {
    QTemporaryDir dir;
    // Neither config nor config/vexlo exists yet, so a write has to create two levels of folders
    // before the file.
    const QString file = dir.filePath("config/vexlo/vexlo2.ini");
    OpenSettings(FsPath(file));
    QCOMPARE(GetCompilerPath(), std::string());
    QVERIFY(QDir(dir.path()).isEmpty());

    SetCompilerPath("/usr/bin/nasm");
    QCOMPARE(ReadBytes(file), QByteArray("[Options]\r\nCompiler=/usr/bin/nasm\r\n"));
}

void TestConfig::fixtureValues() {
    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, Fixture);

    OpenSettings(FsPath(file));
    // The quotes belong to the value and are handed out as they are stored. The section is spelled
    // [OPTIONS] in the fixture, so this also shows that section names match in any letter case.
    QCOMPARE(GetCompilerPath(), std::string("\"C:\\Program Files\\NASM\\nasm.exe\""));
    // The key is there with an empty value, and that counts: the result is empty and not the
    // default name, which is for a missing key.
    QCOMPARE(GetFontName(), std::string());
    QCOMPARE(GetFontSize(), 12);
    QCOMPARE(GetRecentFiles(), std::string("C:\\src\\boot.asm;C:\\src\\lib.asm;"));
    // Reading alone does not tidy the file. The rewritten form appears with the first setter.
    QCOMPARE(ReadBytes(file), Fixture);
}

// Each row names the one line that may change. The test puts newLine in place of oldLine in
// FixtureRewritten and expects everything else as it stands there.
void TestConfig::setterKeepsRestOfFile_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("oldLine");
    QTest::addColumn<QByteArray>("newLine");

    QTest::newRow("compiler") << "Compiler" << QByteArray("/usr/bin/nasm")
                              << QByteArray("Compiler=\"C:\\Program Files\\NASM\\nasm.exe\"")
                              << QByteArray("Compiler=/usr/bin/nasm");
    // The file's own spelling of the key is kept: setting FontName changes the existing fontname
    // line and adds no second one.
    QTest::newRow("font name keeps lower-case key")
        << "FontName" << QByteArray("文泉驿等宽微米黑") << QByteArray("fontname=")
        << QByteArray("fontname=文泉驿等宽微米黑");
    QTest::newRow("font size") << "FontSize" << QByteArray("-3") << QByteArray("FontSize=12")
                               << QByteArray("FontSize=-3");
    // An empty value leaves the key in place as "RecentFile=" and does not remove the line.
    QTest::newRow("recent files emptied")
        << "RecentFile" << QByteArray()
        << QByteArray("RecentFile=C:\\src\\boot.asm;C:\\src\\lib.asm;")
        << QByteArray("RecentFile=");
}

void TestConfig::setterKeepsRestOfFile() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, oldLine);
    QFETCH(QByteArray, newLine);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, Fixture);
    // Owner may read and write, the group may read, others nothing. A file newly created by the
    // store would hardly get this mix by chance, so it shows that a rewrite carries the
    // permissions over.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(file, permissions));

    OpenSettings(FsPath(file));
    SetByName(key, value);

    QByteArray expected = FixtureRewritten;
    // Without this check a misspelt oldLine would make the replacement do nothing, and the failure
    // below would point at the store instead of the row.
    QVERIFY(expected.contains(oldLine + "\r\n"));
    expected.replace(oldLine + "\r\n", newLine + "\r\n");
    QCOMPARE(ReadBytes(file), expected);
    // Qt reports the rights of the current user in extra bits beside those of the owner. They were
    // not in the value that was set, so they are masked out before comparing.
    const auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE((QFileInfo(file).permissions() & ~userBits).toInt(), permissions.toInt());
    // Hidden files are listed too, so a temporary file left over from writing would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vexlo2.ini"});

    // What was written reads back as the same values.
    OpenSettings(FsPath(file));
    QCOMPARE(GetCompilerPath(),
             key == "Compiler" ? Str(value) : "\"C:\\Program Files\\NASM\\nasm.exe\"");
    QCOMPARE(GetFontName(), key == "FontName" ? Str(value) : std::string());
    QCOMPARE(GetFontSize(), key == "FontSize" ? value.toInt() : 12);
}

void TestConfig::newEntriesAreAppended_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // The mark must stay the very first bytes of the file, with the new section directly behind it
    // and no empty line between.
    QTest::newRow("only a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") << "Compiler" << QByteArray("nasm")
        << QByteArray("\xEF\xBB\xBF[Options]\r\nCompiler=nasm\r\n");
    // The file has no Options section, so one is added at the end, set off by an empty line. The
    // plain LF line ends become CR LF because the whole file is written anew.
    QTest::newRow("section appended after others")
        << QByteArray("; top\n[Window]\nLeft=1\n") << "FontName" << QByteArray("Mono")
        << QByteArray("; top\r\n[Window]\r\nLeft=1\r\n\r\n[Options]\r\nFontName=Mono\r\n");
    // The new key goes behind the last line of its section, here a comment, and before [Window].
    // At the end of the file it would belong to the wrong section.
    QTest::newRow("key appended at end of its section")
        << QByteArray("[options]\nCompiler=nasm\n; last line of ours\n[Window]\nLeft=1\n")
        << "FontSize" << QByteArray("11")
        << QByteArray("[options]\r\nCompiler=nasm\r\n; last line of ours\r\nFontSize=11\r\n\r\n"
                      "[Window]\r\nLeft=1\r\n");
    // Names that differ only in letter case are the same section, and the first one is used. The
    // second keeps Compiler=b and is not merged into it.
    QTest::newRow("first of two Options sections is ours")
        << QByteArray("[Options]\nCompiler=a\n[OPTIONS]\nCompiler=b\n") << "Compiler"
        << QByteArray("c")
        << QByteArray("[Options]\r\nCompiler=c\r\n\r\n[OPTIONS]\r\nCompiler=b\r\n");
}

void TestConfig::newEntriesAreAppended() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, before);
    OpenSettings(FsPath(file));
    SetByName(key, value);
    QCOMPARE(ReadBytes(file), after);
}

// The accepted text is an optional single sign and decimal digits whose value fits 32 bits;
// anything before or after them makes it invalid.
void TestConfig::fontSizeConversion_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("12") << QByteArray("12") << true << 12;
    QTest::newRow("negative") << QByteArray("-3") << true << -3;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7;
    QTest::newRow("leading zeros") << QByteArray("007") << true << 7;
    QTest::newRow("largest") << QByteArray("2147483647") << true
                             << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("smallest") << QByteArray("-2147483648") << true
                              << std::numeric_limits<std::int32_t>::min();
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("letters") << QByteArray("abc") << false << 0;
    QTest::newRow("trailing letters") << QByteArray("12abc") << false << 0;
    QTest::newRow("blank inside") << QByteArray("1 2") << false << 0;
    QTest::newRow("sign only") << QByteArray("-") << false << 0;
    QTest::newRow("two signs") << QByteArray("+-3") << false << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << 0;
    // The largest 32-bit value is 2147483647, so this is the first one to overflow. It must be
    // reported, not wrapped round to a negative size or cut to the limit.
    QTest::newRow("one above largest") << QByteArray("2147483648") << false << 0;
    QTest::newRow("one below smallest") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("far out of range") << QByteArray("99999999999") << false << 0;
    QTest::newRow("fraction") << QByteArray("9.5") << false << 0;
}

void TestConfig::fontSizeConversion() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, "[Options]\r\nFontSize=" + text + "\r\n");
    // Opening succeeds for the invalid rows too. The text is converted when the size is asked for,
    // so a bad font size does not keep the other settings from loading.
    OpenSettings(FsPath(file));

    if (valid) {
        QCOMPARE(GetFontSize(), expected);
        return;
    }
    // A key with an empty value is an error as well, while a missing key gives 9. The message must
    // quote the text as found and name the file, so that the user can correct it.
    const QString error = ErrorOf([] { GetFontSize(); });
    QVERIFY2(error.contains("FontSize 的值“" + QString::fromUtf8(text) + "”不是有效的整数"),
             qPrintable(error));
    QVERIFY2(error.contains(QuotedNative(file)), qPrintable(error));
}

void TestConfig::fontSizeWritten_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("negative") << -3 << QByteArray("FontSize=-3\r\n");
    QTest::newRow("zero") << 0 << QByteArray("FontSize=0\r\n");
    // The smallest value has no positive counterpart in 32 bits, so writing it by negating and
    // adding a sign would overflow.
    QTest::newRow("smallest") << std::numeric_limits<std::int32_t>::min()
                              << QByteArray("FontSize=-2147483648\r\n");
    QTest::newRow("largest") << std::numeric_limits<std::int32_t>::max()
                             << QByteArray("FontSize=2147483647\r\n");
}

void TestConfig::fontSizeWritten() {
    QFETCH(int, size);
    QFETCH(QByteArray, line);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    OpenSettings(FsPath(file));
    SetFontSize(size);
    QCOMPARE(ReadBytes(file), "[Options]\r\n" + line);
    // Checked first from memory, then once more after the file has been opened again, so both the
    // stored and the remembered value are covered.
    QCOMPARE(GetFontSize(), size);
    OpenSettings(FsPath(file));
    QCOMPARE(GetFontSize(), size);
}

void TestConfig::lineBreakInValueIsRefused() {
    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, "[Options]\r\nRecentFile=/a.asm;\r\n");
    OpenSettings(FsPath(file));

    // A file name with a line break must not turn into a key of its own on the next start.
    const QString error = ErrorOf([] { SetRecentFiles("/tmp/x\nCompiler=/tmp/evil;"); });
    // The message must name the file and the key whose value was refused.
    QVERIFY2(error.contains(QuotedNative(file)) && error.contains("RecentFile"), qPrintable(error));
    // The refusal comes before anything is changed: memory and file both keep the old list. This
    // differs from a write that fails on disk, after which memory holds the new value.
    QCOMPARE(GetRecentFiles(), std::string("/a.asm;"));
    QCOMPARE(ReadBytes(file), QByteArray("[Options]\r\nRecentFile=/a.asm;\r\n"));
}

void TestConfig::failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only folder") << "read-only folder";
#ifdef Q_OS_UNIX
    // Binds root too; and unlike a read-only folder it fails halfway through writing.
    QTest::newRow("file size limit") << "file size limit";
#endif
}

void TestConfig::failedWriteKeepsOldFile() {
    QFETCH(QString, cause);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    const QByteArray old = "; keep me\r\n[Options]\r\nCompiler=old\r\n";
    WriteBytes(file, old);
    OpenSettings(FsPath(file));

    QString error;
    if (cause == "read-only folder") {
        // Runs at the end of this block, also when the test is skipped. The folder must be
        // writable again for the later SetFontSize(10) and for deleting the temporary folder.
        const auto restore = qScopeGuard([&] { MakeWritable(dir.path()); });
        if (!MakeReadOnly(dir.path()))
            QSKIP("this process writes into read-only folders (root); the file size limit row "
                  "covers the failure");
        error = ErrorOf([] { SetCompilerPath("new"); });
    } else {
#ifdef Q_OS_UNIX
        // Keeps the limits in force now, to be put back after the failing write.
        rlimit previous{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
        rlimit tiny = previous;
        // Only the soft limit is lowered, to one byte. The hard limit stays as it was, because an
        // ordinary process may raise its soft limit again up to the hard one.
        tiny.rlim_cur = 1;
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the store can report. It has to be ignored before the limit
        // is set.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &tiny) == 0);
        // The text is kept and examined only after the limit is lifted, since the limit binds
        // every file this process writes, a redirected test log included.
        error = ErrorOf([] { SetCompilerPath("new"); });
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);
#endif
    }

    QVERIFY2(error.startsWith("无法写入设置文件" + QuotedNative(file) + "："), qPrintable(error));
    // The old content must be complete even when the failure came in the middle of writing, so the
    // new text cannot have been written over the file itself.
    QCOMPARE(ReadBytes(file), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vexlo2.ini"});
    // The running program keeps the value that could not be saved, which is why the next
    // successful write below holds Compiler=new beside FontSize=10.
    QCOMPARE(GetCompilerPath(), std::string("new"));

    // The next write that succeeds stores the earlier value too.
    SetFontSize(10);
    QCOMPARE(ReadBytes(file),
             QByteArray("; keep me\r\n[Options]\r\nCompiler=new\r\nFontSize=10\r\n"));
}

// Two ways in which a file is present but cannot be read. The store must tell them from a missing
// file, which would allow it to write a new one.
void TestConfig::unreadableFileIsNotOverwritten_data() {
    QTest::addColumn<bool>("directory");
    QTest::newRow("directory in its place") << true;
    QTest::newRow("no read permission") << false;
}

void TestConfig::unreadableFileIsNotOverwritten() {
    QFETCH(bool, directory);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    const QByteArray old = "[Options]\r\nCompiler=mine\r\n";
    if (directory) {
        QVERIFY(QDir(dir.path()).mkdir("vexlo2.ini"));
        // Something inside the folder, so that the end of the test can show that the folder was
        // neither emptied nor replaced.
        WriteBytes(file + "/inside", old);
    } else {
        WriteBytes(file, old);
        QVERIFY(QFile::setPermissions(file, {}));
        // Root reads the file in spite of its permissions, and opening would then succeed, so the
        // probe decides whether the row means anything.
        if (QFile probe(file); probe.open(QIODevice::ReadOnly))
            QSKIP("this process reads files without read permission (root); the directory row "
                  "covers the failure");
    }
    const auto restore = qScopeGuard([&] { MakeWritable(file); });

    const QString openError = ErrorOf([&] { OpenSettings(FsPath(file)); });
    QVERIFY2(openError.startsWith("无法读取设置文件" + QuotedNative(file) + "："),
             qPrintable(openError));
    // After a failed opening the store is empty and usable: the getter gives the default and does
    // not throw.
    QCOMPARE(GetCompilerPath(), std::string());

    // Refused by the store itself, not by the file system: the message says why.
    const QString writeError = ErrorOf([] { SetCompilerPath("defaults"); });
    // Writing would put near-empty defaults over settings that merely could not be read. The store
    // remembers the failed opening and refuses each write by itself, even where the folder would
    // allow it.
    QVERIFY2(writeError.startsWith("无法写入设置文件" + QuotedNative(file)) &&
                 writeError.contains("启动时未能读取该文件"),
             qPrintable(writeError));

    // The read permission has to be back before the content can be compared.
    MakeWritable(file);
    QCOMPARE(ReadBytes(directory ? file + "/inside" : file), old);
    QCOMPARE(QFileInfo(file).isDir(), directory);
}

void TestConfig::hostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("compiler");
    // Text is a settings file, read and rewritten; NUL bytes or bytes that are not UTF-8 make
    // it none, never written.
    QTest::addColumn<bool>("text");
    // The name is a symbolic link to the file.
    QTest::addColumn<bool>("link");

    // One megabyte, 1048576 bytes. The generator starts from a fixed number, so each run gets the
    // same bytes and a failure can be repeated.
    QByteArray junk(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(20240601);
    for (char& c : junk)
        c = static_cast<char>(random.bounded(256));
    // Junk weighted towards the bytes that structure the file.
    QByteArray structured;
    // The NUL in the middle is one of the characters to draw from. sizeof also counts the NUL that
    // ends the literal, so subtracting 1 leaves 15 choices, with indices 0 to 14.
    const char pieces[] = "[]=;\r\n \0Options";
    while (structured.size() < (1 << 20))
        structured += pieces[random.bounded(static_cast<int>(sizeof pieces - 1))];
    QByteArray manySections;
    // The wanted section comes after 250000 others, so a reader whose cost grows with the square
    // of the section count would show by its running time.
    for (int i = 0; i < 250000; ++i)
        manySections += "[s" + QByteArray::number(i) + "]\n";
    manySections += "[Options]\nCompiler=found\n";

    QTest::newRow("random megabyte") << junk << QByteArray() << false << false;
    // The link matters when writing: a store that replaces the name would turn the link into a
    // plain file, and one that follows it would overwrite the data behind it.
    QTest::newRow("random bytes behind a link")
        << junk.left(200000) << QByteArray() << false << true;
    QTest::newRow("structural junk") << structured << QByteArray() << false << false;
    QTest::newRow("NUL bytes") << BytesOf("[Options]\0\nCompiler=a\0b\0\0\n") << QByteArray()
                               << false << false;
    // C0 AF is an overlong form of "/", which UTF-8 forbids. A lenient decoder would accept it and
    // write back other bytes than it read.
    QTest::newRow("invalid UTF-8 in a value")
        << QByteArray("[Options]\r\nCompiler=\xC0\xAFnasm\r\n") << QByteArray() << false << false;
    QTest::newRow("many sections") << manySections << QByteArray("found") << true << false;
    QTest::newRow("only a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") << QByteArray() << true << false;
    // The last line counts even without a line end, so the section exists and the new key is added
    // to it.
    QTest::newRow("no line end") << QByteArray("[Options]") << QByteArray() << true << false;
    QTest::newRow("UTF-8 in a value") << QByteArray("[Options]\r\nCompiler=/工具/nasm\r\n")
                                      << QByteArray("/工具/nasm") << true << false;
}

void TestConfig::hostileFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, compiler);
    QFETCH(bool, text);
    QFETCH(bool, link);

    // The same marker that ErrorOf() returns when nothing was thrown.
    const QString NoError = QStringLiteral("<no SettingsError>");
    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    const QString target = link ? dir.filePath("data.bin") : file;
    WriteBytes(target, bytes);
    if (link)
        QVERIFY(QFile::link(target, file));
    // Nothing is said at the start: the program runs on.
    QCOMPARE(ErrorOf([&] { OpenSettings(FsPath(file)); }), NoError);
    // For content that is not text this is empty, even where a Compiler line can be made out among
    // the bytes, as in the row with NUL bytes: nothing is taken from such a file.
    QCOMPARE(GetCompilerPath(), Str(compiler));

    // Whatever was read, writing it out and reading that again changes nothing more.
    const std::string once = IniFile::parse(Str(bytes)).serialize();
    QCOMPARE(IniFile::parse(once).serialize(), once);

    // The first setter is the point at which the user learns that the file will not be written.
    // Opening it said nothing.
    const QString firstWrite = ErrorOf([] { SetFontName("Mono"); });
    if (!text) {
        QCOMPARE(firstWrite, "无法写入设置文件" + QuotedNative(file) +
                                 "：它含有空字节或无效的 UTF-8 字节，不是设置文件。为免覆盖其中的"
                                 "内容，本次运行的设置只保存在内存中");
        // Said once; the run goes on with the settings in memory.
        QCOMPARE(ErrorOf([] { SetCompilerPath("/usr/bin/nasm"); }), NoError);
        // The first setter threw, yet its value was kept, and so was that of the second.
        QCOMPARE(GetFontName(), std::string("Mono"));
        QCOMPARE(GetCompilerPath(), std::string("/usr/bin/nasm"));
        // The bytes are read at the target, so a write through the link would be noticed as well.
        QCOMPARE(ReadBytes(target), bytes);
        QCOMPARE(QFileInfo(file).isSymLink(), link);
        // Two entries with a link, the link and data.bin, otherwise the one file. A temporary file
        // left behind would raise the number.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 link ? 2 : 1);
        return;
    }
    QCOMPARE(firstWrite, NoError);
    // Opened again so that both values come from the rewritten file: the new font name and the
    // compiler path that was there before.
    OpenSettings(FsPath(file));
    QCOMPARE(GetFontName(), std::string("Mono"));
    QCOMPARE(GetCompilerPath(), Str(compiler));
}

// A settings file that cannot be one.
enum class NotAFile { FIFO, LinkToDevice, Folder, TooLarge };
// Lets QTest::addColumn and QFETCH carry the enum, since test data travels through Qt's meta-type
// system.
Q_DECLARE_METATYPE(NotAFile)

void TestConfig::filesThatAreNotFilesAreRefusedUnread_data() {
    // The reason is compared word for word, both in the error at opening and, between brackets, in
    // the later refusal to write.
    QTest::addColumn<NotAFile>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("FIFO") << NotAFile::FIFO
                          << QStringLiteral("它不是普通文件（而是管道、设备或套接字）");
    QTest::newRow("link to /dev/zero")
        << NotAFile::LinkToDevice << QStringLiteral("它不是普通文件（而是管道、设备或套接字）");
    QTest::newRow("folder") << NotAFile::Folder << QStringLiteral("它是一个文件夹");
    // The limit is 8 MiB = 8388608 bytes and still allowed; the row uses 8388609, the smallest
    // size that is refused.
    QTest::newRow("8 MiB and a byte")
        << NotAFile::TooLarge
        << QStringLiteral("文件过大（8388609 字节，设置文件至多 8388608 字节）");
}

void TestConfig::filesThatAreNotFilesAreRefusedUnread() {
    QFETCH(NotAFile, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    QByteArray large("[Options]\r\nCompiler=mine\r\n");
    if (kind == NotAFile::FIFO) {
        // A FIFO that nobody writes to. Opening it for reading in the ordinary way blocks, so the
        // store has to look at the kind of file before it opens or reads it.
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    } else if (kind == NotAFile::LinkToDevice) {
        QVERIFY(QFile::link("/dev/zero", file));
    } else if (kind == NotAFile::Folder) {
        QVERIFY(QDir(dir.path()).mkdir("vexlo2.ini"));
    } else {
        // The 26 bytes already there are subtracted, which leaves 8388583 semicolons to reach
        // 8388609. They form a single comment line, so the content is a valid settings file and
        // its size alone is the reason for refusal.
        large += QByteArray((8 << 20) + 1 - large.size(), ';');
        WriteBytes(file, large);
    }

    // A FIFO without a writer would hold the start-up for ever; a device never ends.
    const QString openError = ErrorOf([&] { OpenSettings(FsPath(file)); });
    QCOMPARE(openError, "无法读取设置文件" + QuotedNative(file) + "：" + reason);
    // Nothing was taken over, not even from the large file, whose Compiler line stands at its very
    // beginning.
    QCOMPARE(GetCompilerPath(), std::string());
    const QString writeError = ErrorOf([] { SetCompilerPath("defaults"); });
    QVERIFY2(writeError.contains("启动时未能读取该文件（" + reason + "）"), qPrintable(writeError));

    // The thing in the file's place must be what it was, not replaced by a new settings file.
    // Content is compared only for the large file, because reading a FIFO or /dev/zero here would
    // not come to an end.
    const QFileInfo after(file);
    QCOMPARE(after.isSymLink(), kind == NotAFile::LinkToDevice);
    QCOMPARE(after.isDir(), kind == NotAFile::Folder);
    if (kind == NotAFile::TooLarge)
        QCOMPARE(ReadBytes(file), large);
}

void TestConfig::changesElsewhereAreKept_data() {
    QTest::addColumn<QByteArray>("theirs");   // the file as another window left it
    QTest::addColumn<bool>("sameInode");      // rewritten in place, its times put back
    QTest::addColumn<QString>("key");         // the value this store sets
    QTest::addColumn<QByteArray>("expected"); // the file afterwards

    const QByteArray theirs = "[Options]\r\nCompiler=theirs\r\nFontName=Theirs\r\n";
    // The setter has to merge: both values come from the other window and only RecentFile is
    // added. Writing the state in memory would bring back Compiler=mine.
    QTest::newRow("another key")
        << theirs << false << "RecentFile"
        << QByteArray("[Options]\r\nCompiler=theirs\r\nFontName=Theirs\r\nRecentFile=a;\r\n");
    QTest::newRow("the same key: this change wins")
        << theirs << false << "Compiler"
        << QByteArray("[Options]\r\nCompiler=ours\r\nFontName=Theirs\r\n");
    // "MINE" is as long as "mine", the file is written in place and its modification time is
    // restored. Size, inode and modification time thus all match, and a check resting on these
    // alone would miss the change.
    QTest::newRow("same size, in place, times put back")
        << QByteArray("[Options]\r\nCompiler=MINE\r\n") << true << "FontSize"
        << QByteArray("[Options]\r\nCompiler=MINE\r\nFontSize=7\r\n");
    // Nothing is left to merge with, so the settings in memory, Compiler=mine, are written
    // together with the new key.
    QTest::newRow("deleted") << QByteArray() << false << "RecentFile"
                             << QByteArray("[Options]\r\nCompiler=mine\r\nRecentFile=a;\r\n");
}

void TestConfig::changesElsewhereAreKept() {
    QFETCH(QByteArray, theirs);
    QFETCH(bool, sameInode);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, "[Options]\r\nCompiler=mine\r\n");
    OpenSettings(FsPath(file));
    QCOMPARE(GetCompilerPath(), std::string("mine"));

    // Another window of the program, started from the same folder, saves its settings: it
    // replaces the file as this store does, or writes it in place.
    if (theirs.isEmpty()) {
        QVERIFY(QFile::remove(file));
    } else if (sameInode) {
        // The time must be read before the file is written, as writing changes it.
        const QDateTime modified = QFileInfo(file).lastModified();
        WriteBytes(file, theirs);
        QFile times(file);
        // Setting a time needs an open file, and ReadWrite opens it without cutting off its
        // content.
        QVERIFY(times.open(QIODevice::ReadWrite));
        QVERIFY(times.setFileTime(modified, QFileDevice::FileModificationTime));
    } else {
        // Written under another name and then renamed over the file, so the name leads to a
        // different inode, as after a save that replaces the file.
        WriteBytes(file + ".new", theirs);
        QVERIFY(::rename(QFile::encodeName(file + ".new").constData(),
                         QFile::encodeName(file).constData()) == 0);
    }

    // One fixed value for each key used in the rows. They must agree with the expected column:
    // ours, 7 and a;.
    SetByName(key, key == "Compiler" ? "ours" : key == "FontSize" ? "7" : "a;");
    QCOMPARE(ReadBytes(file), expected);
    // Reads come from memory, which now holds what was merged.
    const IniFile merged = IniFile::parse(Str(expected));
    // Each row's expected file has a Compiler line, so the value can be taken without asking.
    // FontName is missing in some rows, and there the default applies.
    QCOMPARE(GetCompilerPath(), std::string(*merged.value("Options", "Compiler")));
    QCOMPARE(GetFontName(),
             std::string(merged.value("Options", "FontName").value_or("Courer New")));

    // The store's own write is no change from elsewhere: a second setter finds the same file.
    SetFontSize(11);
    // The expected file is built from the merged one by the parser's own setValue. In the row that
    // had set FontSize to 7 this replaces the value, in the others it adds the line.
    IniFile again = merged;
    again.setValue("Options", "FontSize", "11");
    QCOMPARE(ReadBytes(file), QByteArray::fromStdString(again.serialize()));
}

// The column blank tells apart two cases that both name no file: no list stored at all, and a list
// that is empty. A caller may treat only the first as a fresh start.
void TestConfig::recentFilesAsStored_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing stored") << QByteArray() << true << QStringList();
    QTest::newRow("only blanks") << QByteArray(" \t ") << true << QStringList();
    // Not a first start: nothing is reopened, and no new document is made either.
    QTest::newRow("a list naming no file") << QByteArray(";") << false << QStringList();
    QTest::newRow("in tab order") << QByteArray("/src/b.asm;/src/a.asm;") << false
                                  << QStringList{"/src/b.asm", "/src/a.asm"};
    QTest::newRow("empty names between")
        << QByteArray(";;/a.asm;;") << false << QStringList{"/a.asm"};
    // Each name is ended by its semicolon, so in "/a.asm;/b.asm" only the first is complete.
    QTest::newRow("text after the last ; names nothing")
        << QByteArray("/a.asm;/b.asm") << false << QStringList{"/a.asm"};
    // The blanks in "/my src/a b.asm" belong to the path and must stay, while those before the
    // list and after its last semicolon are dropped.
    QTest::newRow("blanks around the list, not inside names")
        << QByteArray("  /my src/a b.asm; ") << false << QStringList{"/my src/a b.asm"};
    QTest::newRow("UTF-8 names") << QByteArray("/源码/引导.asm;") << false
                                 << QStringList{QStringLiteral("/源码/引导.asm")};
}

void TestConfig::recentFilesAsStored() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, blank);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("vexlo2.ini");
    WriteBytes(file, "[Options]\r\nRecentFile=" + stored + "\r\n");
    OpenSettings(FsPath(file));

    // No value means that nothing but blanks was stored; an empty list means that something was
    // stored but named no file.
    const std::optional<QStringList> read = ReadRecentFiles();
    QCOMPARE(!read.has_value(), blank);
    if (read)
        QCOMPARE(*read, names);
}

void TestConfig::recentFilesWrittenInOrder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OpenSettings(FsPath(dir.filePath("vexlo2.ini")));

    // Never saved, and a name that would split into two lines of the file: neither is kept.
    WriteRecentFiles({"/src/b.asm", "", "/src/x\nCompiler=/tmp/evil", "/src/a.asm"});
    // Leaving out the unusable names keeps the others and their order, where passing the line
    // break on would make SetRecentFiles() refuse the whole list. Each name, the last one too, is
    // followed by a semicolon.
    QCOMPARE(GetRecentFiles(), std::string("/src/b.asm;/src/a.asm;"));
    QCOMPARE(GetCompilerPath(), std::string());
    // Read back through the counterpart, the list is the same as what was kept, so the two
    // functions agree on the format.
    QCOMPARE(ReadRecentFiles(), std::optional<QStringList>({"/src/b.asm", "/src/a.asm"}));
}

void TestConfig::referenceTipsAsStored_data() {
    // Here the column holds the whole content of the settings file, so a row can also leave the
    // key out.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no key") << QByteArray("[Options]\r\nFontSize=9\r\n") << true;
    QTest::newRow("off") << QByteArray("[Options]\r\nReferenceTips=0\r\n") << false;
    QTest::newRow("on") << QByteArray("[Options]\r\nReferenceTips=1\r\n") << true;
    // Only 0 turns them off: a value of some other program's is no reason to hide them.
    QTest::newRow("anything else") << QByteArray("[Options]\r\nReferenceTips=no\r\n") << true;
}

void TestConfig::referenceTipsAsStored() {
    QFETCH(QByteArray, file);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vexlo2.ini");
    WriteBytes(path, file);
    OpenSettings(FsPath(path));
    QCOMPARE(GetReferenceTips(), shown);
    // Sets the opposite of what was read, so that the value has to change in each row, and a text
    // such as "no" must give way to 0 or 1.
    SetReferenceTips(!shown);
    QCOMPARE(GetReferenceTips(), !shown);
    // The line is searched for with its CR LF, so that "ReferenceTips=0" followed by anything else
    // would not be taken for it.
    QVERIFY2(ReadBytes(path).contains(shown ? "ReferenceTips=0\r\n" : "ReferenceTips=1\r\n"),
             ReadBytes(path).constData());
}

void TestConfig::panelSizesAsStored_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read"); // written back from what was read
    QTest::newRow("three panels") << "MemoryDock=530x230;RegistersDock=256x577;ScreenDock=530x358"
                                  << "MemoryDock=530x230;RegistersDock=256x577;ScreenDock=530x358";
    QTest::newRow("none") << ""
                          << "";
    // A hand-edited file: what is not a name and two positive whole numbers is passed over.
    QTest::newRow("broken parts") << "ScreenDock=640x400;;junk;RegistersDock=0x500;MemoryDock="
                                     "12x;=3x4;Other=-5x9;Wide=1x2x3"
                                  << "ScreenDock=640x400";
}

// The panels' sizes (key PanelSizes) as the settings keep them, and as a hand-edited file may.
void TestConfig::panelSizesAsStored() {
    QFETCH(QString, stored);
    QFETCH(QString, read);
    // Reads the text and writes it again, so one comparison covers both directions. For a sound
    // list the result equals the input; for a damaged one it shows which parts were accepted.
    QCOMPARE(QString::fromStdString(PanelSizesText(PanelSizesFrom(stored.toStdString()))), read);
}

// Needs no GUI application object, since the settings code is used here without any window.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
