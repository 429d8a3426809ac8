#pragma once

#include <algorithm>
#include <cmath>

// Places and sizes are kept in twips; the views turn them into pixels.
namespace twips {
constexpr double kPerPixel = 15.0;
// Far beyond any screen, near enough that no pixel value wraps: what a stored place of any
// size, or none (not a number), can become.
constexpr double kPixelLimit = 1 << 24;

// Twips to pixels at a scale (device pixels per logical pixel, 1 for logical ones), rounded
// once; not a number gives 0.
inline int toPixels(double t, double scale = 1.0) {
    const double px = t / kPerPixel * scale;
    if (!(px == px))
        return 0;
    return int(std::lround(std::clamp(px, -kPixelLimit, kPixelLimit)));
}
// Pixels at a scale to whole twips, rounded once: toPixels() of the result gives px again for
// any scale below 15.
inline double fromPixels(int px, double scale = 1.0) {
    return std::round(px * kPerPixel / scale);
}
} // namespace twips
