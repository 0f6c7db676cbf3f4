#pragma once

#include "platform/files/TextFile.h"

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
    static bool AnyActive() { return active_ > 0; }

private:
    void show();

    QPointer<QStatusBar> statusBar_;
    std::vector<QPointer<QWidget>> blocked_;
    std::vector<QPointer<QWidget>> disabled_;
    std::chrono::milliseconds delay_;
    QElapsedTimer started_;
    QElapsedTimer sincePaint_;
    QPointer<QProgressBar> bar_;
    static int active_;
};

// Hands a file's text on to another sink, showing the read's progress.
class ProgressSink : public TextSink {
public:
    ProgressSink(TextSink& sink, BusyProgress& busy) : sink_(sink), busy_(busy) {}
    void reserve(std::size_t bytes) override { sink_.reserve(bytes); }
    void append(std::string_view utf8) override { sink_.append(utf8); }
    void progress(qint64 done, qint64 total) override { busy_.advance(done, total); }

private:
    TextSink& sink_;
    BusyProgress& busy_;
};
