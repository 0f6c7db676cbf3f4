#pragma once

#include <QDockWidget>

class QTreeView;
class RegisterModel;

// 寄存器: a view of the register model, by group, those changed since the stop before in bold
// red; empty while no program is stopped.
class RegistersDock : public QDockWidget {
    Q_OBJECT
public:
    // The model must outlive the dock.
    explicit RegistersDock(RegisterModel& registers, QWidget* parent = nullptr);

    QTreeView* view() const { return m_view; }

private:
    QTreeView* m_view;
};
