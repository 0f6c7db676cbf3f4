#pragma once

#include <QMap>
#include <QSize>
#include <QString>

#include <string>

// Panels' sizes by their names, as the settings keep them: "ScreenDock=640x400;RegistersDock=
// 220x560". A part that is not a name and a size of positive whole pixels is passed over.
QMap<QString, QSize> PanelSizesFrom(const std::string& text);
std::string PanelSizesText(const QMap<QString, QSize>& sizes);
