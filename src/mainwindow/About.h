#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The about box: the program's emblem, name and date, and a few lines about it.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Button1;

    // "确定(&O)": close the box.
    void Button1Click();
};

// The box most recently opened by ShowAboutBox; null once it has freed itself on closing.
extern QPointer<TFAbout> FAbout;

// Opens a new about box centred over parent and waits until it is closed.
void ShowAboutBox(QWidget* parent);
