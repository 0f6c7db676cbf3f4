#include "running/DosBoxCommand.h"

#include <QDir>

namespace {

// A folder as an argument of DOSBox's MOUNT, which takes a quoted name whole.
QString Quoted(const QString& folder) {
    return QLatin1Char('"') + folder + QLatin1Char('"');
}

} // namespace

QStringList DosBoxArguments(const DosBoxSetup& setup) {
    return {QStringLiteral("-conf"),
            QDir(setup.folder).filePath(DosConfigName),
            QStringLiteral("-c"),
            QStringLiteral("mount c %1").arg(Quoted(setup.sourceFolder)),
            QStringLiteral("-c"),
            QStringLiteral("mount d %1").arg(Quoted(setup.folder)),
            QStringLiteral("-c"),
            QStringLiteral("c:"),
            QStringLiteral("-c"),
            QStringLiteral("%1d:\\%2 > d:\\%3")
                .arg(setup.debugged ? QStringLiteral("debug ") : QString(), DosProgramName,
                     DosOutputName),
            QStringLiteral("-c"),
            QStringLiteral("exit")};
}

QByteArray DosBoxConfigText() {
    // Only what differs from DOSBox's defaults; the rest stays as DOSBox has it.
    return "[sdl]\nfullscreen=false\n[dosbox]\nmachine=svga_s3\n";
}
