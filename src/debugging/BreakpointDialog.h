#pragma once

#include "debugging/BreakpointList.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

// 添加断点: a breakpoint of any kind the list holds, by address, interrupt, mode change or a
// watched range. An address that does not read is refused here, with what is wrong.
class BreakpointDialog : public QDialog {
    Q_OBJECT
public:
    explicit BreakpointDialog(QWidget* parent = nullptr);

    // What was asked for; valid once the dialog is accepted.
    Breakpoint breakpoint() const { return m_breakpoint; }

    QComboBox* kindField() const { return m_kind; }
    QLineEdit* addressField() const { return m_address; }
    QSpinBox* lengthField() const { return m_length; }
    QComboBox* accessField() const { return m_access; }
    QSpinBox* vectorField() const { return m_vector; }
    QCheckBox* ahCheck() const { return m_withAh; }
    QSpinBox* ahField() const { return m_ah; }
    QComboBox* modeField() const { return m_mode; }
    QLineEdit* conditionField() const { return m_condition; }
    QLabel* errorText() const { return m_error; }

    void accept() override;

private:
    // The fields of the kind chosen, the others hidden.
    void showFields();

    QComboBox* m_kind;
    QLineEdit* m_address;
    QSpinBox* m_length;
    QComboBox* m_access;
    QSpinBox* m_vector;
    QCheckBox* m_withAh;
    QSpinBox* m_ah;
    QComboBox* m_mode;
    QLineEdit* m_condition;
    QLabel* m_error;
    QFormLayout* m_form;
    QWidget* m_interrupt; // the vector and AH
    Breakpoint m_breakpoint;
};
