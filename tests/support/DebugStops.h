#pragma once

#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "mainwindow/Unit1.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

// Runs one of the window's commands and waits for the stop it ends with: a stop told after the
// command, not the one the machine stood at before. Bounded for a loaded machine, never a measure
// of speed; when no stop comes, the status bar and the output panel say why.
inline bool StopsAfter(TForm1& form, void (TForm1::*command)()) {
    constexpr int BoundMs = 30000;
    QSignalSpy changes(&form.Debugging->debugger(), &Debugger::stateChanged);
    (form.*command)();
    const bool stopped = QTest::qWaitFor(
        [&] { return !changes.isEmpty() && form.Debugging->debugger().isStopped(); }, BoundMs);
    if (!stopped)
        qWarning("no stop; status: %s; output:\n%s", qPrintable(form.StatusPanels[4]->text()),
                 qPrintable(form.Memo1->toPlainText()));
    return stopped;
}
