/*
 * Checks the font that VgaFont takes out of a VGA BIOS image, first as data and then as pixels. A
 * made-up image, whose glyph rows can be predicted from the character code, tests the search and
 * the ninth-pixel rule, and damaged variants of it must give no font. The last test needs the BIOS
 * font installed on the machine: it has a ScreenView draw one cell and compares the grabbed
 * picture with glyph rows written out here.
 */
#include "running/ScreenView.h"
#include "running/TextScreen.h"
#include "running/VgaFont.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The shape of 01h in every VGA BIOS's 8×16 font, by which a font is found in an image.
const QByteArray Face("\0\0\x7E\x81\xA5\x81\x81\xBD\x99\x81\x81\x7E\0\0\0\0", 16);

// An image with a font whose character n has every row n, but for 00h and 01h, after bytes
// that look like a font's start and are not one.
QByteArray BiosImage() {
    QByteArray image(512, '\x55');
    // Face matches here in full, since the zeros that follow stand in for its last two rows. What
    // differs is the 16 bytes before it: two 55h and 14 zeros, where the real font has 16 zeros
    // for character 00h.
    image += QByteArray(14, '\0') + Face.left(14); // the 8×14 font's start differs
    image += QByteArray(16, '\0') + Face;
    for (int code = 2; code < 256; ++code)
        image += QByteArray(16, static_cast<char>(code));
    return image + QByteArray(300, '\xAA');
}

} // namespace

class TestScreenView : public QObject {
    Q_OBJECT
private slots:
    void fontIsFoundInABiosImage();
    void noFontInAnImageWithout_data();
    void noFontInAnImageWithout();
    void glyphsAreTheVgaFonts_data();
    void glyphsAreTheVgaFonts();
};

void TestScreenView::fontIsFoundInABiosImage() {
    QTemporaryDir dir;
    QFile file(dir.filePath("vgabios.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(BiosImage());
    file.close();
    // The first path is never created, so the search has to go on to the second.
    const std::optional<VgaFont> font =
        VgaFont::FromFirstOf({dir.filePath("missing.bin"), file.fileName()});
    QVERIFY(font);
    QCOMPARE(font->row(0, 0), 0u);
    // A row holds nine pixels, the leftmost in bit 8, so the font's byte is shifted up by one and
    // bit 0 is the ninth pixel.
    QCOMPARE(font->row(1, 2), 0x7Eu << 1);
    QCOMPARE(font->row(0x41, 5), 0x41u << 1);
    // The ninth pixel repeats the eighth for C0h–DFh only.
    QCOMPARE(font->row(0xBF, 0), 0xBFu << 1);
    // The codes checked around the range are odd, so their eighth pixel is lit and a wrongly
    // repeated ninth would show: C1h gives 183h, while BFh gives 17Eh with bit 0 clear.
    QCOMPARE(font->row(0xC1, 0), 0xC1u << 1 | 1);
    QCOMPARE(font->row(0xDF, 15), 0xDFu << 1 | 1);
    QCOMPARE(font->row(0xE1, 0), 0xE1u << 1);
}

void TestScreenView::noFontInAnImageWithout_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::newRow("empty") << QByteArray();
    // Ends after the glyph of 65h: the start is genuine, but only 102 of the 256 characters are
    // there.
    QTest::newRow("cut short") << BiosImage().left(512 + 28 + 32 + 100 * 16);
    // Longer than the 4096 bytes of a whole font, so length alone does not rule it out.
    QTest::newRow("no face") << QByteArray(8192, '\0');
}

void TestScreenView::noFontInAnImageWithout() {
    QFETCH(QByteArray, image);
    QVERIFY(!VgaFont::FromBios(image));
}

void TestScreenView::glyphsAreTheVgaFonts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("rows"); // the VGA 8×16 font's, top row first
    QTest::addColumn<bool>("joined");     // the ninth pixel repeats the eighth
    const auto repeat = [](const char* two, int times) {
        return QByteArray(two, 2).repeated(times);
    };
    QTest::newRow("DBh full block") << 0xDB << QByteArray(16, '\xFF') << true;
    QTest::newRow("DCh lower half") << 0xDC << QByteArray(7, '\0') + QByteArray(9, '\xFF') << true;
    QTest::newRow("DDh left half") << 0xDD << QByteArray(16, '\xF0') << true;
    QTest::newRow("DEh right half") << 0xDE << QByteArray(16, '\x0F') << true;
    QTest::newRow("DFh upper half") << 0xDF << QByteArray(7, '\xFF') + QByteArray(9, '\0') << true;
    QTest::newRow("B0h light shade") << 0xB0 << repeat("\x11\x44", 8) << false;
    QTest::newRow("B1h medium shade") << 0xB1 << repeat("\x55\xAA", 8) << false;
    QTest::newRow("B2h dark shade") << 0xB2 << repeat("\xDD\x77", 8) << false;
    QTest::newRow("B3h vertical") << 0xB3 << QByteArray(16, '\x18') << false;
    QTest::newRow("BAh double vertical") << 0xBA << QByteArray(16, '\x36') << false;
    QTest::newRow("C4h horizontal")
        << 0xC4 << QByteArray(7, '\0') + QByteArray(1, '\xFF') + QByteArray(8, '\0') << true;
    QTest::newRow("C5h cross") << 0xC5
                               << QByteArray(7, '\x18') + QByteArray(1, '\xFF') +
                                      QByteArray(8, '\x18')
                               << true;
    // The length is given because the zero bytes would otherwise end the string. Joined lights the
    // ninth pixel only where bit 0 is set, here in the rows 3Fh and 37h but not in 30h.
    QTest::newRow("C9h double top left")
        << 0xC9 << QByteArray("\0\0\0\0\0\x3F\x30\x37", 8) + QByteArray(8, '\x36') << true;
    QTest::newRow("CDh double horizontal")
        << 0xCD << QByteArray("\0\0\0\0\0\xFF\0\xFF", 8) + QByteArray(8, '\0') << true;
    QTest::newRow("BCh double bottom right")
        << 0xBC << QByteArray("\x36\x36\x36\x36\x36\xF6\x06\xFE", 8) + QByteArray(8, '\0') << false;
    QTest::newRow("41h letter A") << 0x41
                                  << QByteArray(
                                         "\0\0\x10\x38\x6C\xC6\xC6\xFE\xC6\xC6\xC6\xC6\0\0\0\0", 16)
                                  << false;
}

// One character in the top left corner, yellow on blue, drawn by the panel and read back pixel
// by pixel: each 9-pixel row is the font's 8 and the ninth that the VGA adds.
void TestScreenView::glyphsAreTheVgaFonts() {
    QFETCH(int, code);
    QFETCH(QByteArray, rows);
    QFETCH(bool, joined);
    QVERIFY2(VgaFont::Installed(), "QEMU's VGA BIOS (package seabios) is not installed");
    VideoState video;
    // A cursor drawn over the cell would change the pixels compared.
    video.cursorVisible = false;
    QByteArray cells;
    // Each cell is a character byte, then an attribute byte. 1Eh is paper 1 and ink 14, the two
    // colours looked up below.
    for (int i = 0; i < video.columns * video.rows; ++i)
        cells += i == 0 ? QByteArray(1, static_cast<char>(code)) + '\x1E' : QByteArray(" \x07");
    ScreenView view;
    view.showText(TextScreen(video, cells));
    view.resize(view.sizeHint());
    const QImage drawn = view.grab().toImage();
    // The text is expected centred in the view, so half of what is left over on each side is
    // skipped. The 80 and 25 must agree with the columns and rows of the default VideoState.
    const QPoint corner((view.width() - 80 * VgaFont::CellWidth) / 2,
                        (view.height() - 25 * VgaFont::Height) / 2);
    const QRgb ink = TextColour(14);
    const QRgb paper = TextColour(1);
    for (int y = 0; y < VgaFont::Height; ++y) {
        const auto bits = static_cast<unsigned char>(rows[y]);
        QString expected;
        QString seen;
        for (int x = 0; x < VgaFont::CellWidth; ++x) {
            // Bit 7 is the leftmost pixel, and x = 8 reuses bit 0 if joined. Row 5 of C9h, 3Fh,
            // becomes "..#######".
            const bool on = x < 8 ? (bits >> (7 - x)) & 1 : joined && (bits & 1);
            expected += on ? '#' : '.';
            const QRgb pixel = drawn.pixel(corner + QPoint(x, y)) & 0xFFFFFF;
            // A pixel of neither colour becomes '?', which never matches, so blended or misplaced
            // drawing fails too. The mask leaves alpha out of the comparison.
            seen += pixel == (ink & 0xFFFFFF) ? '#' : pixel == (paper & 0xFFFFFF) ? '.' : '?';
        }
        QVERIFY2(seen == expected,
                 qPrintable(QString("row %1: %2, expected %3").arg(y).arg(seen, expected)));
    }
}

QTEST_MAIN(TestScreenView)
#include "tst_screenview.moc"
