#pragma once

#include <QDockWidget>

class QTreeView;
class RegisterModel;

// 寄存器: a view of the register model, by group, those changed since the stop before in bold
// red; empty while no program is stopped. A new set of groups opens with as many unfolded as
// fit, the flags always.
class RegistersDock : public QDockWidget {
    Q_OBJECT
public:
    // The model must outlive the dock.
    explicit RegistersDock(RegisterModel& registers, QWidget* parent = nullptr);

    QTreeView* view() const { return m_view; }
    QSize sizeHint() const override;

private:
    void foldToFit();

    QTreeView* m_view;
};
