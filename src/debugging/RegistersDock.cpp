#include "debugging/RegistersDock.h"

#include "debugging/RegisterModel.h"
#include "reference/FlagMeaning.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>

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
    // A new set of groups (the first stop, a change of mode) comes unfolded.
    connect(marks, &QAbstractItemModel::modelReset, m_view, [this] {
        m_view->expandAll();
        m_view->resizeColumnToContents(0);
    });
    setWidget(m_view);
}
