/*
 * Converts panel sizes between a map and one line of settings text, skipping malformed parts on
 * reading.
 */
#include "settings/PanelSizes.h"

#include <QStringList>

QMap<QString, QSize> PanelSizesFrom(const std::string& text) {
    QMap<QString, QSize> sizes;
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(';'))) {
        const QString name = part.section(QLatin1Char('='), 0, 0);
        const QStringList size = part.section(QLatin1Char('='), 1).split(QLatin1Char('x'));
        bool wide = false;
        bool high = false;
        // value() gives an empty string for a missing item, so "Dock=640" fails the conversion
        // instead of indexing past the list.
        const int width = size.value(0).toInt(&wide);
        const int height = size.value(1).toInt(&high);
        // The count rejects "640x400x2". A repeated name keeps its last valid size.
        if (!name.isEmpty() && size.size() == 2 && wide && high && width > 0 && height > 0)
            sizes.insert(name, QSize(width, height));
    }
    return sizes;
}

std::string PanelSizesText(const QMap<QString, QSize>& sizes) {
    QStringList parts;
    // QMap iterates in key order, so equal maps give equal text.
    for (auto size = sizes.constBegin(); size != sizes.constEnd(); ++size)
        parts << QStringLiteral("%1=%2x%3").arg(size.key()).arg(size->width()).arg(size->height());
    return parts.join(QLatin1Char(';')).toStdString();
}
