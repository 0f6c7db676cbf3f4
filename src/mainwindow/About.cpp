#include "mainwindow/About.h"

#include "platform/DesignedPixels.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

QPointer<TFAbout> FAbout;

namespace {

constexpr int EmblemWidth = 49;
constexpr int EmblemHeight = 52;

// The emblem: a chip with pins on both long sides and "ASM" on its face. Drawn here rather
// than shipped as an image so that it stays sharp at any screen density.
QPixmap DrawEmblem(qreal devicePixelRatio) {
    QPixmap pixmap(QSize(EmblemWidth, EmblemHeight) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor pin(0x9a, 0xa4, 0xb0);
    const QColor body(0x2b, 0x3a, 0x55);
    const QColor edge(0x14, 0x1e, 0x30);
    const QColor face(0xf2, 0xb1, 0x34);

    painter.setPen(Qt::NoPen);
    painter.setBrush(pin);
    for (int i = 0; i < 5; ++i) {
        const qreal y = 9 + i * 8;
        painter.drawRect(QRectF(2, y, 7, 3));
        painter.drawRect(QRectF(EmblemWidth - 9, y, 7, 3));
    }

    const QRectF chip(8.5, 3.5, EmblemWidth - 17, EmblemHeight - 7);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(body);
    painter.drawRoundedRect(chip, 3, 3);
    // The notch that marks pin 1.
    painter.setBrush(edge);
    painter.drawPie(QRectF(chip.center().x() - 4, chip.top() - 4, 8, 8), 180 * 16, 180 * 16);

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(face);
    painter.drawText(chip.adjusted(0, 4, 0, 0), Qt::AlignCenter, QStringLiteral("ASM"));
    painter.setPen(QPen(face, 1.5));
    painter.drawLine(QPointF(chip.left() + 6, chip.bottom() - 8),
                     QPointF(chip.right() - 6, chip.bottom() - 8));
    return pixmap;
}

// The designed place and size, widened when the text needs more room in the font at hand.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& designed) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Shown as written: the "&" in the title is a character, not a shortcut mark.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(designed);
    const QSize needed = label->sizeHint();
    label->resize(std::max(designed.width(), needed.width()),
                  std::max(designed.height(), needed.height()));
    return label;
}

} // namespace

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("关于Vexlo Editor"));
    setFixedSize(DesignedSize(545, 312));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Designed(25), Designed(16), EmblemWidth, EmblemHeight);
    Image1->setPixmap(DrawEmblem(devicePixelRatioF()));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Vexlo Editor & Compiler 2020年5月"),
                       DesignedRect(141, 16, 318, 19));
    Label2 = MakeLabel(this, "Label2", QStringLiteral("NASM 汇编源程序的编辑与编译工具"),
                       DesignedRect(141, 49, 401, 19));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("本软件免费使用，可自由复制与分发。"),
                       DesignedRect(141, 116, 266, 19));
    Label5 =
        MakeLabel(this, "Label5", QStringLiteral("鸣谢：NASM"), DesignedRect(141, 150, 95, 19));

    Button1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setGeometry(DesignedRect(235, 231, 116, 39));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Button1->setFocus();
}

void TFAbout::Button1Click() {
    accept();
}

void ShowAboutBox(QWidget* parent) {
    // With the main window as parent, Qt centres the box over it.
    FAbout = new TFAbout(parent);
    FAbout->setAttribute(Qt::WA_DeleteOnClose);
    FAbout->exec();
}
