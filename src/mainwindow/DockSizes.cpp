#include "mainwindow/DockSizes.h"

#include "settings/Config.h"
#include "settings/PanelSizes.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTabBar>
#include <QTimer>

namespace {

// The place a dock takes in the window's layout, which resizeDocks() sets: the dock itself and,
// where it shares its place with others as tabs, the tab bar that picks one of them. Asked as
// the window hides too, when the bar is hidden already: its tabs still say whose it is.
QSize PlaceOf(const QMainWindow& window, const QDockWidget* dock) {
    const QSize place = dock->size();
    for (const QTabBar* bar : window.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->count() < 2)
            continue;
        for (int tab = 0; tab < bar->count(); ++tab)
            if (bar->tabText(tab) == dock->windowTitle())
                return place + QSize(0, bar->height());
    }
    return place;
}

} // namespace

DockSizes::DockSizes(QMainWindow& window) : QObject(&window), m_window(window) {}

void DockSizes::add(QDockWidget* dock, std::function<QSize()> firstSize) {
    m_firstSizes.insert(dock, std::move(firstSize));
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
        if (!visible)
            keep(dock);
        else if (!m_placed.contains(dock))
            // Once the layout has made room for it: the sizes are the layout's to share out.
            QTimer::singleShot(0, this, [this, dock] { place(dock); });
    });
}

void DockSizes::place(QDockWidget* dock) {
    if (m_placed.contains(dock) || !dock->isVisible() || dock->isFloating())
        return;
    m_placed.insert(dock);
    const QSize size =
        PanelSizesFrom(GetPanelSizes()).value(dock->objectName(), m_firstSizes.value(dock)());
    m_window.resizeDocks({dock}, {size.width()}, Qt::Horizontal);
    m_window.resizeDocks({dock}, {size.height()}, Qt::Vertical);
}

void DockSizes::keep(const QDockWidget* dock) {
    if (!m_placed.contains(dock) || dock->isFloating())
        return;
    QMap<QString, QSize> sizes = PanelSizesFrom(GetPanelSizes());
    const QSize place = PlaceOf(m_window, dock);
    if (sizes.value(dock->objectName()) == place)
        return;
    sizes.insert(dock->objectName(), place);
    try {
        SetPanelSizes(PanelSizesText(sizes));
    } catch (const SettingsError&) {
        // The settings file has told its fault at start or at its first write; a panel's size
        // is not worth a message of its own each time it is hidden.
    }
}

void DockSizes::remember() {
    for (auto dock = m_firstSizes.keyBegin(); dock != m_firstSizes.keyEnd(); ++dock)
        if ((*dock)->isVisible())
            keep(*dock);
}
