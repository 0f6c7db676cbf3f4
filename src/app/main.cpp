#include "app/CommandLine.h"
#include "app/CommandRun.h"
#include "app/Locations.h"
#include "app/QtTexts.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"
#include "documents/RecoverySession.h"
#include "mainwindow/Unit1.h"
#include "platform/ErrorReport.h"
#include "running/RunFolder.h"
#include "settings/Config.h"

#include <QApplication>
#include <QDir>
#include <QTranslator>

#include <exception>
#include <optional>

int main(int argc, char* argv[]) {
    AnswerInformationRequests(argc, argv);
    if (const std::optional<int> status = RunWithoutWindow(argc, argv))
        return *status;
    // Scale at the screen's exact density, as the windows were laid out for.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    // Before anything that takes time: a signal during the start-up is taken once it is over.
    TerminationSignal termination;
    NameApplication();
    QTranslator qtTexts;
    LoadQtTexts(qtTexts);
    const QStringList files = FilesToOpen();

    const QString settingsFile = SettingsFile();
    SingleInstance instance(settingsFile);
    if (instance.handOver(files))
        return 0;
    // What runs that ended with their program (kill -9, a crash) left in the temporary folder.
    RemoveAbandonedRunFolders(QDir::tempPath());
    try {
        OpenSettings(settingsFile.toStdU16String());
    } catch (const std::exception& error) {
        // The program goes on; the store refuses to overwrite a file it could not read.
        ReportError(nullptr, QString::fromUtf8(error.what()));
    }
    TForm1 form(nullptr, SyntaxFiles(), HintFiles());
    form.ReferenceFiles = ReferenceFiles();
    QObject::connect(&termination, &TerminationSignal::received, &form,
                     [&form] { form.EndWithoutAsking(); });
    form.MayRemember = [&instance] {
        return !instance.superseded();
    };
    form.show();
    const QString recovery = DefaultRecoveryRoot();
    form.StartRecovery(recovery);
    instance.serve(
        [&form](const QStringList& handed) {
            form.OpenFiles(handed);
            form.raise();
            form.activateWindow();
        },
        [&form] { return !form.IsClosing(); });
    form.OfferRecovery(recovery);
    form.OpenFiles(files);
    // A signal during the start-up ended the window before the event loop ran.
    if (form.HasEnded())
        return 0;
    return app.exec();
}
