#include "mainwindow/Progress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>

namespace {

// Often enough to look alive, seldom enough that painting costs the work next to nothing.
constexpr qint64 PaintIntervalMs = 50;

} // namespace

int BusyProgress::active_ = 0;

BusyProgress::BusyProgress(QStatusBar* statusBar, std::initializer_list<QWidget*> blocked,
                           std::chrono::milliseconds delay)
    : statusBar_(statusBar), blocked_(blocked.begin(), blocked.end()), delay_(delay) {
    started_.start();
    ++active_;
}

BusyProgress::~BusyProgress() {
    --active_;
    delete bar_;
    for (const QPointer<QWidget>& widget : disabled_)
        if (widget)
            widget->setEnabled(true);
}

void BusyProgress::show() {
    for (const QPointer<QWidget>& widget : blocked_) {
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            disabled_.push_back(widget);
        }
    }
    bar_ = new QProgressBar(statusBar_);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setMaximumWidth(200);
    bar_->setRange(0, 1000);
    statusBar_->addPermanentWidget(bar_);
}

void BusyProgress::advance(qint64 done, qint64 total) {
    if (!statusBar_ || started_.elapsed() < delay_.count())
        return;
    if (!bar_)
        show();
    bar_->setValue(total > 0 ? static_cast<int>(std::min(done, total) * 1000 / total) : 0);
    if (sincePaint_.isValid() && sincePaint_.elapsed() < PaintIntervalMs)
        return;
    sincePaint_.start();
    // Painting and the window system's requests go on; the user's input waits for the end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
