#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <chrono>
#include <initializer_list>
#include <vector>

class QProgressBar;
class QStatusBar;
class QWidget;

// Long work on the window's own thread, such as reading or writing a large file. Once it has
// taken longer than the delay, a progress bar shows in the status bar, the window is repainted
// between pieces of the work, and the blocked widgets take no input until the work ends. Input
// is held back as well, so that no command can start inside the work.
class BusyProgress {
public:
    BusyProgress(QStatusBar* statusBar, std::initializer_list<QWidget*> blocked,
                 std::chrono::milliseconds delay);
    ~BusyProgress();
    BusyProgress(const BusyProgress&) = delete;
    BusyProgress& operator=(const BusyProgress&) = delete;

    // Between pieces of the work: done of total.
    void advance(qint64 done, qint64 total);

    // Some long work is under way: the window must not close under it.
    static bool AnyActive() { return m_active > 0; }

private:
    void show();

    QPointer<QStatusBar> m_statusBar;
    std::vector<QPointer<QWidget>> m_blocked;
    std::vector<QPointer<QWidget>> m_disabled;
    std::chrono::milliseconds m_delay;
    QElapsedTimer m_started;
    QElapsedTimer m_sincePaint;
    QPointer<QProgressBar> m_bar;
    static int m_active;
};
