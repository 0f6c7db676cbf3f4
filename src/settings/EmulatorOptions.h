#pragma once

#include <QDialog>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The emulator path dialog, in the form of the compiler path dialog: the full paths of QEMU and
// of DOSBox, typed or chosen, each stored as it stands when the user confirms and it changed.
// An empty path means the program found on PATH.
class TFEmulators : public QDialog {
    Q_OBJECT
public:
    explicit TFEmulators(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1; // QEMU
    QPushButton* Button1;
    QLabel* Label2;
    QLineEdit* Edit2; // DOSBox
    QPushButton* Button4;
    QPushButton* Button2; // 确定
    QPushButton* Button3; // 取消
    QFileDialog* OpenDialog1;

    // Fills the edit boxes from the settings.
    void FormCreate();
    // "…": choose an executable for the edit box with the file dialog.
    void ChooseInto(QLineEdit* edit, const QString& program);
    // "确定": store the changed paths and close; a failed store keeps the dialog open.
    void Button2Click();
};

// Opens the emulator path dialog over parent and waits until it is closed.
void ShowEmulatorOptionsDialog(QWidget* parent);
