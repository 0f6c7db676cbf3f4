#pragma once

#include <QStringList>

#include <optional>

// The files open at the last quit, kept in the RecentFile setting as each full path followed by
// ";", in the order of their tabs.

// The names stored, in order; none when the setting is blank. A stored list that names no file
// (";") is still a list: the caller tells it from a first start. Text after the last ";" names
// nothing. Throws SettingsError as the settings getters do.
std::optional<QStringList> ReadRecentFiles();

// Stores the names in order. A name that is empty or holds a line break is left out: the settings
// file holds one value a line. Throws SettingsError as the settings setters do.
void WriteRecentFiles(const QStringList& names);
