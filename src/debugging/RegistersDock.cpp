#include "debugging/RegistersDock.h"

#include "debugging/RegisterRows.h"
#include "reference/FlagMeaning.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidget>

RegistersDock::RegistersDock(QWidget* parent)
    : QDockWidget(QStringLiteral("寄存器"), parent), m_table(new QTableWidget(0, 2, this)) {
    setObjectName(QStringLiteral("RegistersDock"));
    m_table->setObjectName(QStringLiteral("RegisterTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("值")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setWidget(m_table);
}

void RegistersDock::showRegisters(const StubRegisters& now, const StubRegisters& before) {
    const std::vector<RegisterRow> rows = RegisterRows(now, before);
    const int count = static_cast<int>(rows.size());
    // Every stop of a step lands here: the items stay, only their texts and marks change.
    const bool sameRows = m_table->rowCount() == count;
    if (!sameRows)
        m_table->setRowCount(count);
    QFont bold = m_table->font();
    bold.setBold(true);
    for (int i = 0; i < count; ++i) {
        const RegisterRow& row = rows[static_cast<std::size_t>(i)];
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem* item = m_table->item(i, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(i, column, item);
            }
            item->setText(column == 0 ? row.name : row.value);
            // A flag's name says what it means; a register's has nothing to add.
            if (column == 0)
                item->setToolTip(FlagMeaning(row.name));
            item->setData(Qt::FontRole, row.changed ? QVariant(bold) : QVariant());
            item->setData(Qt::ForegroundRole, row.changed ? QVariant(QBrush(Qt::red)) : QVariant());
        }
    }
    if (!sameRows)
        m_table->resizeColumnToContents(0);
}

void RegistersDock::clear() {
    m_table->setRowCount(0);
}
