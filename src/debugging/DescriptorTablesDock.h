#pragma once

#include "debugging/ListingMap.h"

#include <QDockWidget>

class MemorySource;
class QTabWidget;
class QTreeWidget;

// 描述符表: the GDT, the LDT and the IDT (in real mode the interrupt vector table), a tab each,
// entry by entry; the entries a register holds in bold on a tinted row, those the processor
// would refuse in red, each with the line that wrote it. Read at every stop while in view, and
// when it comes into view after a stop (shown, or its tab chosen where it shares a place);
// empty while no program is stopped.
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
    void refresh();

    MemorySource& m_memory;
    QTabWidget* m_tabs;
    bool m_inView = false;
    bool m_stale = false; // stopped again while out of view
};
