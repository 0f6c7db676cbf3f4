#pragma once

#include <QString>

#include <filesystem>
#include <string>

// An emulator as it can be started: the configured path (blanks and one pair of quotes around it
// removed, a relative path with a folder taken against startupFolder) when one is set, else the
// default program found on PATH. Empty when the configured file is not an executable, or the
// default is not on PATH.
QString FindEmulator(const std::string& configured, const QString& defaultProgram,
                     const std::filesystem::path& startupFolder);

// The emulators found by default, and the Debian packages that hold them.
inline const QString QemuProgram = QStringLiteral("qemu-system-i386");
inline const QString QemuPackage = QStringLiteral("qemu-system-x86");
inline const QString DosBoxProgram = QStringLiteral("dosbox");
inline const QString DosBoxPackage = QStringLiteral("dosbox");
// DOSBox built with its debugger, which debugs DOS programs.
inline const QString DosBoxDebugProgram = QStringLiteral("dosbox-debug");
inline const QString DosBoxDebugPackage = QStringLiteral("dosbox-debug");

// The message for an emulator that cannot be found, named by its configured path or else its
// default program: what to install, or where to set its path.
QString MissingEmulatorText(const std::string& configured, const QString& defaultProgram,
                            const QString& package);
