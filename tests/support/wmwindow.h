#pragma once

#include "windowframe.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <ostream>

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}

// Under the test command's window manager: a window's outer geometry as the manager frames it.
namespace wm {

inline bool running() {
    return QGuiApplication::platformName() == "xcb";
}

// The manager tells a window's frame before the window is shown (answers
// _NET_REQUEST_FRAME_EXTENTS): then the first frame is already right. Others are corrected
// once framed, before anything is drawn.
inline bool tellsFrameBeforehand() {
    return windowframe::expected(Qt::Window, false, 2000).has_value();
}

// The outer geometry of the window as the X server has it, the frame included.
inline QRect outer(QWidget* w) {
    const auto f = windowframe::framed(w->windowHandle());
    return f ? f->outer : QRect();
}

// Where the window's frame was when its client area was first drawn: the widget named client
// (or the window itself) is watched from before the window is shown.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window, QWidget* watched = nullptr) : m_window(window) {
        (watched ? watched : window)->installEventFilter(this);
    }
    std::optional<QRect> place;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !place)
            place = outer(m_window);
        return false;
    }

private:
    QWidget* m_window;
};

// The window manager has framed the window (its frame margins are known).
inline bool framed(const QWidget* w) {
    return w->windowHandle() && !w->windowHandle()->frameMargins().isNull();
}

inline QRect outer(QWidget* w);

// Waits until the window is framed with this outer geometry as the X server has it, and the
// toolkit has heard where its client is (or the deadline passes).
inline bool waitForFrame(QWidget* w, const QRect& want, int ms = 10000) {
    return QTest::qWaitFor(
        [&] {
            const auto f = windowframe::framed(w->windowHandle());
            return framed(w) && f && f->outer == want &&
                   f->outer.marginsRemoved(f->margins) == w->geometry();
        },
        ms);
}

inline QSize clientSize(QWidget* w);

// Moves the window's frame to the given point the way the window manager moves it for a user
// (a drag, a pager): _NET_MOVERESIZE_WINDOW with the frame's corner as the reference. The
// client's size goes with it: asked for a place alone, fluxbox now and then gave the window a
// size of its own as well.
inline void moveByWindowManager(QWidget* w, QPoint to) {
    const QSize size = clientSize(w);
    QProcess::execute("wmctrl", {"-i", "-r", QString::number(w->winId()), "-e",
                                 QString("1,%1,%2,%3,%4")
                                     .arg(to.x())
                                     .arg(to.y())
                                     .arg(size.isValid() ? size.width() : -1)
                                     .arg(size.isValid() ? size.height() : -1)});
}

// One property of the window as xprop prints it.
inline QString property(const QWidget* w, const char* name) {
    QProcess p;
    p.start("xprop", {"-id", QString::number(w->winId()), name});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS), without
// the prefix: "MOVE", "RESIZE", "MINIMIZE", "MAXIMIZE_HORZ", ...
inline QStringList allowedActions(const QWidget* w) {
    const QString out = property(w, "_NET_WM_ALLOWED_ACTIONS");
    QStringList names;
    const qsizetype eq = out.indexOf('=');
    if (eq < 0)
        return names;
    for (const QString& a : out.mid(eq + 1).split(',', Qt::SkipEmptyParts))
        names.append(a.trimmed().remove("_NET_WM_ACTION_"));
    return names;
}

// The minimum and maximum client sizes the window asks of the manager (WM_NORMAL_HINTS);
// invalid where it asks none.
struct SizeHints {
    QSize min, max;
};
inline SizeHints sizeHints(const QWidget* w) {
    const QString out = property(w, "WM_NORMAL_HINTS");
    auto read = [&](const char* which) {
        const auto m =
            QRegularExpression(QString("%1 size: (\\d+) by (\\d+)").arg(which)).match(out);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    };
    return {read("minimum"), read("maximum")};
}

// The Motif hints the toolkit sets for the window's flags (_MOTIF_WM_HINTS): the functions and
// decorations it asks for, where the flags field says it asks (-1 where it does not).
struct MotifHints {
    long functions = -1, decorations = -1;
};
inline MotifHints motifHints(const QWidget* w) {
    const QString out = property(w, "_MOTIF_WM_HINTS");
    const qsizetype eq = out.indexOf('=');
    MotifHints h;
    if (eq < 0)
        return h;
    const QStringList v = out.mid(eq + 1).split(',');
    if (v.size() < 3)
        return h;
    const long flags = v[0].trimmed().toLong(nullptr, 0);
    if (flags & 1)
        h.functions = v[1].trimmed().toLong(nullptr, 0);
    if (flags & 2)
        h.decorations = v[2].trimmed().toLong(nullptr, 0);
    return h;
}
enum : long { MotifResize = 0x02, MotifMinimize = 0x08, MotifMaximize = 0x10 }; // MWM_FUNC_*
enum : long {
    MotifDecorResizeHandles = 0x04,
    MotifDecorMinimize = 0x20,
    MotifDecorMaximize = 0x40
}; // MWM_DECOR_* bits

// Asks the window manager to maximize the window, as its title bar button or a pager does.
inline void requestMaximize(QWidget* w) {
    QProcess::execute("wmctrl", {"-i", "-r", QString::number(w->winId()), "-b",
                                 "add,maximized_vert,maximized_horz"});
}

// Asks the window manager for a new client size (_NET_MOVERESIZE_WINDOW), as a drag of the
// border does.
inline void requestSize(QWidget* w, QSize size) {
    QProcess::execute("wmctrl", {"-i", "-r", QString::number(w->winId()), "-e",
                                 QString("0,-1,-1,%1,%2").arg(size.width()).arg(size.height())});
}

// Minimizes the window the way the manager's minimize button does (WM_CHANGE_STATE).
inline void minimizeByWindowManager(QWidget* w) {
    QProcess::execute("xdotool", {"windowminimize", QString::number(w->winId())});
}

// The client's size as the X server has it: the one the manager gave it.
inline QSize clientSize(QWidget* w) {
    const auto f = windowframe::framed(w->windowHandle());
    return f ? f->outer.marginsRemoved(f->margins).size() : QSize();
}

// What the X server shows in the window, not what the toolkit believes it drew.
inline QImage shown(QWidget* w) {
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace wm
