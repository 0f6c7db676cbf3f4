#pragma once

#include <QDialog>
#include <QPointer>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The compiler path dialog: the full path of the NASM executable, typed or chosen, stored
// exactly as it stands when the user confirms it.
class TFOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFOptions(QWidget* parent = nullptr);

    QPushButton* Button3;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QFileDialog* OpenDialog1;
    QPushButton* Button2;

    // "取消": close without storing.
    void Button3Click();
    // Fills the edit box from the settings.
    void FormCreate();
    // "…": choose the executable with the file dialog.
    void Button1Click();
    // "确定": store the path and close; a failed store keeps the dialog open with the text.
    void Button2Click();
};

// The dialog most recently opened by ShowOptionsDialog; null once it has freed itself on closing.
extern QPointer<TFOptions> FOptions;

// Opens a new compiler path dialog over parent and waits until it is closed. A suggestion, when
// given, stands in the edit box in place of the stored path. True when 确定 stored a path.
bool ShowOptionsDialog(QWidget* parent, const QString& suggestion = QString());

// The full path of the nasm that PATH leads to; empty when there is none.
QString CompilerOnPath();
