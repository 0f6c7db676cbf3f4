#pragma once

#include <QByteArray>
#include <QString>

// The program a suite starts: the one built beside it (VEXLO_BINARY, defined by the suite), or
// the one VEXLO_TEST_BINARY names: the sanitized build, for the suite's sanitized run, or a build
// of other sources (the code before a fix, say).
inline QString ProgramUnderTest() {
    const QByteArray other = qgetenv("VEXLO_TEST_BINARY");
    return other.isEmpty() ? QStringLiteral(VEXLO_BINARY) : QString::fromLocal8Bit(other);
}
