#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>

#include <functional>

class QDockWidget;
class QMainWindow;

// The sizes of the window's docks: each opens at the size the user last gave it (the settings'
// PanelSizes), else at the size its first-size function gives for the window as it is then.
// The size a dock has when it is hidden, or when the window closes, is the one remembered.
class DockSizes : public QObject {
    Q_OBJECT
public:
    explicit DockSizes(QMainWindow& window);

    void add(QDockWidget* dock, std::function<QSize()> firstSize);
    // The sizes of the docks shown now: the window is closing.
    void remember();

private:
    void place(QDockWidget* dock);
    void keep(const QDockWidget* dock);

    QMainWindow& m_window;
    QHash<const QDockWidget*, std::function<QSize()>> m_firstSizes;
    QSet<const QDockWidget*> m_placed; // sized since it was first shown
};
