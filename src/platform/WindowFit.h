#pragma once

#include <QMargins>
#include <QRect>

// Where a window goes on a screen. window holds its place as moving a window gives it (the top
// left of the window manager's frame) and its size as resizing gives it (inside the frame);
// frame is the title bar and borders around it. The result is the window as laid out where
// that fits in room (the screen less its panels), else as large as room allows and moved in as
// far as needed, in the same terms.
QRect FitWindow(const QRect& window, const QRect& room, const QMargins& frame);
