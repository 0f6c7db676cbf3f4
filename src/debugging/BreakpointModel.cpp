/*
 * Shows two sources as one table: rows below lineCount() index m_lines, the rows after them
 * m_numbers. m_numbers is only a snapshot of the list's numbers; the entry's contents are looked
 * up in the list whenever they are needed. An edit of an entry goes to the list and comes back
 * through changed() and onListChanged(), which tells the views. An edit of a line changes the
 * model's own copy first and then asks for the same change by a signal.
 */
#include "debugging/BreakpointModel.h"

#include "debugging/BreakpointText.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {

std::vector<int> NumbersOf(const BreakpointList& list) {
    std::vector<int> numbers;
    for (const BreakpointList::Entry& entry : list.entries())
        numbers.push_back(entry.number);
    return numbers;
}

QString LineText(const MarginLine& line) {
    const QString name =
        line.file.isEmpty() ? QStringLiteral("（未保存）") : QFileInfo(line.file).fileName();
    return QStringLiteral("%1:%2").arg(name).arg(line.line + 1);
}

} // namespace

// The snapshot is taken before the first changed(), so entries already in the list have their rows
// from the start.
BreakpointModel::BreakpointModel(BreakpointList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_numbers(NumbersOf(list)) {
    connect(&m_list, &BreakpointList::changed, this, &BreakpointModel::onListChanged);
}

void BreakpointModel::onListChanged() {
    std::vector<int> numbers = NumbersOf(m_list);
    // Other numbers mean that entries came or went. Until the snapshot is replaced here, the rows
    // are still the old ones, and entryAt() gives nullptr for a number already deleted.
    if (numbers != m_numbers) {
        beginResetModel();
        m_numbers = std::move(numbers);
        endResetModel();
        return;
    }
    // Only the entries' rows are told, from the first after the lines. Without entries that range
    // would start past the last row, hence the check.
    if (!m_numbers.empty())
        emit dataChanged(index(lineCount(), 0), index(rowCount() - 1, ColumnCount - 1));
}

void BreakpointModel::setLines(std::vector<MarginLine> lines) {
    // Lines that match what setData() or remove() already left in m_lines end here, with no
    // signal.
    if (lines == m_lines)
        return;
    // Rows count as the same when as many lines belong to the same documents in the same order;
    // their line numbers, paths and enabled states may differ.
    const bool sameRows =
        lines.size() == m_lines.size() && std::equal(lines.begin(), lines.end(), m_lines.begin(),
                                                     [](const MarginLine& a, const MarginLine& b) {
                                                         return a.document == b.document;
                                                     });
    if (!sameRows) {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
        return;
    }
    // Lines moved by an edit, or a breakpoint enabled in its margin: the rows stay, selected.
    m_lines = std::move(lines);
    // At least one row exists here, as two empty vectors are equal and have returned above.
    emit dataChanged(index(0, 0), index(lineCount() - 1, ColumnCount - 1));
}

const MarginLine* BreakpointModel::lineAt(int row) const {
    return row >= 0 && row < lineCount() ? &m_lines[static_cast<std::size_t>(row)] : nullptr;
}

const BreakpointList::Entry* BreakpointModel::entryAt(int row) const {
    // With two lines, row 2 is the list's entry at 0; a negative result is a line's row.
    const int at = row - lineCount();
    if (at < 0 || at >= static_cast<int>(m_numbers.size()))
        return nullptr;
    return m_list.find(m_numbers[static_cast<std::size_t>(at)]);
}

void BreakpointModel::remove(std::vector<int> rows) {
    // From the last, so that the rows before keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // A row given twice would, the second time, delete whichever breakpoint had moved up into its
    // place. Sorting has put equal rows side by side, as unique needs: 1, 3, 3 becomes 3, 1.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (const BreakpointList::Entry* entry = entryAt(row)) {
            // The list emits changed() from within this call, and onListChanged() takes the new
            // numbers before the next row is looked up.
            m_list.remove(entry->number);
        } else if (const MarginLine* found = lineAt(row)) {
            // A copy, since the erase below destroys the element that the signal still has to
            // describe.
            const MarginLine line = *found;
            beginRemoveRows({}, row, row);
            m_lines.erase(m_lines.begin() + row);
            endRemoveRows();
            emit lineRemovalAsked(line);
        }
    }
}

// Goes through setData() so that lines and entries each take their own path; a row outside the
// table gives an invalid index, which setData() turns down.
void BreakpointModel::enable(const std::vector<int>& rows, bool enabled) {
    for (const int row : rows)
        setData(index(row, EnabledColumn), enabled ? Qt::Checked : Qt::Unchecked,
                Qt::CheckStateRole);
}

// Goes through remove() instead of clearing the list, so that each line's removal is asked for as
// well.
void BreakpointModel::removeAll() {
    std::vector<int> rows(static_cast<std::size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        rows[static_cast<std::size_t>(row)] = row;
    remove(std::move(rows));
}

int BreakpointModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : lineCount() + static_cast<int>(m_numbers.size());
}

int BreakpointModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BreakpointModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (const MarginLine* line = lineAt(index.row())) {
        if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
            return line->enabled ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole && index.column() == PlaceColumn)
            return line->file;
        // A line has no number, condition or hit count, so those cells stay empty.
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case KindColumn:
            return QStringLiteral("行");
        case PlaceColumn:
            return LineText(*line);
        default:
            return {};
        }
    }
    const BreakpointList::Entry* entry = entryAt(index.row());
    if (!entry)
        return {};
    const Breakpoint& breakpoint = entry->breakpoint;
    if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
        return breakpoint.enabled ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole && index.column() == PlaceColumn && !breakpoint.file.isEmpty())
        return breakpoint.file;
    // The edit role gives the same values as the display, so the condition's editor opens with the
    // present text.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case NumberColumn:
        return entry->number;
    case KindColumn:
        return BreakpointKindText(breakpoint);
    case PlaceColumn:
        return BreakpointPlaceText(breakpoint);
    case ConditionColumn:
        return breakpoint.condition;
    case HitsColumn:
        return entry->hits;
    default:
        return {};
    }
}

QVariant BreakpointModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case EnabledColumn:
        return QStringLiteral("启用");
    case NumberColumn:
        return QStringLiteral("编号");
    case KindColumn:
        return QStringLiteral("类型");
    case PlaceColumn:
        return QStringLiteral("位置");
    case ConditionColumn:
        return QStringLiteral("条件");
    case HitsColumn:
        return QStringLiteral("命中");
    default:
        return {};
    }
}

Qt::ItemFlags BreakpointModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    if (index.column() == EnabledColumn)
        flags |= Qt::ItemIsUserCheckable;
    // A margin's breakpoint has no condition to hold.
    if (index.column() == ConditionColumn && entryAt(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool BreakpointModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    if (index.column() == EnabledColumn && role == Qt::CheckStateRole) {
        const bool enabled = value.toInt() == Qt::Checked;
        // No dataChanged here: the list's changed() brings it through onListChanged().
        if (const BreakpointList::Entry* entry = entryAt(index.row()))
            return m_list.setEnabled(entry->number, enabled);
        if (!lineAt(index.row()))
            return false;
        MarginLine& line = m_lines[static_cast<std::size_t>(index.row())];
        // Already in that state, which counts as done, and nothing is asked of the margins.
        if (line.enabled == enabled)
            return true;
        line.enabled = enabled;
        emit dataChanged(index, index);
        emit lineEnableAsked(line, enabled);
        return true;
    }
    // Trimmed, so a condition of blanks only is stored as empty, which means a stop every time.
    if (index.column() == ConditionColumn && role == Qt::EditRole)
        if (const BreakpointList::Entry* entry = entryAt(index.row()))
            return m_list.setCondition(entry->number, value.toString().trimmed());
    return false;
}
