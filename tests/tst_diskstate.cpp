#include "documents/DiskState.h"
#include "platform/files/FileStamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void Write(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

} // namespace

class TestDiskState : public QObject {
    Q_OBJECT
private slots:
    void whatChangedIsTold_data();
    void whatChangedIsTold();
    void aDeclinedStateIsQuietUntilTheNextChange();
};

void TestDiskState::whatChangedIsTold_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<DiskState::Change>("change");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("untouched") << "untouched" << DiskState::Change::None << false;
    QTest::newRow("appended") << "appended" << DiskState::Change::Modified << true;
    QTest::newRow("same size, time put back") << "same size" << DiskState::Change::Modified << true;
    QTest::newRow("replaced by rename") << "renamed over" << DiskState::Change::Modified << true;
    QTest::newRow("symbolic link to the same text")
        << "symbolic link" << DiskState::Change::Modified << true;
    QTest::newRow("deleted") << "deleted" << DiskState::Change::Gone << false;
    QTest::newRow("moved away") << "moved away" << DiskState::Change::Gone << false;
}

void TestDiskState::whatChangedIsTold() {
    QFETCH(QString, how);
    QFETCH(DiskState::Change, change);
    QFETCH(bool, overwrites);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.asm");
    const QByteArray text("mov ax, 1\r\n");
    Write(file, text);
    DiskState state;
    state.remember(StampFile(file));

    const QByteArray name = QFile::encodeName(file);
    struct stat before {};
    ::stat(name.constData(), &before);
    if (how == "appended") {
        Write(file, text + "nop\r\n");
    } else if (how == "same size") {
        Write(file, "mov bx, 1\r\n");
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
    } else if (how == "renamed over") {
        Write(file + ".new", text);
        QVERIFY(std::rename(QFile::encodeName(file + ".new").constData(), name.constData()) == 0);
    } else if (how == "symbolic link") {
        Write(dir.filePath("target.asm"), text);
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(dir.filePath("target.asm"), file));
    } else if (how == "deleted") {
        QVERIFY(QFile::remove(file));
    } else if (how == "moved away") {
        QVERIFY(QFile::rename(file, dir.filePath("b.asm")));
    }

    const FileStamp now = StampFile(file);
    QCOMPARE(state.pending(now), change);
    QCOMPARE(state.overwritesChange(now), overwrites);
}

void TestDiskState::aDeclinedStateIsQuietUntilTheNextChange() {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.asm");
    Write(file, "a\r\n");
    DiskState state;
    state.remember(StampFile(file));

    Write(file, "ab\r\n");
    state.decline(StampFile(file));
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::None);
    // Declining does not make the change ours: saving over it still asks.
    QVERIFY(state.overwritesChange(StampFile(file)));

    Write(file, "abc\r\n");
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::Modified);
    state.remember(StampFile(file));
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::None);
    QVERIFY(!state.overwritesChange(StampFile(file)));
}

QTEST_MAIN(TestDiskState)
#include "tst_diskstate.moc"
