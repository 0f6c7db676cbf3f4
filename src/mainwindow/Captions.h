#pragma once

#include <QString>

// The window's title with no document, and the start of it with one.
inline const QString AppTitle = QStringLiteral("VEXLO-2020");
