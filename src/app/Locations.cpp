#include "app/Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSettingsName = QStringLiteral("vexlo2.ini");
const QString kSyntaxName = QStringLiteral("asm8086.xml");

} // namespace

QString SettingsFile() {
    const QFileInfo portable(kSettingsName);
    if (portable.exists())
        return portable.absoluteFilePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(kSettingsName);
}

QStringList SyntaxFiles() {
    const QDir binary(QCoreApplication::applicationDirPath());
    return {
        QFileInfo(kSyntaxName).absoluteFilePath(), binary.filePath(kSyntaxName),
        QDir::cleanPath(binary.filePath(QStringLiteral(VEXLO_DATA_FROM_BINARY "/") + kSyntaxName))};
}
