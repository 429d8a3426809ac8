#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The frame a window manager puts around a top-level window: asked of the manager beforehand
// where it answers at once, and read from the X server once the window is framed.
namespace windowframe {

// The frame the window manager gives a window of these flags, asked of it
// (_NET_REQUEST_FRAME_EXTENTS) for a probe window that is never shown, so that a window can be
// sized and placed before its native window exists: a window's own native window, once
// created, takes its first position as its inner one. Empty where no window manager answers
// within the wait (no X11, a bare X server, a manager without the request, or one that lists
// it and never answers): the window is then placed as framed(), before the user sees it.
// A fixed size window (the same minimum and maximum) gets no resize handles: say so.
std::optional<QMargins> expected(Qt::WindowFlags flags, bool fixedSize = false, int waitMs = 40);

// The same asked early and answered later, so that the start goes on meanwhile: the request
// goes out at construction, and answer() waits at most what is left of waitMs since then.
class Request {
public:
    explicit Request(Qt::WindowFlags flags, bool fixedSize = false);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    std::optional<QMargins> answer(int waitMs = 25);
    // The same in the X server's (device) pixels.
    std::optional<QMargins> answerNative(int waitMs = 25);

private:
    std::unique_ptr<QWindow> m_probe; // none where nobody will answer
    QElapsedTimer m_asked;
};

// The frame of a shown window once the window manager has framed it: nonzero margins, or the
// window exposed (a manager that framed it has done so by then, and one without frames never
// will). Empty while neither has happened.
std::optional<QMargins> known(QWindow* window);

// A framed window as the X server has it now: the frame's outer rectangle and its margins,
// from the client's _NET_FRAME_EXTENTS or else from the geometry of the manager's frame
// window around it. Empty until the manager has framed the window (for a manager without
// frames: until it is exposed, margins zero) and off X11.
struct Frame {
    QRect outer;
    QMargins margins;
};
std::optional<Frame> framed(QWindow* window);
// The same in device pixels, as the X server has it: nothing rounded. Elsewhere than X11 the
// toolkit's view scaled to device pixels.
std::optional<Frame> framedNative(QWindow* window);

// Device pixels and logical ones for a window on its screen (Qt keeps a screen's origin and
// scales from it), each rounded once.
QRect toNative(const QRect& logical, const QWindow* window);
QRect toLogical(const QRect& native, const QWindow* window);

// Tells managers that read Motif hints that the window has a fixed size: it moves, minimizes
// and closes, with a border and title but no resize handles and no maximize button. The
// toolkit always asks for resizing there; call after the native window exists, before it is
// shown.
void declareFixedSize(QWindow* window);

// A manager that refuses a window's size request answers with a ConfigureNotify of the size it
// keeps (ICCCM 4.1.5), the geometry the toolkit heard last; the toolkit passes on only a change
// from that, so its widget keeps the size it asked for, is drawn that much only, and the rest
// of the window keeps whatever was drawn there before (matchbox, which shows every window full
// screen; i3 tiling a window). This tells the toolkit what the X server has: told of each size
// the widget asks for, it looks a moment later and, where the server's size differs, sends this
// program alone a ConfigureNotify of the size the widget believes and, once the toolkit has
// heard that (it folds one into a later one still queued), one of the server's.
class RefusedSize : public QObject {
public:
    // The top-level widget's native window and the size the widget believes it has.
    RefusedSize(QObject* parent, std::function<QWindow*()> window, std::function<QSize()> size);
    // The widget asked for a size (a resize event not from the system).
    void asked();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void look();
    std::function<QWindow*()> m_window;
    std::function<QSize()> m_size;
    QTimer* m_look;
    QPointer<QWindow> m_watched;
    int m_looks = 0;
    std::optional<QRect> m_server; // told once the toolkit has heard the believed size
};

} // namespace windowframe
