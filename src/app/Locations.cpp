/*
 * Works out where the settings and data files may lie without opening any of them. The data lists
 * need the application object for the executable's folder, and the settings path needs the
 * application's name.
 */
#include "app/Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString SettingsName = QStringLiteral("vexlo2.ini");
const QString SyntaxName = QStringLiteral("asm8086.xml");
const QString ReferenceName = QStringLiteral("x86-reference.txt");
const QString HintsName = QStringLiteral("nasm-hints.txt");

// A data file in the start-up folder, beside the executable, then in the installed data folder.
QStringList DataFiles(const QString& name) {
    const QDir binary(QCoreApplication::applicationDirPath());
    // None of the three is tested for existence; that is left to the caller. Started in /w with
    // the executable in /opt/bin, the first two are /w/name and /opt/bin/name.
    return {QFileInfo(name).absoluteFilePath(), binary.filePath(name),
            QDir::cleanPath(binary.filePath(QStringLiteral(VEXLO_DATA_FROM_BINARY "/") + name))};
}

} // namespace

QString SettingsFile() {
    const QFileInfo portable(SettingsName);
    if (portable.exists())
        return portable.absoluteFilePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(SettingsName);
}

QStringList SyntaxFiles() {
    return DataFiles(SyntaxName);
}

QStringList ReferenceFiles() {
    return DataFiles(ReferenceName);
}

QStringList HintFiles() {
    return DataFiles(HintsName);
}
