#pragma once

#include <QRect>
#include <QSize>

// The windows were laid out at 120 dpi, and their places and sizes are written here as laid
// out. Qt's logical pixels are 96 dpi, and Qt scales those to the screen; a length is rounded
// to the nearest logical pixel.
constexpr int Designed(int pixelsAt120Dpi) {
    return (pixelsAt120Dpi * 96 + 60) / 120;
}

constexpr QSize DesignedSize(int width, int height) {
    return {Designed(width), Designed(height)};
}

constexpr QRect DesignedRect(int x, int y, int width, int height) {
    return {Designed(x), Designed(y), Designed(width), Designed(height)};
}
