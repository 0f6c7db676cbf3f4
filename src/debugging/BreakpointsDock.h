#pragma once

#include <QDockWidget>

#include <vector>

class BreakpointModel;
class QAction;
class QMenu;
class QPushButton;
class QTableView;

// 断点: every breakpoint, the margins' and the list's, in a table set on the model: enabled by
// its check box, a condition edited in place, deleted with Del, 删除 or 全部删除, added through
// 添加….
class BreakpointsDock : public QDockWidget {
    Q_OBJECT
public:
    // The model must outlive the dock.
    explicit BreakpointsDock(BreakpointModel& model, QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    QMenu* contextMenu() const { return m_menu; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QSize sizeHint() const override;

    // 添加…: the dialog, and its breakpoint added when it is accepted.
    void addBreakpoint();
    void deleteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<int> selectedRows() const;
    void showState();

    BreakpointModel& m_model;
    QTableView* m_view;
    QMenu* m_menu;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_deleteAll;
    QAction* m_deleteItem;
    QAction* m_deleteAllItem;
    QAction* m_enableItem;
    QAction* m_disableItem;
};
