/*
 * Runs the editor's main window through opening, editing, saving, closing and reloading, and
 * compares the bytes on disk, the editor's text and the window's captions with what is expected.
 * The usual path is a file written into a Workspace, loaded with DoLoadFile or a new document
 * typed into, then saved by DoSaveFile or a menu action and read back raw. A window the action
 * will open must be planned in m_modals beforehand, in the order the windows appear, because the
 * action does not return until they are answered. One test calls WriteTextFile directly to make a
 * write fail half-way.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileError.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"
#include "settings/Config.h"
#include "support/ModalScript.h"
#include "support/StdString.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <optional>

#include <cerrno>
#include <cstring>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Qt Test finds the private slots by name and runs them in the order declared; a slot ending in
// _data runs first and supplies the rows for the slot of the same name without that ending. A test
// and its _data slot must therefore be renamed together, and the column names in one must match
// the QFETCH names in the other.
class TestSaving : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unchangedDocumentsRoundTripByteForByte_data();
    void unchangedDocumentsRoundTripByteForByte();
    void utf16WithoutAMarkKeepsItsUnits_data();
    void utf16WithoutAMarkKeepsItsUnits();
    void lineEndsFollowTheChoice_data();
    void lineEndsFollowTheChoice();
    void newDocumentTakesTheChosenLineEnd();
    void textWithNulIsNotRewrittenUnasked_data();
    void textWithNulIsNotRewrittenUnasked();
    void firstSaveTakesTheNameFromTheDialog();
    void cancelledSaveDialogChangesNothing();
    void saveDialogOffersAssemblySources_data();
    void saveDialogOffersAssemblySources();
    void fileDialogColumnsShowTheirContent_data();
    void fileDialogColumnsShowTheirContent();
    void lossySaveAsksFirst_data();
    void lossySaveAsksFirst();
    void acceptedLossShowsWhatWasWritten();
    void utf16MarkStaysFirst_data();
    void utf16MarkStaysFirst();
    void saveAsTakesTheNewName_data();
    void saveAsTakesTheNewName();
    void bytesDroppedOnReadingAreNotLostSilently();
    void failedSaveInAGoneFolderKeepsTheText();
    void failedSaveOfAReadOnlyFileKeepsTheOldFile();
    void savingKeepsTheFilesIdentity_data();
    void savingKeepsTheFilesIdentity();
    void failedWriteIntoTheFileKeepsTheOldContent_data();
    void failedWriteIntoTheFileKeepsTheOldContent();
    void closingAsksOnlyAboutModifiedDocuments();
    void closingActivatesTheRightNeighbour_data();
    void closingActivatesTheRightNeighbour();
    void reloadReadsTheFileAgain();
    void reloadOfAnUnsavedDocumentKeepsTheText();
    void reloadOfADeletedFileKeepsTheText();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

// Qt Test calls this before each test function and before each row of its data, so a row starts
// with an empty script and an empty list of recorded window texts. That is why the tests can
// compare texts() with a complete list.
void TestSaving::init() {
    m_modals.emplace();
}

// This also runs after a test that returned early from a failed check, so answers it left unused
// cannot be given to windows of the next row.
void TestSaving::cleanup() {
    m_modals.reset();
}

// The rows hold text whose breaks are CR LF and which ends with a break. Both matter: with no line
// end chosen, a save turns other breaks into CR LF and adds an absent last one, so a row without
// them would come back changed.
void TestSaving::unchangedDocumentsRoundTripByteForByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding"); // "" guesses, as Open does

    QTest::newRow("utf8") << QByteArray("mov ax, 1 ; 中文\r\n") << "";
    QTest::newRow("utf8bom") << QByteArray("\xEF\xBB\xBFnop\r\n") << "";
    // The literal is split after the mark because a letter a right behind FE would be read as
    // another hex digit of the escape. The length is given since the bytes contain NUL: eight
    // units of two bytes make 16. The units D83D and DE00 are a surrogate pair, one character
    // outside the basic plane.
    QTest::newRow("ucs2le with BOM and a pair") << QByteArray("\xFF\xFE"
                                                              "a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0",
                                                              16)
                                                << "";
    QTest::newRow("ucs2be with BOM") << QByteArray("\xFE\xFF\0a\0\r\0\n", 8) << "";
    // No encoding is passed for this row; the first line names it. The byte CF followed by CR is
    // not valid UTF-8, so the row also shows that the directive decides how the rest is read.
    QTest::newRow("directive") << QByteArray("{%encoding cp1251}\r\n\xCF\r\n") << "";
    // Every table encoding, with text valid in it.
    const struct {
        // The name serves both as the row's label and as the encoding passed to DoLoadFile. It has
        // to be passed, because high bytes such as E0 E1 are valid in several of these tables and
        // do not tell which one was meant.
        const char* name;
        QByteArray bytes;
    } tables[] = {
        {"iso88591", "caf\xE9\r\n"},       {"iso885915", "\xA4 euro\r\n"},
        {"iso88592", "\xB1\xE6\r\n"},      {"cp1250", "\x9A\x9E\r\n"},
        {"cp1251", "\xCF\xF0\r\n"},        {"cp1252", "\x80\x93\r\n"},
        {"cp1253", "\xE1\xE2\r\n"},        {"cp1254", "\xF0\xFE\r\n"},
        {"cp1255", "\xE0\xE1\r\n"},        {"cp1256", "\xC7\xE1\r\n"},
        {"cp1257", "\xE0\xE8\r\n"},        {"cp1258", "\xD2\xDE\r\n"},
        {"cp437", "\xC9\xCD\xBB\r\n"},     {"cp850", "\x82\x87\r\n"},
        {"cp852", "\xA5\xA4\r\n"},         {"cp866", "\x8F\xE0\r\n"},
        {"cp874", "\x80\xA1\r\n"},         {"cp936", "\xD6\xD0\xCE\xC4\r\n"},
        {"cp950", "\xA4\xA4\xA4\xE5\r\n"}, {"cp949", "\xC7\xD1\xB1\xDB\r\n"},
        {"cp932", "\x93\xFA\x96\x7B\r\n"}, {"koi8", "\xF0\xD2\r\n"},
        {"macintosh", "\x8E\xA5\r\n"},
    };
    for (const auto& table : tables)
        QTest::newRow(table.name) << table.bytes << QString(table.name);
}

// Loads and saves with no edit between, so a difference in the bytes can come only from decoding,
// encoding or the handling of breaks and marks.
void TestSaving::unchangedDocumentsRoundTripByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    Workspace ws;
    const QString file = ws.write("src.asm", bytes);
    TForm1 form;
    form.DoLoadFile(file, encoding);
    QVERIFY(form.DoSaveFile());
    QCOMPARE(ws.read("src.asm"), bytes);
}

// The Latin text has a zero byte in each unit, while Chinese characters such as 中 (4E2D) have
// none, so the two texts give the guess very different evidence. The emoji adds a surrogate pair.
void TestSaving::utf16WithoutAMarkKeepsItsUnits_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");

    const QString latin = QStringLiteral("mov ax,1\r\nnop\r\n");
    const QString chinese = QStringLiteral("; 中文注释：启动扇区\r\nmov ax, 0x07C0 ; 段地址\r\n"
                                           "jmp $ ; 😀\r\n");
    // QStringEncoder writes a byte order mark only when asked by a flag. None is given here, so
    // the bytes begin with the text itself.
    const auto bytes = [](const QString& text, QStringConverter::Encoding order) {
        return QByteArray(QStringEncoder(order)(text));
    };
    QTest::newRow("little-endian") << bytes(latin, QStringConverter::Utf16LE) << "ucs2le" << latin;
    QTest::newRow("big-endian") << bytes(latin, QStringConverter::Utf16BE) << "ucs2be" << latin;
    QTest::newRow("little-endian, Chinese")
        << bytes(chinese, QStringConverter::Utf16LE) << "ucs2le" << chinese;
    QTest::newRow("big-endian, Chinese")
        << bytes(chinese, QStringConverter::Utf16BE) << "ucs2be" << chinese;
}

// Read as UTF-16 without a mark and written back so, every break a whole unit: an edit undone
// and a save give the same bytes, and nothing is asked.
void TestSaving::utf16WithoutAMarkKeepsItsUnits() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    Workspace ws;
    const QString file = ws.write("wide.asm", bytes);
    TForm1 form;
    // The empty encoding leaves the choice to the guess; the next checks pin down what was guessed
    // before any saving, so a wrong guess is told apart from a wrong save.
    form.DoLoadFile(file, QString());
    QCOMPARE(QString::fromStdString(form.ActiveDoc()->Encoding), encoding);
    QVERIFY(!form.ActiveDoc()->ByteOrderMark);
    QCOMPARE(ActiveText(form), text.toUtf8());

    // Typing a character and deleting it leaves the text as it was read but takes it through the
    // editor's own changes, so the save cannot succeed merely because the document was untouched.
    Type(form.ActiveDoc()->Editor, "X");
    QTest::keyClick(form.ActiveDoc()->Editor, Qt::Key_Backspace);
    QVERIFY(form.DoSaveFile());
    QCOMPARE(ws.read("wide.asm"), bytes);
    QVERIFY2(m_modals->done(), m_modals->fault());
}

// A row is asked about when saving would change its bytes. The breaks decide that, not the NUL by
// itself: the last row holds a NUL as well and is saved without a question.
void TestSaving::textWithNulIsNotRewrittenUnasked_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("chosen");   // the encoding the file is opened in; empty to guess
    QTest::addColumn<QString>("encoding"); // the one read in; "system" for the system's guess
    QTest::addColumn<bool>("asked");
    const QByteArray little =
        QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("; 中文注释\r\nmov ax, 1\r\n"));
    QTest::newRow("UTF-16LE with Chinese opened as cp936") << little << "cp936"
                                                           << "cp936" << true;
    // The extra byte makes the length odd, so the bytes are not a whole number of UTF-16 units and
    // the file is read in some other encoding.
    QTest::newRow("UTF-16LE with Chinese, a byte over") << little + 'x' << ""
                                                        << "system" << true;
    // Five units and one byte make 11. All of them are below 80 hex, so they are valid UTF-8. Read
    // bytewise, a NUL stands between CR and LF, so they are two separate breaks and not one CR LF,
    // and a save would rewrite both.
    QTest::newRow("UTF-16LE, a byte over") << QByteArray("n\0o\0p\0\r\0\n\0x", 11) << ""
                                           << "utf8" << true;
    // There is no break here to rewrite, but a save ends the last line with one, so three bytes
    // would become more and the question is still due.
    QTest::newRow("three bytes, one NUL, no break") << QByteArray("a\0b", 3) << ""
                                                    << "utf8" << true;
    // Two bytes for 中, a NUL, a semicolon and CR LF, then nop and CR LF: 11 bytes in which both
    // breaks are already what a save writes, the last line's included.
    QTest::newRow("cp936 with a NUL, every break CR LF")
        << QByteArray("\xD6\xD0\0;\r\nnop\r\n", 11) << ""
        << "system" << false;
}

// Bytes holding NUL, read in an encoding other than UTF-16 (often UTF-16 that was not found):
// a save that would write their breaks otherwise asks first, and 否 leaves the file as it was.
// Where reading changed no break, the save gives the same bytes unasked.
void TestSaving::textWithNulIsNotRewrittenUnasked() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, chosen);
    QFETCH(QString, encoding);
    QFETCH(bool, asked);
    // A lone FF byte is not valid UTF-8, so detection falls back to the system's guess. Asking for
    // it at run time keeps the expected name right on machines whose guess differs.
    if (encoding == "system")
        encoding = QString::fromStdString(DetectTextEncoding("\xFF"));
    Workspace ws;
    const QString file = ws.write("nul.asm", bytes);
    TForm1 form;
    form.DoLoadFile(file, chosen);
    QCOMPARE(QString::fromStdString(form.ActiveDoc()->Encoding), encoding);
    if (!asked) {
        QVERIFY(form.DoSaveFile());
        QCOMPARE(ws.read("nul.asm"), bytes);
        QVERIFY2(m_modals->done(), m_modals->fault());
        return;
    }
    // The refusal must show in three places: DoSaveFile returns false, the question named this
    // file and its encoding, and the bytes on disk are the ones first written.
    m_modals->press(QMessageBox::No);
    QVERIFY(!form.DoSaveFile());
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(
        m_modals->texts(),
        QStringList(QStringLiteral("文件nul.asm中有NUL字节，可能不是编码%1的文本；保存时其中的换行"
                                   "将被改写为CR LF，文件的字节会改变。是否仍然保存？")
                        .arg(encoding)));
    QCOMPARE(ws.read("nul.asm"), bytes);
    // The refused save changed nothing in the document, so saving again raises the same question.
    // After Yes the test asks only that the bytes differ; the line-end rows check the exact form
    // of rewritten breaks.
    m_modals->press(QMessageBox::Yes);
    QVERIFY(form.DoSaveFile());
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY(ws.read("nul.asm") != bytes);
}

// Each row gives the file's bytes, the menu choice, and what the panel and the file hold before
// and after the save. The panel describes the file as it is, not the choice: LF in the file shows
// as LF until a save has written CR LF.
void TestSaving::lineEndsFollowTheChoice_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("choice"); // the item of 选项 > 换行符; none: never chosen
    QTest::addColumn<QString>("shown");  // the status bar's line-end panel after opening
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("shownSaved"); // and after saving
    const QByteArray lf("a\nb\n");
    const QByteArray crlf("a\r\nb\r\n");
    const QByteArray mixed("a\nb\r\nc\n");
    const QString isLf("换行符：LF");
    const QString isCrLf("换行符：CR LF");
    const QString isMixed("换行符：混合，多为 LF");
    // Running the same three files with no choice and with CR LF chosen, expecting equal results,
    // states that CR LF is the default.
    for (const QString choice : {"", "LineEndCRLF"}) {
        const QString name = choice.isEmpty() ? "never chosen" : "CR LF";
        QTest::newRow(qPrintable("LF, " + name)) << lf << choice << isLf << crlf << isCrLf;
        QTest::newRow(qPrintable("CR LF, " + name)) << crlf << choice << isCrLf << crlf << isCrLf;
        QTest::newRow(qPrintable("mixed, " + name))
            << mixed << choice << isMixed << QByteArray("a\r\nb\r\nc\r\n") << isCrLf;
    }
    QTest::newRow("no last break, never chosen")
        << QByteArray("a\r\nb") << "" << isCrLf << crlf << isCrLf;
    // CR and LF count as one break only in that order. Here a ends in CR, b in LF, and the CR
    // after it ends an empty line: two CR against one LF, hence mixed, mostly CR. Saving gives
    // four lines, a, b, an empty one and c, the last with an added break.
    QTest::newRow("lone CR, LF CR, never chosen")
        << QByteArray("a\rb\n\rc") << ""
        << "换行符：混合，多为 CR" << QByteArray("a\r\nb\r\n\r\nc\r\n") << isCrLf;
    // The break is converted as a 16-bit unit: after the mark and x, the unit 0A 00 becomes 0D 00
    // 0A 00, so six bytes become eight and the mark stays in front.
    QTest::newRow("UCS-2 LE LF only, never chosen")
        << QByteArray("\xFF\xFEx\0\n\0", 6) << "" << isLf << QByteArray("\xFF\xFEx\0\r\0\n\0", 8)
        << isCrLf;

    QTest::newRow("LF, LF") << lf << "LineEndLF" << isLf << lf << isLf;
    QTest::newRow("CR LF, LF") << crlf << "LineEndLF" << isCrLf << lf << isLf;
    QTest::newRow("mixed, LF") << mixed << "LineEndLF" << isMixed << QByteArray("a\nb\nc\n")
                               << isLf;
    QTest::newRow("UCS-2 LE CR LF, LF") << QByteArray("\xFF\xFEx\0\r\0\n\0", 8) << "LineEndLF"
                                        << isCrLf << QByteArray("\xFF\xFEx\0\n\0", 6) << isLf;
    // The file has no break after its second line, so this row checks conversion and the added
    // last break together, next to two-byte characters that must pass through whole.
    QTest::newRow("cp936, LF") << QByteArray("\xD6\xD0\r\n\xCE\xC4") << "LineEndLF" << isCrLf
                               << QByteArray("\xD6\xD0\n\xCE\xC4\n") << isLf;

    QTest::newRow("LF, as the file") << lf << "LineEndAsTheFile" << isLf << lf << isLf;
    QTest::newRow("CR LF, as the file") << crlf << "LineEndAsTheFile" << isCrLf << crlf << isCrLf;
    // Following a file with mixed breaks needs one answer for all lines. Two lines end in LF and
    // one in CR LF, so all three are saved with LF.
    QTest::newRow("mixed, as the file: most lines' end")
        << mixed << "LineEndAsTheFile" << isMixed << QByteArray("a\nb\nc\n") << isLf;
    QTest::newRow("LF without a last break, as the file")
        << QByteArray("a\nb") << "LineEndAsTheFile" << isLf << lf << isLf;
    // A lone CR is kept when it is what the file uses; following the file is not limited to LF and
    // CR LF.
    QTest::newRow("lone CR, as the file") << QByteArray("a\rb\r") << "LineEndAsTheFile"
                                          << "换行符：CR" << QByteArray("a\rb\r") << "换行符：CR";
    QTest::newRow("UCS-2 LE LF only, as the file")
        << QByteArray("\xFF\xFEx\0\n\0", 6) << "LineEndAsTheFile" << isLf
        << QByteArray("\xFF\xFEx\0\n\0", 6) << isLf;
    QTest::newRow("utf8bom LF, as the file")
        << QByteArray("\xEF\xBB\xBFnop\n") << "LineEndAsTheFile" << isLf
        << QByteArray("\xEF\xBB\xBFnop\n") << isLf;
}

// The choice is made in the menu, stored, and the file written by the save the user gives; an
// edit first, as a student's save follows one.
void TestSaving::lineEndsFollowTheChoice() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, choice);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    QFETCH(QString, shownSaved);
    Workspace ws;
    TForm1 form;
    // The choice is the object name of a menu action, triggered before the file is loaded. The
    // empty choice triggers nothing, which leaves the setting as a fresh start has it.
    if (!choice.isEmpty()) {
        auto* item = form.findChild<QAction*>(choice);
        QVERIFY(item);
        item->trigger();
        QVERIFY(item->isChecked());
    }
    form.DoLoadFile(ws.write("src.asm", bytes), QString());
    auto* panel = form.findChild<QLabel*>("LineEndPanel");
    QCOMPARE(panel->text(), shown);
    SourceEditor* editor = form.ActiveDoc()->Editor;
    // The x goes in at the very start and is taken out again as the byte range from 0 to 1, so the
    // text is unchanged in every encoding of the rows while the document has seen an edit.
    editor->insertAt(QStringLiteral("x"), 0, 0);
    editor->SendScintilla(QsciScintilla::SCI_DELETERANGE, 0, 1);
    form.MenuItem4->trigger();
    QCOMPARE(ws.read("src.asm"), saved);
    // The panel has to follow the save without a reload: a file shown as mixed must now be shown
    // with the one break that was written.
    QCOMPARE(panel->text(), shownSaved);
}

// A new document's lines end as the choice says; 按原文件 has no file to follow and keeps CR LF.
void TestSaving::newDocumentTakesTheChosenLineEnd() {
    Workspace ws;
    TForm1 form;
    form.LineEndLF->trigger();
    QVERIFY(!form.LineEndCRLF->isChecked());
    form.MenuItem2->trigger();
    // The text is typed with CR LF although LF was chosen, so the panel and the saved bytes show
    // that the choice decides and not the breaks that were typed.
    Type(form.ActiveDoc()->Editor, "nop\r\nret\r\n");
    QCOMPARE(form.findChild<QLabel*>("LineEndPanel")->text(), QString("换行符：LF"));
    m_modals->choose(ws.path("new.asm"));
    form.MenuItem4->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ws.read("new.asm"), QByteArray("nop\nret\n"));

    // The choice is changed before the next document is made, so the panel of that document shows
    // what a document without a file gets under it.
    form.LineEndAsTheFile->trigger();
    form.MenuItem2->trigger();
    QCOMPARE(form.findChild<QLabel*>("LineEndPanel")->text(), QString("换行符：CR LF"));
    // The choice is stored for the next start.
    QCOMPARE(GetLineEnding(), std::string("original"));
}

void TestSaving::firstSaveTakesTheNameFromTheDialog() {
    Workspace ws;
    TForm1 form;
    Type(form.ActiveDoc()->Editor, "nop ; 中\r\n");

    QString proposed;
    // The lambda runs while the dialog is open, inside the trigger below. It may not check
    // anything that must stop the test, so it stores the proposed name in a local variable that is
    // compared afterwards.
    m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
        // The folder is set before the name is read and accepted, so the proposed file is created
        // in the test's own folder.
        dialog->setDirectory(ws.path(QString()));
        proposed = dialog->selectedFiles().value(0);
        // QFileDialog overrides accept as protected; through the QDialog base it is public.
        static_cast<QDialog*>(dialog)->accept(); // the proposed name, unchanged
    });
    form.MenuItem4->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());

    // The assembly source filter comes first and gives the name its extension.
    QCOMPARE(QFileInfo(proposed).fileName(), QString("新文件1.asm"));
    QCOMPARE(ws.read("新文件1.asm"), QByteArray("nop ; 中\r\n")); // UTF-8, no BOM
    QCOMPARE(ActiveCaption(form), QString("新文件1.asm"));
    QCOMPARE(form.windowTitle(),
             "VEXLO-2020-[" + QDir::toNativeSeparators(ws.path("新文件1.asm")) + "]");
    QVERIFY(!form.ActiveDoc()->Editor->isModified());

    // A named document saves again without a dialog, modified or not.
    QFile::remove(ws.path("新文件1.asm"));
    form.MenuItem4->trigger();
    QCOMPARE(ws.read("新文件1.asm"), QByteArray("nop ; 中\r\n"));
}

// A cancelled dialog counts as a save that did not happen: DoSaveFile returns false, which lets a
// caller such as closing a page stop, and the document keeps its modified mark and its temporary
// caption.
void TestSaving::cancelledSaveDialogChangesNothing() {
    Workspace ws;
    TForm1 form;
    Type(form.ActiveDoc()->Editor, "x");
    m_modals->then<QFileDialog>(ModalScript::Dismiss);
    QVERIFY(!form.DoSaveFile());
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY(form.ActiveDoc()->FileName.isEmpty());
    QVERIFY(form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ActiveCaption(form), QString("新文件1"));
}

// An extension is added only to a name that has none, and it comes from the type chosen: boot
// becomes boot.asm and c08 becomes c08.disk. The .txt row shows that a typed extension stays even
// when the filter does not list it, and the last row that all files adds nothing.
void TestSaving::saveDialogOffersAssemblySources_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("type"); // chosen in the dialog's list of types; 0: as it opens
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "boot" << 0 << "boot.asm";
    QTest::newRow("its own extension") << "boot.s" << 0 << "boot.s";
    QTest::newRow("another extension") << "boot.txt" << 0 << "boot.txt";
    QTest::newRow("no extension, disk layouts") << "c08" << 1 << "c08.disk";
    QTest::newRow("no extension, all files") << "boot" << 2 << "boot";
}

void TestSaving::saveDialogOffersAssemblySources() {
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(QString, written);
    Workspace ws;
    TForm1 form;
    Type(form.ActiveDoc()->Editor, "nop");
    QStringList filters;
    m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        if (type != 0) { // as the user chooses it
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // Setting the index from code does not emit the signals QComboBox sends for a user's
            // choice, and those are what the dialog acts on. Both are therefore emitted by hand,
            // after the index is set.
            types->setCurrentIndex(type);
            emit types->activated(type);
            emit types->textActivated(types->itemText(type));
        }
        ModalScript::ChooseFile(dialog, ws.path(typed));
    });
    form.MenuItem4->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(filters, (QStringList{"汇编源文件 (*.asm *.inc *.s *.nasm)", "磁盘布局 (*.disk)",
                                   "所有文件 (*)"}));
    QCOMPARE(form.ActiveDoc()->FileName, QDir::toNativeSeparators(ws.path(written)));
    QCOMPARE(ws.read(written), QByteArray("nop\r\n"));
}

// The file dialog a row looks at.
enum class FileDialog { Open, Save };
// Registers the enum with Qt's meta-type system, through which addColumn and QFETCH carry the
// values of a row.
Q_DECLARE_METATYPE(FileDialog)

void TestSaving::fileDialogColumnsShowTheirContent_data() {
    QTest::addColumn<FileDialog>("dialog");
    QTest::newRow("open") << FileDialog::Open;
    QTest::newRow("save") << FileDialog::Save;
}

// Size, type and date are never cut short ("22...es").
void TestSaving::fileDialogColumnsShowTheirContent() {
    QFETCH(FileDialog, dialog);
    Workspace ws;
    // The long name makes the first column compete for width with the others, which is when they
    // are likely to be cut.
    ws.write("a file with a rather long name.asm", QByteArray(22, 'x'));
    TForm1 form;
    form.show();
    // Findings are collected here and checked after the dialog has closed. A failing check inside
    // the lambda would leave only the lambda, before the call that rejects the dialog.
    QStringList cut;
    m_modals->then<QFileDialog>([&](QFileDialog* files) {
        files->setDirectory(ws.path(QString()));
        auto* view = files->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = files->findChild<QFileSystemModel*>();
        if (view && model) {
            files->setViewMode(QFileDialog::Detail);
            // QFileSystemModel reads a folder in the background, so right after setDirectory it
            // may have no rows, and measuring then would compare the columns with nothing.
            if (!QTest::qWaitFor(
                    [&] { return model->rowCount(model->index(ws.path(QString()))) > 0; }))
                cut << "the folder was not listed";
            QCoreApplication::processEvents();
            // QTreeView makes sizeHintForColumn protected, while QAbstractItemView declares it
            // public, so the call goes through the base type.
            const QAbstractItemView* items = view;
            // Column 0 holds the name and may be cut short; the check starts with the column after
            // it. For a column that is too narrow, its number and both widths go into the failure
            // text.
            for (int column = 1; column < view->header()->count(); ++column)
                if (!view->isColumnHidden(column) &&
                    view->columnWidth(column) < items->sizeHintForColumn(column))
                    cut << QStringLiteral("%1: %2 < %3")
                               .arg(column)
                               .arg(view->columnWidth(column))
                               .arg(items->sizeHintForColumn(column));
        } else {
            cut << "no detail view";
        }
        files->reject();
    });
    (dialog == FileDialog::Open ? form.MenuItem3 : form.MenuItem14)->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
}

void TestSaving::lossySaveAsksFirst_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("no") << QMessageBox::No;
    QTest::newRow("yes") << QMessageBox::Yes;
}

// The directive sets code page 936, and the emoji is typed on the line after the last break. One
// answer is planned per row, and the return value, the modified mark and the file must all agree
// with it.
void TestSaving::lossySaveAsksFirst() {
    QFETCH(QMessageBox::StandardButton, answer);
    Workspace ws;
    const QByteArray original("{%encoding cp936}\r\n\xD6\xD0\r\n");
    TForm1 form;
    form.DoLoadFile(ws.write("gbk.asm", original), QString());
    Type(form.ActiveDoc()->Editor, "\xF0\x9F\x98\x80"); // an emoji: code page 936 lacks it

    m_modals->press(answer);
    const bool saved = form.DoSaveFile();

    QCOMPARE(m_modals->texts(),
             QStringList(
                 "文件gbk.asm中有字符无法用编码cp936保存，保存后这些字符将会丢失。是否仍然保存？"));
    QCOMPARE(saved, answer == QMessageBox::Yes);
    QCOMPARE(form.ActiveDoc()->Editor->isModified(), answer == QMessageBox::No);
    // Yes writes the text without the character the code page lacks.
    QCOMPARE(ws.read("gbk.asm"), answer == QMessageBox::No ? original : original + "\r\n");
}

void TestSaving::acceptedLossShowsWhatWasWritten() {
    Workspace ws;
    QByteArray original("{%encoding cp936}\r\n");
    // Some 300 lines do not fit into a window 400 pixels high, so the view can be scrolled and its
    // position is worth checking.
    for (int i = 0; i < 300; ++i)
        original += "mov ax, " + QByteArray::number(i) + " ; \xD6\xD0\r\n";
    TForm1 form;
    form.resize(600, 400);
    form.show();
    form.DoLoadFile(ws.write("gbk.asm", original), QString());
    SourceEditor* editor = form.ActiveDoc()->Editor;
    // Characters code page 936 lacks, on a line above the caret and just before it.
    const char* const emoji = "\xF0\x9F\x98\x80";
    for (const int line : {100, 150}) {
        editor->setCursorPosition(line, 3);
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, emoji);
    }
    editor->setFirstVisibleLine(120);
    const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const std::string typed = editor->documentText();

    m_modals->press(QMessageBox::Yes);
    QVERIFY(form.DoSaveFile());

    // The window shows what the file holds, seen where it was seen before.
    QCOMPARE(editor->documentText(), ReadTextFileAs(ws.path("gbk.asm"), "cp936").text);
    QVERIFY(!editor->isModified());
    // Scintilla counts positions in bytes. Two emoji of four bytes each are gone from before the
    // caret, so the same place in the text is now eight bytes earlier.
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), caret - 8);
    int line = 0;
    int index = 0;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 150);
    QCOMPARE(editor->firstVisibleLine(), 120);

    // One undo brings the dropped characters back, as an unsaved change.
    editor->undo();
    QCOMPARE(editor->documentText(), typed);
    QVERIFY(editor->isModified());
}

// All combinations of byte order, mark and place of typing, eight rows. Text typed at the top is
// the risky case, since a mark kept as part of the text would end up behind it.
void TestSaving::utf16MarkStaysFirst_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<bool>("atTop");
    for (const char* encoding : {"ucs2le", "ucs2be"})
        for (const bool mark : {true, false})
            for (const bool atTop : {true, false})
                QTest::addRow("%s, %s, typed at the %s", encoding, mark ? "with a mark" : "without",
                              atTop ? "top" : "end")
                    << QString(encoding) << mark << atTop;
}

void TestSaving::utf16MarkStaysFirst() {
    QFETCH(QString, encoding);
    QFETCH(bool, mark);
    QFETCH(bool, atTop);
    const bool le = encoding == "ucs2le";
    // Widens each ASCII character to a 16-bit unit by adding a zero byte: n becomes 6E 00 in
    // little-endian and 00 6E in big-endian order.
    const auto utf16 = [le](const QByteArray& ascii) {
        QByteArray bytes;
        for (const char c : ascii)
            bytes += le ? QByteArray(1, c) + '\0' : '\0' + QByteArray(1, c);
        return bytes;
    };
    const QByteArray markBytes = !mark ? QByteArray() : le ? "\xFF\xFE" : "\xFE\xFF";
    Workspace ws;
    const QString file = ws.write("wide.asm", markBytes + utf16("nop\r\n"));
    TForm1 form;
    form.DoLoadFile(file, encoding);
    SourceEditor* editor = form.ActiveDoc()->Editor;
    // The mark is not part of the editor's text. Position 0 is therefore the first letter, and the
    // save has to put the mark back in front by itself.
    QCOMPARE(QByteArray::fromStdString(editor->documentText()), QByteArray("nop\r\n"));

    editor->SendScintilla(atTop ? QsciScintillaBase::SCI_DOCUMENTSTART
                                : QsciScintillaBase::SCI_DOCUMENTEND);
    // With nothing selected, replacing the selection inserts at the caret, which the command
    // before has placed at the start or the end.
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "; header\r\n");
    QVERIFY(form.DoSaveFile());
    const QByteArray text = atTop ? "; header\r\nnop\r\n" : "nop\r\n; header\r\n";
    QCOMPARE(ws.read("wide.asm"), markBytes + utf16(text));

    // Opened again (its encoding guessed where the mark tells it), it reads and saves the same.
    TForm1 again;
    again.DoLoadFile(file, mark ? QString() : encoding);
    QCOMPARE(QString::fromStdString(again.ActiveDoc()->Encoding), encoding);
    QCOMPARE(QByteArray::fromStdString(again.ActiveDoc()->Editor->documentText()), text);
    QVERIFY(again.DoSaveFile());
    QCOMPARE(ws.read("wide.asm"), markBytes + utf16(text));
}

void TestSaving::saveAsTakesTheNewName_data() {
    QTest::addColumn<QString>("target");    // "" cancels the dialog
    QTest::addColumn<bool>("targetExists"); // the dialog then asks before replacing it
    QTest::newRow("new name") << "copy.asm" << false;
    QTest::newRow("existing file, replaced") << "other.asm" << true;
    QTest::newRow("cancelled") << "" << false;
}

// Covers a new name, an existing file and a cancelled dialog with one set of checks. The original
// file must be untouched in all three, since the edit belongs to the new file or is still unsaved.
void TestSaving::saveAsTakesTheNewName() {
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    Workspace ws;
    const QString file = ws.write("boot.asm", "nop\r\n");
    if (targetExists)
        ws.write(target, "old\r\n");
    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "; more\r\n");
    const QStringList items = [&] {
        QStringList names;
        for (QAction* action : form.MenuItem1->actions())
            names << action->objectName();
        return names;
    }();
    // Save As is expected directly after Save in the menu. If either name were not found, indexOf
    // would give -1 and the comparison would in general fail.
    QCOMPARE(items.indexOf("MenuItem14"), items.indexOf("MenuItem4") + 1);
    QCOMPARE(form.MenuItem14->text(), QString("另存为…"));

    if (target.isEmpty()) {
        m_modals->then<QFileDialog>(ModalScript::Dismiss);
    } else {
        m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
            // The dialog shows the document's folder with the document selected; a user's
            // typing unselects it, which setting the name field from here does not.
            auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QVERIFY(files);
            files->clearSelection();
            ModalScript::ChooseFile(dialog, target);
        });
        // Planned after the dialog because it opens after the name has been accepted, while the
        // dialog is still running.
        if (targetExists)
            m_modals->press(QMessageBox::Yes); // the dialog's own question about replacing
    }
    form.MenuItem14->trigger();

    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ws.read("boot.asm"), QByteArray("nop\r\n"));
    // The question is the second window, so its text is at index 1. Using value gives an empty
    // string when no second window was recorded, and the check fails without reading past the end
    // of the list.
    if (targetExists)
        QVERIFY(m_modals->texts().value(1).contains("other.asm"));
    const QString name = target.isEmpty() ? file : QDir::toNativeSeparators(ws.path(target));
    QCOMPARE(form.ActiveDoc()->FileName, name);
    QCOMPARE(ActiveCaption(form), QFileInfo(name).fileName());
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + name + "]");
    // Only the cancelled row is still modified; after a real save the document belongs to the new
    // file and matches it.
    QCOMPARE(form.ActiveDoc()->IsModified(), target.isEmpty());
    if (!target.isEmpty()) {
        QCOMPARE(ws.read(target), QByteArray("nop\r\n; more\r\n"));
        // Closing must succeed without a question, as nothing is planned for one. The recent list
        // then holds the new name alone, not boot.asm, which the document was opened from.
        QVERIFY(form.close());
        QCOMPARE(QString::fromStdString(GetRecentFiles()), name + ";");
    }
}

void TestSaving::bytesDroppedOnReadingAreNotLostSilently() {
    Workspace ws;
    // A lead byte at the very end cannot be decoded in code page 936.
    const QByteArray original("{%encoding cp936}\r\n\xD6\xD0\xD6");
    TForm1 form;
    form.DoLoadFile(ws.write("cut.asm", original), QString());
    QCOMPARE(form.StatusPanels[2]->text(), QString("有无法识别的字节"));

    // Both answers are planned at once and used in order, No by the first save and Yes by the
    // second. The reloads and saves further down must open no window, or the final check fails.
    m_modals->press(QMessageBox::No).press(QMessageBox::Yes);
    QVERIFY(!form.DoSaveFile());
    const QString question(
        "文件cut.asm中有无法按编码cp936识别的字节，保存后这些字节将会丢失。是否仍然保存？");
    QCOMPARE(m_modals->texts(), QStringList(question));
    QCOMPARE(ws.read("cut.asm"), original);

    QVERIFY(form.DoSaveFile());
    QCOMPARE(m_modals->texts(), QStringList({question, question}));
    // The undecodable D6 is gone and the last line has gained its break, so the file ends in D6 D0
    // CR LF.
    QCOMPARE(ws.read("cut.asm"), QByteArray("{%encoding cp936}\r\n\xD6\xD0\r\n"));
    QCOMPARE(form.StatusPanels[2]->text(), QString());
    QVERIFY(form.DoSaveFile()); // asked once: nothing is left to lose

    // A reload takes the flag from the new content, and the panel shows it while the document
    // is the active one.
    ws.write("cut.asm", original);
    form.MenuItem12->trigger();
    QCOMPARE(form.StatusPanels[2]->text(), QString("有无法识别的字节"));
    const int cut = form.PageControl1->currentIndex();
    // Empty names open a document without a file, which becomes the active one. Its panel must be
    // empty although the other document still has the flag; the index was stored first so the test
    // can go back to that page.
    form.DoLoadFile(QString(), QString());
    QCOMPARE(form.StatusPanels[2]->text(), QString());
    form.PageControl1->setCurrentIndex(cut);
    QCOMPARE(form.StatusPanels[2]->text(), QString("有无法识别的字节"));
    // The new content has no directive, yet it is still read and saved as code page 936, the
    // encoding the document already had. Its bytes are all valid, so the flag clears and the save
    // asks nothing.
    ws.write("cut.asm", "\xD6\xD0\r\n");
    form.MenuItem12->trigger();
    QCOMPARE(form.StatusPanels[2]->text(), QString());
    QVERIFY(form.DoSaveFile());
    QCOMPARE(ws.read("cut.asm"), QByteArray("\xD6\xD0\r\n"));
    QVERIFY2(m_modals->done(), m_modals->fault());
}

void TestSaving::failedSaveInAGoneFolderKeepsTheText() {
    Workspace ws;
    const QString file = ws.write("sub/old.asm", "old\r\n");
    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "new");
    // The folder is removed after loading, so neither the file nor a copy beside it can be
    // written.
    QVERIFY(QDir(ws.path("sub")).removeRecursively());

    m_modals->press("继续");
    form.MenuItem4->trigger();

    QCOMPARE(m_modals->texts().size(), 1);
    // The report has to name the full path in the system's own notation, so the user can tell
    // which file was not saved.
    QVERIFY2(m_modals->texts()[0].contains(QDir::toNativeSeparators(file)),
             qPrintable(m_modals->texts()[0]));
    QVERIFY(form.ActiveDoc()->Editor->isModified());
}

void TestSaving::failedSaveOfAReadOnlyFileKeepsTheOldFile() {
    if (geteuid() == 0)
        QSKIP("root writes read-only files; the gone folder covers the failure path");
    Workspace ws;
    const QByteArray original("old\r\n");
    const QString file = ws.write("sub/old.asm", original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "new");
    // Only the file becomes read-only; its folder stays writable. Replacing a file by renaming
    // another over it needs rights on the folder alone, so this checks that the file's own
    // permission is respected.
    QFile::setPermissions(file, QFile::ReadOwner);

    m_modals->press("继续");
    form.MenuItem4->trigger();

    QCOMPARE(m_modals->texts().size(), 1);
    QVERIFY2(m_modals->texts()[0].contains(QDir::toNativeSeparators(file)),
             qPrintable(m_modals->texts()[0]));
    QVERIFY(form.ActiveDoc()->Editor->isModified());
    QCOMPARE(ws.read("sub/old.asm"), original);
}

// What of a file a save must keep.
enum class Kept { HardLink, SetGroupId, Attribute, Owner };
Q_DECLARE_METATYPE(Kept)

void TestSaving::savingKeepsTheFilesIdentity_data() {
    QTest::addColumn<Kept>("what");

    QTest::newRow("a second hard link") << Kept::HardLink;
    QTest::newRow("setgid") << Kept::SetGroupId;
    QTest::newRow("a user.* attribute") << Kept::Attribute;
    QTest::newRow("another user's file, saved by root") << Kept::Owner;
}

// Prepares one property of the file, saves through the window and compares the file's metadata
// before and after. A property that cannot be set up here skips the row, because comparing it
// would then show nothing.
void TestSaving::savingKeepsTheFilesIdentity() {
    QFETCH(Kept, what);

    Workspace ws;
    const QString file = ws.write("src/boot.asm", "old\r\n");
    const QByteArray name = QFile::encodeName(file);
    if (what == Kept::HardLink) {
        QVERIFY(::link(name.constData(), (name + ".link").constData()) == 0);
    } else if (what == Kept::SetGroupId) {
        // Octal 2640 is set-group-id with read and write for the owner and read for the group. A
        // system may clear the first bit without reporting an error, so the mode is read back
        // before the row goes on.
        QVERIFY(::chmod(name.constData(), 02640) == 0);
        struct stat info {};
        QVERIFY(::stat(name.constData(), &info) == 0);
        if (!(info.st_mode & S_ISGID))
            QSKIP("the system drops the set-group-id bit of this user's file here");
    } else if (what == Kept::Attribute) {
        if (::setxattr(name.constData(), "user.vexlo", "kept", 4, 0) != 0)
            QSKIP(qPrintable("this file system takes no user.* attributes: " +
                             QString::fromLocal8Bit(std::strerror(errno))));
    } else if (geteuid() != 0) {
        QSKIP("only root can give a file to another user");
    } else {
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    }
    // Taken after the preparation, so the comparison is with the link, mode or owner just set and
    // not with those of a freshly written file.
    struct stat before {};
    QVERIFY(::stat(name.constData(), &before) == 0);

    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "new");
    QVERIFY(form.DoSaveFile());

    QCOMPARE(ws.read("src/boot.asm"), QByteArray("old\r\nnew\r\n"));
    struct stat after {};
    QVERIFY(::stat(name.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // A save that put a new file in place of the old one would lower the count from 2 to 1 and
    // leave the old text under the second name. This and the check of boot.asm.link rule that out.
    QCOMPARE(after.st_nlink, before.st_nlink);
    if (what == Kept::HardLink)
        QCOMPARE(ws.read("src/boot.asm.link"), QByteArray("old\r\nnew\r\n"));
    if (what == Kept::Attribute) {
        // The attribute is stored as four bytes without a terminating NUL. The zero-filled buffer
        // supplies one, so the value can be compared as a string.
        char value[16] = {};
        QCOMPARE(::getxattr(name.constData(), "user.vexlo", value, sizeof value), ssize_t{4});
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }
    // The copy written beside the file is gone.
    QStringList expected{"boot.asm"};
    if (what == Kept::HardLink)
        expected << "boot.asm.link";
    // Hidden files are listed too, so a temporary copy whose name begins with a dot would also be
    // noticed.
    QCOMPARE(QDir(ws.path("src")).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// How a failed write into the file ends: with the old content back in place, or with a complete
// copy of it left in the same folder and named in the message.
enum class RestoreOutcome { PutBack, KeptBeside };
Q_DECLARE_METATYPE(RestoreOutcome)

void TestSaving::failedWriteIntoTheFileKeepsTheOldContent_data() {
    QTest::addColumn<RestoreOutcome>("outcome");
    QTest::newRow("the old content put back") << RestoreOutcome::PutBack;
    QTest::newRow("putting it back fails too: the kept copy named") << RestoreOutcome::KeptBeside;
}

void TestSaving::failedWriteIntoTheFileKeepsTheOldContent() {
    QFETCH(RestoreOutcome, outcome);
    Workspace ws;
    const QByteArray old = "old\r\n";
    const QString file = ws.write("src/boot.asm", old);
    const QByteArray name = QFile::encodeName(file);
    // A second name makes the save write into the file itself.
    QVERIFY(::link(name.constData(), (name + ".link").constData()) == 0);
    // More than one write's worth, so that progress is told while the file is still growing.
    const std::string text(17 << 20, 'x');
    const EncodedText bytes(text, "utf8");

    // After the first write no file of this process may grow further: the write into the file
    // fails half-way. Putting the old content back fits under the limit, unless it is one byte.
    rlimit previous{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    // Growing a file past the size limit raises SIGXFSZ, which by default ends the process. With
    // the signal ignored, the write fails with EFBIG and becomes an ordinary error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QString error;
    try {
        WriteTextFile(file, bytes, [&previous, outcome](qint64 done, qint64 total) {
            if (done == total)
                return;
            // Only the soft limit is lowered; the hard one stays, so an ordinary user can raise it
            // again afterwards. Limited to the bytes already written, the file can still take back
            // the five bytes of old content; limited to one byte, it cannot.
            rlimit tiny = previous;
            tiny.rlim_cur = outcome == RestoreOutcome::PutBack ? static_cast<rlim_t>(done) : 1;
            setrlimit(RLIMIT_FSIZE, &tiny);
        });
    } catch (const FileError& e) {
        error = QString::fromUtf8(e.what());
    }
    // The limit and the handler belong to the whole process, so they are restored before any check
    // can return early. Otherwise later tests, and a test log written to a file, would fail as
    // well.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    // The message ends in the system's text for EFBIG. It is fetched at run time because its
    // wording depends on the platform and the locale.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QStringList beside =
        QDir(ws.path("src")).entryList({"boot.asm.*"}, QDir::Files | QDir::Hidden);
    if (outcome == RestoreOutcome::PutBack) {
        QCOMPARE(error, QStringLiteral("无法写入文件“%1”：%2").arg(file, reason));
        QCOMPARE(ws.read("src/boot.asm"), old);
        QCOMPARE(beside, QStringList("boot.asm.link"));
        return;
    }
    QCOMPARE(beside.size(), 2); // the second name and the kept copy
    // The order of the two entries depends on the name given to the copy, so the copy is taken to
    // be the one that is not the known link.
    const QString copy = ws.path("src/") + (beside[0] == "boot.asm.link" ? beside[1] : beside[0]);
    QCOMPARE(
        error,
        QStringLiteral("无法写入文件“%1”：%2；原内容已完整保存在“%3”").arg(file, reason, copy));
    QCOMPARE(ws.read("src/" + QFileInfo(copy).fileName()), old);
}

// Takes one window through the possible answers: no question for an unmodified page, then Cancel,
// Yes with a cancelled save dialog, and No. The first two answers leave the page open, so each
// step starts from the document the last one left.
void TestSaving::closingAsksOnlyAboutModifiedDocuments() {
    Workspace ws;
    TForm1 form;
    form.MenuItem2->trigger();
    form.N2->trigger(); // 新文件2 unmodified: closed without a question
    QCOMPARE(form.PageControl1->count(), 1);

    Type(form.ActiveDoc()->Editor, "x");
    m_modals->press(QMessageBox::Cancel);
    form.MenuItem13->trigger();
    QCOMPARE(m_modals->texts(), QStringList("文件新文件1已经改变，是否保存？"));
    QCOMPARE(m_modals->titles(), QStringList("VEXLO-2020-[新文件1]"));
    QCOMPARE(form.PageControl1->count(), 1);

    // Yes, then the save dialog cancelled: the page stays, still modified.
    m_modals->press(QMessageBox::Yes).then<QFileDialog>(ModalScript::Dismiss);
    form.MenuItem13->trigger();
    QCOMPARE(form.PageControl1->count(), 1);
    QVERIFY(form.ActiveDoc()->Editor->isModified());

    // No drops the text and closes the last page. With no document open, the title loses its
    // bracketed name.
    m_modals->press(QMessageBox::No);
    form.MenuItem13->trigger();
    QCOMPARE(form.PageControl1->count(), 0);
    QCOMPARE(form.windowTitle(), QString("VEXLO-2020"));
    QVERIFY2(m_modals->done(), m_modals->fault());
}

void TestSaving::closingActivatesTheRightNeighbour_data() {
    // The three pages are 新文件1 to 新文件3 at indexes 0 to 2. The page to the right of the closed one
    // becomes active: closing index 1 gives 新文件3 and closing index 0 gives 新文件2. The rightmost
    // page has none, so its left neighbour 新文件2 is taken.
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("active");
    QTest::newRow("middle") << 1 << "新文件3";
    QTest::newRow("rightmost") << 2 << "新文件2";
    QTest::newRow("leftmost") << 0 << "新文件2";
}

void TestSaving::closingActivatesTheRightNeighbour() {
    QFETCH(int, closed);
    QFETCH(QString, active);
    Workspace ws;
    TForm1 form;
    // The window starts with one document, so two more make three. Closing acts on the current
    // page, which is why the row's index is selected first.
    form.MenuItem2->trigger();
    form.MenuItem2->trigger();
    form.PageControl1->setCurrentIndex(closed);
    form.MenuItem13->trigger();
    QCOMPARE(ActiveCaption(form), active);
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + active + "]");
}

void TestSaving::reloadReadsTheFileAgain() {
    Workspace ws;
    const QString file = ws.write("r.asm", "{%encoding cp1251}\r\n\xCF\r\n");
    TForm1 form;
    form.DoLoadFile(file, QString());
    SourceEditor* editor = form.ActiveDoc()->Editor;

    // Unmodified: the new content at once, read with the stored encoding.
    ws.write("r.asm", "\xF0\r\n");
    form.MenuItem12->trigger();
    QCOMPARE(QByteArray::fromStdString(editor->documentText()), QByteArray("р\r\n"));
    QCOMPARE(form.ActiveDoc()->Encoding, std::string("cp1251"));

    Type(editor, "x");
    // Refusing must keep both the typed text and the modified mark; the same reload with Yes then
    // drops the x and leaves the document unmodified.
    m_modals->press(QMessageBox::No);
    form.MenuItem12->trigger();
    QCOMPARE(m_modals->texts(), QStringList("文件r.asm已经改变，放弃这些修改并重新加载文件内容？"));
    QCOMPARE(QByteArray::fromStdString(editor->documentText()), QByteArray("р\r\nx\r\n"));
    QVERIFY(editor->isModified());

    m_modals->press(QMessageBox::Yes);
    form.MenuItem12->trigger();
    QCOMPARE(QByteArray::fromStdString(editor->documentText()), QByteArray("р\r\n"));
    QVERIFY(!editor->isModified());
    QVERIFY2(m_modals->done(), m_modals->fault());
}

void TestSaving::reloadOfAnUnsavedDocumentKeepsTheText() {
    Workspace ws;
    TForm1 form;
    SourceEditor* editor = form.ActiveDoc()->Editor;
    Type(editor, "typed");
    // Kept before the reload, since a document that has no file cannot be read again and this text
    // exists nowhere else. Agreeing to drop the changes must not empty the editor when the reading
    // then fails.
    const std::string typed = editor->documentText();

    m_modals->press(QMessageBox::Yes).press("继续"); // drop the changes; then the report
    form.MenuItem12->trigger();

    QCOMPARE(m_modals->texts().size(), 2);
    QCOMPARE(m_modals->texts()[0],
             QString("文件新文件1已经改变，放弃这些修改并重新加载文件内容？"));
    QVERIFY2(m_modals->texts()[1].contains("新文件1"), qPrintable(m_modals->texts()[1]));
    QCOMPARE(editor->documentText(), typed);
    QVERIFY(editor->isModified());
}

void TestSaving::reloadOfADeletedFileKeepsTheText() {
    Workspace ws;
    const QString file = ws.write("gone.asm", "a\r\n");
    TForm1 form;
    form.DoLoadFile(file, QString());
    // Removed after loading, so the reload is what finds the file gone. The text stays and is
    // still unmodified: a failed reload leaves the document's state as it was.
    QFile::remove(file);
    SourceEditor* editor = form.ActiveDoc()->Editor;

    m_modals->press("继续"); // unmodified: no question, only the report
    form.MenuItem12->trigger();

    QCOMPARE(m_modals->texts().size(), 1);
    QVERIFY2(m_modals->texts()[0].contains("gone.asm"), qPrintable(m_modals->texts()[0]));
    QCOMPARE(editor->documentText(), std::string("a\r\n"));
    QVERIFY(!editor->isModified());
}

// QTEST_MAIN creates the application object that the windows need and then runs the slots. The moc
// output is included below it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
