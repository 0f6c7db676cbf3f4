/*
 * Stops the process at the save moment named in the environment, and returns at once for other
 * moments or when none is named.
 */
#include "platform/files/SaveHold.h"

#include <QByteArray>

#include <atomic>
#include <csignal>

void HoldSaveAt(SaveMoment moment) {
    // Read at the first call only; a later change of the variable goes unnoticed.
    static const QByteArray held = qgetenv("VEXLO_TEST_HOLD_SAVE");
    if (held.isEmpty())
        return;
    const char* name = moment == SaveMoment::Marking       ? "marking"
                       : moment == SaveMoment::KeptCopy    ? "kept-copy"
                       : moment == SaveMoment::HalfWritten ? "half-written"
                                                           : "written";
    // Held once: the test that holds it ends the process there.
    static std::atomic_flag stopped;
    if (held == name && !stopped.test_and_set())
        std::raise(SIGSTOP);
}
