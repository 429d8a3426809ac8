/*
 * Paints the small pictures of the interface with QPainter calls and wraps the toolbar's in icons
 * that put the painting off. A toolbar icon holds only a closure and its known size; layout can
 * ask for the size without painting, and the first request for pixels runs the closure and keeps
 * its result. The window icon goes another way: its sizes are painted into images first and turned
 * into pixmaps in a separate step, since pixmaps belong to the GUI thread.
 */
#include "icons.h"

#include "velkinicon.h"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace icons {
namespace {

const QColor kInk(20, 20, 60);
const QColor kFolder(230, 190, 60);
const QColor kBlue(40, 90, 200);
const QColor kGreen(30, 150, 60);
const QColor kRed(200, 50, 40);

// Straight edges lie on half coordinates, so that the one-wide outline fills whole pixels instead
// of smearing over two under antialiasing.
void folder(QPainter& p, const QColor& c) {
    p.setPen(kInk);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(1.5, 4.5);
    path.lineTo(6.5, 4.5);
    path.lineTo(7.5, 6.5);
    path.lineTo(14.5, 6.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

void digit(QPainter& p, int n) {
    // The point size of 1 is a placeholder: the pixel size set next replaces it, keeping the digit
    // the same height at any screen resolution.
    QFont f("DejaVu Sans", 1);
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kRed);
    p.drawText(QRect(6, 6, 9, 8), Qt::AlignCenter, QString::number(n));
}

// Coordinates assume a 16 x 16 surface. A number without a case draws nothing, which leaves the
// picture transparent.
void draw(QPainter& p, int n) {
    switch (n) {
    case 1: { // repeat: a loop with an arrow head
        p.setPen(QPen(kGreen, 2));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: from 30
        // through 300 degrees ends at 330, leaving a 60-degree gap on the right for the arrow
        // head.
        p.drawArc(QRectF(2, 3, 12, 10), 30 * 16, 300 * 16);
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{11, 1}, {15, 4}, {11, 7}}));
        break;
    }
    case 2:
    case 3:
    case 4: // bookmarks: a folder with its number
        folder(p, kFolder);
        // Pictures 2, 3 and 4 show the digits 1, 2 and 3.
        digit(p, n - 1);
        break;
    case 5: // explorer: an open folder with a window
        folder(p, kFolder.lighter(115));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8.5, 1.5, 6, 5));
        break;
    case 6: { // sound settings: a speaker
        p.setPen(kInk);
        p.setBrush(QColor(120, 120, 130));
        p.drawPolygon(QPolygonF({{2, 6}, {5, 6}, {9, 2}, {9, 14}, {5, 10}, {2, 10}}));
        p.setPen(QPen(kBlue, 1.2));
        p.setBrush(Qt::NoBrush);
        // From -60 through 120 degrees is the right-hand bulge of each ellipse, so both waves open
        // away from the speaker.
        p.drawArc(QRectF(8, 4, 5, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 2, 8, 12), -60 * 16, 120 * 16);
        break;
    }
    case 7: // drive and directory lists: a drive over a folder tree
        p.setPen(kInk);
        p.setBrush(QColor(170, 170, 180));
        p.drawRect(QRectF(1.5, 1.5, 13, 4));
        p.setBrush(kGreen);
        p.drawRect(QRectF(11.5, 2.5, 2, 2));
        p.setBrush(kFolder);
        p.drawRect(QRectF(3.5, 8.5, 5, 3));
        p.drawRect(QRectF(8.5, 12.5, 5, 2));
        p.drawLine(QPointF(3.5, 11.5), QPointF(3.5, 13.5));
        p.drawLine(QPointF(3.5, 13.5), QPointF(8.5, 13.5));
        break;
    case 8: // text box: lines of text on a page
        p.setPen(kInk);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setPen(kBlue);
        // Five lines, at y = 4, 6, 8, 10 and 12; the last stops at x = 8, like the end of a
        // paragraph.
        for (int y = 4; y <= 12; y += 2)
            p.drawLine(4, y, y == 12 ? 8 : 12, y);
        break;
    case 9: // a note (spare picture)
        p.setPen(kInk);
        p.setBrush(kInk);
        p.drawEllipse(QRectF(3, 10, 4, 3));
        p.drawLine(QPointF(6.5, 11), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(11, 4));
        break;
    case 10: // a disc (spare picture)
        p.setPen(kInk);
        p.setBrush(QColor(200, 200, 220));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case 11: // layout: three panes
        p.setPen(kInk);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(QColor(180, 200, 240));
        p.drawRect(QRectF(1.5, 1.5, 6, 13));
        p.setBrush(QColor(200, 240, 200));
        p.drawRect(QRectF(7.5, 8.5, 7, 6));
        break;
    case 12: // title label: a tag with "A"
        p.setPen(kInk);
        p.setBrush(QColor(255, 240, 170));
        p.drawRect(QRectF(1.5, 4.5, 13, 7));
        p.setPen(kRed);
        p.drawText(QRect(1, 4, 14, 8), Qt::AlignCenter, "T");
        break;
    case 13: // search: a magnifier
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(kInk, 2.5));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case 14: // media player: a screen with a play triangle
        p.setPen(kInk);
        p.setBrush(QColor(40, 40, 50));
        p.drawRect(QRectF(1.5, 2.5, 13, 10));
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{6, 5}, {11, 7.5}, {6, 10}}));
        break;
    default:
        break;
    }
}

// Answers as the icon it makes does, making it at the first question that needs its pixels;
// a size known beforehand is answered without it.
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(std::function<QIcon()> make, QSize known)
        : m_make(std::move(make)), m_known(known) {}

    // Shrinks to fit but never enlarges: a known 16 x 16 stays so when 32 x 32 is asked for, and
    // becomes 8 x 8 within 8 x 12.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (!m_known.isValid())
            return made().actualSize(size, mode, state);
        QSize s = m_known;
        if (s.width() > size.width() || s.height() > size.height())
            s.scale(size, Qt::KeepAspectRatio);
        return s;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_known.isValid() ? QList<QSize>{m_known} : made().availableSizes(mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().pixmap(size, 1.0, mode, state);
    }
    // The size comes in device pixels, while QIcon::pixmap wants a logical size and a ratio: 32 x
    // 32 at scale 2 is passed on as 16 x 16 at 2.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return made().pixmap(size / scale, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The target's own pixel ratio is used, so that the made icon can give a sharper pixmap on
        // a dense screen.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, made().pixmap(rect.size(), dpr, mode, state));
    }
    bool isNull() override { return m_make ? false : m_icon.isNull(); } // what is made is not
    // A copy taken before the making carries the closure and will make its own icon; one taken
    // after shares the finished one.
    QIconEngine* clone() const override { return new DeferredIcon(*this); }

private:
    // The closure doubles as the "not made yet" flag: clearing it keeps it from running twice and
    // frees what it captured.
    const QIcon& made() {
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }
    std::function<QIcon()> m_make;
    QSize m_known;
    QIcon m_icon;
};

} // namespace

// The QIcon owns the engine and deletes it with its last copy.
QIcon deferred(std::function<QIcon()> make, QSize known) {
    return QIcon(new DeferredIcon(std::move(make), known));
}

// The number is captured by value because the closure runs long after this call has returned.
QIcon toolbarIcon(int number) {
    return deferred([number] { return QIcon(toolbarPicture(number)); }, QSize(16, 16));
}

QPixmap toolbarPicture(int number) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, number);
    return pm;
}

QPixmap folderPicture() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    folder(p, kFolder);
    return pm;
}

QList<QImage> windowIconImages() {
    QList<QImage> images;
    for (int size : {16, 32, 48, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintVelkin(p, size);
        // Painting ends before the list takes its copy, as copying an image still being painted on
        // duplicates its pixels.
        p.end();
        images.append(image);
    }
    return images;
}

// Call this on the GUI thread, where pixmaps may be made. An empty list gives a null icon.
QIcon windowIcon(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace icons
