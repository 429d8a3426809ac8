#pragma once

// Places and sizes are kept in twips; the views turn them into logical pixels.
namespace twips {
constexpr double kPerPixel = 15.0;
inline int toPixels(double t) {
    return int(t / kPerPixel + (t >= 0 ? 0.5 : -0.5));
}
inline double fromPixels(int px) {
    return px * kPerPixel;
}
} // namespace twips
