#pragma once

#include "platform/ProcessGroup.h"
#include "running/ProgramRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

// A .COM program running in DOSBox, in DOSBox's own window (DosBoxArguments). What the program
// prints through DOS is redirected into the private folder and handed on as its output while it
// runs; what it writes to the screen directly shows only in DOSBox's window. Destroying the run
// ends DOSBox and removes the folder.
class DosBoxRun : public ProgramRun {
    Q_OBJECT
public:
    explicit DosBoxRun(QObject* parent = nullptr);
    ~DosBoxRun() override;

    // Runs programFile with the DOSBox executable emulator, sourceFolder as drive C:. False,
    // with the reason, when the folder cannot be made or DOSBox cannot be started.
    bool start(const QString& emulator, const QString& programFile, const QString& sourceFolder,
               QString* error);

    void stop() override;
    bool isRunning() const override;
    qint64 processId() const { return m_process.processId(); }

private:
    void takeOutput();
    void onFinished();

    QTemporaryDir m_folder;
    QProcess m_process;
    ProcessGroup m_group;
    QTimer m_poll;
    qint64 m_outputRead = 0;
    bool m_stopped = false;
    QByteArray m_errors;
};
