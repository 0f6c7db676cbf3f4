#pragma once

#include "debugging/StubRegisters.h"

#include <QDockWidget>

class QTableWidget;

// 寄存器: the registers and flags at the last stop, those changed since the stop before
// highlighted; empty while no program is stopped.
class RegistersDock : public QDockWidget {
    Q_OBJECT
public:
    explicit RegistersDock(QWidget* parent = nullptr);

    void showRegisters(const StubRegisters& now, const StubRegisters& before);
    void clear();
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
};
