/*
 * Checks, on real files and without a window, how DiskState judges a file's present stamp against
 * those it was given earlier. remember takes a stamp as the known state, decline silences pending
 * for one stamp, and overwritesChange tells whether a save would replace somebody else's change.
 */
#include "documents/DiskState.h"
#include "platform/files/FileStamp.h"
#include "support/Files.h"
#include "support/OtherProgram.h"

#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(OtherProgram)

class TestDiskState : public QObject {
    Q_OBJECT
private slots:
    void whatChangedIsTold_data();
    void whatChangedIsTold();
    void aDeclinedStateIsQuietUntilTheNextChange();
};

void TestDiskState::whatChangedIsTold_data() {
    QTest::addColumn<OtherProgram>("how");
    QTest::addColumn<DiskState::Change>("change");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("untouched") << OtherProgram::Untouched << DiskState::Change::None << false;
    QTest::newRow("appended") << OtherProgram::Appends << DiskState::Change::Modified << true;
    QTest::newRow("same size, time put back")
        << OtherProgram::RewritesSameSize << DiskState::Change::Modified << true;
    // The text is the same, yet this counts as modified: what is compared is the file's stamp, not
    // its contents.
    QTest::newRow("replaced by rename with the same text")
        << OtherProgram::RenamesOverSameText << DiskState::Change::Modified << true;
    QTest::newRow("symbolic link to the same text")
        << OtherProgram::LinksInstead << DiskState::Change::Modified << true;
    // A missing file is reported, but a save has nothing there to overwrite, hence false.
    QTest::newRow("deleted") << OtherProgram::Deletes << DiskState::Change::Gone << false;
    QTest::newRow("moved away") << OtherProgram::MovesAway << DiskState::Change::Gone << false;
}

void TestDiskState::whatChangedIsTold() {
    QFETCH(OtherProgram, how);
    QFETCH(DiskState::Change, change);
    QFETCH(bool, overwrites);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.asm");
    WriteBytes(file, "mov ax, 1\r\n");
    DiskState state;
    state.remember(StampFile(file));

    ChangeFile(file, how);

    // One stamp serves both questions, so both answers are about the same moment.
    const FileStamp now = StampFile(file);
    QCOMPARE(state.pending(now), change);
    QCOMPARE(state.overwritesChange(now), overwrites);
}

void TestDiskState::aDeclinedStateIsQuietUntilTheNextChange() {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.asm");
    WriteBytes(file, "a\r\n");
    DiskState state;
    state.remember(StampFile(file));

    WriteBytes(file, "ab\r\n");
    // Declined, not remembered: pending falls silent for this stamp while overwritesChange still
    // reports it.
    state.decline(StampFile(file));
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::None);
    // Declining does not make the change ours: saving over it still asks.
    QVERIFY(state.overwritesChange(StampFile(file)));

    // The three contents are 3, 4 and 5 bytes long, so their stamps differ in size even if the
    // clock has not moved on between the writes.
    WriteBytes(file, "abc\r\n");
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::Modified);
    state.remember(StampFile(file));
    QCOMPARE(state.pending(StampFile(file)), DiskState::Change::None);
    // Remembering the new state settles both questions, unlike declining.
    QVERIFY(!state.overwritesChange(StampFile(file)));
}

QTEST_MAIN(TestDiskState)
#include "tst_diskstate.moc"
