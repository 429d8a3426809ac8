#include "mainwindow.h"

#include "form1.h"
#include "icons.h"
#include "opening.h"
#include "playerpane.h"
#include "screenfit.h"
#include "startup.h"
#include "twips.h"
#include "views.h"
#include "windowframe.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

// How long after the frame request its answer is waited for.
constexpr int kFrameAnswerMs = 9;

QRect pixels(const Place& p, qreal scale = 1.0) {
    return QRect(twips::toPixels(p.left, scale), twips::toPixels(p.top, scale),
                 twips::toPixels(p.width, scale), twips::toPixels(p.height, scale));
}

// Within what a frame's corner and size can come to through the toolkit's logical pixels: at a
// scale of 1 exactly, at others less than one logical pixel either way.
bool near(int a, int b, qreal scale) {
    return std::abs(qint64(a) - b) < std::max<qreal>(1.0, scale);
}
bool near(const QRect& a, const QRect& b, qreal scale) {
    return near(a.x(), b.x(), scale) && near(a.y(), b.y(), scale) &&
           near(a.width(), b.width(), scale) && near(a.height(), b.height(), scale);
}

// A frame in the place asked for: near it, and where the exact pixel cannot be had, right of and
// below it rather than left or above, so that a place at a screen's edge keeps the title bar on.
bool arrived(const QRect& frame, const QRect& asked, qreal scale) {
    return near(frame, asked, scale) && frame.x() >= asked.x() && frame.y() >= asked.y();
}

// The platform cannot tell or set a window's position (Wayland): a place's corner stays as
// stored.
bool noPositions() {
    return QGuiApplication::platformName().startsWith("wayland");
}

// Every screen's available area in device pixels, the primary one first.
QList<QRect> nativeScreens() {
    QList<QRect> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&out](QScreen* s) {
        const qreal f = s->devicePixelRatio();
        const QRect g = s->geometry(), a = s->availableGeometry();
        // Qt keeps a screen's origin and scales from there.
        out << QRect(g.x() + qRound((a.x() - g.x()) * f), g.y() + qRound((a.y() - g.y()) * f),
                     qRound(a.width() * f), qRound(a.height() * f));
    };
    if (primary)
        add(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            add(s);
    return out;
}

// The bar packed tight: no spacing between its buttons, nor margins around them.
class TightToolbarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ToolBarItemSpacing || metric == PM_ToolBarItemMargin ||
            metric == PM_ToolBarFrameWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The player's transport is drawn as pictures: its buttons are named by their tooltips, the
// position slider for what it moves.
void nameTransport(QWidget* pane) {
    for (auto* b : pane->findChildren<QAbstractButton*>())
        if (b->accessibleName().isEmpty())
            b->setAccessibleName(b->toolTip());
    for (auto* s : pane->findChildren<QSlider*>())
        if (s->accessibleName().isEmpty())
            s->setAccessibleName(s->objectName() == "position" ? QString::fromUtf8("再生位置")
                                                               : s->toolTip());
}

} // namespace

MainWindow::MainWindow(Form1& form, GstPlayer& player, const QIcon& icon) : m_form(form) {
    // The toolkit's pixmap cache trims itself on a timer that an entry sets 30 s ahead when
    // none runs: an idle or minimized window would wake for it. The controls draw well enough
    // without it (a slider and the time in 0.1 ms, the whole window in 1.4 ms, not 1.1).
    QPixmapCache::setCacheLimit(0);
    // Asked now, answered while the rest is built: the window's place needs it at the first show.
    m_frameRequest = std::make_unique<windowframe::Request>(windowFlags());
    m_refused = new windowframe::RefusedSize(
        this, [this] { return windowHandle(); }, [this] { return size(); });
    setWindowTitle(form.window.caption());
    setWindowIcon(icon.isNull() ? icons::windowIcon() : icon);
    setAcceptDrops(true);

    m_client = new QWidget(this);
    m_client->setObjectName("client");
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    auto drop = [this](const QStringList& paths) { dropFiles(m_form, paths); };
    m_toolbar = new QToolBar(m_client);
    m_toolbar->setObjectName("TB");
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMovable(false);
    // Sixteen buttons on a window a third of a screen wide: keep them tight. A style of the
    // bar's own, drawing as a style sheet did, without the sheet's rules matched for every
    // button at the start. Parented after the client: it goes once the bar has.
    auto* tight = new TightToolbarStyle;
    tight->setParent(this);
    m_toolbar->setStyle(tight);
    buildToolbar();

    auto* label = new LabelView(form, drop, m_client);
    label->setFont(japaneseFont(9));
    auto* text = new TextBoxView(form, drop, m_client);
    text->setFont(japaneseFont(9));
    m_pane = new PlayerPane(player, m_client);
    nameTransport(m_pane);
    auto* files = new FileListView(form, drop, m_client);
    files->setFont(japaneseFont(9));
    auto* drives = new DriveListView(form, drop, m_client);
    auto* dirs = new DirListView(form, drop, m_client);
    form.Drive1.setHeight(twips::fromPixels(drives->sizeHint().height()));

    bindControl(form.Label1, label);
    bindControl(form.Text1, text);
    bindControl(form.MP, m_pane);
    bindControl(form.File1, files);
    bindControl(form.Drive1, drives);
    bindControl(form.Dir1, dirs);
    label->sync();
    drives->sync();
    dirs->sync();

    buildMenu(menuBar()->addMenu(form.a13.caption()), form.a13);
    buildMenu(menuBar()->addMenu(form.m_opt.caption()), form.m_opt);
    // The design size: kept where no stored place applies (a place the system refuses).
    resize(twips::toPixels(form.window.clientWidth),
           twips::toPixels(form.window.clientHeight) + menuBar()->sizeHint().height());

    connect(&form.window, &Window::changed, this, [this] {
        setWindowTitle(m_form.window.caption());
        if (m_form.window.state() == Window::State::Normal && (isMaximized() || isMinimized()))
            showNormal();
    });
    connect(&form.window, &Window::moved, this, &MainWindow::applyWindowPlace);
    // F10 opens the menu bar, as on Windows (Alt alone does through the style).
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty())
            menuBar()->setActiveAction(menus.first());
    });
    connect(&form.window, &Window::activateRequested, this, [this] {
        raise();
        activateWindow();
        setFocus();
    });
    connect(&form.TB, &Control::changed, this, &MainWindow::syncToolbar);
}

void MainWindow::bindControl(Control& model, QWidget* view) {
    auto apply = [&model, view] {
        view->setGeometry(pixels(model.place()));
        view->setVisible(model.visible());
    };
    connect(&model, &Control::changed, view, apply);
    connect(&model, &Control::focusRequested, view,
            [view] { view->setFocus(Qt::OtherFocusReason); });
    model.focusPolicy = [this](Control&) { return m_form.window.shown && isVisible(); };
    apply();
}

void MainWindow::buildToolbar() {
    for (int i = 1; i <= m_form.TB.count(); ++i) {
        ToolButton& b = m_form.TB.button(i);
        if (b.style() == ToolButton::Separator) {
            m_separatorActions[i] = m_toolbar->addSeparator();
            auto* gap = new QWidget(m_toolbar);
            gap->setFixedWidth(8);
            m_spacerActions[i] = m_toolbar->addWidget(gap);
            continue;
        }
        QAction* a = m_toolbar->addAction(icons::toolbarIcon(b.image()), b.key());
        // Repeat is the one switch, drawn pressed while it is on; the others are commands.
        a->setCheckable(b.key() == "Infi");
        a->setObjectName(b.key());
        connect(a, &QAction::triggered, this, [this, i] {
            m_form.TB.click(m_form.TB.button(i));
            syncToolbar();
        });
        connect(&b, &ToolButton::changed, this, &MainWindow::syncToolbar);
        // An action without a tooltip offers its text instead; a button without one shows none.
        QWidget* button = m_toolbar->widgetForAction(a);
        button->installEventFilter(this);
        // Square, as tall as the style makes a button for the picture.
        const int side = button->sizeHint().height();
        button->setFixedSize(side, side);
        m_buttonActions[i] = a;
    }
    for (auto& [i, a] : m_separatorActions)
        connect(&m_form.TB.button(i), &ToolButton::changed, this, &MainWindow::syncToolbar);
    // Shown where the window is too narrow for every button: the rest are behind it.
    if (auto* more = m_toolbar->findChild<QAbstractButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("その他のボタン"));
    syncToolbar();
}

void MainWindow::syncToolbar() {
    for (auto& [i, a] : m_buttonActions) {
        const ToolButton& b = m_form.TB.button(i);
        a->setVisible(b.visible());
        a->setChecked(b.pressed() == 1);
        a->setToolTip(b.tooltip());
        // Named as a reader says it: the tooltip, or the caption of its entry in the menu
        // where it has none, and for a bookmark, whose tooltip is a path that changes.
        const bool bookmark = b.key().startsWith("Path");
        m_toolbar->widgetForAction(a)->setAccessibleName(
            bookmark || b.tooltip().isEmpty() ? m_form.m_tbvc[i]->caption() : b.tooltip());
    }
    for (auto& [i, a] : m_separatorActions) {
        const ToolButton& b = m_form.TB.button(i);
        a->setVisible(b.visible() && b.style() == ToolButton::Separator);
        m_spacerActions[i]->setVisible(b.visible() && b.style() == ToolButton::Placeholder);
    }
    m_toolbar->setVisible(m_form.TB.visible());
    const int h = m_toolbar->sizeHint().height();
    m_toolbar->setGeometry(0, 0, m_client->width(), h);
    m_form.TB.setHeight(twips::fromPixels(h));
}

void MainWindow::buildMenu(QMenu* menu, MenuItem& item) {
    for (auto& child : item.children()) {
        MenuItem* c = child.get();
        if (c->isSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (!c->children().empty()) {
            QMenu* sub = menu->addMenu(c->caption());
            m_menuActions[c] = sub->menuAction();
            buildMenu(sub, *c);
            continue;
        }
        QAction* a = menu->addAction(c->caption());
        a->setObjectName(c->index() >= 0 ? QString("%1(%2)").arg(c->name()).arg(c->index())
                                         : c->name());
        if (!c->shortcut.isEmpty())
            a->setShortcut(QKeySequence(c->shortcut));
        const bool checkable =
            c->name() == "m_inf" || c->name() == "m_Tas" || c->name() == "m_tbvc";
        a->setCheckable(checkable);
        auto sync = [a, c] {
            a->setChecked(c->checked());
            a->setVisible(c->visible());
        };
        sync();
        connect(c, &MenuItem::changed, a, sync);
        connect(a, &QAction::triggered, this, [c, sync] {
            c->click();
            sync();
        });
        m_menuActions[c] = a;
    }
}

QAction* MainWindow::menuAction(MenuItem* item) const {
    auto it = m_menuActions.find(item);
    return it == m_menuActions.end() ? nullptr : it->second;
}

qreal MainWindow::scale() const {
    if (const QWindow* handle = windowHandle(); handle && handle->devicePixelRatio() > 0)
        return handle->devicePixelRatio();
    const QScreen* s = screen();
    return s && s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
}

QPoint MainWindow::logicalPoint(QPoint native) const {
    const QScreen* s = screen();
    const QPoint o = s ? s->geometry().topLeft() : QPoint();
    const qreal f = scale();
    return QPoint(o.x() + qRound((native.x() - o.x()) / f),
                  o.y() + qRound((native.y() - o.y()) / f));
}

Place MainWindow::twipsOf(const QRect& native, const Place& now) const {
    // Each edge kept as it is where the window stands where that place puts it: converting
    // back and forth at a scale that is not whole would move it a little every run.
    const qreal f = scale();
    const QRect was = pixels(now, f);
    auto side = [f](int px, int wasPx, double wasTwips) {
        return near(px, wasPx, f) ? wasTwips : twips::fromPixels(px, f);
    };
    Place p{side(native.x(), was.x(), now.left), side(native.y(), was.y(), now.top),
            side(native.width(), was.width(), now.width),
            side(native.height(), was.height(), now.height)};
    if (noPositions()) {
        p.left = now.left;
        p.top = now.top;
    }
    return p;
}

void MainWindow::applyWindowPlace() {
    const qreal f = scale();
    const Place stored = m_form.window.place();
    const QRect outer = pixels(stored, f);
    m_placePending = outer.width() > 0 && outer.height() > 0;
    if (!m_placePending)
        return; // refused: the design size, where the system puts the window
    // A frame drawn later than asked for is corrected once framed; its title bar meanwhile is
    // taken as a usual one.
    if (!m_frameRequest && !testAttribute(Qt::WA_WState_Created))
        m_frameRequest = std::make_unique<windowframe::Request>(windowFlags());
    std::optional<QMargins> frame;
    if (m_frameRequest)
        frame = m_frameRequest->answerNative(kFrameAnswerMs);
    else if (auto framed = windowframe::framedNative(windowHandle()))
        frame = framed->margins;
    screenfit::Reach reach;
    reach.titleHeight = frame && frame->top() > 0 ? frame->top() : qRound(24 * f);
    reach.grip = qRound(48 * f);
    m_target = screenfit::fit(outer, nativeScreens(), reach);
    if (m_target != outer) {
        // The place it will have, not one that strands it, is what a close writes back.
        m_form.window.placeReported(twipsOf(m_target, stored));
        m_target = pixels(m_form.window.place(), f);
    }
    m_lastFrame.reset();
    m_placeAnswer = QDeadlineTimer();
    m_askedFrom.reset();
    m_askedPos.reset();
    m_refusals = 0;
    m_placeEnd = PlaceEnd::Watching;
    if (!testAttribute(Qt::WA_WState_Created)) {
        // Before the native window exists a move places the frame's corner. The size is the
        // inner one: take the frame the manager will draw where it tells at once; where it
        // does not, the place is corrected once framed. A manager that answers does so within
        // a millisecond or two, a few more on a busy machine: the request, asked as the window
        // began to be built, is waited for until a short while after it went out, a while the
        // building has mostly taken (fluxbox lists the request and never answers it).
        if (frame)
            resizeToOuter(m_target.size(), *frame);
        m_frameRequest.reset();
        move(logicalPoint(m_target.topLeft()));
        return;
    }
    m_placeDeadline.setRemainingTime(5000);
    if (m_placeTimer)
        m_placeTimer->start();
    placeWhenFramed();
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    m_form.window.shown = true;
    m_frameRequest.reset(); // its probe window is of no more use once the window is shown
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    if (!m_placeTimer) {
        // The frame of a manager that told nothing beforehand comes without an event of ours:
        // watched until the window is in its place.
        m_placeTimer = new QTimer(this);
        m_placeTimer->setInterval(5);
        connect(m_placeTimer, &QTimer::timeout, this, &MainWindow::placeWhenFramed);
        m_placeDeadline.setRemainingTime(5000);
        m_placeTimer->start();
    }
}

void MainWindow::placeWhenFramed() {
    // However the manager answers (never framed, never exposed), the watch ends.
    if (m_placeTimer && m_placeTimer->isActive() && m_placeDeadline.hasExpired())
        return placed(PlaceEnd::Deadline);
    QWindow* handle = windowHandle();
    const auto frame =
        m_placeTimer && m_placeTimer->isActive() ? windowframe::framedNative(handle) : std::nullopt;
    if (!frame)
        return;
    const qreal f = scale();
    // All in device pixels: the X server's own, rounded nowhere.
    const QRect outer = noPositions() ? QRect(frame->outer.topLeft(), m_target.size()) : m_target;
    if (m_placePending && arrived(frame->outer, outer, f))
        return placed(PlaceEnd::Given);
    if (m_placePending && m_placeDeadline.hasExpired())
        return placed(PlaceEnd::Deadline);
    if (!handle->isExposed())
        return; // still being taken on
    // A manager moves and sizes its frame in steps while it takes the window on: a reading
    // counts once it has held for a moment.
    if (!m_lastFrame || m_lastFrame->outer != frame->outer ||
        m_lastFrame->margins != frame->margins) {
        m_lastFrame = frame;
        m_frameHeld.setRemainingTime(15);
        return;
    }
    if (!m_frameHeld.hasExpired())
        return;
    if (!m_placePending)
        return placed(PlaceEnd::Given); // no place of its own: the one the system gave
    // The manager answers a request in its own time, and a move goes from where the toolkit
    // believes the window is: ask again only once that belief is the server's, or after a
    // while for a manager that answers nothing.
    const QRect client = frame->outer.marginsRemoved(frame->margins);
    const bool heard = near(windowframe::toNative(geometry(), handle), client, f);
    if (!heard && !m_placeAnswer.hasExpired())
        return;
    // A manager that sizes every window itself (matchbox, a tiling one) leaves the frame as it
    // was: after twice, its place is the window's, not one to keep asking for until the
    // deadline with the first paint held.
    const bool sameFrame = m_askedFrom == frame->outer;
    if (!sameFrame)
        m_refusals = 0;
    else if (++m_refusals >= 2)
        return placed(PlaceEnd::Refused);
    m_askedFrom = frame->outer;
    m_placeAnswer.setRemainingTime(300);
    resizeToOuter(outer.size(), frame->margins);
    if (!noPositions()) {
        // In logical pixels: at least one towards the place where the frame is short of it,
        // none where it is past it by less than one. A request the manager has not answered at
        // all (the frame as it was when it was asked, a busy manager) is asked again as it was,
        // not one more step on top of what the toolkit believes.
        const QPoint by = outer.topLeft() - frame->outer.topLeft();
        auto step = [f](int d) {
            return d > 0 ? std::max(1, qRound(d / f)) : near(d, 0, f) ? 0 : qRound(d / f);
        };
        const bool unanswered = !heard && m_askedPos && sameFrame;
        const QPoint to = unanswered ? *m_askedPos : pos() + QPoint(step(by.x()), step(by.y()));
        if (to != pos())
            move(to);
        m_askedPos = to;
    }
    m_lastFrame.reset();
}

void MainWindow::placed(PlaceEnd end) {
    m_placeEnd = end;
    m_placePending = false;
    m_lastFrame.reset();
    if (m_placeTimer)
        m_placeTimer->stop();
    reportPlace();
    if (m_paintHeld) {
        // The expose held back, now: the toolkit maps and draws the window on it.
        m_paintHeld = false;
        if (QWindow* handle = windowHandle(); handle && handle->isExposed()) {
            QExposeEvent expose(QRect(QPoint(), handle->size()));
            QCoreApplication::sendEvent(handle, &expose);
        }
    }
}

void MainWindow::resizeToOuter(QSize outer, const QMargins& frame) {
    // Both in device pixels; the client's size rounded once into logical ones.
    const qreal f = scale();
    resize(std::max(1, qRound((outer.width() - frame.left() - frame.right()) / f)),
           std::max(1, qRound((outer.height() - frame.top() - frame.bottom()) / f)));
}

void MainWindow::reportPlace() {
    // Until the stored place is applied, the model keeps it: a close before then writes it back.
    if (m_placePending)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    // The X server's own frame where there is one: the toolkit's may predate the manager's.
    const auto frame = windowframe::framedNative(windowHandle());
    const QRect g = frame ? frame->outer : windowframe::toNative(frameGeometry(), windowHandle());
    const Place p = twipsOf(g, m_form.window.place());
    if (p == m_form.window.place())
        return;
    m_placeBefore = m_form.window.place();
    m_form.window.placeReported(p);
}

void MainWindow::reportSize() {
    m_form.window.clientWidth = twips::fromPixels(m_client->width());
    m_form.window.clientHeight = twips::fromPixels(m_client->height());
    m_form.window.outerHeight = twips::fromPixels(frameGeometry().height());
}

void MainWindow::closeOnSignal() {
    m_bySignal = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!m_closed) {
        m_closed = true;
        reportPlace(); // a manager may have moved its frame without telling the window
        QStringList lines;
        for (const QString& path : Form_Unload(m_form))
            lines << unwrittenMessage(m_form.fs().shownText(path));
        if (!lines.isEmpty() && m_bySignal) {
            for (const QString& line : lines)
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        } else if (!lines.isEmpty()) {
            m_form.ports.dialogs.message(lines.join(m_form.CrLf), "Velkin.", Dialogs::Buttons::Ok,
                                         Dialogs::Answer::Ok);
        }
    }
    e->accept();
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    placeWhenFramed();
    reportPlace();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // A size the window asked for and the manager refused (one that forces its own): the
    // toolkit does not pass the refusal on, and the rest of the window would stay undrawn.
    if (!e->spontaneous() && isVisible())
        m_refused->asked();
    placeWhenFramed();
    reportPlace();
}

void MainWindow::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates s = windowState();
    // Sized to the screen before it was said to be maximized: that size was never the normal
    // place, the one before it is.
    if ((s & Qt::WindowMaximized) && m_placeBefore && screen()) {
        const QRect avail = screen()->availableGeometry();
        const Place& now = m_form.window.place();
        if (twips::toPixels(now.width) >= avail.width() &&
            twips::toPixels(now.height) >= avail.height() * 3 / 4)
            m_form.window.placeReported(*m_placeBefore);
    }
    m_form.window.stateReported(s & Qt::WindowMinimized   ? Window::State::Minimized
                                : s & Qt::WindowMaximized ? Window::State::Maximized
                                                          : Window::State::Normal);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // Queued: the widget takes the window's place first.
    if (watched == windowHandle() && e->type() == QEvent::Expose && m_placePending &&
        !m_placeDeadline.hasExpired()) {
        // Nothing is drawn until the window is where it belongs.
        m_paintHeld = true;
        QMetaObject::invokeMethod(this, &MainWindow::placeWhenFramed, Qt::QueuedConnection);
        return true;
    }
    if (e->type() == QEvent::ToolTip)
        for (auto& [i, a] : m_buttonActions)
            if (watched == m_toolbar->widgetForAction(a) &&
                m_form.TB.button(i).tooltip().isEmpty()) {
                QToolTip::hideText();
                return true;
            }
    if (watched == m_client && e->type() == QEvent::Resize) {
        m_toolbar->setGeometry(0, 0, m_client->width(), m_toolbar->sizeHint().height());
        reportSize();
        m_form.Form_Resize();
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    if (acceptsDrop(e))
        dropFiles(m_form, droppedPaths(e->mimeData()));
}
