/*
 * Finds a place on the present screens for a stored window rectangle. The size is first bounded by
 * the box around the non-empty screens, and if the title bar is then in reach on one of them the
 * place stays as stored. Otherwise a single screen is picked, by largest overlap or failing that
 * by distance from the window's centre, and the rectangle is shrunk and clamped into it.
 */
#include "screenfit.h"

#include <algorithm>
#include <cstdlib>

namespace screenfit {

namespace {

qint64 area(const QRect& r) {
    return r.isValid() ? qint64(r.width()) * r.height() : 0;
}

// Distance between a point and a rectangle, 0 inside; in 64 bits, as stored places are far.
qint64 distance(const QRect& r, QPoint p) {
    const qint64 dx = p.x() < r.left()    ? qint64(r.left()) - p.x()
                      : p.x() > r.right() ? qint64(p.x()) - r.right()
                                          : 0;
    const qint64 dy = p.y() < r.top()      ? qint64(r.top()) - p.y()
                      : p.y() > r.bottom() ? qint64(p.y()) - r.bottom()
                                           : 0;
    // Left squared, since the results are just compared with each other.
    return dx * dx + dy * dy;
}

bool inReach(const QRect& outer, const QRect& screen, const Reach& reach) {
    // The title bar wholly within the screen's height and enough of its width on it.
    const int title = std::min(reach.titleHeight, outer.height());
    // bottom() is the last row inside, hence the - 1: on a screen of rows 0 to 1079 a title 24
    // high passes at top 1056 and fails at 1057.
    if (outer.top() < screen.top() || qint64(outer.top()) + title - 1 > screen.bottom())
        return false;
    const qint64 from = std::max(outer.left(), screen.left());
    const qint64 to = std::min(qint64(outer.left()) + outer.width(), qint64(screen.right()) + 1);
    return to - from >= std::min(reach.grip, outer.width());
}

int within(int at, int size, int from, int span) {
    // std::clamp needs its upper bound no lower than its lower one, so size must not exceed span;
    // fit() shrinks the rectangle before it calls this.
    return int(std::clamp<qint64>(at, from, qint64(from) + span - size));
}

} // namespace

QRect fit(const QRect& outer, const QList<QRect>& screens, const Reach& reach) {
    QList<QRect> shown;
    for (const QRect& s : screens)
        if (!s.isEmpty())
            shown << s;
    if (shown.isEmpty() || outer.isEmpty())
        return outer;
    QRect all;
    for (const QRect& s : shown)
        all |= s;
    QRect r(outer.topLeft(),
            QSize(std::min(outer.width(), all.width()), std::min(outer.height(), all.height())));
    for (const QRect& s : shown)
        if (inReach(r, s, reach))
            return r;
    // The screen it is most on, else the one nearest its centre (the first on a tie).
    const QRect* target = &shown.front();
    qint64 best = 0;
    for (const QRect& s : shown)
        if (const qint64 a = area(s & r); a > best) {
            best = a;
            target = &s;
        }
    if (best == 0) {
        const QPoint centre(int(r.left() + qint64(r.width()) / 2),
                            int(r.top() + qint64(r.height()) / 2));
        qint64 nearest = distance(*target, centre);
        for (const QRect& s : shown)
            if (const qint64 d = distance(s, centre); d < nearest) {
                nearest = d;
                target = &s;
            }
    }
    const QRect& s = *target;
    r.setSize(QSize(std::min(r.width(), s.width()), std::min(r.height(), s.height())));
    r.moveTo(within(r.left(), r.width(), s.left(), s.width()),
             within(r.top(), r.height(), s.top(), s.height()));
    return r;
}

} // namespace screenfit
