#include "editing/ModifiedIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon ModifiedIcon(const QColor& colour) {
    // Drawn rather than taken from the icon theme: a bare desktop has no theme, and no standard
    // icon means "unsaved".
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const qreal diameter = size / 2.0;
        painter.drawEllipse(
            QRectF((size - diameter) / 2, (size - diameter) / 2, diameter, diameter));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
