// Run once per locale (see CMakeLists.txt): fontconfig answers a request for a missing face
// with a face that suits the language in LANG, so what the editor ends up drawing with depends
// on it.
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "support/Workspace.h"

#include <Qsci/qscilexer.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QTabWidget>
#include <QTest>

namespace {

// The font Scintilla draws a style with, rebuilt from what the style holds the way the
// editing component's Qt port builds it: a family by name, no hints.
QFont ScintillaFont(SourceEditor& editor, int style) {
    char face[256] = {};
    editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, style, face);
    QFont font(QString::fromUtf8(face));
    font.setPointSizeF(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, style) /
                       100.0);
    font.setItalic(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, style) != 0);
    return font;
}

// Widths of "i", "m" and " " in a style: as Scintilla measures them, and by the font rebuilt.
QString Advances(SourceEditor& editor, int style) {
    const QFontMetricsF metrics(ScintillaFont(editor, style));
    QStringList measured;
    for (const char* text : {"i", "m", " "})
        measured << QStringLiteral("%1/%2")
                        .arg(editor.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, style, text))
                        .arg(metrics.horizontalAdvance(QString::fromLatin1(text)));
    return measured.join(QLatin1Char(' '));
}

// The styles the source is drawn with: the default one and each the lexer names.
QList<int> TextStyles(SourceEditor& editor) {
    QList<int> styles{QsciScintillaBase::STYLE_DEFAULT};
    for (int style = 0; style < QsciScintillaBase::STYLE_DEFAULT; ++style)
        if (!editor.lexer()->description(style).isEmpty())
            styles << style;
    return styles;
}

bool SameAdvances(const QString& advances) {
    const QStringList widths = advances.split(QLatin1Char(' '));
    return widths.count(widths.first()) == widths.size();
}

} // namespace

class TestEditorFont : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missingFaceFallsBackToFixedPitch_data();
    void missingFaceFallsBackToFixedPitch();
    void existingProportionalFaceIsKept();
};

void TestEditorFont::initTestCase() {
    // Qt takes the language from LANG even where the C library has no such locale generated;
    // this only shows that the run is in the locale CTest gave it.
    const QByteArray lang = qgetenv("LANG");
    QVERIFY2(lang.startsWith(QLocale::system().name().toLatin1()), lang);
    qInfo("LANG=%s", lang.constData());
    // The run with a font configuration whose typewriter match is proportional must really
    // have one, or it would show nothing.
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        QFont typewriter(QStringLiteral("Courer New"));
        typewriter.setStyleHint(QFont::TypeWriter);
        typewriter.setFixedPitch(true);
        const QFontMetricsF metrics{QFont(QFontInfo(typewriter).family())};
        QVERIFY(metrics.horizontalAdvance(QLatin1Char('i')) <
                metrics.horizontalAdvance(QLatin1Char('m')));
    }
}

void TestEditorFont::missingFaceFallsBackToFixedPitch_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("nothing stored (Courer New 9)") << QByteArray() << 9;
    QTest::newRow("a face no machine has")
        << QByteArray("[Options]\r\nFontName=Vexlo No Such Face\r\nFontSize=12\r\n") << 12;
    QTest::newRow("a stored monospaced face")
        << QByteArray("[Options]\r\nFontName=DejaVu Sans Mono\r\nFontSize=10\r\n") << 10;
    // Named 文泉驿等宽微米黑 by the font system under a Chinese LANG.
    QTest::newRow("a stored monospaced face with a Chinese name")
        << QByteArray("[Options]\r\nFontName=WenQuanYi Micro Hei Mono\r\nFontSize=10\r\n") << 10;
}

void TestEditorFont::missingFaceFallsBackToFixedPitch() {
    QFETCH(QByteArray, settings);
    QFETCH(int, pointSize);
    Workspace ws(settings);
    TForm1 form;
    SourceEditor& editor = *form.ActiveDoc()->Editor;

    for (const int style : TextStyles(editor)) {
        const QString advances = Advances(editor, style);
        const QFont font = ScintillaFont(editor, style);
        QVERIFY2(SameAdvances(advances), qPrintable(QStringLiteral("style %1, %2 %3pt: %4")
                                                        .arg(style)
                                                        .arg(font.family())
                                                        .arg(font.pointSizeF())
                                                        .arg(advances)));
        QCOMPARE(font.pointSizeF(), qreal(pointSize));
    }
    qInfo("drawn with %s", qPrintable(ScintillaFont(editor, 0).family()));
}

void TestEditorFont::existingProportionalFaceIsKept() {
    // A face that exists is the user's choice, monospaced or not.
    Workspace ws("[Options]\r\nFontName=DejaVu Sans\r\nFontSize=11\r\n");
    TForm1 form;
    SourceEditor& editor = *form.ActiveDoc()->Editor;
    for (const int style : TextStyles(editor)) {
        QCOMPARE(ScintillaFont(editor, style).family(), QString("DejaVu Sans"));
        QVERIFY(!SameAdvances(Advances(editor, style)));
    }
}

QTEST_MAIN(TestEditorFont)
#include "tst_editorfont.moc"
