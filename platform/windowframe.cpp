#include "windowframe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace windowframe {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool supportedByManager(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!r || r->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

std::optional<QMargins> extents(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, prop, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

qreal scaleOf(const QWindow* window) {
    const qreal dpr = window ? window->devicePixelRatio() : 1.0;
    return dpr > 0 ? dpr : 1.0;
}

QPoint screenOrigin(const QWindow* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen->geometry().topLeft() : QPoint();
}

// The margins between a frame and its client, each edge rounded once: the logical client is
// then the logical frame less its margins, as the toolkit has it.
QMargins logical(const QMargins& m, const QWindow* window) {
    if (scaleOf(window) == 1.0)
        return m;
    const QRect outer(QPoint(), QSize(1 << 16, 1 << 16));
    const QRect o = toLogical(outer, window), c = toLogical(outer.marginsRemoved(m), window);
    return QMargins(c.left() - o.left(), c.top() - o.top(), o.right() - c.right(),
                    o.bottom() - c.bottom());
}

// fluxbox lists _NET_REQUEST_FRAME_EXTENTS but answers it only for windows it manages, never
// for a probe that is not mapped: asking it costs the whole wait for nothing.
bool answersForUnmapped(xcb_connection_t* c, xcb_window_t root) {
    Reply<xcb_get_property_reply_t> check(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) != 4)
        return true;
    const auto wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
        c, xcb_get_property(c, 0, wm, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 16),
        nullptr));
    if (!name || name->format != 8)
        return true;
    const QByteArray wmName(static_cast<const char*>(xcb_get_property_value(name.get())),
                            xcb_get_property_value_length(name.get()));
    return wmName != "Fluxbox";
}

} // namespace

QRect toNative(const QRect& logical, const QWindow* window) {
    const qreal f = scaleOf(window);
    if (f == 1.0)
        return logical;
    const QPoint o = screenOrigin(window);
    return QRect(o.x() + qRound((logical.x() - o.x()) * f),
                 o.y() + qRound((logical.y() - o.y()) * f), qRound(logical.width() * f),
                 qRound(logical.height() * f));
}

QRect toLogical(const QRect& native, const QWindow* window) {
    const qreal f = scaleOf(window);
    if (f == 1.0)
        return native;
    const QPoint o = screenOrigin(window);
    return QRect(o.x() + qRound((native.x() - o.x()) / f), o.y() + qRound((native.y() - o.y()) / f),
                 qRound(native.width() / f), qRound(native.height() / f));
}

Request::Request(Qt::WindowFlags flags, bool fixedSize) {
    // The offscreen platform answers for X11 too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != "xcb" || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    // Whether to ask at all, before a probe is made for nothing (no manager, fluxbox).
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screen.rem)
        return;
    const xcb_window_t root = screen.data->root;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !supportedByManager(c, root, request) ||
        !answersForUnmapped(c, root))
        return;
    m_probe = std::make_unique<QWindow>(); // decorated as the window will be: same frame
    m_probe->setFlags(flags);
    m_probe->resize(100, 100);
    if (fixedSize) {
        m_probe->setMinimumSize(m_probe->size());
        m_probe->setMaximumSize(m_probe->size());
    }
    m_probe->create();
    const auto w = xcb_window_t(m_probe->winId());
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    m_asked.start();
}

Request::~Request() = default;

std::optional<QMargins> Request::answer(int waitMs) {
    if (auto m = answerNative(waitMs))
        return logical(*m, m_probe.get());
    return std::nullopt;
}

std::optional<QMargins> Request::answerNative(int waitMs) {
    if (!m_probe)
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return std::nullopt;
    const xcb_atom_t frame = atom(c, "_NET_FRAME_EXTENTS");
    const auto w = xcb_window_t(m_probe->winId());
    // The manager answers by setting the property; it usually has within a round trip or two
    // of the request, long before the window is ready to be shown.
    const qint64 left = std::max<qint64>(0, waitMs - m_asked.elapsed());
    for (QDeadlineTimer deadline(left);; QThread::msleep(1)) {
        if (auto m = extents(c, w, frame))
            return *m;
        if (deadline.hasExpired())
            return std::nullopt;
    }
}

std::optional<QMargins> expected(Qt::WindowFlags flags, bool fixedSize, int waitMs) {
    return Request(flags, fixedSize).answer(waitMs);
}

std::optional<Frame> framed(QWindow* window) {
    const auto native = framedNative(window);
    if (!native)
        return std::nullopt;
    const QRect outer = toLogical(native->outer, window);
    const QRect client = toLogical(native->outer.marginsRemoved(native->margins), window);
    return Frame{outer, QMargins(client.left() - outer.left(), client.top() - outer.top(),
                                 outer.right() - client.right(), outer.bottom() - client.bottom())};
}

std::optional<Frame> framedNative(QWindow* window) {
    if (!window || !window->handle())
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != "xcb" || !x11->connection()) {
        // Elsewhere the toolkit's own view is all there is.
        if (auto m = known(window)) {
            const QRect outer = toNative(window->frameGeometry(), window);
            const QRect client = toNative(window->geometry(), window);
            return Frame{outer, QMargins(client.left() - outer.left(), client.top() - outer.top(),
                                         outer.right() - client.right(),
                                         outer.bottom() - client.bottom())};
        }
        return std::nullopt;
    }
    xcb_connection_t* c = x11->connection();
    const auto w = xcb_window_t(window->winId());
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!tree || !geo)
        return std::nullopt;
    const xcb_window_t root = tree->root;
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    const QRect client(at->dst_x, at->dst_y, geo->width, geo->height);
    const bool reparented = tree->parent != root;
    if (!reparented && !window->isExposed())
        return std::nullopt; // not framed yet
    if (auto m = extents(c, w, atom(c, "_NET_FRAME_EXTENTS"))) {
        return Frame{client.marginsAdded(*m), *m};
    }
    if (!reparented)
        return Frame{client, QMargins()}; // a manager without frames
    // The frame window: the client's ancestor that is a child of the root.
    xcb_window_t top = tree->parent;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!t)
            return std::nullopt;
        if (t->parent == root || t->parent == XCB_WINDOW_NONE)
            break;
        top = t->parent;
    }
    Reply<xcb_get_geometry_reply_t> fg(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!fg)
        return std::nullopt;
    const int b = fg->border_width;
    const QRect outer(fg->x, fg->y, fg->width + 2 * b, fg->height + 2 * b);
    const QMargins m(client.left() - outer.left(), client.top() - outer.top(),
                     outer.right() - client.right(), outer.bottom() - client.bottom());
    return Frame{outer, m};
}

void declareFixedSize(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11 || QGuiApplication::platformName() != "xcb" || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { FuncMove = 0x04, FuncMinimize = 0x08, FuncClose = 0x20 };
    enum : uint32_t { DecorBorder = 0x02, DecorTitle = 0x08, DecorMenu = 0x10, DecorMin = 0x20 };
    const uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncMinimize | FuncClose,
                               DecorBorder | DecorTitle | DecorMenu | DecorMin, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), motif, motif, 32,
                        5, hints);
    xcb_flush(c);
}

namespace {

xcb_connection_t* x11Connection(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !window->handle() || !x11 || QGuiApplication::platformName() != "xcb")
        return nullptr;
    return x11->connection();
}

// The client's geometry on the screen as the X server has it now.
std::optional<QRect> serverGeometry(QWindow* window) {
    xcb_connection_t* c = x11Connection(window);
    if (!c)
        return std::nullopt;
    const auto w = xcb_window_t(window->winId());
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, g->root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, g->width, g->height);
}

void tellGeometry(QWindow* window, const QRect& geometry) {
    xcb_connection_t* c = x11Connection(window);
    if (!c)
        return;
    const auto w = xcb_window_t(window->winId());
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = w;
    e.window = w;
    e.x = int16_t(geometry.x());
    e.y = int16_t(geometry.y());
    e.width = uint16_t(geometry.width());
    e.height = uint16_t(geometry.height());
    // An empty event mask: to the window's creator, not to the manager.
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

} // namespace

RefusedSize::RefusedSize(QObject* parent, std::function<QWindow*()> window,
                         std::function<QSize()> size)
    : QObject(parent), m_window(std::move(window)), m_size(std::move(size)),
      m_look(new QTimer(this)) {
    // Long enough for a manager to answer, short enough that a part left undrawn is not seen.
    m_look->setSingleShot(true);
    m_look->setInterval(250);
    connect(m_look, &QTimer::timeout, this, &RefusedSize::look);
}

void RefusedSize::asked() {
    m_looks = 0;
    if (x11Connection(m_window()))
        m_look->start();
}

void RefusedSize::look() {
    QWindow* window = m_window();
    const auto server = serverGeometry(window);
    if (!server || server->size() == m_size()) {
        m_server.reset();
        return;
    }
    if (m_watched != window) {
        window->installEventFilter(this);
        m_watched = window;
    }
    m_server = *server;
    tellGeometry(window, QRect(server->topLeft(), m_size()));
    if (++m_looks < 4)
        m_look->start(); // looked at again where the toolkit did not hear it
}

bool RefusedSize::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_watched && e->type() == QEvent::Resize && m_server &&
        static_cast<QResizeEvent*>(e)->size() == m_size()) {
        tellGeometry(m_watched, *m_server);
        m_server.reset();
    }
    return false;
}

std::optional<QMargins> known(QWindow* window) {
    if (!window || !window->isVisible())
        return std::nullopt;
    const QMargins m = window->frameMargins();
    if (!m.isNull() || window->isExposed())
        return m;
    return std::nullopt;
}

} // namespace windowframe
