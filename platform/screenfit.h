#pragma once

#include <QList>
#include <QRect>

// Where a stored window goes on the screens there are now: as stored wherever that leaves the
// window's title bar in reach, otherwise brought onto a screen whole, as Qt programs that
// restore their geometry do. All in one unit (device pixels).
namespace screenfit {

struct Reach {
    int titleHeight = 24; // the frame's top, or a usual title bar's before it is known
    int grip = 48;        // how much of the title bar's width must be on a screen to drag it
};

// outer: the window's outer place, frame included; screens: their available areas, the
// primary one first. A size is bounded by what the screens together show; a place whose title
// bar is not on one screen for at least the grip is moved onto the screen it is most on (the
// nearest, the primary one when none), there no larger than that screen.
QRect fit(const QRect& outer, const QList<QRect>& screens, const Reach& reach = {});

} // namespace screenfit
