/*
 * Works out the system's ANSI code page: from Windows directly, elsewhere from the name of the
 * user's locale. That name is split into language and territory, and a table turns the language
 * into a code page, with Chinese decided by territory. The results are computed on first use and
 * kept for the rest of the run.
 */
#include "platform/files/encodings/SystemCodePage.h"

#include "platform/AsciiText.h"
#include "platform/files/encodings/Encodings.h"

#include <algorithm>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cstdlib>
#endif

namespace {

struct LanguageCodePage {
    std::string_view language;
    unsigned codePage;
};

// Chinese is decided by territory, below.
constexpr LanguageCodePage LanguageCodePages[] = {
    {"ja", 932},  {"ko", 949},  {"th", 874},  {"vi", 1258}, {"ru", 1251}, {"uk", 1251},
    {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251}, {"pl", 1250}, {"cs", 1250},
    {"sk", 1250}, {"hu", 1250}, {"hr", 1250}, {"sl", 1250}, {"ro", 1250}, {"sq", 1250},
    {"bs", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"ar", 1256},
    {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257},
};

#ifndef _WIN32
// The name of the user's LC_CTYPE locale. The program's own locale is left as it was; when the
// user's locale is not installed, its name still tells the language, so it is taken from the
// environment as setlocale would have.
std::string UserCtypeLocaleName() {
    // Copied into a string because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::string name;
    // The empty name switches the program to the user's locale. The LC_CTYPE name has to be copied
    // before the old locale is restored below.
    if (std::setlocale(LC_ALL, ""))
        name = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_ALL, saved.c_str());
    if (!name.empty())
        return name;
    // This is the order of precedence in POSIX; a variable set to nothing counts as unset.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}
#endif

} // namespace

// "zh_TW.UTF-8" splits into "zh" and "TW" and gives 950; "zh" alone gives 936. The codeset is
// ignored, so "ru_RU.UTF-8" still gives 1251.
unsigned CodePageForLocale(std::string_view localeName) {
    // language[_territory][.codeset][@modifier]
    const std::size_t languageEnd = std::min(localeName.find_first_of("_.@"), localeName.size());
    const std::string_view language = localeName.substr(0, languageEnd);
    std::string_view territory;
    if (languageEnd < localeName.size() && localeName[languageEnd] == '_') {
        territory = localeName.substr(languageEnd + 1);
        territory = territory.substr(0, territory.find_first_of(".@"));
    }
    if (EqualsIgnoringAsciiCase(language, "zh")) {
        const bool traditional = EqualsIgnoringAsciiCase(territory, "TW") ||
                                 EqualsIgnoringAsciiCase(territory, "HK") ||
                                 EqualsIgnoringAsciiCase(territory, "MO");
        return traditional ? 950 : 936;
    }
    for (const LanguageCodePage& entry : LanguageCodePages) {
        if (EqualsIgnoringAsciiCase(language, entry.language))
            return entry.codePage;
    }
    // Reached by names such as "C" and "en_US", whose language is not in the table.
    return 1252;
}

unsigned SystemCodePage() {
#ifdef _WIN32
    static const unsigned codePage = GetACP();
#else
    // A static local is initialised once, even with several threads calling, so the locale is
    // switched a single time and later changes to it go unnoticed.
    static const unsigned codePage = CodePageForLocale(UserCtypeLocaleName());
#endif
    return codePage;
}

std::string SystemDefaultEncoding() {
    // Only GetACP can return 65001, as CodePageForLocale has no such result; elsewhere the name
    // therefore starts with "cp".
    static const std::string name =
        SystemCodePage() == 65001 ? "utf8" : "cp" + std::to_string(SystemCodePage());
    return name;
}
