/*
 * Shows the three descriptor tables in tabs and reads a table only when it is looked at. A change
 * in the memory source marks the tables as unread; refresh then fills the current tab, at once if
 * the dock is in view, otherwise when the dock or the tab comes into view. The tab index ties
 * everything together: it selects the view, the table kind and the flag in m_read.
 */
#include "debugging/DescriptorTablesDock.h"

#include "debugging/DescriptorTable.h"
#include "debugging/MemorySource.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// In the order the constructor adds the tabs, since both are indexed by tab number.
constexpr TableKind Kinds[] = {TableKind::Global, TableKind::Local, TableKind::Interrupt};
// An entry's line, for the click.
constexpr int LineRole = Qt::UserRole + 1;

QTreeWidget* TableView(const QString& name) {
    auto* view = new QTreeWidget;
    view->setObjectName(name);
    view->setHeaderLabels(DescriptorColumnNames());
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->header()->setStretchLastSection(true);
    return view;
}

} // namespace

// Lets a SourceLine travel in a QVariant, as the items' line data does.
Q_DECLARE_METATYPE(SourceLine)

DescriptorTablesDock::DescriptorTablesDock(MemorySource& memory, QWidget* parent)
    : QDockWidget(QStringLiteral("描述符表"), parent), m_memory(memory), m_tabs(new QTabWidget) {
    setObjectName(QStringLiteral("DescriptorTablesDock"));
    m_tabs->setObjectName(QStringLiteral("DescriptorTabs"));
    for (const char* name : {"GdtView", "LdtView", "IdtView"}) {
        QTreeWidget* view = TableView(QString::fromLatin1(name));
        m_tabs->addTab(view, QString::fromLatin1(name).left(3).toUpper());
        connect(view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // Invalid for entries without a source line and for the message row, so clicking those
            // emits nothing.
            const QVariant line = item->data(0, LineRole);
            if (line.isValid())
                emit lineClicked(line.value<SourceLine>());
        });
    }
    setWidget(m_tabs);
    connect(&m_memory, &MemorySource::changed, this, &DescriptorTablesDock::onChanged);
    // A dock behind another's tab stays visible to isVisible(); this signal tells its tab too.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool inView) {
        m_inView = inView;
        if (inView)
            refresh();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_inView)
            refresh();
    });
}

QTreeWidget* DescriptorTablesDock::table(int which) const {
    return static_cast<QTreeWidget*>(m_tabs->widget(which));
}

void DescriptorTablesDock::clear() {
    for (int i = 0; i < m_tabs->count(); ++i)
        table(i)->clear();
}

void DescriptorTablesDock::onChanged() {
    // Reset even when nothing can be read, so that the next stop starts with unread tables.
    m_read = {};
    if (!m_memory.available()) {
        clear();
        return;
    }
    // The third tab's name depends on the processor mode, which may have changed since the last
    // stop.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabText(i, DescriptorTableName(m_memory.machine(), Kinds[i]));
    if (m_inView)
        refresh();
}

void DescriptorTablesDock::refresh() {
    const int i = m_tabs->currentIndex();
    if (!m_memory.available() || i < 0 || m_read[std::size_t(i)])
        return;
    // Set before reading, so a table that turns out unreadable is not tried again on each tab
    // switch, only after the next change.
    m_read[std::size_t(i)] = true;
    const MemoryReader physical = [this](std::uint32_t at, std::uint32_t size) {
        return m_memory.readPhysical(at, size);
    };
    QTreeWidget* view = table(i);
    view->clear();
    const DescriptorTable read =
        ReadDescriptorTable(m_memory.machine(), Kinds[i], physical, m_memory.programs());
    if (!read.unreadable.isEmpty()) {
        auto* item = new QTreeWidgetItem(view);
        // The reason takes the place of the entries, spanning the columns so that it is not cut to
        // the width of the first.
        item->setText(0, read.unreadable);
        item->setFirstColumnSpanned(true);
        return;
    }
    // Items are made without a parent and handed over together; the view owns them from
    // addTopLevelItems on.
    QList<QTreeWidgetItem*> items;
    for (const TableEntry& entry : read.entries) {
        auto* item = new QTreeWidgetItem(DescriptorColumns(read, entry));
        QString tip = DescriptorTip(read, entry);
        // The problem goes first in the tip, above the decoded fields.
        if (!entry.problem.isEmpty())
            tip = entry.problem + QLatin1Char('\n') + tip;
        for (int column = 0; column < item->columnCount(); ++column) {
            item->setToolTip(column, tip);
            if (!entry.users.isEmpty()) {
                QFont bold = view->font();
                bold.setBold(true);
                item->setFont(column, bold);
                item->setBackground(column, view->palette().alternateBase());
            }
            if (!entry.problem.isEmpty())
                item->setForeground(column, QBrush(Qt::red));
        }
        if (entry.line)
            item->setData(0, LineRole, QVariant::fromValue(*entry.line));
        items << item;
    }
    view->addTopLevelItems(items);
    // Leaves out the last column, which stretches to fill the view.
    for (int column = 0; column + 1 < view->columnCount(); ++column)
        view->resizeColumnToContents(column);
}
