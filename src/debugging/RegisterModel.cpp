/*
 * Serves a two-level tree, groups above their registers, out of one vector that show() replaces at
 * each stop. An index holds no pointer into that vector, only a number naming its group, so the
 * indexes a view keeps still fit after a swap for groups of the same shape. Where the shape
 * differs, the swap is wrapped in a model reset instead. index(), parent() and rowCount() share
 * this numbering and have to change together.
 */
#include "debugging/RegisterModel.h"

RegisterModel::RegisterModel(QObject* parent) : QAbstractItemModel(parent) {}

void RegisterModel::show(const MachineState& now, const MachineState& before) {
    std::vector<RegisterGroup> groups = RegisterGroups(now, before);
    // Compares group names and row counts but not row names: AX turning into EAX keeps the shape,
    // while going from real to protected mode (3 groups to 5) does not.
    const auto sameShape = [&groups, this] {
        if (groups.size() != m_groups.size())
            return false;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].name != m_groups[i].name ||
                groups[i].rows.size() != m_groups[i].rows.size())
                return false;
        return true;
    };
    if (!sameShape()) {
        beginResetModel();
        m_groups = std::move(groups);
        endResetModel();
        return;
    }
    m_groups = std::move(groups);
    // Both columns are announced, since a name may have changed along with its value.
    // RegisterGroups leaves no group without rows, so the last row is a valid index.
    for (int group = 0; group < static_cast<int>(m_groups.size()); ++group) {
        const QModelIndex parent = index(group, 0);
        emit dataChanged(index(0, 0, parent),
                         index(rowCount(parent) - 1, columnCount(parent) - 1, parent));
    }
}

void RegisterModel::clear() {
    beginResetModel();
    m_groups.clear();
    endResetModel();
}

QModelIndex RegisterModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, GroupId);
    // A register in group 2 gets 3, and parent() takes the 1 off again.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex RegisterModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == GroupId)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, GroupId);
}

int RegisterModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(m_groups.size());
    // Only column 0 of a group has children, which matches the column that parent() gives.
    if (parent.internalId() != GroupId || parent.column() != 0)
        return 0;
    return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())].rows.size());
}

int RegisterModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A group answers nothing for ChangedRole, which reads as false, so it is never marked.
    if (index.internalId() == GroupId) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return m_groups[static_cast<std::size_t>(index.row())].name;
        return {};
    }
    const RegisterRow& row = m_groups[static_cast<std::size_t>(index.internalId() - 1)]
                                 .rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? row.name : row.value;
    if (role == ChangedRole)
        return row.changed;
    if (role == Qt::ToolTipRole && !row.tip.isEmpty())
        return row.tip;
    return {};
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("名称") : QStringLiteral("值");
}
