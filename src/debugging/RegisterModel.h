#pragma once

#include "debugging/MachineState.h"
#include "debugging/RegisterRows.h"

#include <QAbstractItemModel>

#include <vector>

// The registers at the last stop as a tree for a view: the groups of RegisterGroups at the top,
// their registers under them, in two columns (名称, 值). Empty while nothing is stopped.
class RegisterModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // bool: the register changed since the stop before, for the view to mark it.
    static constexpr int ChangedRole = Qt::UserRole + 1;

    explicit RegisterModel(QObject* parent = nullptr);

    // Every stop of a step lands here: where the groups keep their rows, only the values change
    // (the view keeps its folds and scroll); otherwise the model is reset.
    void show(const MachineState& now, const MachineState& before);
    void clear();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // A register's index carries its group's number plus one; a group's carries 0.
    static constexpr quintptr GroupId = 0;

    std::vector<RegisterGroup> m_groups;
};
