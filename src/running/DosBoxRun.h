#pragma once

#include "platform/ProcessGroup.h"
#include "running/ProgramRun.h"
#include "running/RunFolder.h"

#include <QProcess>
#include <QSocketNotifier>

#include <optional>

// A .COM program running in DOSBox, in DOSBox's own window (DosBoxArguments). What the program
// prints through DOS is redirected into a pipe in the private folder (RunFolder) and handed on
// as its output while it runs, so that nothing of it is kept on disk: a program that prints
// without end waits while the pipe is full instead of filling the disk. What it writes to the
// screen directly shows only in DOSBox's window. Destroying the run ends DOSBox and removes the
// folder; DOSBox also ends with the program (ProcessGroup). A debugged run is DOSBox's
// debugger's, which takes its keys and commands on DOSBox's standard input (DosBoxConsole).
class DosBoxRun : public ProgramRun {
    Q_OBJECT
public:
    explicit DosBoxRun(QObject* parent = nullptr);
    ~DosBoxRun() override;

    // Runs programFile with the DOSBox executable emulator, sourceFolder as drive C:, under
    // its debugger when debugged. False, with the reason, when the folder or its pipe cannot
    // be made or DOSBox cannot be started.
    bool start(const QString& emulator, const QString& programFile, const QString& sourceFolder,
               QString* error, bool debugged = false);

    void stop() override;
    bool isRunning() const override;
    qint64 processId() const { return m_process.processId(); }
    // DOSBox's process: a debugged run's engine writes to its standard input.
    QProcess& process() { return m_process; }
    QString folder() const { return m_folder.path(); }

private:
    // Opens the pipe DOSBox writes the output into.
    bool openOutput(QString* error);
    // Opens a pseudo-terminal instead, for a debugged run (see DosBoxRun.cpp).
    bool openTerminalOutput(QString* error);
    // What waits in the pipe, at most ReadBytes of it; empty when nothing does.
    QByteArray readOutput();
    void takeOutput();
    void onFinished();

    RunFolder m_folder;
    QProcess m_process;
    ProcessGroup m_group;
    int m_output = -1;
    int m_terminal = -1; // a debugged run's terminal end, held open as the pipe is
    std::optional<QSocketNotifier> m_outputReady;
    bool m_stopped = false;
    QByteArray m_errors;
};
