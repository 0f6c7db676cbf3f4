#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a logout, a shutdown, `kill`), SIGHUP (the terminal went away) and SIGINT (Ctrl+C)
// end the program through the window, which keeps what is unsaved and remembers the open files,
// instead of on the spot. The handler is in place from construction; the event loop reads what
// it wrote, so a signal that came before anyone listened is still received. Qt has no portable
// way to wait for a signal: its handler may only write to a pipe, which the event loop then
// reads.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();

private:
    QSocketNotifier* m_notifier = nullptr;
};
