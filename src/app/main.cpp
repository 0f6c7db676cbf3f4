#include "platform/ErrorReport.h"
#include "mainwindow/Unit1.h"
#include "settings/config.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    // Scale at the screen's exact density, as the windows were laid out for.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    // The interface is Chinese whatever the locale, so Qt's own texts (dialog buttons, file
    // dialogs) are too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    try {
        OpenSettings();
    } catch (const std::exception& error) {
        // The program goes on; the store refuses to overwrite a file it could not read.
        ReportError(nullptr, QString::fromUtf8(error.what()));
    }
    TForm1 form;
    form.show();
    return app.exec();
}
