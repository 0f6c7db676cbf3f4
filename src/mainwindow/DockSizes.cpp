#include "mainwindow/DockSizes.h"

#include "settings/Config.h"
#include "settings/PanelSizes.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTimer>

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
    if (sizes.value(dock->objectName()) == dock->size())
        return;
    sizes.insert(dock->objectName(), dock->size());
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
