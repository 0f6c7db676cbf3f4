#pragma once

#include <string_view>

// The ANSI code page that Windows uses for a locale named as on POSIX systems
// ("zh_TW.UTF-8", "ru_RU", "C"): 1252 for every language without a code page of its own.
unsigned CodePageForLocale(std::string_view localeName);
