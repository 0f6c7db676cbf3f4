#pragma once

#include <QString>

// Captions that are file names may hold "&", which a tab bar or a menu would take for an
// access key.
inline QString EscapeCaption(const QString& caption) {
    return QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

inline QString UnescapeCaption(const QString& text) {
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}
