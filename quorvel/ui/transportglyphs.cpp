#include "transportglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace transportglyphs {

namespace {

// A triangle pointing right (or left) with its flat side at x, on a 16 x 16 grid.
QPainterPath triangle(double x, double tip, double top, double bottom) {
    QPainterPath p;
    p.moveTo(x, top);
    p.lineTo(tip, (top + bottom) / 2);
    p.lineTo(x, bottom);
    p.closeSubpath();
    return p;
}

void draw(QPainter& p, Glyph g) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(31, 31, 31));
    switch (g) {
    case Glyph::Previous:
        p.drawRect(QRectF(1, 4, 2, 9));
        p.drawPath(triangle(9, 3, 4, 13));
        p.drawPath(triangle(15, 8.5, 4, 13));
        break;
    case Glyph::Next:
        p.drawRect(QRectF(13, 4, 2, 9));
        p.drawPath(triangle(7, 13, 4, 13));
        p.drawPath(triangle(1, 7.5, 4, 13));
        break;
    case Glyph::Play:
        p.drawPath(triangle(3, 14, 1, 14));
        break;
    case Glyph::Pause:
        p.drawRect(QRectF(3, 2.5, 4, 11));
        p.drawRect(QRectF(9, 2.5, 4, 11));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(2, 2, 12, 12));
        break;
    }
}

} // namespace

QIcon icon(Glyph g) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p, g);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace transportglyphs
