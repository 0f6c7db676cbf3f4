#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

const QByteArray Original("mov ax, 1\r\n");

// The window comes to the front again, as when the user returns from another program.
void Activate(TForm1& form) {
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &event);
    QCoreApplication::processEvents();
}

// What another program does to the file; the new content, or nothing for a removed file.
QByteArray ChangeFile(const Workspace& ws, const QString& name, const QString& how) {
    const QString file = ws.path(name);
    if (how == "appended") {
        const QByteArray now = ws.read(name) + "; added\r\n";
        ws.write(name, now);
        return now;
    }
    if (how == "same-size rewrite") {
        // Same size, and the modification time put back: only what else the stamp holds can
        // tell.
        struct stat before {};
        ::stat(QFile::encodeName(file).constData(), &before);
        QByteArray now = ws.read(name);
        now[0] = now[0] == 'm' ? 'M' : 'm';
        ws.write(name, now);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
        return now;
    }
    if (how == "replaced by rename") {
        const QByteArray now = ws.read(name) + "; renamed over\r\n";
        const QString temporary = ws.write(name + ".tmp", now);
        if (std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(file).constData()) != 0)
            qFatal("rename failed");
        return now;
    }
    if (how == "symbolic link swapped in") {
        // The same text behind the link: only the file's identity changed.
        const QByteArray now = ws.read(name);
        const QString target = ws.write("target.asm", now);
        QFile::remove(file);
        if (!QFile::link(target, file))
            qFatal("link failed");
        return now;
    }
    QFile::remove(file);
    return {};
}

QString Text(const TForm1& form) {
    return QString::fromStdString(const_cast<TForm1&>(form).ActiveDoc()->Editor->documentText());
}

} // namespace

class TestDiskChanges : public QObject {
    Q_OBJECT
private slots:
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }

    void changesMadeElsewhereAreAskedAboutOnce_data();
    void changesMadeElsewhereAreAskedAboutOnce();
    void aNoHoldsUntilTheNextChange();
    void noQuestionInTheMiddleOfAnOpenOrSave();
    void ownSavesAndReloadsDoNotCount();
    void activeTabIsCheckedWhenItBecomesActive();
    void saveOverAChangedFileAsksFirst_data();
    void saveOverAChangedFileAsksFirst();
    void enterKeepsTheTextInTheWindow_data();
    void enterKeepsTheTextInTheWindow();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

void TestDiskChanges::changesMadeElsewhereAreAskedAboutOnce_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    for (const bool modified : {false, true})
        for (const char* how : {"appended", "same-size rewrite", "replaced by rename",
                                "symbolic link swapped in", "deleted"})
            for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
                if (QString(how) == "deleted" && answer == QMessageBox::No)
                    continue; // told, not asked
                QTest::addRow("%s, %s, %s", modified ? "modified" : "unmodified", how,
                              answer == QMessageBox::Yes ? "yes" : "no")
                    << modified << QString(how) << answer;
            }
}

void TestDiskChanges::changesMadeElsewhereAreAskedAboutOnce() {
    QFETCH(bool, modified);
    QFETCH(QString, how);
    QFETCH(QMessageBox::StandardButton, answer);
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    if (modified)
        Type(form.ActiveDoc()->Editor, "; mine\r\n");
    const QString before = Text(form);
    const QByteArray now = ChangeFile(ws, "boot.asm", how);

    m_modals->press(how == "deleted" ? QMessageBox::Ok : answer);
    Activate(form);
    Activate(form); // the same change: not asked again

    const QString question =
        how == "deleted" ? "文件boot.asm已被删除或移动。"
        : modified       ? "文件boot.asm已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？"
                         : "文件boot.asm已被其他程序修改。是否重新加载？";
    QCOMPARE(m_modals->texts(), QStringList{question});
    TDocWin* doc = form.ActiveDoc();
    if (how == "deleted") {
        // The text stays and counts as unsaved, so that saving writes the file again.
        QCOMPARE(Text(form), before);
        QVERIFY(doc->IsModified());
        QVERIFY(form.DoSaveFile());
        QCOMPARE(ws.read("boot.asm"), before.toUtf8());
    } else if (answer == QMessageBox::Yes) {
        QCOMPARE(Text(form), QString::fromUtf8(now));
        QVERIFY(!doc->IsModified());
    } else {
        QCOMPARE(Text(form), before);
        QCOMPARE(doc->IsModified(), modified);
        QCOMPARE(ws.read("boot.asm"), now);
    }
    QCOMPARE(m_modals->texts().size(), 1);
}

void TestDiskChanges::aNoHoldsUntilTheNextChange() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    m_modals->press(QMessageBox::No).press(QMessageBox::No).press(QMessageBox::Ok);

    ChangeFile(ws, "boot.asm", "appended");
    Activate(form);
    form.PageControl1->setCurrentIndex(0);
    form.PageControl1->setCurrentIndex(1);
    Activate(form);
    QCOMPARE(m_modals->texts().size(), 1);

    ChangeFile(ws, "boot.asm", "appended");
    Activate(form);
    Activate(form);
    QCOMPARE(m_modals->texts().size(), 2);

    ChangeFile(ws, "boot.asm", "deleted");
    Activate(form);
    Activate(form);
    QCOMPARE(m_modals->texts(), (QStringList{"文件boot.asm已被其他程序修改。是否重新加载？",
                                             "文件boot.asm已被其他程序修改。是否重新加载？",
                                             "文件boot.asm已被删除或移动。"}));
    QCOMPARE(Text(form), QString::fromUtf8(Original));
}

// The window is activated while a long read or write runs (its progress lets events through):
// the question waits for the end of that work, then comes.
void TestDiskChanges::noQuestionInTheMiddleOfAnOpenOrSave() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    ChangeFile(ws, "boot.asm", "appended");
    {
        BusyProgress work(form.StatusBar1, {form.PageControl1}, std::chrono::milliseconds(0));
        Activate(form);
        QTest::qWait(200);
        QVERIFY2(m_modals->done(), m_modals->fault());
        QCOMPARE(m_modals->texts(), QStringList());
        m_modals->press(QMessageBox::No);
    }
    QTRY_VERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(m_modals->texts(), QStringList{"文件boot.asm已被其他程序修改。是否重新加载？"});
}

void TestDiskChanges::ownSavesAndReloadsDoNotCount() {
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());

    Type(form.ActiveDoc()->Editor, "; mine\r\n");
    QVERIFY(form.DoSaveFile());
    Activate(form);
    Type(form.ActiveDoc()->Editor, "; again\r\n");
    QVERIFY(form.DoSaveFile());
    form.MenuItem12->trigger();
    Activate(form);

    QCOMPARE(m_modals->texts(), QStringList());
    QCOMPARE(ws.read("boot.asm"), Original + "; mine\r\n; again\r\n");
}

void TestDiskChanges::activeTabIsCheckedWhenItBecomesActive() {
    Workspace ws;
    const QString first = ws.write("first.asm", Original);
    const QString second = ws.write("second.asm", Original);
    TForm1 form;
    form.DoLoadFile(first, QString());
    form.DoLoadFile(second, QString());
    m_modals->press(QMessageBox::Yes);

    const QByteArray now = ChangeFile(ws, "first.asm", "appended");
    Activate(form); // second.asm is in view and unchanged
    QCOMPARE(m_modals->texts(), QStringList());
    form.PageControl1->setCurrentIndex(1);
    QCOMPARE(m_modals->texts(), QStringList{"文件first.asm已被其他程序修改。是否重新加载？"});
    QCOMPARE(Text(form), QString::fromUtf8(now));
}

void TestDiskChanges::saveOverAChangedFileAsksFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    for (const char* how :
         {"appended", "same-size rewrite", "replaced by rename", "symbolic link swapped in"})
        for (const auto answer : {QMessageBox::Yes, QMessageBox::No})
            QTest::addRow("%s, %s", how, answer == QMessageBox::Yes ? "yes" : "no")
                << QString(how) << answer;
}

void TestDiskChanges::saveOverAChangedFileAsksFirst() {
    QFETCH(QString, how);
    QFETCH(QMessageBox::StandardButton, answer);
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, QString());
    Type(form.ActiveDoc()->Editor, "; mine\r\n");
    const QByteArray now = ChangeFile(ws, "boot.asm", how);

    m_modals->press(answer);
    QCOMPARE(form.DoSaveFile(), answer == QMessageBox::Yes);

    QCOMPARE(m_modals->texts(),
             QStringList{"文件boot.asm已被其他程序修改。是否用当前内容覆盖它？"});
    QCOMPARE(ws.read("boot.asm"), answer == QMessageBox::Yes ? Original + "; mine\r\n" : now);
    QCOMPARE(form.ActiveDoc()->IsModified(), answer == QMessageBox::No);
    if (how == "symbolic link swapped in" && answer == QMessageBox::No)
        QCOMPARE(ws.read("target.asm"), now);
}

void TestDiskChanges::enterKeepsTheTextInTheWindow_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("question");

    QTest::newRow("changed elsewhere") << "changed"
                                       << "文件boot.asm已被其他程序修改。是否重新加载？";
    QTest::newRow("changed elsewhere, edited here")
        << "changed, edited"
        << "文件boot.asm已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？";
    QTest::newRow("reload command, edited here")
        << "reload"
        << "文件boot.asm已经改变，放弃这些修改并重新加载文件内容？";
    QTest::newRow("save that drops characters")
        << "lossy save"
        << "文件boot.asm中有字符无法用编码cp1252保存，保存后这些字符将会丢失。是否仍然保存？";
}

// Every question whose Yes throws away text in the window has the button that keeps it as its
// default, so that Enter pressed in a hurry loses nothing.
void TestDiskChanges::enterKeepsTheTextInTheWindow() {
    QFETCH(QString, what);
    QFETCH(QString, question);
    Workspace ws;
    const QString file = ws.write("boot.asm", Original);
    TForm1 form;
    form.DoLoadFile(file, what == "lossy save" ? QStringLiteral("cp1252") : QString());
    if (what != "changed")
        Type(form.ActiveDoc()->Editor, "; 中文\r\n");
    const QString before = Text(form);
    QByteArray onDisk = Original;
    if (what.startsWith("changed"))
        onDisk = ChangeFile(ws, "boot.asm", "appended");

    m_modals->pressEnter();
    if (what.startsWith("changed"))
        Activate(form);
    else if (what == "reload")
        form.MenuItem12->trigger();
    else
        QVERIFY(!form.DoSaveFile());

    QCOMPARE(m_modals->texts(), QStringList{question});
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(Text(form), before);
    QCOMPARE(ws.read("boot.asm"), onDisk);
}

QTEST_MAIN(TestDiskChanges)
#include "tst_diskchanges.moc"
