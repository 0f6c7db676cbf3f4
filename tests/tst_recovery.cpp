#include "documents/RecoveryFile.h"
#include "documents/RecoverySession.h"
#include "documents/RecoveryWriter.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "support/Files.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

#include <functional>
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

// Whether the only recovery file under root reads back whole as the editor's text.
bool KeptWhole(const QString& root, const SourceEditor* editor) {
    const QStringList files = RecoveryFiles(root);
    if (files.size() != 1)
        return false;
    const std::optional<RecoveryRecord> record = ReadRecoveryFile(files.first());
    return record && record->condition == RecoveryCondition::Whole &&
           record->text == editor->contents();
}

// The index of a kept text of a document never saved, as the window writes it.
RecoveryIndex PlantedIndex(qint64 textBytes) {
    RecoveryIndex index;
    index.caption = QStringLiteral("新文件7");
    index.encoding = "utf8";
    index.time = QDateTime::currentDateTimeUtc();
    index.textBytes = textBytes;
    return index;
}

// A recovery file in the format the window writes: the index, the text and its checksum.
QByteArray CheckedRecoveryFile(const QByteArray& text) {
    char trailer[RecoveryTrailerBytes];
    FormatRecoveryTrailer(RecoveryChecksum(0, std::string_view(text.constData(), text.size())),
                          trailer);
    return QByteArray::fromStdString(FormatRecoveryIndex(PlantedIndex(text.size()))) + text +
           QByteArray(trailer, RecoveryTrailerBytes);
}

// A recovery file of the first format, which recorded neither length nor checksum.
QByteArray FirstFormatRecoveryFile(const QByteArray& text) {
    QByteArray index = QByteArray::fromStdString(FormatRecoveryIndex(PlantedIndex(text.size())));
    index.replace("VEXLO recovery 3\n", "VEXLO recovery 1\n");
    index.replace("length=" + QByteArray::number(text.size()) + "\n", "");
    return index + text;
}

// A recovery file of the second format, which had no edits after the checksum.
QByteArray SecondFormatRecoveryFile(const QByteArray& text) {
    return CheckedRecoveryFile(text).replace("VEXLO recovery 3\n", "VEXLO recovery 2\n");
}

// An edit as a keep appends it.
QByteArray Edit(std::size_t at, std::size_t removed, const QByteArray& inserted) {
    return QByteArray::fromStdString(FormatRecoveryEdit(
        at, removed, {std::string_view(inserted.constData(), inserted.size()), {}}));
}

// A window's folder as a kill leaves it, holding one recovery file; the file's path.
QString PlantRecovery(const QString& root, const QByteArray& bytes) {
    const QString folder = root + "/session-999999-1";
    QDir().mkpath(folder);
    const QString file = folder + "/1.recovery";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return file;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }
    void keptTextComesBackInItsEncoding_data();
    void keptTextComesBackInItsEncoding();
    void keptTextTheFileHoldsIsNotOffered_data();
    void keptTextTheFileHoldsIsNotOffered();
    void keptTextKeepsItsFilesLineEnds();
    void keptFileReadsBackWhole_data();
    void keptFileReadsBackWhole();
    void keepingAppendsWhatChanged();
    void editsAreWrittenWholeOnceTheyCostMore();
    void everyCutOfTheEditsGivesBackAKeptText();
    void fileNamedAtStartIsActiveAfterTheQuestion_data();
    void fileNamedAtStartIsActiveAfterTheQuestion();
    void declinedRecoveryIsDeleted();
    void savingClosingAndRevertingDeleteIt_data();
    void savingClosingAndRevertingDeleteIt();
    void folderThatCannotBeWrittenIsToldOnce_data();
    void folderThatCannotBeWrittenIsToldOnce();
    void plantedRecoveryFilesAreOfferedForWhatTheyHold_data();
    void plantedRecoveryFilesAreOfferedForWhatTheyHold();
    void recoveryTooLargeToOpenIsKeptAndTold_data();
    void recoveryTooLargeToOpenIsKeptAndTold();
    void twoWindowsNeverClaimTheSameFiles();
    void closeTakesNoQueuedWork();

private:
    std::optional<ModalScript> m_modals;
};

void TestRecovery::keptTextComesBackInItsEncoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes"); // the file as it was
    QTest::addColumn<QByteArray>("saved"); // the file after typing "; 改 " first and saving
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
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser));
        // The user's own file is never written.
        QCOMPARE(ReadBytes(file), bytes);
    }

    auto second = RecoveringWindow(root);
    m_modals->press(QMessageBox::Yes);
    second->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(), QStringList{"上次有未保存的修改没有保存：" +
                                            QDir::toNativeSeparators(file) + "。是否恢复？"});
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

// With 按原文件 the recovered text of a file whose lines end in LF is saved with LF, though the
// kept text, as the editor's, has CR LF.
void TestRecovery::keptTextKeepsItsFilesLineEnds() {
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("lf.asm", "mov ax, 1\nret\n");
    SetLineEnding("original");
    {
        auto first = RecoveringWindow(root);
        first->DoLoadFile(file, QString());
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; ");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    }
    auto second = RecoveringWindow(root);
    m_modals->press(QMessageBox::Yes);
    second->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(second->ActiveDoc()->FileName, QDir::toNativeSeparators(file));
    QCOMPARE(second->findChild<QLabel*>("LineEndPanel")->text(), QString("换行符：LF"));
    QVERIFY(second->DoSaveFile());
    QCOMPARE(ReadBytes(file), QByteArray("; mov ax, 1\nret\n"));
}

void TestRecovery::keptFileReadsBackWhole_data() {
    QTest::addColumn<QByteArray>("bytes"); // the file, or nothing for a new document
    QTest::addColumn<int>("at");           // where the text is typed
    QTest::newRow("a new document") << QByteArray() << 0;
    QTest::newRow("the end of a file") << QByteArray("nop\r\nhlt\r\n") << 10;
    QTest::newRow("the start of a file") << QByteArray("nop\r\nhlt\r\n") << 0;
    QTest::newRow("inside a file") << QByteArray("nop\r\nhlt\r\n") << 5;
}

// Wherever typing paused, the file holds the text with its checksum right: the caret at the
// end leaves nothing after Scintilla's gap.
void TestRecovery::keptFileReadsBackWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, at);
    Workspace ws;
    const QString root = ws.path("recovery");
    auto form = RecoveringWindow(root);
    if (!bytes.isNull())
        form->DoLoadFile(ws.write("typed.asm", bytes), QString());
    SourceEditor* editor = ActiveEditor(*form);
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, at);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; 改");
    QTRY_VERIFY_WITH_TIMEOUT(KeptWhole(root, editor), 30000);
}

// Each pause keeps the text; where the editor saw where it changed, the keep appends an edit
// to the file, otherwise (the first keep, an undo, which Scintilla makes without notices, the
// first after a save) it writes the text whole. A window that ends without a word leaves a file
// that gives back the text of the last pause, byte for byte.
void TestRecovery::keepingAppendsWhatChanged() {
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("edited.asm", "nop\r\nhlt\r\n");
    std::string last;
    {
        auto form = RecoveringWindow(root);
        form->DoLoadFile(file, QString());
        SourceEditor* editor = ActiveEditor(*form);
        const auto replace = [editor](long at, long removed, const char* text) {
            editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, at, at + removed);
            editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, text);
        };
        struct Step {
            const char* what;
            std::function<void()> change;
            bool appended;
        };
        const std::vector<Step> steps{
            {"typed at the end", [&] { Type(editor, "mov ax, 1\r\n"); }, false},
            {"typed at the start", [&] { replace(0, 0, "; 改\r\n"); }, true},
            {"a word replaced inside", [&] { replace(11, 3, "cli"); }, true},
            {"a line deleted", [&] { replace(0, 7, ""); }, true},
            {"undone", [&] { form->EditUndoClick(); }, false},
            {"typed after the undo", [&] { replace(3, 0, " ; 停"); }, true},
            {"typed after a save",
             [&] {
                 QVERIFY(form->DoSaveFile());
                 replace(0, 0, "; ");
             },
             false},
            {"typed again", [&] { Type(editor, "int 3"); }, true},
        };
        QByteArray kept;
        for (const Step& step : steps) {
            step.change();
            QTRY_VERIFY2_WITH_TIMEOUT(KeptWhole(root, editor), step.what, 30000);
            const QByteArray now = ReadBytes(RecoveryFiles(root).first());
            QVERIFY2((!kept.isEmpty() && now.startsWith(kept)) == step.appended, step.what);
            kept = now;
        }
        last = editor->contents();
    }
    auto next = RecoveringWindow(root);
    m_modals->press(QMessageBox::Yes);
    next->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ActiveEditor(*next)->contents(), last);
}

// Typing in turn at the top and the bottom of a large text makes edits that reading would move
// the whole text for: once they cost more than two reads of it, the writer's thread writes the
// file whole again from what it holds, and the keeps go on appending to that.
void TestRecovery::editsAreWrittenWholeOnceTheyCostMore() {
    Workspace ws;
    const QString root = ws.path("recovery");
    QByteArray text;
    while (text.size() < 3 << 20)
        text += "mov ax, bx ; 移动\r\n";
    auto form = RecoveringWindow(root);
    form->DoLoadFile(ws.write("large.asm", text), QString());
    SourceEditor* editor = ActiveEditor(*form);
    Type(editor, "; end\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(KeptWhole(root, editor), 30000);
    const QString file = RecoveryFiles(root).first();
    QByteArray kept = ReadBytes(file);
    int rewrites = 0;
    for (int pause = 0; pause < 6; ++pause) {
        editor->SendScintilla(pause % 2 ? QsciScintillaBase::SCI_DOCUMENTEND
                                        : QsciScintillaBase::SCI_DOCUMENTSTART);
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "x");
        QTRY_VERIFY_WITH_TIMEOUT(KeptWhole(root, editor), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->findChild<RecoveryWriter*>()->isRunning(), 30000);
        const QByteArray now = ReadBytes(file);
        rewrites += now.startsWith(kept) ? 0 : 1;
        kept = now;
    }
    // Each second edit moves reading's gap across the text once more, and two moves cost more
    // than two reads of it: the second, fourth and sixth keep write it whole again.
    QCOMPARE(rewrites, 3);
    QVERIFY(KeptWhole(root, editor));
}

// A file of a text and three edits, cut at every byte: each cut gives back a text that was
// kept, whole from the end of the text on, and the text with every edit only uncut.
void TestRecovery::everyCutOfTheEditsGivesBackAKeptText() {
    Workspace ws;
    const QByteArray text = "mov ax, 1\r\n";
    const std::vector<std::pair<QByteArray, QByteArray>> edits{
        {Edit(0, 0, "; 改\r\n"), "; 改\r\nmov ax, 1\r\n"},
        {Edit(8, 6, "cli"), "; 改\r\nmcli 1\r\n"},
        {Edit(15, 0, "hlt\r\n"), "; 改\r\nmcli 1\r\nhlt\r\n"},
    };
    QByteArray bytes = CheckedRecoveryFile(text);
    const qsizetype textEnd = bytes.size();
    std::vector<std::pair<qsizetype, QByteArray>> kept{{textEnd, text}};
    for (const auto& [edit, result] : edits) {
        bytes += edit;
        kept.emplace_back(bytes.size(), result);
    }
    const QString file = ws.path("1.recovery");
    for (qsizetype cut = textEnd; cut <= bytes.size(); ++cut) {
        WriteBytes(file, bytes.left(cut));
        const std::optional<RecoveryRecord> record = ReadRecoveryFile(file);
        QVERIFY(record);
        QCOMPARE(record->condition, RecoveryCondition::Whole);
        const auto whole = std::find_if(kept.rbegin(), kept.rend(),
                                        [cut](const auto& one) { return one.first <= cut; });
        QCOMPARE(QByteArray::fromStdString(record->text), whole->second);
        QCOMPARE(record->recordedBytes, whole->second.size());
    }
}

void TestRecovery::fileNamedAtStartIsActiveAfterTheQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("named");      // the kept text is the named file's own
    QTest::addColumn<bool>("remembered"); // both files were open at the last quit
    QTest::newRow("是") << int(QMessageBox::Yes) << false << false;
    QTest::newRow("否") << int(QMessageBox::No) << false << false;
    QTest::newRow("是, the named file's text") << int(QMessageBox::Yes) << true << false;
    QTest::newRow("是, remembered") << int(QMessageBox::Yes) << false << true;
    QTest::newRow("否, remembered") << int(QMessageBox::No) << false << true;
}

// As a start with a file on the command line goes: the question about what the last window
// kept, then the file, which is the tab in view and has the keyboard.
void TestRecovery::fileNamedAtStartIsActiveAfterTheQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, named);
    QFETCH(bool, remembered);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString kept = ws.write("kept.asm", "nop\r\n");
    const QString file = named ? kept : ws.write("named.asm", "ret\r\n");
    {
        auto first = RecoveringWindow(root);
        first->DoLoadFile(kept, QString());
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; 改 ");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    }
    if (remembered)
        SetRecentFiles((QDir::toNativeSeparators(file) + ';' + QDir::toNativeSeparators(kept) + ';')
                           .toStdString());
    auto second = RecoveringWindow(root);
    QVERIFY(QTest::qWaitForWindowActive(second.get()));
    m_modals->press(static_cast<QMessageBox::StandardButton>(answer));
    second->OfferRecovery(root);
    second->OpenFiles({file});
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(second->ActiveDoc()->FileName, QDir::toNativeSeparators(file));
    QCOMPARE(second->windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(file) + "]");
    if (!second->isActiveWindow()) {
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
    }
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ActiveEditor(*second)));
}

void TestRecovery::keptTextTheFileHoldsIsNotOffered_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("bytes"); // the file as it was
    QTest::addColumn<QByteArray>("now");   // the file when the next window starts
    QTest::addColumn<bool>("offered");
    const QByteArray utf8 = "; 改 mov 中\r\n";
    const QByteArray ucs2 = QByteArray("\xFF\xFE;\0 \0\x39\x65 \0m\0o\0v\0 \0-N\r\0\n\0", 24);
    // Saved after the text was kept, before it was let go.
    QTest::newRow("utf8, saved") << "utf8" << QByteArray("mov 中\r\n") << utf8 << false;
    QTest::newRow("cp936, saved") << "cp936" << QByteArray("mov \xD6\xD0\r\n")
                                  << QByteArray("; \xB8\xC4 mov \xD6\xD0\r\n") << false;
    QTest::newRow("ucs2le, saved")
        << "ucs2le" << QByteArray("\xFF\xFEm\0o\0v\0 \0-N\r\0\n\0", 16) << ucs2 << false;
    // Something of the text would be lost.
    QTest::newRow("not saved") << "utf8" << QByteArray("mov 中\r\n") << QByteArray("mov 中\r\n")
                               << true;
    QTest::newRow("one byte other")
        << "utf8" << QByteArray("mov 中\r\n") << QByteArray("; 改 mov 中\r\r") << true;
    QTest::newRow("one byte more") << "utf8" << QByteArray("mov 中\r\n") << utf8 + ' ' << true;
    QTest::newRow("LF breaks, as a save under 按原文件 or LF writes them")
        << "utf8" << QByteArray("mov 中\n") << QByteArray("; 改 mov 中\n") << false;
    QTest::newRow("a break missing, which a save would write")
        << "utf8" << QByteArray("mov 中\r\n") << QByteArray("; 改 mov 中") << true;
    QTest::newRow("ucs2le without its mark")
        << "ucs2le" << QByteArray("\xFF\xFEm\0o\0v\0 \0-N\r\0\n\0", 16) << ucs2.mid(2) << true;
    // The encoding cannot hold 改: the file holds all a save would write, but not the text.
    QTest::newRow("a character the encoding drops")
        << "cp1252" << QByteArray("mov\r\n") << QByteArray(";  mov\r\n") << true;
    QTest::newRow("file gone") << "utf8" << QByteArray("mov 中\r\n") << QByteArray() << true;
}

// A window killed after its save ended but before it let the kept text go: the next window asks
// nothing where the file holds, byte for byte, what saving the kept text writes, and offers it
// back wherever anything of it would be lost.
void TestRecovery::keptTextTheFileHoldsIsNotOffered() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, now);
    QFETCH(bool, offered);
    Workspace ws;
    const QString root = ws.path("recovery");
    const QString file = ws.write("kept.asm", bytes);
    {
        auto first = RecoveringWindow(root);
        first->DoLoadFile(file, encoding);
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        ActiveEditor(*first)->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; 改 ");
        QTRY_COMPARE(RecoveryFiles(root).size(), 1);
    }
    if (now.isNull())
        QVERIFY(QFile::remove(file));
    else
        ws.write("kept.asm", now);

    auto second = RecoveringWindow(root);
    if (offered)
        m_modals->press(QMessageBox::Yes);
    second->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts().size(), int(offered));
    QCOMPARE(Captions(*second).size(), offered ? 2 : 1);
    if (offered)
        QCOMPARE(second->ActiveDoc()->Editor->documentText().substr(0, 6), std::string("; 改 "));
    // Taken into this window's folder when offered; gone with the old folder when not.
    QCOMPARE(RecoveryFiles(root).size(), int(offered));
    if (!now.isNull())
        QCOMPARE(ReadBytes(file), now);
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
    const QString root =
        fault == "file" ? ws.write("blocked", "") + "/recovery" : ws.path("recovery");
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
void TestRecovery::plantedRecoveryFilesAreOfferedForWhatTheyHold_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("restored");
    QTest::addColumn<QString>("warning"); // what the question says under it; empty for none
    const QByteArray text = "mov ax, 1 ; 启动\r\nhlt\r\n";
    const QByteArray whole = CheckedRecoveryFile(text);
    const QString name = QStringLiteral("“新文件7”");
    QTest::newRow("whole") << whole << text << QString();
    QTest::newRow("the first format, read as it was")
        << FirstFormatRecoveryFile(text) << text << QString();
    QTest::newRow("the second format, read as it was")
        << SecondFormatRecoveryFile(text) << text << QString();
    // mov ax, 1 ; 启动 -> mov bx, 1 ; 启动 -> mov bx, 1 ; 启动\r\nint 3
    const QByteArray first = Edit(4, 1, "b");
    const QByteArray second = Edit(text.size(), 0, "int 3");
    const QByteArray edited = "mov bx, 1 ; 启动\r\nhlt\r\nint 3\r\n";
    QTest::newRow("edits after the text") << whole + first + second << edited << QString();
    // A kill while a keep appends its edit: the text as the keep before left it, whole.
    for (const qsizetype cut : {qsizetype(3), qsizetype(13), second.size() - 1})
        QTest::addRow("an edit cut after %lld of its bytes", qint64(cut))
            << whole + first + second.left(cut) << "mov bx" + text.mid(6) << QString();
    QByteArray wrong = second;
    wrong[wrong.size() - 2] = wrong[wrong.size() - 2] == '0' ? '1' : '0';
    QTest::newRow("the last edit's checksum wrong")
        << whole + first + wrong << "mov bx" + text.mid(6) << QString();
    // 启 is E5 90 AF: the file ends after its first byte, or after its second.
    const qsizetype inside = whole.indexOf("启") + 1;
    const qsizetype textStart = whole.size() - qsizetype(RecoveryTrailerBytes) - text.size();
    QTest::newRow("cut after the index")
        << whole.left(textStart) << QByteArray()
        << name + QString("的恢复文件不完整：内容应有%1字节，只找到0"
                          "字节，恢复后缺少末尾的%1字节。")
                      .arg(text.size());
    for (const qsizetype cut : {inside, inside + 1})
        QTest::addRow("cut inside a UTF-8 character, %lld of its bytes", qint64(cut + 1 - inside))
            << whole.left(cut) << text.left(inside - 1 - textStart) + "\r\n"
            << name + QString("的恢复文件不完整：内容应有%1字节，只找到%2字节，恢复后缺少末尾的%3"
                              "字节。")
                          .arg(text.size())
                          .arg(inside - 1 - textStart)
                          .arg(text.size() - (inside - 1 - textStart));
    // A byte that no character begins with is the text's own, cut or not.
    const QByteArray stray = "db 1\r\n\xFF\xFF\r\n";
    const QByteArray strayFile = CheckedRecoveryFile(stray);
    const qsizetype strayStart = strayFile.size() - qsizetype(RecoveryTrailerBytes) - stray.size();
    QTest::newRow("cut after a byte that is no UTF-8")
        << strayFile.left(strayStart + 7) << stray.left(7) + "\r\n"
        << name + QString("的恢复文件不完整：内容应有%1字节，只找到7字节，恢复后缺少末尾的%2字节。")
                      .arg(stray.size())
                      .arg(stray.size() - 7);
    const QString corrupt =
        name + "的恢复文件已损坏：校验和缺失或与内容不符，恢复后的内容可能有错。";
    QByteArray changed = whole;
    changed[textStart] = 'M';
    QTest::newRow("a byte changed") << changed << "M" + text.mid(1) << corrupt;
    QTest::newRow("checksum cut off") << whole.left(whole.size() - 3) << text << corrupt;
    QTest::newRow("bytes after the checksum, second format")
        << SecondFormatRecoveryFile(text) + "x" << text << corrupt;
    // Damage that is not the end of a keep: the edits before it, and the warning.
    QTest::newRow("an edit's checksum wrong, another after it")
        << whole + first + wrong + Edit(0, 0, "x") << "mov bx" + text.mid(6) << corrupt;
    QTest::newRow("an edit past the end of the text")
        << whole + Edit(text.size(), 1, "x") << text << corrupt;
    QTest::newRow("an edit that is no edit") << whole + "edit 1 x 1\n" << text << corrupt;
}

// Recovery files as a damaged disk or another program leaves them: each is offered for what
// it holds, a damaged one never as whole, with what is missing said under the question, and
// restored as far as it goes, never half a character (the editor ends the last line).
void TestRecovery::plantedRecoveryFilesAreOfferedForWhatTheyHold() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, restored);
    QFETCH(QString, warning);
    Workspace ws;
    const QString root = ws.path("recovery");
    QVERIFY(!PlantRecovery(root, bytes).isEmpty());
    auto window = RecoveringWindow(root);
    QString said;
    m_modals->then<QMessageBox>([&said](QMessageBox* box) {
        said = box->informativeText();
        box->button(QMessageBox::Yes)->click();
    });
    window->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(),
             QStringList(QStringLiteral("上次有未保存的修改没有保存：新文件7。是否恢复？")));
    QCOMPARE(said, warning);
    QCOMPARE(Captions(*window), (QStringList{"新文件1", "新文件7"}));
    QCOMPARE(QByteArray::fromStdString(ActiveEditor(*window)->documentText()), restored);
    QVERIFY(window->ActiveDoc()->IsModified());
}

void TestRecovery::recoveryTooLargeToOpenIsKeptAndTold_data() {
    QTest::addColumn<bool>("firstFormat");
    QTest::newRow("recorded length") << false;
    QTest::newRow("the first format") << true;
}

// A text larger than the editor holds (a sparse file, which takes no room on the disk) is
// neither read nor offered: the user is told, and the file is kept where a start leaves it.
void TestRecovery::recoveryTooLargeToOpenIsKeptAndTold() {
    QFETCH(bool, firstFormat);
    Workspace ws;
    const QString root = ws.path("recovery");
    constexpr qint64 Body = 2500LL * 1000 * 1000;
    QByteArray index = QByteArray::fromStdString(FormatRecoveryIndex(PlantedIndex(Body)));
    if (firstFormat)
        index = FirstFormatRecoveryFile({});
    const QString planted = PlantRecovery(root, index);
    QVERIFY(!planted.isEmpty());
    QVERIFY(QFile::resize(planted, index.size() + Body));

    auto window = RecoveringWindow(root);
    m_modals->press("继续");
    window->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString kept = root + "/session-999999-1-1.recovery";
    QCOMPARE(
        m_modals->texts(),
        QStringList(QStringLiteral("“新文件7”的恢复文件太大（2.5 GB），无法恢复；文件保留在“%1”。")
                        .arg(QDir::toNativeSeparators(kept))));
    QCOMPARE(Captions(*window), QStringList{"新文件1"});
    QCOMPARE(QFileInfo(kept).size(), index.size() + Body);
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.read(index.size()), index);
    QVERIFY(!QFileInfo::exists(root + "/session-999999-1"));

    // Told once: the next start finds nothing to offer.
    auto next = RecoveringWindow(root);
    next->OfferRecovery(root);
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts().size(), 1);
}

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
