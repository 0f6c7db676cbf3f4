#include "mainwindow/DockItem.h"

#include <QAction>
#include <QDockWidget>

QAction* NewDockItem(const QString& text, std::function<QDockWidget*()> dock, QObject* parent) {
    auto* item = new QAction(text, parent);
    item->setCheckable(true);
    QObject::connect(item, &QAction::triggered, item, [dock = std::move(dock)](bool checked) {
        // Made now, the dock is followed before this goes on, and the item shows it hidden.
        QAction* own = dock()->toggleViewAction();
        if (own->isChecked() != checked)
            own->trigger();
    });
    return item;
}

void FollowDock(QAction* item, QDockWidget* dock) {
    QAction* own = dock->toggleViewAction();
    item->setChecked(own->isChecked());
    QObject::connect(own, &QAction::toggled, item, &QAction::setChecked);
}
