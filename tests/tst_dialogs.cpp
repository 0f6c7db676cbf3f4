/*
 * Drives the main form's options, font and about dialogs and its stay-on-top item through the real
 * menu actions, then checks the stored settings, the file on disk and what Scintilla draws with. A
 * test first puts a settings file into a Workspace and builds the form on it. It then queues one
 * handler per expected window in m_modals and triggers the menu item. The trigger returns only
 * after the dialog has closed, so handlers must be queued beforehand. They copy what they see into
 * locals, which are compared once the trigger is back.
 */
#include "mainwindow/About.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"
#include "settings/Options.h"
#include "support/ModalScript.h"
#include "support/StdString.h"
#include "support/Workspace.h"

#include <Qsci/qscilexer.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <optional>

namespace {

// The parts of a font that the tests compare as one value. Underline and strike-out are left out,
// so two fonts that differ only there count as equal.
struct FontSeen {
    QString family;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSeen&) const = default;
};

// Reads the size in points, which QFont gives as -1 for a font sized in pixels, so such a font
// never matches an expected point size.
FontSeen Seen(const QFont& font) {
    return {font.family(), font.pointSize(), font.bold(), font.italic()};
}

// The face and size that Scintilla draws the plain text of every open editor with, and the
// font its lexer gives that text.
QStringList TextFonts(TForm1& form) {
    // Each editor adds three entries: style 0, STYLE_DEFAULT and the lexer's font. A form with
    // three tabs therefore gives 9 entries and one with four gives 12, and the tests rely on these
    // counts.
    QStringList fonts;
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        SourceEditor* editor = form.DocOf(form.PageControl1->widget(i))->Editor;
        for (const int style : {0, int(QsciScintillaBase::STYLE_DEFAULT)}) {
            // SCI_STYLEGETFONT takes no buffer length, so the array has to be large enough for the
            // longest face name. Zeroing it leaves an empty string if nothing is written.
            char face[256] = {};
            editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, style, face);
            fonts << QStringLiteral("%1 %2")
                         .arg(QString::fromUtf8(face))
                         .arg(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style));
        }
        // Needs an editor that has a lexer, as the pointer is used without a check.
        const QFont lexerFont = editor->lexer()->font(0);
        fonts << QStringLiteral("%1 %2").arg(lexerFont.family()).arg(lexerFont.pointSize());
    }
    return fonts;
}

// The face of the plain text in the first editor, as Scintilla holds it.
QString EditorFace(TForm1& form) {
    char face[256] = {};
    // Needs at least one open tab. The 0UL selects the integer overload of SendScintilla; a plain
    // 0 could also be a null pointer and make the call ambiguous.
    form.DocOf(form.PageControl1->widget(0))
        ->Editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, face);
    return QString::fromUtf8(face);
}

// Whether Scintilla draws "i", "m" and " " in the plain text of every editor equally wide.
bool EditorsDrawFixedPitch(TForm1& form) {
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        SourceEditor* editor = form.DocOf(form.PageControl1->widget(i))->Editor;
        // Measures the text in pixels in style 0, the style that the other helpers read too.
        const auto width = [editor](const char* text) {
            return editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, text);
        };
        // Two comparisons are enough for three characters, since equality carries over. A
        // proportional face already fails at "i" against "m", and the first such editor decides
        // the result.
        if (width("i") != width("m") || width("m") != width(" "))
            return false;
    }
    return true;
}

// The style of the plain text in every editor: "underline", "italic" and "bold" for each
// editor that shows it.
QStringList EditorStyles(TForm1& form) {
    // Entries come in tab order, and nothing marks which editor gave them. With two tabs, two
    // entries of "bold" and no others are expected when both editors are bold and have no further
    // style.
    QStringList styles;
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        SourceEditor* editor = form.DocOf(form.PageControl1->widget(i))->Editor;
        if (editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETUNDERLINE, 0))
            styles << "underline";
        if (editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, 0))
            styles << "italic";
        // QScintilla hands Qt's weight over negated.
        if (qAbs(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETWEIGHT, 0)) >= QFont::Bold)
            styles << "bold";
    }
    return styles;
}

} // namespace

namespace QTest {
// Lets QCOMPARE print both fonts when they differ, for example "DejaVu Serif 14pt bold italic". It
// has to stand before the first QCOMPARE of two FontSeen values, because a template cannot be
// specialized after it has been used. The string is allocated by the inner toString, and Qt Test
// frees it.
template <> char* toString(const FontSeen& f) {
    return toString(QStringLiteral("%1 %2pt%3%4")
                        .arg(f.family)
                        .arg(f.pointSize)
                        .arg(f.bold ? " bold" : "")
                        .arg(f.italic ? " italic" : ""));
}
} // namespace QTest

// Qt Test runs the private slots as tests, once per row where a slot with the same name and the
// ending _data supplies rows.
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
    void fontDialogShowsWhatTheEditorsUse_data();
    void fontDialogShowsWhatTheEditorsUse();
    void cancelledStyleDoesNotComeBack_data();
    void cancelledStyleDoesNotComeBack();
    void fontDialogOffersNoStrikeOut();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void aboutBoxIsFreshAndFreedEachTime();
    void stayOnTopTogglesAndKeepsTheWindowAsItWas_data();
    void stayOnTopTogglesAndKeepsTheWindowAsItWas();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

// Runs before each test row, so a row starts with an empty script and cannot answer windows
// planned by an earlier one.
void TestDialogs::init() {
    m_modals.emplace();
}

// Runs after a failed row as well, so plans that were never used up end with their row.
void TestDialogs::cleanup() {
    m_modals.reset();
}

// The typed text is also the expected stored text, so a row with blanks fails if the path is
// trimmed anywhere between the box and the file.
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

    // The workspace comes before the form because the settings have to be in place while the form
    // is being built. Being declared first, it also outlives the form.
    Workspace ws(settings);
    TForm1 form;
    QString startText;
    QPointer<TFOptions> dialog;
    // Runs while trigger() is still waiting on the dialog. The start text has to be read before
    // clear(), and the box is emptied because keyClicks adds to what is already there.
    m_modals->then<TFOptions>([&](TFOptions* options) {
        dialog = options;
        startText = options->Edit1->text();
        options->Edit1->clear();
        QTest::keyClicks(options->Edit1, typed);
        options->Button2->click();
    });
    form.MenuItem8->trigger();

    QCOMPARE(startText, shown);
    // A QPointer turns null when its object is destroyed, so this proves that the dialog was
    // deleted and not merely hidden.
    QVERIFY(dialog.isNull()); // freed on closing
    QVERIFY(FOptions.isNull());
    QCOMPARE(GetCompilerPath(), typed.toStdString());
    const QByteArray onDisk = ws.read("vexlo2.ini");
    // The line breaks on both sides make this match the whole line. For the emptied box the file
    // must hold "Compiler=" with nothing after it, and for the blanks the three spaces must still
    // be there.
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

// Types another path before leaving the dialog, so that a store by mistake would show. The file is
// compared byte for byte with the settings it started from, which also catches a rewrite that
// keeps the value.
void TestDialogs::cancelStoresNothing() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    QFETCH(bool, viaButton);

    Workspace ws(settings);
    TForm1 form;
    QString startText;
    QPointer<TFOptions> dialog;
    m_modals->then<TFOptions>([&](TFOptions* options) {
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
    // Handlers are queued in the order in which the windows open. Both file dialogs open inside
    // the first handler, during its two clicks on Button1, so they are answered before that
    // handler ends.
    m_modals
        ->then<TFOptions>([&](TFOptions* options) {
            options->Button1->click();
            afterCancel = options->Edit1->text();
            options->Button1->click();
            afterChoice = options->Edit1->text();
            options->Button3->click();
        })
        .then<QFileDialog>([&](QFileDialog* files) {
            // value(0) gives an empty string for an empty list, so a missing preset fails the
            // comparison below instead of reading out of range.
            preset = files->selectedFiles().value(0);
            files->reject();
        })
        .then<QFileDialog>([&](QFileDialog* files) {
            // The call through QDialog is still virtual, so QFileDialog's own accept() runs and
            // takes over the selected file.
            files->selectFile(program);
            static_cast<QDialog*>(files)->accept(); // QFileDialog makes accept() protected
        });
    form.MenuItem8->trigger();
    QVERIFY2(m_modals->done(), m_modals->fault());

    // selectedFiles() returns full paths, so only the name is compared and the folder that the
    // dialog opened in does not matter.
    QCOMPARE(QFileInfo(preset).fileName(), QString("nasm"));
    QCOMPARE(afterCancel, QString("typed by hand"));
    QCOMPARE(afterChoice, QDir::toNativeSeparators(program));
    // The dialog was left through Button3 after a file had been chosen, so this shows that
    // browsing fills the box without storing anything.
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
    // For the first row this makes "plain" an ordinary file, so no folder of that name can be
    // created to hold the settings file.
    ws.write("plain", "a file, not a folder");
    // For the second row a folder takes the very name of the settings file, so the file cannot be
    // written.
    if (isFolder)
        QVERIFY(QDir().mkpath(file));
    // Comes after the form has been built, so the form starts on the workspace's ordinary settings
    // and only the later store meets the unusable path.
    try {
        OpenSettings(file.toStdString());
    } catch (const SettingsError&) {
        // A folder cannot be read either; what matters here is that storing fails.
    }

    bool openAfterReport = false;
    QString textAfterReport;
    // The report opens during the click on Button2 and is answered by the queued press before
    // click() returns. The two values read after it therefore show the dialog once the report is
    // gone. Button3 then closes it, as the failed store left it open.
    m_modals
        ->then<TFOptions>([&](TFOptions* options) {
            QTest::keyClicks(options->Edit1, " /opt/nasm ");
            options->Button2->click();
            openAfterReport = options->isVisible();
            textAfterReport = options->Edit1->text();
            options->Button3->click();
        })
        .press("继续");
    form.MenuItem8->trigger();

    QVERIFY2(m_modals->done(), m_modals->fault());
    // Entry 0 belongs to the options dialog and entry 1 to the report. The check of done() has to
    // come first, because without a second window there would be no entry 1.
    const QString report = m_modals->texts()[1];
    QVERIFY2(report.contains(QDir::toNativeSeparators(file)), qPrintable(report));
    QVERIFY(openAfterReport);
    QCOMPARE(textAfterReport, QString(" /opt/nasm "));
    QCOMPARE(QFileInfo(file).isFile(), false);
}

void TestDialogs::fontIsStoredAndAppliedToEveryEditor() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    TForm1 form;
    // With the document that the form starts with, the two triggers make three tabs, which gives 9
    // entries in TextFonts.
    form.MenuItem2->trigger();
    form.MenuItem2->trigger();

    FontSeen preset;
    const QFont chosen = [] {
        QFont font(QStringLiteral("DejaVu Serif"), 14);
        font.setBold(true);
        font.setItalic(true);
        return font;
    }();
    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
        preset = Seen(dialog->currentFont());
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    form.MenuItem10->trigger();

    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE(preset, (FontSeen{"DejaVu Sans Mono", 11, false, false}));
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    QCOMPARE(GetFontSize(), 14);
    // Loads the file again, so the next two comparisons test what was written and not just the
    // values held in memory.
    OpenSettings(ws.path("vexlo2.ini").toStdString());
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    QCOMPARE(GetFontSize(), 14);
    QCOMPARE(TextFonts(form), QStringList(9, "DejaVu Serif 14"));

    // A document made afterwards takes the stored name and size.
    form.MenuItem2->trigger();
    QCOMPARE(TextFonts(form), QStringList(12, "DejaVu Serif 14"));

    // The next use starts from the stored name and size with the style chosen last.
    SetFontSize(12);
    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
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
    // Taken before the dialog opens, with two tabs and so 6 entries.
    const QStringList before = TextFonts(form);

    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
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
    // Replaces the settings after the form and its editors have taken up size 11. The new path
    // lies below an ordinary file, so it loads without an error but cannot be stored to.
    OpenSettings(ws.path("plain/vexlo2.ini").toStdString());

    m_modals
        ->then<QFontDialog>([&](QFontDialog* dialog) {
            dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
            dialog->accept();
        })
        .press("继续");
    form.MenuItem10->trigger();

    QVERIFY2(m_modals->done(), m_modals->fault());
    const QString report = m_modals->texts()[1];
    QVERIFY2(report.contains("plain"), qPrintable(report));
    // The name was taken in but not written; the size was never tried, the editors untouched.
    QCOMPARE(GetFontName(), std::string("DejaVu Serif"));
    // Opening the other settings dropped the 11 read earlier, and 9 is the size when none is
    // stored. Had the size been taken in as the name was, this would be 20.
    QCOMPARE(GetFontSize(), 9);
    QCOMPARE(TextFonts(form), before);
}

void TestDialogs::unreadableFontSizePresetsNine() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=large\r\n");
    // Planned before the form exists, because the report on the unreadable size appears while the
    // form is being built.
    m_modals->press("继续");
    TForm1 form;
    QVERIFY2(m_modals->done(), m_modals->fault());
    // One text means one window, so the bad value is reported once.
    QCOMPARE(m_modals->texts().size(), 1);

    int presetSize = 0;
    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
        presetSize = dialog->currentFont().pointSize();
        dialog->reject();
    });
    form.MenuItem10->trigger();
    QCOMPARE(presetSize, 9);
}

// The face that stands in for a missing one depends on the fonts installed, so the rows leave it
// as "" and the test fills in the face it read before opening the dialog.
void TestDialogs::fontDialogShowsWhatTheEditorsUse_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("presetFamily"); // "" for the face the editors drew with before
    QTest::addColumn<int>("presetSize");
    QTest::addColumn<QString>("storedName"); // "" for the face the editors drew with before
    QTest::addColumn<QString>("editorFace"); // afterwards; "" for the one before
    QTest::addColumn<bool>("fixedPitch");    // the editors afterwards

    const QByteArray none;
    const QByteArray exists("[Options]\r\nFontName=DejaVu Serif\r\nFontSize=14\r\n");
    const QByteArray missing("[Options]\r\nFontName=Vexlo No Such Face\r\nFontSize=12\r\n");
    QTest::newRow("nothing stored, confirm") << none << true << "" << 9 << ""
                                             << "" << true;
    QTest::newRow("nothing stored, cancel") << none << false << "" << 9 << "Courer New"
                                            << "" << true;
    QTest::newRow("existing face, confirm")
        << exists << true << "DejaVu Serif" << 14 << "DejaVu Serif"
        << "DejaVu Serif" << false;
    QTest::newRow("existing face, cancel")
        << exists << false << "DejaVu Serif" << 14 << "DejaVu Serif"
        << "DejaVu Serif" << false;
    // Confirming replaces the missing name with the face the editors really draw with, while
    // cancelling in the next row keeps "Vexlo No Such Face" stored. The size of 12 is used in
    // both.
    QTest::newRow("missing face, confirm") << missing << true << "" << 12 << ""
                                           << "" << true;
    QTest::newRow("missing face, cancel") << missing << false << "" << 12 << "Vexlo No Such Face"
                                          << "" << true;
}

void TestDialogs::fontDialogShowsWhatTheEditorsUse() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, confirm);
    QFETCH(QString, presetFamily);
    QFETCH(int, presetSize);
    QFETCH(QString, storedName);
    QFETCH(QString, editorFace);
    QFETCH(bool, fixedPitch);

    Workspace ws(settings);
    TForm1 form;
    form.MenuItem2->trigger();
    // Has to be read before the dialog runs, since confirming may change the face.
    const QString before = EditorFace(form);
    const auto orBefore = [&before](const QString& value) {
        return value.isEmpty() ? before : value;
    };

    FontSeen preset;
    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
        preset = Seen(dialog->currentFont());
        // Enter, as a user who only looks, or Escape.
        QTest::keyClick(dialog, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
    form.MenuItem10->trigger();

    QCOMPARE(preset, (FontSeen{orBefore(presetFamily), presetSize, false, false}));
    QCOMPARE(GetFontName(), orBefore(storedName).toStdString());
    QCOMPARE(GetFontSize(), presetSize);
    QCOMPARE(EditorFace(form), orBefore(editorFace));
    // Two tabs with three entries each give the 6. Size and face must agree in Scintilla's styles
    // and in the lexer.
    QCOMPARE(TextFonts(form),
             QStringList(6, QStringLiteral("%1 %2").arg(orBefore(editorFace)).arg(presetSize)));
    QCOMPARE(EditorsDrawFixedPitch(form), fixedPitch);
    // Only a cancelled dialog must leave the file as it was; confirming writes to it.
    if (!confirm)
        QCOMPARE(ws.read("vexlo2.ini"), settings);
}

void TestDialogs::cancelledStyleDoesNotComeBack_data() {
    QTest::addColumn<QString>("style");
    QTest::newRow("underline") << "underline";
    QTest::newRow("italic") << "italic";
    QTest::newRow("bold") << "bold";
}

void TestDialogs::cancelledStyleDoesNotComeBack() {
    QFETCH(QString, style);
    // As picked in the dialog: underline is a box to tick, italic and bold are faces of the
    // family, which the dialog finds by their names.
    const auto styled = [&style](QFont font, bool on) {
        if (style == "underline") {
            font.setUnderline(on);
            return font;
        }
        // Only the trait under test is switched, and the other keeps its present value. For "bold"
        // switched on from the plain face this asks for bold and not italic, so a bold oblique
        // face is passed over.
        const bool italic = style == "italic" ? on : font.italic();
        const bool bold = style == "bold" ? on : font.bold();
        for (const QString& face : QFontDatabase::styles(font.family())) {
            // QFontDatabase::italic() does not count an oblique face; QFont::italic() does.
            const QFont candidate = QFontDatabase::font(font.family(), face, font.pointSize());
            if (candidate.italic() == italic && candidate.bold() == bold)
                font.setStyleName(face);
        }
        return font;
    };
    const auto isStyled = [&style](const QFont& font) {
        return style == "underline" ? font.underline()
               : style == "italic"  ? font.italic()
                                    : font.bold();
    };

    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    TForm1 form;
    form.MenuItem2->trigger();
    // Runs the font dialog once and returns the font it opened with. That font is saved before the
    // style is changed, so the result tells what was remembered from the use before.
    const auto use = [&](bool on, bool confirm) {
        QFont preset;
        m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
            preset = dialog->currentFont();
            dialog->setCurrentFont(styled(dialog->currentFont(), on));
            if (confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        form.MenuItem10->trigger();
        return preset;
    };

    use(true, true);
    QCOMPARE(EditorStyles(form), QStringList(2, style));
    // Takes the style off and then cancels, so both editors must still show it.
    use(false, false);
    QCOMPARE(EditorStyles(form), QStringList(2, style));
    // The next use starts from the confirmed style, so confirming it unchanged keeps it.
    QVERIFY(isStyled(use(true, true)));
    QCOMPARE(EditorStyles(form), QStringList(2, style));
}

void TestDialogs::fontDialogOffersNoStrikeOut() {
    Workspace ws("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=11\r\n");
    TForm1 form;
    QStringList offered;
    bool struckOut = false;
    bool underlined = false;
    m_modals->then<QFontDialog>([&](QFontDialog* dialog) {
        // Clicks the visible check boxes, so any effect the user could reach ends up in the
        // current font. Hidden boxes are skipped, as a user cannot tick them.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            if (!box->isVisible())
                continue;
            offered << box->text();
            box->click();
        }
        struckOut = dialog->currentFont().strikeOut();
        underlined = dialog->currentFont().underline();
        dialog->accept();
    });
    form.MenuItem10->trigger();

    // Every effect offered is one that the editors draw.
    QCOMPARE(offered.size(), 1);
    QVERIFY(underlined);
    QVERIFY(!struckOut);
    QCOMPARE(EditorStyles(form), QStringList{"underline"});
}

// In the "browsed" row the key opens the file dialog and the first dialog stays open; in the other
// rows the key closes it.
void TestDialogs::returnPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focus"); // the object name of the focused widget
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result"); // "stored", "cancelled", "browsed", "closed"

    QTest::newRow("about box, 确定") << "about"
                                     << "Button1" << int(Qt::Key_Return) << "closed";
    QTest::newRow("about box, 确定, keypad Enter") << "about"
                                                   << "Button1" << int(Qt::Key_Enter) << "closed";
    QTest::newRow("compiler path, 确定") << "options"
                                         << "Button2" << int(Qt::Key_Return) << "stored";
    QTest::newRow("compiler path, 取消") << "options"
                                         << "Button3" << int(Qt::Key_Return) << "cancelled";
    QTest::newRow("compiler path, …") << "options"
                                      << "Button1" << int(Qt::Key_Return) << "browsed";
    QTest::newRow("compiler path, edit box presses 确定")
        << "options"
        << "Edit1" << int(Qt::Key_Return) << "stored";
    QTest::newRow("compiler path, edit box, keypad Enter")
        << "options"
        << "Edit1" << int(Qt::Key_Enter) << "stored";
}

void TestDialogs::returnPressesTheFocusedButton() {
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, result);

    Workspace ws("[Options]\r\nCompiler=/usr/bin/nasm\r\n");
    TForm1 form;
    form.setGeometry(80, 60, 640, 480);
    form.show();
    // Widgets get the keyboard focus only in an active window, so the form has to be active before
    // a dialog is opened over it.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    bool focused = false;
    bool stillOpen = false;
    bool browsed = false;
    m_modals->then<QDialog>([&](QDialog* modal) {
        auto* target = modal->findChild<QWidget*>(focus);
        // Ends the whole run. A QVERIFY here would only leave the handler, with the dialog still
        // open and trigger() still waiting.
        if (!target)
            qFatal("no %s", qPrintable(focus));
        modal->activateWindow();
        // Activation arrives as an event from the window system, so it has to be waited for before
        // the focus can be checked.
        focused = QTest::qWaitFor([modal] { return QApplication::activeWindow() == modal; });
        target->setFocus();
        focused = focused && QApplication::focusWidget() == target;
        // Puts in a path other than the stored one, so that "stored" and "cancelled" end in
        // different values. The about box fails the cast and is left alone.
        if (auto* options = qobject_cast<TFOptions*>(modal))
            options->Edit1->setText(QStringLiteral("/opt/nasm"));
        QTest::keyClick(target, Qt::Key(key));
        stillOpen = modal->isVisible();
        // Only the browsing row gets here with an open dialog, which has to be closed so that
        // trigger() can return.
        if (stillOpen)
            modal->close();
    });
    // Queued for this row alone, so a file dialog that opens in another row is an unexpected
    // window.
    if (result == "browsed")
        m_modals->then<QFileDialog>([&](QFileDialog* browse) {
            browsed = true;
            browse->reject();
        });
    if (dialog == "about")
        form.MHAbout->trigger();
    else
        form.MenuItem8->trigger();

    QVERIFY2(m_modals->done(), m_modals->fault());
    QVERIFY(focused);
    QCOMPARE(browsed, result == "browsed");
    QCOMPARE(stillOpen, result == "browsed");
    QCOMPARE(GetCompilerPath(), std::string(result == "stored" ? "/opt/nasm" : "/usr/bin/nasm"));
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
    // Shows the box once, records what the handler sees under the index use, and closes it by the
    // button or by close(). The references stay valid because the handler runs before trigger()
    // returns.
    const auto answer = [&](QPointer<TFAbout>& box, int use, bool viaButton) {
        m_modals->then<TFAbout>([&, use, viaButton](TFAbout* shown) {
            box = shown;
            // Checked while the second box is open, which shows that the first was destroyed
            // before the second appeared and not at some later time.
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
    // Centres are whole pixels, so rounding can shift them by one on each axis. An offset of 1,-1
    // passes with a length of 2, and 2,1 fails with 3.
    for (const QPoint& off : offCentre)
        QVERIFY2(off.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
}

void TestDialogs::stayOnTopTogglesAndKeepsTheWindowAsItWas_data() {
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

// Qt hides a window when its flags are changed, so after each toggle it has to be shown again with
// its state, geometry and focus as before. The test compares all of these with values taken before
// the first toggle.
void TestDialogs::stayOnTopTogglesAndKeepsTheWindowAsItWas() {
    QFETCH(bool, maximized);
    Workspace ws;
    TForm1 form;
    form.MenuItem2->trigger();
    form.MenuItem2->trigger();
    // The middle of three tabs, so a jump to the first or the last would be noticed.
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
    // Taken once the window is active, since maximizing changes the geometry only when the window
    // is shown. The normal geometry is the one that a maximized window returns to.
    const QRect geometry = form.geometry();
    const QRect normal = form.normalGeometry();
    const QString menuText = form.MenuItem11->text();
    QVERIFY(form.MenuItem11->isCheckable());
    QVERIFY(!form.MenuItem11->isChecked());

    // Three uses go on, off and on again, so the last one also shows that switching off leaves the
    // item usable.
    for (int use = 1; use <= 3; ++use) {
        const bool onTop = use % 2 == 1;
        form.MenuItem11->trigger();
        // The window is shown anew by the toggle, so it has to become active again before its
        // state is read.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        QCOMPARE(form.MenuItem11->isChecked(), onTop);
        QVERIFY(form.isVisible());
        QCOMPARE(form.isMaximized(), maximized);
        QCOMPARE(form.geometry(), geometry);
        QCOMPARE(form.normalGeometry(), normal);
        QCOMPARE(form.PageControl1->count(), 3);
        QCOMPARE(form.PageControl1->currentIndex(), 1);
        QCOMPARE(form.windowTitle(), QString("VEXLO-2020-[新文件2]"));
        // Asks the form for its own focus child, whereas the check before the loop asked the
        // application.
        QCOMPARE(form.focusWidget(), editor);
        QCOMPARE(form.MenuItem11->text(), menuText);
    }
}

// Provides main() with a QApplication. The moc output is included below it because the Q_OBJECT
// class is defined in this source and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
