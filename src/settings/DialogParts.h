#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The parts of the settings dialogs, each named as its designer named it (the objectName) and
// put at its designed place.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry);
// The label is widened beyond its designed size when its text needs more room in the font at
// hand.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& designed);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry);
