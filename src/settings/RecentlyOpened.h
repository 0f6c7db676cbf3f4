#pragma once

#include <QStringList>

// The files last opened or saved, newest first, for 文件 > 最近打开的文件. They are kept under a
// key of their own, RecentlyOpened, which older versions pass over: RecentFile keeps meaning
// the files open at the last quit. Each path is followed by ";" as in RecentFile, so a path
// holding ";" or a line break is not kept.
inline constexpr int MaxRecentlyOpened = 10;

QStringList RecentlyOpened();

// Puts the file first, once: any other name of the same file (a symbolic link to it, its target)
// goes from the list. Throws SettingsError when the settings cannot be written.
void NoteRecentlyOpened(const QString& path);

// Takes the file off the list. Throws SettingsError when the settings cannot be written.
void ForgetRecentlyOpened(const QString& path);
