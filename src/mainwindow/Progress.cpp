#include "mainwindow/Progress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>

namespace {

// Often enough to look alive, seldom enough that painting costs the work next to nothing.
constexpr qint64 PaintIntervalMs = 50;

} // namespace

int BusyProgress::m_active = 0;

BusyProgress::BusyProgress(QStatusBar* statusBar, std::initializer_list<QWidget*> blocked,
                           std::chrono::milliseconds delay)
    : m_statusBar(statusBar), m_blocked(blocked.begin(), blocked.end()), m_delay(delay) {
    m_started.start();
    ++m_active;
}

BusyProgress::~BusyProgress() {
    --m_active;
    delete m_bar;
    for (const QPointer<QWidget>& widget : m_disabled)
        if (widget)
            widget->setEnabled(true);
}

void BusyProgress::show() {
    for (const QPointer<QWidget>& widget : m_blocked) {
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            m_disabled.push_back(widget);
        }
    }
    m_bar = new QProgressBar(m_statusBar);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setMaximumWidth(200);
    m_bar->setRange(0, 1000);
    m_statusBar->addPermanentWidget(m_bar);
}

void BusyProgress::advance(qint64 done, qint64 total) {
    if (!m_statusBar || m_started.elapsed() < m_delay.count())
        return;
    if (!m_bar)
        show();
    m_bar->setValue(total > 0 ? static_cast<int>(std::min(done, total) * 1000 / total) : 0);
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < PaintIntervalMs)
        return;
    m_sincePaint.start();
    // Painting and the window system's requests go on; the user's input waits for the end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
