#pragma once

#include <QString>

#include <functional>

class QAction;
class QDockWidget;
class QObject;

// The menu item of a dock that is made only when it is first wanted. It is there from the
// start, checkable and unchecked as the hidden dock would be; checked, it asks for the dock (which
// is made then) and shows it as the dock's own view action does. Once the dock is made and
// followed, the item is checked exactly while that action is, whoever shows or hides the dock.
QAction* NewDockItem(const QString& text, std::function<QDockWidget*()> dock, QObject* parent);
void FollowDock(QAction* item, QDockWidget* dock);
