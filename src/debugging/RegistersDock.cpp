#include "debugging/RegistersDock.h"

#include "debugging/RegisterModel.h"
#include "reference/FlagMeaning.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>

#include <algorithm>

namespace {

// The model tells which registers changed and their names; how they look is the view's.
class ChangedMarks : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // A flag's name says what it means; a register's tip comes from the model.
        if (role == Qt::ToolTipRole && index.column() == 0) {
            const QString meaning = FlagMeaning(QIdentityProxyModel::data(index).toString());
            if (!meaning.isEmpty())
                return meaning;
        }
        if (role != Qt::FontRole && role != Qt::ForegroundRole)
            return QIdentityProxyModel::data(index, role);
        if (!QIdentityProxyModel::data(index, RegisterModel::ChangedRole).toBool())
            return {};
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::red);
        QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        bold.setBold(true);
        return bold;
    }
};

} // namespace

RegistersDock::RegistersDock(RegisterModel& registers, QWidget* parent)
    : QDockWidget(QStringLiteral("寄存器"), parent), m_view(new QTreeView(this)) {
    setObjectName(QStringLiteral("RegistersDock"));
    m_view->setObjectName(QStringLiteral("RegisterView"));
    auto* marks = new ChangedMarks(this);
    marks->setSourceModel(&registers);
    m_view->setModel(marks);
    m_view->header()->setStretchLastSection(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setUniformRowHeights(true);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A new set of groups (the first stop, a change of mode) comes unfolded, as far as it fits.
    connect(marks, &QAbstractItemModel::modelReset, m_view, [this] {
        m_view->expandAll();
        m_view->resizeColumnToContents(0);
        foldToFit();
    });
    setWidget(m_view);
}

// Room for a name (or a group's name below its fold mark) and a 32-bit value, and for every
// row of real mode's groups unfolded: 通用 9, 段 6, 标志 10, with their group rows.
QSize RegistersDock::sizeHint() const {
    constexpr int RealModeRows = 4 + 9 + 6 + 10;
    const QFontMetrics metrics(m_view->font());
    const int margins = 2 * m_view->frameWidth() + 4 * metrics.averageCharWidth();
    const int width = m_view->indentation() + metrics.horizontalAdvance(QStringLiteral("FLAGS")) +
                      metrics.horizontalAdvance(QStringLiteral("00000000")) + margins;
    const int row = std::max(metrics.height(), m_view->sizeHintForRow(0)) + 2;
    const int header = m_view->header()->sizeHint().height();
    return QSize(std::max(width, QDockWidget::sizeHint().width()),
                 header + RealModeRows * row + 2 * m_view->frameWidth());
}

// The flags stay open; the other groups fold, the last first (control, then segments, then the
// general registers), until the rest fits.
void RegistersDock::foldToFit() {
    const QAbstractItemModel* model = m_view->model();
    const int groups = model->rowCount();
    if (groups == 0)
        return;
    const int row = std::max(1, m_view->sizeHintForRow(0));
    const int room = m_view->viewport()->height() / row;
    int rows = groups;
    for (int group = 0; group < groups; ++group)
        rows += model->rowCount(model->index(group, 0));
    for (int group = groups - 2; group >= 0 && rows > room; --group) {
        m_view->collapse(model->index(group, 0));
        rows -= model->rowCount(model->index(group, 0));
    }
}
