// Writing source files where the disk, the folder or the name make it hard: a full disk, a
// folder the user cannot write, a chain of symbolic links.
#include "platform/files/FileError.h"
#include "platform/files/TextFile.h"
#include "support/Files.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr qint64 KiB = 1024;

bool Write(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

// Source text of about the given size, every line ending with CR LF, each line numbered so
// that a part of it cannot pass for the whole.
QByteArray Source(qint64 bytes, char mark) {
    QByteArray text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "    mov ax, " + QByteArray::number(line) + " ; " + QByteArray(20, mark) + "\r\n";
    return text;
}

// Saves as the editor does; the error's text, or nothing when it worked.
std::optional<QString> Save(const QString& file, const QByteArray& text) {
    try {
        WriteTextFile(file, EncodedText(std::string_view(text.constData(), text.size()), "utf8"));
    } catch (const FileError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

qint64 FreeBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_bsize);
}

// A small file system of its own, so that the disk can be filled without touching anyone
// else's; unmounted when done.
class SmallDisk {
public:
    explicit SmallDisk(const char* size) {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("only root can mount a small file system");
            return;
        }
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            m_why = QStringLiteral("mounting a tmpfs is not allowed here: ") +
                    QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const QString& why() const { return m_why; }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    // Fills the disk until about the given number of bytes are free.
    bool leave(qint64 free) const {
        const qint64 fill = FreeBytes(m_folder.path()) - free;
        return fill >= 0 && Write(path(QStringLiteral("filler")), QByteArray(fill, 'f'));
    }
    void emptyFiller() const { QFile::remove(path(QStringLiteral("filler"))); }
    QStringList names() const {
        return QDir(m_folder.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    QTemporaryDir m_folder;
    QString m_why;
    bool m_mounted = false;
};

} // namespace

class TestFileWriting : public QObject {
    Q_OBJECT
private slots:
    void fullDiskNeverLeavesAPartOfTheFile_data();
    void fullDiskNeverLeavesAPartOfTheFile();
    void savingInAFolderTheUserCannotWrite();
    void linkChainsAreWrittenThroughToTheEnd_data();
    void linkChainsAreWrittenThroughToTheEnd();
};

void TestFileWriting::fullDiskNeverLeavesAPartOfTheFile_data() {
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<qint64>("oldBytes");
    QTest::addColumn<qint64>("newBytes");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("saved");

    // A file with a second name is written into; room for the new length and for the old
    // content kept aside is all it takes.
    QTest::newRow("hard link, doubled, room for it")
        << true << 100 * KiB << 200 * KiB << 248 * KiB << true;
    QTest::newRow("hard link, tripled, no room")
        << true << 100 * KiB << 300 * KiB << 150 * KiB << false;
    QTest::newRow("hard link, no room to keep the old")
        << true << 200 * KiB << 210 * KiB << 100 * KiB << false;
    QTest::newRow("single name, no room") << false << 100 * KiB << 200 * KiB << 120 * KiB << false;
}

void TestFileWriting::fullDiskNeverLeavesAPartOfTheFile() {
    QFETCH(bool, hardLink);
    QFETCH(qint64, oldBytes);
    QFETCH(qint64, newBytes);
    QFETCH(qint64, free);
    QFETCH(bool, saved);

    const SmallDisk disk("1m");
    if (!disk.why().isEmpty())
        QSKIP(qPrintable(disk.why()));
    const QString file = disk.path("a.asm");
    const QByteArray old = Source(oldBytes, 'o');
    const QByteArray text = Source(newBytes, 'n');
    QVERIFY(Write(file, old));
    QStringList names{"a.asm", "filler"};
    if (hardLink) {
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(disk.path("b.asm")).constData()) == 0);
        names.insert(1, "b.asm");
    }
    QVERIFY(disk.leave(free));

    const std::optional<QString> error = Save(file, text);
    QCOMPARE(!error.has_value(), saved);
    // All of one or all of the other, under both names, and nothing left beside them.
    const QByteArray expected = saved ? text : old;
    QCOMPARE(ReadBytes(file).size(), expected.size());
    QVERIFY(ReadBytes(file) == expected);
    if (hardLink)
        QVERIFY(ReadBytes(disk.path("b.asm")) == expected);
    QCOMPARE(disk.names(), names);
    if (error)
        QVERIFY2(error->contains(file) &&
                     error->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(*error));

    // With room again, the save goes through and still leaves nothing behind.
    disk.emptyFiller();
    QCOMPARE(Save(file, text), std::nullopt);
    QVERIFY(ReadBytes(file) == text);
    names.removeAll("filler");
    QCOMPARE(disk.names(), names);
}

void TestFileWriting::savingInAFolderTheUserCannotWrite() {
    const OtherUser user;
    if (!user.exists())
        QSKIP(qPrintable(user.why()));
    // The user's own file, in a folder of root's that the user may enter but not write.
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString file = dir.filePath("mine.asm");
    QVERIFY(Write(file, "old\r\n"));
    const QByteArray name = QFile::encodeName(file);
    QVERIFY(::chown(name.constData(), user.uid(), user.gid()) == 0);
    QVERIFY(::chmod(name.constData(), 0644) == 0);

    const QByteArray text = Source(10 * KiB, 'n');
    const int code = user.run([&] { return Save(file, text) ? 1 : 0; });
    QCOMPARE(code, 0);
    QVERIFY(ReadBytes(file) == text);
    struct stat after {};
    QVERIFY(::stat(name.constData(), &after) == 0);
    QCOMPARE(after.st_uid, user.uid());
    QCOMPARE(after.st_mode & 07777, mode_t{0644});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("mine.asm"));
}

void TestFileWriting::linkChainsAreWrittenThroughToTheEnd_data() {
    QTest::addColumn<QStringList>("links"); // each name and what it points to, from the saved one
    QTest::addColumn<QString>("end");       // the file that takes the text

    QTest::newRow("two links") << QStringList{"a.asm", "mid.asm", "mid.asm", "real.asm"}
                               << "real.asm";
    QTest::newRow("relative, across folders")
        << QStringList{"a.asm",         "sub/one.asm", "sub/one.asm", "../other/two.asm",
                       "other/two.asm", "real.asm"}
        << "other/real.asm";
    QTest::newRow("to a file not there yet")
        << QStringList{"a.asm", "mid.asm", "mid.asm", "new.asm"} << "new.asm";
}

void TestFileWriting::linkChainsAreWrittenThroughToTheEnd() {
    QFETCH(QStringList, links);
    QFETCH(QString, end);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("sub") && QDir(dir.path()).mkpath("other"));
    QVERIFY(Write(dir.filePath("real.asm"), "old\r\n"));
    QVERIFY(Write(dir.filePath("other/real.asm"), "old\r\n"));
    for (qsizetype i = 0; i < links.size(); i += 2)
        QVERIFY(::symlink(QFile::encodeName(links[i + 1]).constData(),
                          QFile::encodeName(dir.filePath(links[i])).constData()) == 0);

    QCOMPARE(Save(dir.filePath(links[0]), "new\r\n"), std::nullopt);
    QCOMPARE(ReadBytes(dir.filePath(end)), QByteArray("new\r\n"));
    QVERIFY(!QFileInfo(dir.filePath(end)).isSymLink());
    for (qsizetype i = 0; i < links.size(); i += 2)
        QCOMPARE(
            QDir::cleanPath(QFileInfo(dir.filePath(links[i])).symLinkTarget()),
            QDir::cleanPath(QFileInfo(dir.filePath(links[i])).absolutePath() + "/" + links[i + 1]));
}

QTEST_GUILESS_MAIN(TestFileWriting)
#include "tst_filewriting.moc"
