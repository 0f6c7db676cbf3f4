#pragma once

#include <QString>

// Tab captions are file names, which may hold "&"; the tab bar would take it for an access key.
inline QString EscapeCaption(const QString& caption) {
    return QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

inline QString UnescapeCaption(const QString& text) {
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The window's title with no document, and the start of it with one.
inline const QString AppTitle = QStringLiteral("VEXLO-2020");
