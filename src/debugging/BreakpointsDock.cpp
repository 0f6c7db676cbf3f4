/*
 * Shows the breakpoint model as a table in a dock, with buttons and a context menu to add, enable,
 * disable and delete entries. The dock keeps no copy of the breakpoints: its actions read the
 * selected rows when they are triggered and pass them to the model. Signals of the model and of
 * the selection lead back to showState, which enables just the actions that have something to work
 * on.
 */
#include "debugging/BreakpointsDock.h"

#include "debugging/BreakpointDialog.h"
#include "debugging/BreakpointModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// The widgets are children of the dock, so Qt deletes them with it; the layout below moves the
// table and the buttons under the page, which belongs to the dock too.
BreakpointsDock::BreakpointsDock(BreakpointModel& model, QWidget* parent)
    : QDockWidget(QStringLiteral("断点"), parent), m_model(model), m_view(new QTableView(this)),
      m_menu(new QMenu(this)), m_add(new QPushButton(QStringLiteral("添加…"), this)),
      m_delete(new QPushButton(QStringLiteral("删除"), this)),
      m_deleteAll(new QPushButton(QStringLiteral("全部删除"), this)) {
    setObjectName(QStringLiteral("BreakpointsDock"));
    m_view->setObjectName(QStringLiteral("BreakpointView"));
    // Has to come before the column modes and the selectionModel() connection below: the columns
    // exist only once the model is set, and setting a model gives the view a new selection model.
    m_view->setModel(&m_model);
    // selectedRows() reports only rows selected across all columns, so selecting single cells
    // would leave the actions with nothing.
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The place and the condition take the width the short columns leave.
    QHeaderView* header = m_view->horizontalHeader();
    // Sets the mode of all columns, so the two stretched ones must be set after it.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(BreakpointModel::PlaceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(BreakpointModel::ConditionColumn, QHeaderView::Stretch);
    m_view->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    m_add->setObjectName(QStringLiteral("BreakpointAdd"));
    m_delete->setObjectName(QStringLiteral("BreakpointDelete"));
    m_deleteAll->setObjectName(QStringLiteral("BreakpointDeleteAll"));
    connect(m_add, &QPushButton::clicked, this, &BreakpointsDock::addBreakpoint);
    connect(m_delete, &QPushButton::clicked, this, &BreakpointsDock::deleteSelected);
    connect(m_deleteAll, &QPushButton::clicked, &m_model, &BreakpointModel::removeAll);

    m_menu->setObjectName(QStringLiteral("BreakpointMenu"));
    m_menu->addAction(QStringLiteral("添加…"), this, &BreakpointsDock::addBreakpoint);
    m_menu->addSeparator();
    // The selection is read when the item is chosen, not when the menu is built.
    m_enableItem = m_menu->addAction(QStringLiteral("启用"), this,
                                     [this] { m_model.enable(selectedRows(), true); });
    m_disableItem = m_menu->addAction(QStringLiteral("禁用"), this,
                                      [this] { m_model.enable(selectedRows(), false); });
    m_menu->addSeparator();
    m_deleteItem =
        m_menu->addAction(QStringLiteral("删除"), this, &BreakpointsDock::deleteSelected);
    m_deleteAllItem =
        m_menu->addAction(QStringLiteral("全部删除"), &m_model, &BreakpointModel::removeAll);
    // A table reports the position in its viewport's coordinates; mapping it from the view itself
    // would shift the menu by the header's height.
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_view->viewport()->mapToGlobal(at)); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_deleteAll);
    buttons->addStretch();
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    setWidget(page);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BreakpointsDock::showState);
    // A reset clears the selection without selectionChanged, so the buttons would stay enabled if
    // only the selection were followed. Rows coming and going also decide whether there is
    // anything to delete at all.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &BreakpointsDock::showState);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &BreakpointsDock::showState);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &BreakpointsDock::showState);
    // No signal has come yet, so the first state is set by hand.
    showState();
}

QSize BreakpointsDock::sizeHint() const {
    // Wide enough for a watch's range and a short condition beside the short columns.
    const QFontMetrics metrics(m_view->font());
    // The sample text is measured in the view's font, with some characters' width and the frame
    // added; the base class's hint is used where it is wider.
    const int width = metrics.horizontalAdvance(QStringLiteral(
                          "启用 编号 监视写入 物理 000B8000–000B809F（160 字节） ax == 5 命中")) +
                      12 * metrics.averageCharWidth() + 2 * m_view->frameWidth();
    return QSize(std::max(width, QDockWidget::sizeHint().width()),
                 QDockWidget::sizeHint().height());
}

void BreakpointsDock::addBreakpoint() {
    BreakpointDialog dialog(this);
    // exec() returns once the dialog is closed, and the breakpoint is read while the dialog still
    // exists; cancelling leaves the model as it is.
    if (dialog.exec() == QDialog::Accepted)
        m_model.add(dialog.breakpoint());
}

void BreakpointsDock::deleteSelected() {
    // Del gets here even while the delete button is disabled, and the model is then given an empty
    // list.
    m_model.remove(selectedRows());
}

std::vector<int> BreakpointsDock::selectedRows() const {
    std::vector<int> rows;
    // The rows come in the selection's order, which need not be from top to bottom.
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

void BreakpointsDock::showState() {
    const bool selected = m_view->selectionModel()->hasSelection();
    const bool any = m_model.rowCount() > 0;
    // Each button and its menu item are switched together, so that both ways to an action agree.
    m_delete->setEnabled(selected);
    m_deleteItem->setEnabled(selected);
    m_enableItem->setEnabled(selected);
    m_disableItem->setEnabled(selected);
    m_deleteAll->setEnabled(any);
    m_deleteAllItem->setEnabled(any);
}

bool BreakpointsDock::eventFilter(QObject* watched, QEvent* event) {
    // Del deletes the selected rows, where no condition is being edited (the editor is a child
    // of the view and gets its own keys).
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        deleteSelected();
        // The key is used up here; the view does not see it.
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}
