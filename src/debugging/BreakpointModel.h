#pragma once

#include "debugging/BreakpointList.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// A breakpoint in a source's margin as the model is told of it: the margins are the editors',
// so the document is only an identity here.
struct MarginLine {
    const QObject* document = nullptr;
    QString file; // the document's full path; empty for one never saved
    int line = 0; // 0-based
    bool enabled = true;

    bool operator==(const MarginLine&) const = default;
};

// Every breakpoint in one table for the 断点 dock: the margins' line breakpoints, in the order of
// their documents and lines, then the list's numbered entries. Enabling, a condition and
// deleting are carried out on the list; for a line breakpoint they are asked of whoever keeps
// the margins (lineEnableAsked, lineRemovalAsked), and the row changes at once.
class BreakpointModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        EnabledColumn,
        NumberColumn,
        KindColumn,
        PlaceColumn,
        ConditionColumn,
        HitsColumn
    };
    static constexpr int ColumnCount = 6;

    // The list must outlive the model.
    explicit BreakpointModel(BreakpointList& list, QObject* parent = nullptr);

    // The margins' breakpoints as they are now.
    void setLines(std::vector<MarginLine> lines);
    const std::vector<MarginLine>& lines() const { return m_lines; }

    // The row's line breakpoint, or nullptr for a row of the list.
    const MarginLine* lineAt(int row) const;
    // The row's entry of the list, or nullptr for a line breakpoint's row.
    const BreakpointList::Entry* entryAt(int row) const;

    // A new entry of the list, its row the last.
    void add(const Breakpoint& breakpoint) { m_list.add(breakpoint); }
    // Enables or disables the rows' breakpoints.
    void enable(const std::vector<int>& rows, bool enabled);
    // Deletes the rows' breakpoints, lines and entries alike.
    void remove(std::vector<int> rows);
    void removeAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void lineEnableAsked(const MarginLine& line, bool enabled);
    void lineRemovalAsked(const MarginLine& line);

private:
    // The list changed: the same entries are changed in place, any other change resets.
    void onListChanged();
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    BreakpointList& m_list;
    std::vector<MarginLine> m_lines;
    std::vector<int> m_numbers; // the list's entries as the rows show them
};
