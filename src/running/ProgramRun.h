#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A program running in an emulator: its output as it comes, and one closing line when it ends.
class ProgramRun : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Ends the emulator and all it started (TERM, then KILL); the run then ends with "已停止。".
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

protected:
    // Adds an emulator's error output to what is kept of it for the closing line: its last
    // 16 KiB, enough for the message and bounded whatever the emulator writes.
    static void keepErrors(QByteArray& kept, const QByteArray& more) {
        constexpr qsizetype MaxErrorBytes = 16 * 1024;
        kept += more;
        if (kept.size() > MaxErrorBytes)
            kept = kept.right(MaxErrorBytes);
    }

signals:
    // Bytes the program wrote to its output, as they came.
    void output(const QByteArray& bytes);
    // The run is over: how it ended, as the output panel's last line says it.
    void ended(const QString& closingLine);
};
