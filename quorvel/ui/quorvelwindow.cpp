#include "quorvelwindow.h"

#include "drivecaptions.h"
#include "formf.h"
#include "quorvelicon.h"
#include "transportglyphs.h"
#include "windowframe.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

int px(double twips) {
    return int(twips / 15.0 + 0.5);
}

QFont gothic(int points) {
    QFont f;
    f.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), "MS Gothic", "IPAGothic",
                   "Noto Sans Mono CJK JP", "monospace"});
    f.setPointSize(points);
    return f;
}

// Reload, track list and random: drawn here.
QIcon picture(int n) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(20, 20, 60);
    if (n == 1) {
        p.setPen(QPen(QColor(30, 150, 60), 2));
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 270 * 16);
        p.setBrush(QColor(30, 150, 60));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{8, 0}, {13, 3}, {8, 6}}));
    } else if (n == 2) {
        p.setPen(ink);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(QColor(200, 210, 240));
            p.drawRect(QRectF(1.5, 1.5 + i * 3.5, 13, 2.5));
        }
    } else {
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setBrush(ink);
        for (QPointF c :
             {QPointF(5, 5), QPointF(11, 11), QPointF(8, 8), QPointF(5, 11), QPointF(11, 5)})
            p.drawEllipse(c, 1.3, 1.3);
    }
    return QIcon(pm);
}

QIcon quorvelIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        quorvelicon::paint(p, size);
        icon.addPixmap(pm);
    }
    return icon;
}

// A plain widget as a top-level window is a "filler" to a screen reader: this one is the
// program's frame.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("QuorvelWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

QuorvelWindow::QuorvelWindow(FormF& form) : m_form(form) {
    static const bool framed = (QAccessible::installFactory(&windowAccessible), true);
    Q_UNUSED(framed);
    setWindowTitle("Quorvel");
    setWindowIcon(quorvelIcon());
    // A fixed border with a minimize button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Asked now, answered while the rest is built: the first show needs it.
    m_frameRequest = std::make_unique<windowframe::Request>(windowFlags(), true);
    setFont(gothic(9));

    const char* tips[] = {"Reload", "TrackList", "Random"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setIcon(picture(i + 1));
        b->setToolTip(tips[i]);
        b->setAccessibleName(tips[i]); // a picture alone names nothing
        b->setAutoRaise(true);
        b->setCheckable(i > 0);
        b->setGeometry(2 + i * 24, 2, 23, 23);
        connect(b, &QToolButton::clicked, this, [this, i] { m_form.Toolbar1_ButtonClick(i + 1); });
        m_tool[size_t(i)] = b;
    }
    m_drives = new QComboBox(this);
    m_drives->setGeometry(px(1200) - 8, 3, px(855) + 8, 22);
    m_drives->setAccessibleName(QString::fromUtf8("ドライブ"));
    connect(m_drives, &QComboBox::activated, this, [this](int i) { m_form.selectDrive(i); });

    m_bar = new QWidget(this);
    m_bar->setObjectName("M");
    m_bar->setGeometry(0, px(450), px(2175), px(375));
    using transportglyphs::Glyph;
    struct Bar {
        const char* name;
        Glyph icon;
        void (MciDevice::*step)();
        const char* spoken; // drawn as a picture only: what a screen reader says
    };
    const Bar bars[] = {{"prev", Glyph::Previous, &MciDevice::prevButton, "前のトラック"},
                        {"next", Glyph::Next, &MciDevice::nextButton, "次のトラック"},
                        {"play", Glyph::Play, &MciDevice::playButton, "再生"},
                        {"pause", Glyph::Pause, &MciDevice::pauseButton, "一時停止"},
                        {"stop", Glyph::Stop, &MciDevice::stopButton, "停止"}};
    const int w = px(2175) / 5;
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(m_bar);
        b->setObjectName(bars[i].name);
        b->setIcon(transportglyphs::icon(bars[i].icon));
        b->setAccessibleName(QString::fromUtf8(bars[i].spoken));
        b->setGeometry(i * w, 0, w, px(375));
        auto step = bars[i].step;
        connect(b, &QToolButton::clicked, this, [this, step] { (m_form.M.*step)(); });
    }
    connect(&m_form.M, &MciDevice::focusRequested, m_bar, [this] { m_bar->setFocus(); });

    for (int i = 1; i <= 10; ++i) {
        auto* b = new QPushButton(this);
        b->setFont(gothic(12));
        b->setObjectName(QString("z%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] { m_form.z_Click(i); });
        m_z[size_t(i)] = b;
    }
    m_x = new QScrollBar(Qt::Vertical, this);
    m_x->setObjectName("x");
    m_x->setAccessibleName(QString::fromUtf8("トラックのページ"));
    connect(m_x, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_syncing)
            m_form.setScrollValue(v);
    });
    m_info = new QLabel(this);
    m_info->setObjectName("Info");
    m_info->setFrameShape(QFrame::Panel);
    m_info->setFrameShadow(QFrame::Sunken);

    m_status = new QTimer(this);
    connect(m_status, &QTimer::timeout, this, [this] { m_form.M.statusTick(); });
    auto interval = [this](int ms) {
        if (ms > 0)
            m_status->start(ms);
        else
            m_status->stop();
    };
    connect(&m_form.M, &MciDevice::intervalChanged, this, interval);
    interval(m_form.M.updateInterval());
    connect(&m_form, &FormF::changed, this, &QuorvelWindow::sync);
    m_refused = new windowframe::RefusedSize(
        this, [this] { return windowHandle(); }, [this] { return size(); });
    sync();
}

QToolButton* QuorvelWindow::barButton(const QString& name) const {
    return m_bar->findChild<QToolButton*>(name);
}

QString QuorvelWindow::statusText() const {
    return m_info->text();
}

void QuorvelWindow::sync() {
    m_syncing = true;
    const FormF& f = m_form;
    for (int i = 0; i < 3; ++i)
        m_tool[size_t(i)]->setChecked(f.Toolbar1[size_t(i)].pressed == 1);
    if (m_drives->count() != f.Drive1.entries.size()) {
        m_drives->clear();
        // Image paths are long: show the sheet's name (with the folders that tell it from
        // the others) and keep the path as the tooltip.
        const QStringList captions = driveCaptions(f.Drive1.entries);
        for (qsizetype i = 0; i < f.Drive1.entries.size(); ++i) {
            m_drives->addItem(captions[i]);
            m_drives->setItemData(int(i), f.Drive1.entries[i], Qt::ToolTipRole);
        }
    }
    m_drives->setCurrentIndex(f.Drive1.current);

    const int clientW = px(f.clientWidth);
    const bool list = f.ListMode == 1;
    const int statusH = px(255);
    // The outer height holds where the manager's frame leaves the controls their room; a
    // thicker frame makes the window taller instead of covering them.
    const int need = list ? px(860 + 360 * 9 + 375) + statusH : px(1095);
    const int clientH = std::max(need, px(f.outerHeight) - m_frame.top() - m_frame.bottom());
    if (QSize(clientW, clientH) != minimumSize())
        m_resizeBacks = 0;
    setFixedSize(clientW, clientH);
    // At its place under the bar whatever size a manager forces (full screen, a tile): the rest
    // is the window's background.
    m_info->setGeometry(0, clientH - statusH, clientW, statusH);
    m_info->setText(f.Info);
    for (int i = 1; i <= 10; ++i) {
        QPushButton* b = m_z[size_t(i)];
        b->setText(f.z[size_t(i)]);
        b->setGeometry(0, px(860 + 360 * (i - 1)), px(f.zWidth), px(375));
        b->setVisible(list);
    }
    m_x->setRange(f.x.min, f.x.max);
    m_x->setValue(f.x.value);
    m_x->setPageStep(1);
    m_x->setGeometry(px(f.x.left), px(860), px(f.x.width), px(3615));
    m_x->setVisible(list && f.x.visible);
    m_syncing = false;
}

void QuorvelWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The toolkit takes a size it asks for at once; a manager that forces its own refuses it,
    // and the toolkit does not pass the refusal on: the window would be drawn that size only.
    if (!e->spontaneous() && isVisible())
        m_refused->asked();
    // A manager that sizes the window another way (some take a program's request, or a move,
    // as one) is asked for the fixed size again, a few times: one that forces its own size
    // (full screen, tiling) keeps it, and the window is drawn whole at that size.
    const QSize fixed = minimumSize();
    if (isVisible() && fixed == maximumSize() && size() != fixed && m_resizeBacks < 3) {
        ++m_resizeBacks;
        QMetaObject::invokeMethod(
            this, [this] { resize(minimumSize()); }, Qt::QueuedConnection);
    }
}

void QuorvelWindow::setVisible(bool visible) {
    if (visible && !m_placed && !testAttribute(Qt::WA_WState_Created)) {
        // Before the native window exists: the frame the manager will draw, where it tells at
        // once, gives the outer height from the first frame on, and a move places the frame's
        // corner. The start-up place is given once, here, and corrected once framed where the
        // manager told nothing; the window is never moved again.
        m_placed = true;
        if (!m_frameRequest)
            m_frameRequest = std::make_unique<windowframe::Request>(windowFlags(), true);
        m_frame = m_frameRequest->answer().value_or(QMargins());
        m_frameRequest.reset();
        sync();
        move(px(m_form.left), px(m_form.top));
        create();
        // Before the map: managers read it when they frame the window.
        windowframe::declareFixedSize(windowHandle());
        m_frameWatch = new QTimer(this);
        m_frameWatch->setObjectName("frameWatch");
        m_frameWatch->setInterval(5);
        connect(m_frameWatch, &QTimer::timeout, this, &QuorvelWindow::takeFrame);
        m_frameDeadline.setRemainingTime(5000);
        m_frameWatch->start();
    }
    QWidget::setVisible(visible);
}

void QuorvelWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    windowHandle()->installEventFilter(this);
}

void QuorvelWindow::takeFrame() {
    if (m_framed)
        return;
    QWindow* handle = windowHandle();
    const auto frame = handle ? windowframe::framed(handle) : std::nullopt;
    const QPoint corner(px(m_form.left), px(m_form.top));
    // Taken once the frame is as expected and stays so for a while: a manager may draw a
    // plain border first and its title bar a moment later.
    const bool right = frame && frame->margins == m_frame && frame->outer.topLeft() == corner;
    if (right && !m_right)
        m_rightHeld.setRemainingTime(100);
    m_right = right;
    if (m_frameDeadline.hasExpired() || (right && m_rightHeld.hasExpired())) {
        m_framed = true;
        m_frameWatch->stop();
        return;
    }
    if (right || !frame || !handle->isExposed())
        return;
    // A manager moves and sizes its frame in steps while it takes the window on: a reading
    // counts once it has held for a moment, and a correction once it has been answered.
    if (!m_lastFrame || m_lastFrame->outer != frame->outer ||
        m_lastFrame->margins != frame->margins) {
        m_lastFrame = frame;
        m_frameHeld.setRemainingTime(15);
        return;
    }
    const QRect client = frame->outer.marginsRemoved(frame->margins);
    if (!m_frameHeld.hasExpired() || (geometry() != client && !m_frameAnswer.hasExpired()))
        return;
    m_frameAnswer.setRemainingTime(300);
    m_lastFrame.reset();
    if (frame->margins != m_frame) {
        m_frame = frame->margins;
        sync();
    }
    if (frame->outer.topLeft() != corner)
        move(pos() + corner - frame->outer.topLeft());
}

bool QuorvelWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == windowHandle() && !m_framed &&
        (e->type() == QEvent::Expose || e->type() == QEvent::Move || e->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &QuorvelWindow::takeFrame, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

void QuorvelWindow::closeEvent(QCloseEvent* e) {
    if (!m_closed) {
        m_closed = true;
        m_status->stop();
        m_form.Form_Unload();
    }
    e->accept();
}
