#include "playerpane.h"

#include "gstplayer.h"
#include "videoview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The transport's pictures, drawn: the style's own decode several pictures each at start.
enum class Glyph { Play, Pause, Stop };

QIcon glyph(Glyph g) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 50));
    switch (g) {
    case Glyph::Play:
        p.drawPolygon(QPolygonF({{4, 3}, {13, 8}, {4, 13}}));
        break;
    case Glyph::Pause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(4, 4, 8, 8));
        break;
    }
    return QIcon(pm);
}

QString clock(qint64 ms) {
    qint64 s = ms / 1000;
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

PlayerPane::PlayerPane(GstPlayer& player, QWidget* parent) : QWidget(parent), m_player(player) {
    setObjectName("MP");
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    m_video = new VideoView(this);
    col->addWidget(m_video, 1);
    col->addStretch(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    m_playPause = new QToolButton(bar);
    m_playPause->setAutoRaise(true);
    m_playPause->setToolTip("Play / Pause");
    m_stop = new QToolButton(bar);
    m_stop->setAutoRaise(true);
    m_stop->setIcon(glyph(Glyph::Stop));
    m_stop->setToolTip("Stop");
    m_position = new QSlider(Qt::Horizontal, bar);
    m_position->setObjectName("position");
    m_time = new QLabel("0:00 / 0:00", bar);
    m_time->setObjectName("time");
    m_volume = new QSlider(Qt::Horizontal, bar);
    m_volume->setObjectName("volume");
    m_volume->setRange(0, 100);
    m_volume->setValue(80);
    m_volume->setMaximumWidth(50);
    m_volume->setToolTip("Volume");
    row->addWidget(m_playPause);
    row->addWidget(m_stop);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addWidget(m_volume);
    col->addWidget(bar);
    // The time moves only while something plays and is seen, and the window wakes when the
    // shown second changes: an idle or minimized window wakes for nothing.
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    updateButtons();
    updateVideoArea();
    m_player.setVolume(m_volume->value() / 100.0);

    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_player.playState() == 2)
            m_player.pause();
        else
            m_player.play();
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        m_player.setPosition(0);
        m_player.stop();
    });
    connect(m_position, &QSlider::sliderMoved, this,
            [this](int v) { m_player.setPosition(v / 1000.0); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) {
        m_player.setVolume(v / 100.0);
        emit volumeChanged();
    });
    connect(m_tick, &QTimer::timeout, this, &PlayerPane::updateTimes);
    connect(&m_player, &GstPlayer::stateChanged, this, [this] {
        updateButtons();
        updateTimes();
    });
    connect(&m_player, &GstPlayer::durationChanged, this, &PlayerPane::updateTimes);
    connect(&m_player, &GstPlayer::videoChanged, this, &PlayerPane::updateVideoArea);
    connect(&m_player, &GstPlayer::frameChanged, this,
            [this] { m_video->setFrame(m_player.frame()); });
}

void PlayerPane::updateVideoArea() {
    // Sound alone needs no picture: the fixed-height modes then show the transport only.
    m_video->setVisible(m_player.hasVideo() && height() > 40);
}

void PlayerPane::updateTimes() {
    const qint64 length = m_player.duration();
    const qint64 at = m_player.position();
    m_position->setRange(0, int(length));
    if (!m_position->isSliderDown())
        m_position->setValue(int(at));
    m_time->setText(clock(at) + " / " + clock(length));
    scheduleTick();
}

void PlayerPane::scheduleTick() {
    if (m_player.playState() != 2 || !m_shown) {
        m_tick->stop();
        return;
    }
    // Just past the next whole second of the position (a few ms late is unseen; early would
    // show the same second again).
    const qint64 at = std::max<qint64>(m_player.position(), 0);
    m_tick->start(int(1000 - at % 1000) + 5);
}

void PlayerPane::showEvent(QShowEvent* e) {
    // Also the spontaneous one of a window given back from the task bar.
    m_shown = true;
    m_player.setSeen(true);
    updateTimes();
    QWidget::showEvent(e);
}

void PlayerPane::hideEvent(QHideEvent* e) {
    m_shown = false;
    m_player.setSeen(false);
    m_tick->stop();
    QWidget::hideEvent(e);
}

void PlayerPane::updateButtons() {
    const bool playing = m_player.playState() == 2;
    static const QIcon play = glyph(Glyph::Play), pause = glyph(Glyph::Pause);
    m_playPause->setIcon(playing ? pause : play);
    scheduleTick();
}

double PlayerPane::volume() const {
    return m_volume->value() / 100.0;
}

void PlayerPane::setVolume(double volume) {
    // In the slider's hundredths, so the slider, the stream and what is read back agree.
    m_volume->setValue(qRound(qBound(0.0, volume, 1.0) * 100));
}

QString PlayerPane::timeText() const {
    return m_time->text();
}

void PlayerPane::resizeEvent(QResizeEvent* e) {
    updateVideoArea();
    QWidget::resizeEvent(e);
}
