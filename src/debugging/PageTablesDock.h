#pragma once

#include <QDockWidget>

class MemorySource;
class QLabel;
class QLineEdit;
class QTreeWidget;

// 页表: with paging on, what the page directory at CR3 maps, as linear ranges → physical with
// their flags; a linear address typed above shows its physical address and the two entries
// used, or the entry that is missing. Read at every stop while in view, and when it comes into
// view after a stop; empty while no program is stopped.
class PageTablesDock : public QDockWidget {
    Q_OBJECT
public:
    // The source must outlive the dock.
    explicit PageTablesDock(MemorySource& memory, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QLabel* walkText() const { return m_walk; }
    QTreeWidget* view() const { return m_view; }

private:
    void onChanged();
    void refresh();
    void showWalk();

    MemorySource& m_memory;
    QLineEdit* m_address;
    QLabel* m_walk;
    QTreeWidget* m_view;
    bool m_inView = false;
    bool m_stale = false; // stopped again while out of view
};
