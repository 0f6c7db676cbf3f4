#include "documents/RecoveryFile.h"
#include "documents/RecoverySession.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QDir>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <optional>

// Unsaved work kept for recovery in the window itself: what is kept when, what removes it, what
// the next window offers back, and a folder where nothing can be written.

namespace {

QStringList RecoveryFiles(const QString& root) {
    QStringList files;
    for (const QFileInfo& session : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(session.filePath()).entryList({"*.recovery"}))
            files << session.filePath() + "/" + name;
    }
    return files;
}

// A window that keeps recovery files under root a moment after typing pauses.
std::unique_ptr<TForm1> RecoveringWindow(const QString& root) {
    auto form = std::make_unique<TForm1>();
    form->RecoveryPause = std::chrono::milliseconds(50);
    form->show();
    form->StartRecovery(root);
    return form;
}

SourceEditor* ActiveEditor(TForm1& form) {
    return form.ActiveDoc()->Editor;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void keptTextComesBackInItsEncoding_data();
    void keptTextComesBackInItsEncoding();
    void declinedRecoveryIsDeleted();
    void savingClosingAndRevertingDeleteIt_data();
    void savingClosingAndRevertingDeleteIt();
    void folderThatCannotBeWrittenIsToldOnce_data();
    void folderThatCannotBeWrittenIsToldOnce();
    void twoWindowsNeverClaimTheSameFiles();
    void closeTakesNoQueuedWork();

private:
    std::optional<ModalScript> m_modals;
};

void TestRecovery::keptTextComesBackInItsEncoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes");  // the file as it was
    QTest::addColumn<QByteArray>("saved");  // the file after typing "; 改 " first and saving
    QTest::newRow("utf8") << "utf8" << QByteArray("mov 中\r\n") << QByteArray("; 改 mov 中\r\n");
    QTest::newRow("cp936") << "cp936" << QByteArray("mov \xD6\xD0\r\n")
                           << QByteArray("; \xB8\xC4 mov \xD6\xD0\r\n");
    QTest::newRow("ucs2le") << "ucs2le" << QByteArray("\xFF\xFEm\0o\0v\0 \0-N\r\0\n\0", 16)
                            << QByteArray("\xFF\xFE;\0 \0\x39\x65 \0m\0o\0v\0 \0-N\r\0\n\0", 24);
}

// Typed, kept, the window gone without a word (as a crash leaves it); the next window offers it
// back on the file's name and encoding, modified, and saving writes it there.
void TestRecovery::keptTextComesBackInItsEncoding() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("kept.asm", bytes);
    {
        auto first = RecoveringWindow(root);
        first->DoLoadFile(file, encoding);
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; 改 ");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
        QVERIFY(QFileInfo(root).permissions() ==
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        // The user's own file is never written.
        QCOMPARE(ReadBytes(file), bytes);
    }

    auto second = RecoveringWindow(root);
    m_modals->press(QMessageBox::Yes);
    second->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(),
             QStringList{"上次有未保存的修改没有保存：" + QDir::toNativeSeparators(file) +
                         "。是否恢复？"});
    QCOMPARE(Captions(*second), (QStringList{"新文件1", "kept.asm"}));
    TDocWin* doc = second->ActiveDoc();
    QCOMPARE(doc->FileName, QDir::toNativeSeparators(file));
    QCOMPARE(doc->Encoding, encoding.toStdString());
    QVERIFY(doc->IsModified());
    // Now this window's: kept in its folder, the old one gone.
    QCOMPARE(RecoveryFiles(root).size(), 1);

    QVERIFY(second->DoSaveFile());
    QCOMPARE(ReadBytes(file), saved);
    QCOMPARE(RecoveryFiles(root), QStringList());
}

void TestRecovery::declinedRecoveryIsDeleted() {
    Workspace ws;
    const QString root = ws.path("recovery");
    {
        auto first = RecoveringWindow(root);
        Type(ActiveEditor(*first), "unsaved");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    }
    auto second = RecoveringWindow(root);
    m_modals->press(QMessageBox::No);
    second->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY2(m_modals->texts().first().contains("新文件1"), qPrintable(m_modals->texts().first()));
    QCOMPARE(Captions(*second), QStringList{"新文件1"});
    QCOMPARE(RecoveryFiles(root), QStringList());
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestRecovery::savingClosingAndRevertingDeleteIt_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("save") << "save";
    QTest::newRow("close without saving") << "close";
    QTest::newRow("revert") << "revert";
    QTest::newRow("undo to the saved text") << "undo";
}

void TestRecovery::savingClosingAndRevertingDeleteIt() {
    QFETCH(QString, action);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("a.asm", "nop\r\n");
    auto form = RecoveringWindow(root);
    form->DoLoadFile(file, QString());
    Type(ActiveEditor(*form), "hlt");
    QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    if (action == "save") {
        QVERIFY(form->DoSaveFile());
    } else if (action == "close") {
        m_modals->press(QMessageBox::No);
        form->MenuItem13Click();
    } else if (action == "revert") {
        m_modals->press(QMessageBox::Yes);
        form->MenuItem12Click();
    } else {
        form->EditUndoClick();
    }
    QVERIFY2(m_modals->done(), m_modals->fault());
    QTRY_COMPARE(RecoveryFiles(root), QStringList());
}

void TestRecovery::folderThatCannotBeWrittenIsToldOnce_data() {
    QTest::addColumn<QString>("fault");
    // The folder cannot be made (the same for root, whom permissions do not stop).
    QTest::newRow("a file in its place") << "file";
    // Made, then the writes fail.
    QTest::newRow("taken away after the start") << "gone";
}

// One message, not modal, and typing goes on through more pauses.
void TestRecovery::folderThatCannotBeWrittenIsToldOnce() {
    QFETCH(QString, fault);
    Workspace ws;
    const QString root = fault == "file" ? ws.write("blocked", "") + "/recovery"
                                         : ws.path("recovery");
    auto form = RecoveringWindow(root);
    if (fault == "gone")
        QVERIFY(QDir(root).removeRecursively());
    SourceEditor* editor = ActiveEditor(*form);
    for (int pause = 0; pause < 3; ++pause) {
        Type(editor, "x");
        QTest::qWait(200);
    }
    QVERIFY2(m_modals->done(), m_modals->fault());
    const auto warnings = form->findChildren<QMessageBox*>("RecoveryWarning");
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first()->isVisible());
    QVERIFY(warnings.first()->text().contains(root));
    QCOMPARE(editor->text(), QString("xxx"));
}

// Two windows starting at the same moment: each session goes to one of them only.
void TestRecovery::twoWindowsNeverClaimTheSameFiles() {
    Workspace ws;
    const QString root = ws.path("recovery");
    {
        auto left = RecoveringWindow(root);
        Type(ActiveEditor(*left), "orphan");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    }
    std::vector<OrphanedSession> first = ClaimOrphanedSessions(root);
    std::vector<OrphanedSession> second = ClaimOrphanedSessions(root);
    QCOMPARE(first.size(), std::size_t(1));
    QCOMPARE(second.size(), std::size_t(0));
    QCOMPARE(first.front().files().size(), 1);
    // A running window's own session is never anyone's orphan.
    auto running = RecoveringWindow(root);
    Type(ActiveEditor(*running), "mine");
    QTRY_COMPARE(RecoveryFiles(root).size(), 2);
    first.clear();
    QCOMPARE(ClaimOrphanedSessions(root).size(), std::size_t(1));
}

// Work queued before the close (a hand-over, a drop) finds the window closing and does nothing.
void TestRecovery::closeTakesNoQueuedWork() {
    Workspace ws;
    const QString file = ws.write("late.asm", "nop\r\n");
    TForm1 form;
    form.show();
    QMetaObject::invokeMethod(
        &form, [&form, file] { form.OpenFiles({file}); }, Qt::QueuedConnection);
    QVERIFY(form.close());
    QCoreApplication::processEvents();
    QCOMPARE(form.PageControl1->count(), 0);
    QVERIFY2(m_modals->done(), m_modals->fault());
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
