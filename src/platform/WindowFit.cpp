/*
 * Caps the framed size at the room's, slides the frame inside the room, then takes the frame off
 * again.
 */
#include "platform/WindowFit.h"

#include <algorithm>

QRect FitWindow(const QRect& window, const QRect& room, const QMargins& frame) {
    const QSize framed = window.size().grownBy(frame).boundedTo(room.size());
    if (framed.width() <= frame.left() + frame.right() ||
        framed.height() <= frame.top() + frame.bottom())
        return window;
    QRect fitted(window.topLeft(), framed);
    // QRect's right() is left + width - 1, hence the + 1; the cap on framed keeps clamp's bounds
    // in order.
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.bottom() + 1 - fitted.height()));
    return {fitted.topLeft(), framed.shrunkBy(frame)};
}
