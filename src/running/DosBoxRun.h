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
// folder; DOSBox also ends with the program (ProcessGroup).
class DosBoxRun : public ProgramRun {
    Q_OBJECT
public:
    explicit DosBoxRun(QObject* parent = nullptr);
    ~DosBoxRun() override;

    // Runs programFile with the DOSBox executable emulator, sourceFolder as drive C:. False,
    // with the reason, when the folder or its pipe cannot be made or DOSBox cannot be started.
    bool start(const QString& emulator, const QString& programFile, const QString& sourceFolder,
               QString* error);

    void stop() override;
    bool isRunning() const override;
    qint64 processId() const { return m_process.processId(); }
    QString folder() const { return m_folder.path(); }

private:
    // Opens the pipe DOSBox writes the output into.
    bool openOutput(QString* error);
    // What waits in the pipe, at most ReadBytes of it; empty when nothing does.
    QByteArray readOutput();
    void takeOutput();
    void onFinished();

    RunFolder m_folder;
    QProcess m_process;
    ProcessGroup m_group;
    int m_output = -1;
    std::optional<QSocketNotifier> m_outputReady;
    bool m_stopped = false;
    QByteArray m_errors;
};
