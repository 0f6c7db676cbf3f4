/*
 * Lists the page mappings of the stopped machine and, above them, explains how one typed linear
 * address is translated. A change of the memory source rebuilds the table through refresh, which
 * finishes with showWalk; Return in the field runs showWalk alone and leaves the table as it is.
 * The label carries walks, notices and read errors alike, so the order of the early returns
 * decides which text stays. A stop that comes while the dock is hidden is held in m_stale until it
 * is in view.
 */
#include "debugging/PageTablesDock.h"

#include "debugging/MemoryAddress.h"
#include "debugging/MemorySource.h"
#include "debugging/PageText.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

PageTablesDock::PageTablesDock(MemorySource& memory, QWidget* parent)
    : QDockWidget(QStringLiteral("页表"), parent), m_memory(memory), m_address(new QLineEdit),
      m_walk(new QLabel), m_view(new QTreeWidget) {
    setObjectName(QStringLiteral("PageTablesDock"));
    m_address->setObjectName(QStringLiteral("PageAddress"));
    m_address->setPlaceholderText(QStringLiteral("线性地址，如 400000h"));
    m_walk->setObjectName(QStringLiteral("PageWalk"));
    m_walk->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_walk->setWordWrap(true);
    m_view->setObjectName(QStringLiteral("PageView"));
    m_view->setHeaderLabels(PageColumnNames());
    m_view->setRootIsDecorated(false);
    // Equal row heights spare Qt measuring the rows one by one, which tells in a long table.
    m_view->setUniformRowHeights(true);
    m_view->header()->setStretchLastSection(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_view->setFont(fixed);
    m_walk->setFont(fixed);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(m_address);
    column->addWidget(m_walk);
    column->addWidget(m_view, 1);
    auto* body = new QWidget;
    body->setLayout(column);
    setWidget(body);

    connect(m_address, &QLineEdit::returnPressed, this, &PageTablesDock::showWalk);
    connect(&m_memory, &MemorySource::changed, this, &PageTablesDock::onChanged);
    // A dock behind another's tab stays visible to isVisible(); this signal tells its tab too.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool inView) {
        m_inView = inView;
        if (inView && m_stale) {
            m_stale = false;
            refresh();
        }
    });
}

void PageTablesDock::onChanged() {
    if (!m_memory.available()) {
        // Nothing is left to catch up on once the stop is over, so coming into view later must not
        // trigger a read.
        m_stale = false;
        m_view->clear();
        m_walk->clear();
        return;
    }
    m_stale = !m_inView;
    if (!m_stale)
        refresh();
}

void PageTablesDock::refresh() {
    if (!m_memory.available())
        return;
    // Cleared before reading, so that with paging off or after a failed read no mappings of an
    // earlier stop remain.
    m_view->clear();
    const MachineState& state = m_memory.machine();
    const MemoryReader physical = [this](std::uint32_t at, std::uint32_t size) {
        return m_memory.readPhysical(at, size);
    };
    try {
        if (!state.paging()) {
            m_walk->setText(QStringLiteral("分页未开启（CR0.PG=0）：线性地址就是物理地址。"));
            return;
        }
        QList<QTreeWidgetItem*> items;
        for (const PageRange& range : PageMappings(state, physical))
            items << new QTreeWidgetItem(PageRangeColumns(range));
        // Added in one go, and before the columns are measured, since their widths come from the
        // contents.
        m_view->addTopLevelItems(items);
        // The last column is left out because the header stretches it over the remaining width.
        for (int c = 0; c + 1 < m_view->columnCount(); ++c)
            m_view->resizeColumnToContents(c);
    } catch (const std::runtime_error& error) {
        m_walk->setText(QString::fromStdString(error.what()));
        // Returns without the walk, which would replace the reason just put in the label.
        return;
    }
    showWalk();
}

void PageTablesDock::showWalk() {
    if (!m_memory.available())
        return;
    const MachineState& state = m_memory.machine();
    // Return can arrive with paging off; leaving here keeps the notice that refresh wrote.
    if (!state.paging())
        return;
    const auto address = ParseMemoryAddress(m_address->text(), m_memory.programs(), state);
    // A blank field is tested before the parse result, as it would otherwise be reported as a bad
    // address. It shows the directory's place instead: a CR3 of 00101018 gives 00101000, the low
    // 12 bits being no part of the address.
    if (m_address->text().trimmed().isEmpty()) {
        m_walk->setText(QStringLiteral("CR3 = %1：页目录在物理地址 %2")
                            .arg(state.control[3], 8, 16, QLatin1Char('0'))
                            .arg(state.control[3] & 0xFFFFF000, 8, 16, QLatin1Char('0'))
                            .toUpper());
        return;
    }
    // Forms with a colon or a leading p are turned away here, while a program's label passes
    // because it parses to a linear address.
    if (!address || address->space != AddressSpace::Linear) {
        m_walk->setText(QStringLiteral("不是线性地址：%1").arg(m_address->text()));
        return;
    }
    try {
        const PageWalk walk =
            WalkPage(state, address->offset, [this](std::uint32_t at, std::uint32_t n) {
                return m_memory.readPhysical(at, n);
            });
        m_walk->setText(PageWalkText(state, address->offset, walk));
    } catch (const std::runtime_error& error) {
        // A failed read in the walk replaces the label's text alone; the table already listed
        // stays.
        m_walk->setText(QString::fromStdString(error.what()));
    }
}
