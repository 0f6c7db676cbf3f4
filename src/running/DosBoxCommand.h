#pragma once

#include <QString>
#include <QStringList>

// One DOSBox run of a .COM program: the source's folder is drive C: and current, the run's
// private folder drive D:, where the program runs from a copy named DosProgramName and its
// standard output goes to DosOutputName. DOSBox reads the configuration in the private folder
// (DosConfigName, ConfigText) instead of the user's, and closes when the program ends.
// A debugged program is started under the debugger of a DOSBox built with one (its DEBUG
// command), which holds it at its first instruction.
struct DosBoxSetup {
    QString sourceFolder;
    QString folder;
    bool debugged = false;
};

inline const QString DosProgramName = QStringLiteral("PROGRAM.COM");
inline const QString DosOutputName = QStringLiteral("OUTPUT.TXT");
inline const QString DosConfigName = QStringLiteral("dosbox.conf");

// DOSBox's arguments for the setup.
QStringList DosBoxArguments(const DosBoxSetup& setup);
// The configuration written to DosConfigName.
QByteArray DosBoxConfigText();
