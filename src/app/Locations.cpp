/*
 * Builds the paths of the settings file and the syntax rules, preferring the current folder; only
 * the settings lookup checks that a file exists.
 */
#include "app/Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString SettingsName = QStringLiteral("vexlo2.ini");
const QString SyntaxName = QStringLiteral("asm8086.xml");

} // namespace

QString SettingsFile() {
    const QFileInfo portable(SettingsName);
    if (portable.exists())
        return portable.absoluteFilePath();
    // This folder depends on the application name, so NameApplication must have run before.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(SettingsName);
}

QStringList SyntaxFiles() {
    const QDir binary(QCoreApplication::applicationDirPath());
    return {
        QFileInfo(SyntaxName).absoluteFilePath(), binary.filePath(SyntaxName),
        QDir::cleanPath(binary.filePath(QStringLiteral(VEXLO_DATA_FROM_BINARY "/") + SyntaxName))};
}
