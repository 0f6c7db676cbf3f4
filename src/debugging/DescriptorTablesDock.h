#pragma once

#include "debugging/ListingMap.h"

#include <QDockWidget>

#include <array>

class MemorySource;
class QTabWidget;
class QTreeWidget;

// 描述符表: the GDT, the LDT and the IDT (in real mode the interrupt vector table), a tab each,
// entry by entry; the entries a register holds in bold on a tinted row, those the processor
// would refuse in red, each with the line that wrote it. The table on top is read at every stop
// while the dock is in view, and a table when it comes into view after a stop (the dock shown,
// its tab or the dock's chosen); empty while no program is stopped.
class DescriptorTablesDock : public QDockWidget {
    Q_OBJECT
public:
    // The source must outlive the dock.
    explicit DescriptorTablesDock(MemorySource& memory, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    // The GDT's, LDT's and IDT's views, in that order.
    QTreeWidget* table(int which) const;

signals:
    // An entry whose bytes are in a program was clicked.
    void lineClicked(const SourceLine& line);

private:
    void onChanged();
    // Reads the table on top, if the stop has not been read for it yet.
    void refresh();
    void clear();

    MemorySource& m_memory;
    QTabWidget* m_tabs;
    bool m_inView = false;
    std::array<bool, 3> m_read{}; // each table read at this stop
};
