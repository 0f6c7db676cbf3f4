/*
 * Drives the two encoding menus of the main form: one reads the file again in another encoding,
 * the other keeps the text and changes the encoding it will be saved in. Tests write raw bytes
 * into a Workspace, load them with DoLoadFile, trigger menu items by object name, then compare the
 * editor text, status panels, tab icon and the bytes on disk. Questions the form will ask are
 * answered by a ModalScript, which has to be told the answers before the action that opens the
 * window.
 */
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/encodings/Encodings.h"
#include "support/ModalScript.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <optional>
#include <set>

namespace {

// Items are named "Reload_" or "Convert_" plus the encoding, as in Reload_cp936. A name that isn't
// found aborts the whole run, so callers can use the result without testing for null.
QAction* Item(TForm1& form, const QString& name) {
    auto* action = form.findChild<QAction*>(name);
    if (!action)
        qFatal("no menu item %s", qPrintable(name));
    return action;
}

} // namespace

class TestEncodingMenus : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around each test function and each data row, so planned
    // answers and recorded texts never leak from one row into the next.
    void init() { m_modals.emplace(); }
    void cleanup() { m_modals.reset(); }

    void everyEncodingIsOfferedByRegion();
    void currentEncodingIsChecked();
    void reloadInAnotherEncoding();
    void reloadOfAModifiedDocumentAsksFirst();
    void convertedDocumentIsSavedInTheNewEncoding_data();
    void convertedDocumentIsSavedInTheNewEncoding();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

void TestEncodingMenus::everyEncodingIsOfferedByRegion() {
    Workspace ws;
    TForm1 form;
    QCOMPARE(form.ReloadEncodingMenu->title(), QString("以其他编码重新加载"));
    QCOMPARE(form.ConvertEncodingMenu->title(), QString("转换编码"));
    QVERIFY(form.PopupMenu1->actions().contains(form.ReloadEncodingMenu->menuAction()));
    QVERIFY(form.PopupMenu1->actions().contains(form.ConvertEncodingMenu->menuAction()));
    for (QMenu* menu : {form.ReloadEncodingMenu, form.ConvertEncodingMenu}) {
        QStringList regions;
        // Declared inside the loop, so names must be unique within one menu across its regions,
        // while both menus may offer the same encoding.
        std::set<std::string> names;
        for (QAction* region : menu->actions()) {
            regions << region->text();
            // Each top-level entry has to be a submenu; the check returns from the test before the
            // inner loop would use a null menu.
            QVERIFY(region->menu());
            for (QAction* item : region->menu()->actions()) {
                const std::string name = item->text().toStdString();
                QVERIFY(names.insert(name).second);
                // Each is one the conversions know, besides UTF-8 itself.
                QCOMPARE(IsUTF8Encoding(name), name == "utf8");
            }
        }
        QCOMPARE(names.size(), std::size_t{27});
        QCOMPARE(regions.mid(0, 3), (QStringList{"Unicode", "中文", "日文"}));
        const QStringList chinese = [&] {
            QStringList items;
            for (QAction* item : menu->actions().at(1)->menu()->actions())
                items << item->text();
            return items;
        }();
        QCOMPARE(chinese, (QStringList{"cp936", "cp950"}));
    }
}

void TestEncodingMenus::currentEncodingIsChecked() {
    Workspace ws;
    TForm1 form;
    // No encoding is passed, so cp1251 has to come from the header in the file's own text.
    form.DoLoadFile(ws.write("a.asm", "{%encoding CP-1251}\r\n"), QString());
    // The check marks are brought up to date when the popup opens. The handler is called directly
    // here, and again after the tab changes, because the marks must follow the active document.
    form.PopupMenu1Popup();
    QVERIFY(Item(form, "Reload_cp1251")->isChecked());
    QVERIFY(Item(form, "Convert_cp1251")->isChecked());
    QVERIFY(!Item(form, "Reload_utf8")->isChecked());
    form.PageControl1->setCurrentIndex(0); // 新文件1
    form.PopupMenu1Popup();
    QVERIFY(Item(form, "Convert_utf8")->isChecked());
    QVERIFY(!Item(form, "Convert_cp1251")->isChecked());
}

void TestEncodingMenus::reloadInAnotherEncoding() {
    Workspace ws;
    // GBK text, as a machine whose code page is 1252 guesses it.
    const QByteArray gbk("; \xD6\xD0\xCE\xC4 \x81\x40\r\n");
    const QString file = ws.write("gbk.asm", gbk);
    TForm1 form;
    form.DoLoadFile(file, "cp1252");

    // An odd number of bytes: read as UTF-16, one is left over, and the panel says so.
    Item(form, "Reload_ucs2le")->trigger();
    QCOMPARE(form.StatusPanels[1]->text(), QString("源文件的原始编码：ucs2le"));
    QCOMPARE(form.StatusPanels[2]->text(), QString("有无法识别的字节"));

    // Reloading starts from the bytes on disk, not from the text in the editor, so the misreading
    // as ucs2le has lost nothing and the warning panel is emptied.
    Item(form, "Reload_cp936")->trigger();
    // No answer was planned: an unmodified document is reloaded without a question.
    QVERIFY2(m_modals->done(), m_modals->fault());
    QCOMPARE(ActiveText(form), QByteArray("; 中文 丂\r\n"));
    QCOMPARE(form.ActiveDoc()->Encoding, std::string("cp936"));
    QCOMPARE(form.StatusPanels[1]->text(), QString("源文件的原始编码：cp936"));
    QCOMPARE(form.StatusPanels[2]->text(), QString());
    QVERIFY(!form.ActiveDoc()->IsModified());
    QVERIFY(form.DoSaveFile());
    // Decoding and encoding with cp936 must give the original bytes back.
    QCOMPARE(ws.read("gbk.asm"), gbk);
}

void TestEncodingMenus::reloadOfAModifiedDocumentAsksFirst() {
    Workspace ws;
    const QString file = ws.write("gbk.asm", "\xD6\xD0\r\n");
    TForm1 form;
    form.DoLoadFile(file, "cp1252");
    Type(form.ActiveDoc()->Editor, "x");
    const QByteArray typed = ActiveText(form);

    // Both answers are queued in order up front, since trigger() doesn't return until the question
    // is answered. The first reload is refused and must leave text and encoding as they were; the
    // second discards the typed x.
    m_modals->press(QMessageBox::No).press(QMessageBox::Yes);
    Item(form, "Reload_cp936")->trigger();
    QCOMPARE(ActiveText(form), typed);
    QCOMPARE(form.ActiveDoc()->Encoding, std::string("cp1252"));
    Item(form, "Reload_cp936")->trigger();
    QCOMPARE(m_modals->texts(),
             QStringList(2, "文件gbk.asm已经改变，放弃这些修改并重新加载文件内容？"));
    QCOMPARE(ActiveText(form), QByteArray("中\r\n"));
}

void TestEncodingMenus::convertedDocumentIsSavedInTheNewEncoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to the question about losses
    QTest::addColumn<QByteArray>("saved");                   // empty: nothing written
    // NoButton stands for a save that asks nothing, because the encoding can hold all of the text.
    QTest::newRow("cp936") << "cp936" << QMessageBox::NoButton
                           << QByteArray("; \xD6\xD0\xCE\xC4\r\n");
    QTest::newRow("cp1252 loses, kept") << "cp1252" << QMessageBox::No << QByteArray();
    // cp1252 has neither of the two Chinese characters. Once the loss is accepted they are left
    // out, not replaced by question marks.
    QTest::newRow("cp1252 loses, accepted") << "cp1252" << QMessageBox::Yes << QByteArray("; \r\n");
    // The mark FF FE comes first, then each character as two bytes, low byte first: 中 is U+4E2D,
    // stored as 2D 4E. The length 14 is given because the literal contains zero bytes, at which
    // QByteArray would otherwise stop.
    QTest::newRow("ucs2le gets a mark") << "ucs2le" << QMessageBox::NoButton
                                        << QByteArray("\xFF\xFE;\0 \0\x2D\x4E\x87\x65\r\0\n\0", 14);
}

void TestEncodingMenus::convertedDocumentIsSavedInTheNewEncoding() {
    QFETCH(QString, encoding);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QByteArray, saved);
    Workspace ws;
    const QByteArray original("; 中文\r\n");
    const QString file = ws.write("u.asm", original);
    TForm1 form;
    form.DoLoadFile(file, QString());

    Item(form, "Convert_" + encoding)->trigger();
    // Converting changes no text, yet the document counts as modified because saving would now
    // write different bytes.
    QVERIFY(form.ActiveDoc()->IsModified());
    const int tab = form.PageControl1->currentIndex();
    QVERIFY(!form.PageControl1->tabIcon(tab).isNull()); // the dot says what closing will ask
    QCOMPARE(form.StatusPanels[1]->text(), "源文件的原始编码：" + encoding);
    QCOMPARE(ws.read("u.asm"), original); // nothing is written before a save

    // The answer is planned after the conversion, so a question about losses is expected from the
    // save and not from choosing the encoding.
    if (answer != QMessageBox::NoButton)
        m_modals->press(answer);
    // A refused loss makes the save report failure. The file then keeps its original bytes, and
    // the document stays modified with its dot on the tab, so the change of encoding is still
    // pending.
    QCOMPARE(form.DoSaveFile(), !saved.isEmpty());
    QCOMPARE(m_modals->texts().size(), answer == QMessageBox::NoButton ? 0 : 1);
    QCOMPARE(ws.read("u.asm"), saved.isEmpty() ? original : saved);
    QCOMPARE(form.ActiveDoc()->IsModified(), saved.isEmpty());
    QCOMPARE(form.PageControl1->tabIcon(tab).isNull(), !saved.isEmpty());
}

QTEST_MAIN(TestEncodingMenus)
#include "tst_encodingmenus.moc"
