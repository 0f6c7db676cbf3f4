/*
 * Builds the named, placed child widgets of the settings dialogs; each belongs to the parent
 * passed in, which deletes it.
 */
#include "settings/DialogParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& designed) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(designed);
    // The size hint depends on the text and font, so it is asked for once the text is set. Each
    // dimension takes the larger value: designed 152 wide with a hint of 200 gives 200, with a
    // hint of 120 stays 152.
    const QSize needed = label->sizeHint();
    label->resize(std::max(designed.width(), needed.width()),
                  std::max(designed.height(), needed.height()));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    return edit;
}
