#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a logout, a shutdown, `kill`) closes the window the way its close box does, so
// that the open files are remembered, instead of ending the program on the spot. Qt has no
// portable way to wait for a signal: its handler may only write to a pipe, which the event loop
// then reads.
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
