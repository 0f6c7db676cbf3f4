// The open documents without a window: their order, the active one, what each change tells, and
// the documents as the navigation and the debugger see them.
#include "documents/DocumentList.h"
#include "support/Window.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A document of the name (empty for one never saved), with an editor of its own.
std::unique_ptr<Document> Named(const QString& fileName) {
    // The editor has no parent yet; the tab widget takes it over as a page when the list adds the
    // document.
    auto document = std::make_unique<Document>();
    document->Editor = new SourceEditor;
    document->FileName = fileName;
    return document;
}

// Reads the names through documents(), the view given to the navigation and the debugger, so
// comparing them checks that view along with the order.
QStringList FileNames(const DocumentList& list) {
    QStringList names;
    for (const OpenDocuments::Document& document : list.documents())
        names << document.fileName;
    return names;
}

} // namespace

class TestDocumentList : public QObject {
    Q_OBJECT
private slots:
    void addedInTabOrderAndActive();
    void closedLeavesTheRestInOrder();
    void modifiedAndRenamedAreTold();
    void activatedAsTheUserWould();
    void foundByAnyNameOfItsFile();
};

void TestDocumentList::addedInTabOrderAndActive() {
    QTabWidget tabs;
    // The tab widget is declared first, so it outlives the list that works on it.
    DocumentList list(tabs, nullptr);
    // The spies are attached before the first add, as they record only what is emitted from then
    // on.
    QSignalSpy added(&list, &DocumentList::added);
    QSignalSpy activated(&list, &DocumentList::activated);
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    // add takes over the document and returns a reference to it. That reference must stay good
    // when more documents are added, which the address comparisons below check.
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
    // A widget that is no document's editor gives null, so callers can pass in any widget.
    QCOMPARE(list.of(&tabs), nullptr);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(0).value<Document*>(), &second);
    QCOMPARE(activated.count(), 2);
    // Made active by code, which the window follows itself.
    QCOMPARE(tabChanged.count(), 0);
    // A document never saved keeps its place in the list, with an empty name.
    QCOMPARE(FileNames(list), (QStringList{QStringLiteral("/a.asm"), QString()}));
}

void TestDocumentList::closedLeavesTheRestInOrder() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    list.add(Named(QStringLiteral("/a.asm")), QStringLiteral("a.asm"));
    Document& middle = list.add(Named(QStringLiteral("/b.asm")), QStringLiteral("b.asm"));
    list.add(Named(QStringLiteral("/c.asm")), QStringLiteral("c.asm"));
    // Makes the middle tab the active one, so that closing it forces the choice of a new one.
    list.show(middle);
    // Turns null when the editor is destroyed. After the close the reference to the document may
    // no longer be used, so this pointer is the way to find out.
    QPointer<SourceEditor> editor = middle.Editor;
    QStringList toldAbout;
    // The slot reads the file name during the signal, so the document has to be still alive when
    // closed is emitted.
    connect(&list, &DocumentList::closed, this,
            [&toldAbout](Document* document) { toldAbout << document->FileName; });
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    list.close(middle);

    QCOMPARE(toldAbout, QStringList{QStringLiteral("/b.asm")});
    // By default the editor is gone by the time close returns.
    QVERIFY(editor.isNull());
    QCOMPARE(FileNames(list), (QStringList{QStringLiteral("/a.asm"), QStringLiteral("/c.asm")}));
    QCOMPARE(tabs.count(), 2);
    // Qt's choice of neighbour, not told as a change of tab.
    QCOMPARE(list.active()->FileName, QStringLiteral("/c.asm"));
    QCOMPARE(tabChanged.count(), 0);

    // An editor that may still be delivering an event goes once the event loop runs.
    editor = list.at(0).Editor;
    list.close(list.at(0), DocumentList::EditorEnd::Later);
    // With Later the document leaves the list at once, while its editor lives on until the event
    // loop gets to it.
    QVERIFY(!editor.isNull());
    QCOMPARE(list.count(), 1);
    QTRY_VERIFY(editor.isNull());
}

void TestDocumentList::modifiedAndRenamedAreTold() {
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    Document& document = list.add(Named(QString()), QStringLiteral("新文件0"));
    QSignalSpy modified(&list, &DocumentList::modified);
    QSignalSpy renamed(&list, &DocumentList::renamed);

    // Nine characters give one signal: what is told is the change from unmodified to modified, not
    // each edit.
    Type(document.Editor, "mov ax, 1");
    QCOMPARE(modified.count(), 1);
    document.Editor->setModified(false);
    QCOMPARE(modified.count(), 2);
    QVERIFY(!document.IsModified());
    // Marks the document as unsaved although its editor is clean; IsModified answers for both.
    list.setUnsavedOutsideText(document, true);
    QCOMPARE(modified.count(), 3);
    QVERIFY(document.IsModified());
    // Nothing changed, nothing told.
    list.setUnsavedOutsideText(document, true);
    QCOMPARE(modified.count(), 3);

    // One call changes the file name and the tab's caption together, and tells it once.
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
    list.add(Named(QStringLiteral("/b.asm")), QStringLiteral("b.asm"));
    QSignalSpy activated(&list, &DocumentList::activated);
    QSignalSpy tabChanged(&tabs, &QTabWidget::currentChanged);

    // The navigation's and the debugger's way: the window hears it as a change of tab.
    list.activate(first.Editor);
    QCOMPARE(list.active(), &first);
    QCOMPARE(tabChanged.count(), 1);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<Document*>(), &first);

    // Opening goes through the window's open, which adds the document.
    QStringList opened;
    // The list does not open files by itself: openFile hands the path to this function, then
    // returns the editor of the document that was added.
    list.setOpener([&](const QString& path) {
        opened << path;
        list.add(Named(path), QStringLiteral("c.asm"));
    });
    SourceEditor* editor = list.openFile(QStringLiteral("/c.asm"));
    QCOMPARE(opened, QStringList{QStringLiteral("/c.asm")});
    // The two earlier documents have indexes 0 and 1, so the opened one is the third.
    QCOMPARE(editor, list.at(2).Editor);
    QCOMPARE(list.activeEditor(), editor);
}

void TestDocumentList::foundByAnyNameOfItsFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("boot.asm"));
    const QString link = dir.filePath(QStringLiteral("link.asm"));
    {
        // The file only has to exist. The inner block closes it again before the link is made.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(file, link));
    QTabWidget tabs;
    DocumentList list(tabs, nullptr);
    // An unsaved document stands first, so a search by file has to step past one without a name.
    list.add(Named(QString()), QStringLiteral("新文件0"));
    Document& named = list.add(Named(file), QStringLiteral("boot.asm"));

    // The link's path differs from the stored name, so comparing names as text would miss this;
    // both paths have to lead to the same file.
    QCOMPARE(list.ofFile(link), &named);
    QCOMPARE(list.ofFile(file), &named);
    // A document never saved is no file's.
    QCOMPARE(list.ofFile(dir.filePath(QStringLiteral("other.asm"))), nullptr);
}

// A QApplication has to exist before the tab widgets and editors are made, and this macro creates
// it.
QTEST_MAIN(TestDocumentList)
#include "tst_documentlist.moc"
