// The open documents without a window: their order, the active one, what each change tells,
// opening a file, and the documents as the navigation and the debugger see them.
#include "documents/DocumentList.h"
#include "platform/editor/AsmLexer.h"
#include "platform/editor/syntax/SyntaxDefinition.h"
#include "platform/files/FileError.h"
#include "support/Files.h"
#include "support/Window.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// A document of the name (empty for one never saved), with an editor of its own.
std::unique_ptr<Document> Named(const QString& fileName) {
    // The editor is made without a parent. Once add() has made it a page of the tab widget, Qt's
    // parent rule ties it to that widget.
    auto document = std::make_unique<Document>();
    document->Editor = new SourceEditor;
    document->FileName = fileName;
    return document;
}

// Goes through documents(), the view the navigation gets, rather than at(), so a comparison checks
// that view's order too. A document never saved shows up as an empty string.
QStringList FileNames(const DocumentList& list) {
    QStringList names;
    for (const OpenDocuments::Document& document : list.documents())
        names << document.fileName;
    return names;
}

} // namespace

// Each test builds its own tab widget and list, with no window around them. The tab widget is
// declared before the list that refers to it, so it is destroyed after it. Qt Test runs a slot
// once for each row of the slot with the same name plus _data.
class TestDocumentList : public QObject {
    Q_OBJECT
private slots:
    void addedInTabOrderAndActive();
    void closedLeavesTheRestInOrder();
    void modifiedAndRenamedAreTold();
    void activatedAsTheUserWould();
    void foundByAnyNameOfItsFile();
    void openedWithoutAWindow_data();
    void openedWithoutAWindow();
    void openFileAlreadyOpenIsActivated();
    void openFailureNamesTheFileAndLeavesNoTab_data();
    void openFailureNamesTheFileAndLeavesNoTab();
};

void TestDocumentList::addedInTabOrderAndActive() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    QSignalSpy added(&list, &DocumentList::added);
    QSignalSpy activated(&list, &DocumentList::activated);
    // Connected before the first add(), because a QTabWidget makes its first page current by
    // itself and would normally report that as well.
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    Document& first = list.add(Named(QStringLiteral("/a.asm")), QStringLiteral("a.asm"));
    Document& second = list.add(Named(QString()), QStringLiteral("新文件1"));

    QCOMPARE(list.count(), 2);
    QCOMPARE(&list.at(0), &first);
    QCOMPARE(&list.at(1), &second);
    QCOMPARE(tabs.widget(0), first.Editor);
    QCOMPARE(tabs.widget(1), second.Editor);
    QCOMPARE(tabs.tabText(1), QStringLiteral("新文件1"));
    QCOMPARE(list.active(), &second);
    QCOMPARE(list.activeEditor(), second.Editor);
    QCOMPARE(list.of(first.Editor), &first);
    // A widget that is no document's editor gives null, even the tab widget that holds the
    // editors.
    QCOMPARE(list.of(&tabs), nullptr);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(0).value<Document*>(), &second);
    QCOMPARE(activated.count(), 2);
    // Made active by code, which the window follows itself.
    QCOMPARE(tabChanged.count(), 0);
    QCOMPARE(FileNames(list), (QStringList{QStringLiteral("/a.asm"), QString()}));
}

void TestDocumentList::closedLeavesTheRestInOrder() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    list.add(Named(QStringLiteral("/a.asm")), QStringLiteral("a.asm"));
    Document& middle = list.add(Named(QStringLiteral("/b.asm")), QStringLiteral("b.asm"));
    list.add(Named(QStringLiteral("/c.asm")), QStringLiteral("c.asm"));
    // The last add() left c.asm active. Showing b.asm makes the close hit the current tab, so a
    // neighbour has to be chosen. The tab spy comes after this call and counts only what close()
    // causes.
    list.show(middle);
    // A QPointer turns null when its object is destroyed, so the test can tell that the editor is
    // gone without touching freed memory.
    QPointer<SourceEditor> editor = middle.Editor;
    QStringList toldAbout;
    // The name is read while the signal is being delivered, which requires the document to be
    // still alive then. A QSignalSpy would keep only the pointer, useless once close() has
    // returned.
    connect(&list, &DocumentList::closed, this,
            [&toldAbout](Document* document) { toldAbout << document->FileName; });
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    list.close(middle);

    QCOMPARE(toldAbout, QStringList{QStringLiteral("/b.asm")});
    QVERIFY(editor.isNull());
    QCOMPARE(FileNames(list), (QStringList{QStringLiteral("/a.asm"), QStringLiteral("/c.asm")}));
    QCOMPARE(tabs.count(), 2);
    // Qt's choice of neighbour, not told as a change of tab.
    QCOMPARE(list.active()->FileName, QStringLiteral("/c.asm"));
    QCOMPARE(tabChanged.count(), 0);

    // An editor that may still be delivering an event goes once the event loop runs.
    editor = list.at(0).Editor;
    // The document leaves the list at once, so the count drops from 2 to 1, while its editor lives
    // on. QTRY_VERIFY then runs the event loop, and the deletion happens there.
    list.close(list.at(0), DocumentList::EditorEnd::Later);
    QVERIFY(!editor.isNull());
    QCOMPARE(list.count(), 1);
    QTRY_VERIFY(editor.isNull());
}

// Follows one running count of the modified signal: typing makes it 1, clearing the editor's flag
// 2, setting the outside text flag 3, and setting that flag again leaves it at 3.
void TestDocumentList::modifiedAndRenamedAreTold() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    Document& document = list.add(Named(QString()), QStringLiteral("新文件0"));
    QSignalSpy modified(&list, &DocumentList::modified);
    QSignalSpy renamed(&list, &DocumentList::renamed);

    // A whole typed text adds one signal, not one per character: what is told is the change from
    // unmodified to modified.
    Type(document.Editor, "mov ax, 1");
    QCOMPARE(modified.count(), 1);
    document.Editor->setModified(false);
    QCOMPARE(modified.count(), 2);
    QVERIFY(!document.IsModified());
    // The editor's own flag was just cleared, so IsModified() can only be true here by taking this
    // second flag into account.
    list.setUnsavedOutsideText(document, true);
    QCOMPARE(modified.count(), 3);
    QVERIFY(document.IsModified());
    // Nothing changed, nothing told.
    list.setUnsavedOutsideText(document, true);
    QCOMPARE(modified.count(), 3);

    // The caption is passed separately from the path. Both must arrive: the path in FileName, the
    // caption on the tab.
    list.rename(document, QStringLiteral("/work/boot.asm"), QStringLiteral("boot.asm"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).value<Document*>(), &document);
    QCOMPARE(document.FileName, QStringLiteral("/work/boot.asm"));
    QCOMPARE(tabs.tabText(0), QStringLiteral("boot.asm"));
}

void TestDocumentList::activatedAsTheUserWould() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    Document& first = list.add(Named(QStringLiteral("/a.asm")), QStringLiteral("a.asm"));
    // Adding b.asm makes it active, so activating a.asm below is a real change. A QTabWidget
    // reports nothing when the page asked for is already current.
    list.add(Named(QStringLiteral("/b.asm")), QStringLiteral("b.asm"));
    QSignalSpy activated(&list, &DocumentList::activated);
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    // The navigation's and the debugger's way: the window hears it as a change of tab.
    list.activate(first.Editor);
    QCOMPARE(list.active(), &first);
    QCOMPARE(tabChanged.count(), 1);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<Document*>(), &first);
}

void TestDocumentList::foundByAnyNameOfItsFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("boot.asm"));
    const QString link = dir.filePath(QStringLiteral("link.asm"));
    {
        // An empty file is enough, but it must exist for the link to resolve to it. The block's
        // end closes it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(file, link));
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    // The unsaved document stands first, so a search meets its empty name before the right one. It
    // also guards the last check: Qt gives an empty canonical path for a file that does not exist,
    // which would equal this empty name if the two were simply compared.
    list.add(Named(QString()), QStringLiteral("新文件0"));
    Document& named = list.add(Named(file), QStringLiteral("boot.asm"));

    QCOMPARE(list.ofFile(link), &named);
    QCOMPARE(list.ofFile(file), &named);
    // A document never saved is no file's.
    QCOMPARE(list.ofFile(dir.filePath(QStringLiteral("other.asm"))), nullptr);
}

void TestDocumentList::openedWithoutAWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("given");    // the encoding asked for; empty: openFile() guesses
    QTest::addColumn<QString>("caption");  // as the tab bar has it
    QTest::addColumn<QString>("encoding"); // the document's, which its saves write
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8, guessed")
        << "boot.asm" << QByteArray("org 7c00h\r\n; 启动\r\n") << QString() << "boot.asm"
        << "utf8" << false << QStringLiteral("org 7c00h\r\n; 启动\r\n");
    // The length 12 is given because the bytes contain zeros; without it QByteArray would stop at
    // the first one, after 3 bytes. The two mark bytes are reported through byteOrderMark and do
    // not appear in the text.
    QTest::newRow("UTF-16 with a mark, guessed")
        << "wide.asm" << QByteArray("\xFF\xFEn\0o\0p\0\r\0\n\0", 12) << QString() << "wide.asm"
        << "ucs2le" << true << QStringLiteral("nop\r\n");
    // The lone byte E9 is é in cp1252 but not valid UTF-8 before a line end, so this row depends
    // on the encoding being passed in.
    QTest::newRow("a code page asked for")
        << "caf\u00e9.asm" << QByteArray("; caf\xE9\r\n") << "cp1252"
        << "caf\u00e9.asm"
        << "cp1252" << false << QStringLiteral("; caf\u00e9\r\n");
    // In a tab's text a single ampersand marks a shortcut key, so it must be doubled to be shown.
    // Only the caption changes: FileName keeps the one ampersand.
    QTest::newRow("an ampersand in the name")
        << "a&b.asm" << QByteArray("nop\r\n") << QString() << "a&&b.asm"
        << "utf8" << false << QStringLiteral("nop\r\n");
}

// What the navigation and the debugger get from OpenDocuments::openFile(), and the window from
// open(): the document as its file has it, in an editor made as told, active, in a tab of its
// own.
void TestDocumentList::openedWithoutAWindow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, given);
    QFETCH(QString, caption);
    QFETCH(QString, encoding);
    QFETCH(bool, byteOrderMark);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = QDir::toNativeSeparators(dir.filePath(name));
    WriteBytes(file, bytes);
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    const SyntaxDefinition syntax;
    // The syntax and the font are set before the file is opened, since the checks below expect the
    // new editor to have the assembler lexer and 13 points from the start.
    list.setSyntax(syntax);
    list.setEditorFont(QFont(QStringLiteral("DejaVu Sans Mono"), 13));
    // With one document already there, the opened one must land at index 1 and take over as
    // active. The spies are made after this add(), so their counts belong to the opening alone.
    list.add(Named(QString()), QStringLiteral("新文件1"));
    QSignalSpy added(&list, &DocumentList::added);
    QSignalSpy begun(&list, &DocumentList::readBegun);
    QSignalSpy advanced(&list, &DocumentList::readAdvanced);
    QSignalSpy ended(&list, &DocumentList::readEnded);
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    OpenDocuments& documents = list;
    // Rows without an encoding go through the interface's openFile(), which returns the editor.
    // The cp1252 row needs open(), which takes the encoding and returns the document.
    SourceEditor* editor =
        given.isEmpty() ? documents.openFile(file) : list.open(file, given.toStdString()).Editor;

    QCOMPARE(list.count(), 2);
    const Document& opened = list.at(1);
    QCOMPARE(opened.Editor, editor);
    QCOMPARE(documents.activeEditor(), editor);
    QCOMPARE(tabs.currentWidget(), editor);
    QCOMPARE(tabs.tabText(1), caption);
    QCOMPARE(opened.FileName, file);
    QCOMPARE(QString::fromStdString(opened.Encoding), encoding);
    QCOMPARE(opened.ByteOrderMark, byteOrderMark);
    QCOMPARE(editor->text(), text);
    // Filling the editor with the file's text is itself a change to it, so the modified state has
    // to be clear again by the time opening returns.
    QVERIFY(!opened.IsModified());
    QVERIFY(qobject_cast<AsmLexer*>(editor->lexer()));
    QCOMPARE(editor->font().pointSize(), 13);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<Document*>(), &opened);
    // Made active by code, as add() does.
    QCOMPARE(tabChanged.count(), 0);
    QCOMPARE(begun.count(), 1);
    QVERIFY(!advanced.isEmpty());
    // Each report carries two numbers, and in the last one they must be equal, so that progress
    // ends full even for a file of a few bytes.
    QCOMPARE(advanced.last().at(0), advanced.last().at(1));
    QCOMPARE(ended.count(), 1);
}

void TestDocumentList::openFileAlreadyOpenIsActivated() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("boot.asm"));
    const QString link = dir.filePath(QStringLiteral("link.asm"));
    WriteBytes(file, "nop\n");
    QVERIFY(QFile::link(file, link));
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    SourceEditor* first = list.open(file, std::string()).Editor;
    // The unsaved text is the witness: reading the file again into this editor would lose it.
    Type(first, "; mine");
    // Takes the active place from the first document, so that openFile() has to bring it back.
    list.add(Named(QString()), QStringLiteral("新文件1"));
    QSignalSpy begun(&list, &DocumentList::readBegun);
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    // Not read a second time under another name: two documents of one file would each take
    // the other's saves for changes on disk.
    QCOMPARE(list.openFile(link), first);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.activeEditor(), first);
    QVERIFY(first->text().endsWith("; mine"));
    QCOMPARE(begun.count(), 0);
    // As activate() does: the window hears it as a change of tab.
    QCOMPARE(tabChanged.count(), 1);
}

void TestDocumentList::openFailureNamesTheFileAndLeavesNoTab_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // %1: the file's full native path
    // The system's part of the message is built from strerror() at run time, so the row holds
    // whatever wording the machine's locale gives. The %1 stays in place until the test knows its
    // temporary path.
    QTest::newRow("no such file") << "ghost.asm"
                                  << QStringLiteral("无法打开文件“%1”：") +
                                         QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << "lib" << QStringLiteral("无法打开文件“%1”：这是一个文件夹");
    // An ordinary open of a FIFO for reading blocks until some process opens it for writing. None
    // does here, so the refusal must come without such a wait or the test would hang.
    QTest::newRow("a FIFO") << "pipe.asm" << QStringLiteral("%1不是普通文件，无法打开。");
}

void TestDocumentList::openFailureNamesTheFileAndLeavesNoTab() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The folder and the FIFO are made for every row, whichever name it asks for; ghost.asm is
    // never made.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lib")));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.asm"))).constData(), 0600), 0);
    const QString file = QDir::toNativeSeparators(dir.filePath(name));
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    // This editor is remembered because a failed opening must leave it active, with no half-made
    // tab beside it.
    SourceEditor* before = list.add(Named(QString()), QStringLiteral("新文件1")).Editor;
    QSignalSpy added(&list, &DocumentList::added);
    QSignalSpy begun(&list, &DocumentList::readBegun);
    QSignalSpy ended(&list, &DocumentList::readEnded);

    // Stays empty if nothing is thrown, so a wrongly successful opening fails the comparison
    // below. An exception of another type is not caught here.
    QString error;
    try {
        static_cast<OpenDocuments&>(list).openFile(file);
    } catch (const FileError& thrown) {
        error = QString::fromUtf8(thrown.what());
    }

    QCOMPARE(error, message.arg(file));
    QCOMPARE(list.count(), 1);
    // The list and the tab widget are counted separately, since a page could be left behind
    // without a document.
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(list.activeEditor(), before);
    QCOMPARE(added.count(), 0);
    // The window's progress ends with the read that failed.
    QCOMPARE(begun.count(), 1);
    QCOMPARE(ended.count(), 1);
}

// Creates the QApplication that the widgets need before running the slots. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestDocumentList)
#include "tst_documentlist.moc"
