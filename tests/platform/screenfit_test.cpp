// Where a stored window goes on the screens there are: as stored while its title bar can be
// reached, else onto a screen whole; on one screen and on two side by side, one of them gone.
#include "screenfit.h"
#include "twips.h"

#include <gtest/gtest.h>

#include <limits>

static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// A stored place in twips as the window would ask for it at scale 1.
QRect stored(double l, double t, double w, double h) {
    return QRect(twips::toPixels(l), twips::toPixels(t), twips::toPixels(w), twips::toPixels(h));
}

TEST(ScreenFit, KeepsWhatCanBeReachedAndBringsTheRestOnAScreen) {
    const double inf = std::numeric_limits<double>::infinity();
    const QRect one(0, 0, 1280, 1024);
    const QRect left = one, right(1280, 0, 1280, 1024);
    const QRect panel(0, 0, 1280, 1004); // a bar along the bottom
    struct Case {
        const char* name;
        QRect outer;
        QList<QRect> screens;
        QRect want;
    };
    // clang-format off
    const Case cases[] = {
        {"the default", stored(0, 0, 4935, 4935), {one}, QRect(0, 0, 329, 329)},
        {"inside", stored(1200, 900, 4935, 7200), {one}, QRect(80, 60, 329, 480)},
        {"partly off, the title bar in reach", stored(18000, 9000, 4935, 7200), {one}, QRect(1200, 600, 329, 480)},
        {"huge", stored(0, 0, 1e308, 1e308), {one}, QRect(0, 0, 1280, 1024)},
        {"infinite", stored(0, 0, inf, inf), {one}, QRect(0, 0, 1280, 1024)},
        {"huge on two screens", stored(0, 0, 99999999, 99999999), {left, right}, QRect(0, 0, 2560, 1024)},
        {"wider than one screen, on two", stored(0, 0, 30000, 4935), {left, right}, QRect(0, 0, 2000, 329)},
        {"wrapped past the integers", stored(99999999999, 99999999999, 4935, 4935), {one}, QRect(951, 695, 329, 329)},
        {"minus infinity", stored(-inf, -inf, 4935, 4935), {one}, QRect(0, 0, 329, 329)},
        {"negative", stored(-30000, -30000, 4935, 4935), {one}, QRect(0, 0, 329, 329)},
        {"the title bar above the screen", stored(1500, -150, 4935, 4935), {one}, QRect(100, 0, 329, 329)},
        {"the title bar below the screen", stored(1500, 15200, 4935, 4935), {one}, QRect(100, 695, 329, 329)},
        {"a sliver at the right", stored(18900, 1500, 4935, 4935), {one}, QRect(951, 100, 329, 329)},
        {"the title bar under a panel", stored(0, 15000, 4935, 4935), {panel}, QRect(0, 675, 329, 329)},
        {"on the right screen", stored(21000, 1500, 4935, 4935), {left, right}, QRect(1400, 100, 329, 329)},
        {"on the right screen, gone", stored(21000, 1500, 4935, 4935), {left}, QRect(951, 100, 329, 329)},
        {"straddling, the right gone", stored(18900, 1500, 6000, 4935), {left}, QRect(880, 100, 400, 329)},
        {"no screen known", stored(99999, 99999, 4935, 4935), {}, stored(99999, 99999, 4935, 4935)},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(screenfit::fit(c.outer, c.screens), c.want) << c.name;
}

// Nearer screens first: a place below the right one of two goes to the right one.
TEST(ScreenFit, APlaceOffEveryScreenGoesToTheNearest) {
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    EXPECT_EQ(screenfit::fit(QRect(2500, 3000, 300, 300), screens), QRect(2500, 780, 300, 300));
    EXPECT_EQ(screenfit::fit(QRect(-5000, 40, 300, 300), screens), QRect(0, 40, 300, 300));
}

} // namespace
