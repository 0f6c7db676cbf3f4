#include "mainwindow/About.h"
#include "mainwindow/Unit1.h"
#include "platform/SourceEditor.h"
#include "settings/config.h"
#include "settings/options.h"
#include "support/ModalScript.h"
#include "support/StdString.h"
#include "support/Workspace.h"

#include <Qsci/qscilexer.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <optional>

namespace {

struct FontSeen {
    QString family;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSeen&) const = default;
};

FontSeen Seen(const QFont& font) {
    return {font.family(), font.pointSize(), font.bold(), font.italic()};
}

// The face and size that Scintilla draws the plain text of every open editor with, and the
// font its lexer gives that text.
QStringList TextFonts(TForm1& form) {
    QStringList fonts;
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        SourceEditor* editor = form.DocOf(form.PageControl1->widget(i))->Editor;
        for (const int style : {0, int(QsciScintillaBase::STYLE_DEFAULT)}) {
            char face[256] = {};
            editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, style, face);
            fonts << QStringLiteral("%1 %2")
                         .arg(QString::fromUtf8(face))
                         .arg(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style));
        }
        const QFont lexerFont = editor->lexer()->font(0);
        fonts << QStringLiteral("%1 %2").arg(lexerFont.family()).arg(lexerFont.pointSize());
    }
    return fonts;
}

} // namespace

namespace QTest {
template <> char* toString(const FontSeen& f) {
    return toString(QStringLiteral("%1 %2pt%3%4")
                        .arg(f.family)
                        .arg(f.pointSize)
                        .arg(f.bold ? " bold" : "")
                        .arg(f.italic ? " italic" : ""));
}
} // namespace QTest

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void okStoresTheCompilerPathAsItStands_data();
    void okStoresTheCompilerPathAsItStands();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void browsingFillsTheBoxOrLeavesIt();
    void failedStoreKeepsTheDialogOpenWithTheText_data();
    void failedStoreKeepsTheDialogOpenWithTheText();
    void fontIsStoredAndAppliedToEveryEditor();
    void cancelledFontChangesNothing();
    void failedFontStoreStopsAtTheName();
    void unreadableFontSizePresetsNine();
    void aboutBoxIsFreshAndFreedEachTime();
    void stayOnTopKeepsTheWindowAsItWas_data();
    void stayOnTopKeepsTheWindowAsItWas();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> modals_;
};

void TestDialogs::init() {
    modals_.emplace();
}

void TestDialogs::cleanup() {
    modals_.reset();
}

void TestDialogs::okStoresTheCompilerPathAsItStands_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("shown"); // what the box starts with
    QTest::addColumn<QString>("typed"); // replaces the box's text, and is stored

    const QByteArray none;
    const QByteArray nasm("[Options]\r\nCompiler=/usr/bin/nasm\r\n");
    QTest::newRow("nothing stored, the empty box") << none << ""
                                                   << "";
    QTest::newRow("emptied box") << nasm << "/usr/bin/nasm"
                                 << "";
    QTest::newRow("blanks only") << nasm << "/usr/bin/nasm"
                                 << "   ";
    QTest::newRow("blanks around a path are kept") << nasm << "/usr/bin/nasm"
                                                   << "  /opt/nasm 2.16/nasm  ";
    QTest::newRow("typed path, not checked") << none << ""
                                             << "/no/such/nasm";
}

void TestDialogs::okStoresTheCompilerPathAsItStands() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    QFETCH(QString, typed);

    Workspace ws(settings);
    TForm1 form;
    QString startText;
    QPointer<TFOptions> dialog;
    modals_->then<TFOptions>([&](TFOptions* options) {
        dialog = options;
        startText = options->Edit1->text();
        options->Edit1->clear();
        QTest::keyClicks(options->Edit1, typed);
        options->Button2->click();
    });
    form.MenuItem8->trigger();

    QCOMPARE(startText, shown);
    QVERIFY(dialog.isNull()); // freed on closing
    QVERIFY(FOptions.isNull());
    QCOMPARE(GetCompilerPath(), typed.toStdString());
    const QByteArray onDisk = ws.read("vexlo2.ini");
    QVERIFY2(onDisk.contains("\r\nCompiler=" + typed.toUtf8() + "\r\n"), onDisk);
}

void TestDialogs::cancelStoresNothing_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("shown");  // what the box starts with, and keeps stored
    QTest::addColumn<bool>("viaButton"); // the Cancel button, else the window's close box

    const QByteArray nasm("[Options]\r\nCompiler=/usr/bin/nasm\r\n");
    QTest::newRow("cancel") << nasm << "/usr/bin/nasm" << true;
    QTest::newRow("close box") << nasm << "/usr/bin/nasm" << false;
    QTest::newRow("nothing stored, cancel") << QByteArray() << "" << true;
}

void TestDialogs::cancelStoresNothing() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    QFETCH(bool, viaButton);

    Workspace ws(settings);
    TForm1 form;
    QString startText;
    QPointer<TFOptions> dialog;
    modals_->then<TFOptions>([&](TFOptions* options) {
        dialog = options;
        startText = options->Edit1->text();
        options->Edit1->clear();
        QTest::keyClicks(options->Edit1, "/tmp/other");
        if (viaButton)
            options->Button3->click();
        else
            options->close();
    });
    form.MenuItem8->trigger();

    QCOMPARE(startText, shown);
    QVERIFY(dialog.isNull()); // freed on closing
    QVERIFY(FOptions.isNull());
    QCOMPARE(GetCompilerPath(), shown.toStdString());
    QCOMPARE(ws.read("vexlo2.ini"), settings);
}

void TestDialogs::browsingFillsTheBoxOrLeavesIt() {
    Workspace ws("[Options]\r\nCompiler=typed by hand\r\n");
    const QString program = ws.write("tools/nasm", "#!/bin/sh\n");
    TForm1 form;

    QString preset;
    QString afterCancel;
    QString afterChoice;
    modals_
        ->then<TFOptions>([&](TFOptions* options) {
            options->Button1->click();
            afterCancel = options->Edit1->text();
            options->Button1->click();
            afterChoice = options->Edit1->text();
            options->Button3->click();
        })
        .then<QFileDialog>([&](QFileDialog* files) {
            preset = files->selectedFiles().value(0);
            files->reject();
        })
        .then<QFileDialog>([&](QFileDialog* files) {
            files->selectFile(program);
            static_cast<QDialog*>(files)->accept(); // QFileDialog makes accept() protected
        });
    form.MenuItem8->trigger();
    QVERIFY2(modals_->done(), modals_->fault());

    QCOMPARE(QFileInfo(preset).fileName(), QString("nasm"));
    QCOMPARE(afterCancel, QString("typed by hand"));
    QCOMPARE(afterChoice, QDir::toNativeSeparators(program));
    QCOMPARE(GetCompilerPath(), std::string("typed by hand"));
}

void TestDialogs::failedStoreKeepsTheDialogOpenWithTheText_data() {
    QTest::addColumn<QString>("settingsFile"); // relative to the workspace
    QTest::addColumn<bool>("isFolder");
    // Both fail for root as well, unlike a read-only folder. (A missing folder is made.)
    QTest::newRow("under a file") << "plain/vexlo2.ini" << false;
    QTest::newRow("a folder") << "vexlo2.ini" << true;
}

void TestDialogs::failedStoreKeepsTheDialogOpenWithTheText() {
    QFETCH(QString, settingsFile);
    QFETCH(bool, isFolder);

    Workspace ws;
    TForm1 form;
    const QString file = ws.path(settingsFile);
    ws.write("plain", "a file, not a folder");
    if (isFolder)
        QVERIFY(QDir().mkpath(file));
    try {
        OpenSettings(file.toStdString());
    } catch (const SettingsError&) {
        // A folder cannot be read either; what matters here is that storing fails.
    }

    bool openAfterReport = false;
    QString textAfterReport;
    modals_
        ->then<TFOptions>([&](TFOptions* options) {
            QTest::keyClicks(options->Edit1, " /opt/nasm ");
            options->Button2->click();
            openAfterReport = options->isVisible();
            textAfterReport = options->Edit1->text();
            options->Button3->click();
        })
        .press("继续");
    form.MenuItem8->trigger();

    QVERIFY2(modals_->done(), modals_->fault());
    const QString report = modals_->texts()[1];
    QVERIFY2(report.contains(QDir::toNativeSeparators(file)), qPrintable(report));
    QVERIFY(openAfterReport);
    QCOMPARE(textAfterReport, QString(" /opt/nasm "));
    QCOMPARE(QFileInfo(file).isFile(), false);
}

void TestDialogs::fontIsStoredAndAppliedToEveryEditor() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    TForm1 form;
    form.MenuItem2->trigger();
    form.MenuItem2->trigger();

    FontSeen preset;
    const QFont chosen = [] {
        QFont font(QStringLiteral("DejaVu Serif"), 14);
        font.setBold(true);
        font.setItalic(true);
        return font;
    }();
    modals_->then<QFontDialog>([&](QFontDialog* dialog) {
        preset = Seen(dialog->currentFont());
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    form.MenuItem10->trigger();

    QCOMPARE(preset, (FontSeen{"DejaVu Sans Mono", 11, false, false}));
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    QCOMPARE(GetFontSize(), 14);
    OpenSettings(ws.path("vexlo2.ini").toStdString());
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    QCOMPARE(GetFontSize(), 14);
    QCOMPARE(TextFonts(form), QStringList(9, "DejaVu Serif 14"));

    // A document made afterwards takes the stored name and size.
    form.MenuItem2->trigger();
    QCOMPARE(TextFonts(form), QStringList(12, "DejaVu Serif 14"));

    // The next use starts from the stored name and size with the style chosen last.
    SetFontSize(12);
    modals_->then<QFontDialog>([&](QFontDialog* dialog) {
        preset = Seen(dialog->currentFont());
        dialog->reject();
    });
    form.MenuItem10->trigger();
    QCOMPARE(preset, (FontSeen{"DejaVu Serif", 12, true, true}));
}

void TestDialogs::cancelledFontChangesNothing() {
    const QByteArray settings("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    Workspace ws(settings);
    TForm1 form;
    form.MenuItem2->trigger();
    const QStringList before = TextFonts(form);

    modals_->then<QFontDialog>([&](QFontDialog* dialog) {
        dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
        dialog->reject();
    });
    form.MenuItem10->trigger();

    QCOMPARE(TextFonts(form), before);
    QCOMPARE(ws.read("vexlo2.ini"), settings);
    QCOMPARE(GetFontName(), std::string("DejaVu Sans Mono"));
    QCOMPARE(GetFontSize(), 11);
}

void TestDialogs::failedFontStoreStopsAtTheName() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    TForm1 form;
    const QStringList before = TextFonts(form);
    ws.write("plain", "a file, not a folder");
    OpenSettings(ws.path("plain/vexlo2.ini").toStdString());

    modals_
        ->then<QFontDialog>([&](QFontDialog* dialog) {
            dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
            dialog->accept();
        })
        .press("继续");
    form.MenuItem10->trigger();

    QVERIFY2(modals_->done(), modals_->fault());
    const QString report = modals_->texts()[1];
    QVERIFY2(report.contains("plain"), qPrintable(report));
    // The name was taken in but not written; the size was never tried, the editors untouched.
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    QCOMPARE(GetFontSize(), 9);
    QCOMPARE(TextFonts(form), before);
}

void TestDialogs::unreadableFontSizePresetsNine() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=large\r\n");
    modals_->press("继续");
    TForm1 form;
    QVERIFY2(modals_->done(), modals_->fault());
    QCOMPARE(modals_->texts().size(), 1);

    int presetSize = 0;
    modals_->then<QFontDialog>([&](QFontDialog* dialog) {
        presetSize = dialog->currentFont().pointSize();
        dialog->reject();
    });
    form.MenuItem10->trigger();
    QCOMPARE(presetSize, 9);
}

void TestDialogs::aboutBoxIsFreshAndFreedEachTime() {
    Workspace ws;
    TForm1 form;
    // Inside the offscreen screen, so that the box is not pushed back onto it.
    form.setGeometry(80, 60, 640, 480);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QPointer<TFAbout> first;
    QPointer<TFAbout> second;
    bool firstFreedBeforeSecond = false;
    bool globalIsTheBox[2] = {false, false};
    QPoint offCentre[2];
    const auto answer = [&](QPointer<TFAbout>& box, int use, bool viaButton) {
        modals_->then<TFAbout>([&, use, viaButton](TFAbout* shown) {
            box = shown;
            if (use == 1)
                firstFreedBeforeSecond = first.isNull();
            offCentre[use] = box->frameGeometry().center() - form.frameGeometry().center();
            globalIsTheBox[use] = FAbout == box;
            if (viaButton)
                box->Button1->click();
            else
                box->close();
        });
        form.MHAbout->trigger();
    };
    answer(first, 0, true);
    QVERIFY(first.isNull());
    answer(second, 1, false);
    QVERIFY(second.isNull());
    QVERIFY(firstFreedBeforeSecond);
    QVERIFY(FAbout.isNull());
    QVERIFY(globalIsTheBox[0] && globalIsTheBox[1]);
    for (const QPoint& off : offCentre)
        QVERIFY2(off.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
}

void TestDialogs::stayOnTopKeepsTheWindowAsItWas_data() {
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

void TestDialogs::stayOnTopKeepsTheWindowAsItWas() {
    QFETCH(bool, maximized);
    Workspace ws;
    TForm1 form;
    form.MenuItem2->trigger();
    form.MenuItem2->trigger();
    form.PageControl1->setCurrentIndex(1);
    form.setGeometry(100, 80, 600, 450);
    if (maximized)
        form.showMaximized();
    else
        form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    SourceEditor* editor = form.ActiveDoc()->Editor;
    editor->setFocus();
    QCOMPARE(QApplication::focusWidget(), editor);
    const QRect geometry = form.geometry();
    const QRect normal = form.normalGeometry();
    const QString menuText = form.MenuItem11->text();

    for (int use = 1; use <= 2; ++use) {
        form.MenuItem11->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form.isVisible());
        QCOMPARE(form.isMaximized(), maximized);
        QCOMPARE(form.geometry(), geometry);
        QCOMPARE(form.normalGeometry(), normal);
        QCOMPARE(form.PageControl1->count(), 3);
        QCOMPARE(form.PageControl1->currentIndex(), 1);
        QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件2]"));
        QCOMPARE(form.focusWidget(), editor);
        QVERIFY(!form.MenuItem11->isCheckable());
        QCOMPARE(form.MenuItem11->text(), menuText);
    }
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
