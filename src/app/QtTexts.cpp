/*
 * Installs Qt's Chinese catalogue only if it loads; otherwise Qt's texts stay untranslated.
 */
#include "app/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void LoadQtTexts(QTranslator& texts) {
    if (texts.load(QStringLiteral("qtbase_zh_CN"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&texts);
}
