#include "playerpane.h"

#include "qtmediaplayer.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

QString clock(qint64 ms) {
    qint64 s = ms / 1000;
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

PlayerPane::PlayerPane(QtMediaPlayer& player, QWidget* parent) : QWidget(parent), m_player(player) {
    setObjectName("MP");
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    m_videoArea = new QWidget(this);
    m_videoArea->setStyleSheet("background: black;");
    m_videoArea->setLayout(new QVBoxLayout);
    m_videoArea->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_videoArea, 1);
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
    m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_stop->setToolTip("Stop");
    m_position = new QSlider(Qt::Horizontal, bar);
    m_position->setObjectName("position");
    m_time = new QLabel("0:00 / 0:00", bar);
    m_time->setObjectName("time");
    m_volume = new QSlider(Qt::Horizontal, bar);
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
    updateButtons();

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
        if (m_player.audio())
            m_player.audio()->setVolume(v / 100.0);
    });
    connect(&m_player, &QtMediaPlayer::backendCreated, this, &PlayerPane::attach);
    if (m_player.backend())
        attach(m_player.backend());
}

void PlayerPane::attach(QMediaPlayer* backend) {
    m_video = new QVideoWidget(m_videoArea);
    m_videoArea->layout()->addWidget(m_video);
    backend->setVideoOutput(m_video);
    m_player.audio()->setVolume(m_volume->value() / 100.0);
    connect(backend, &QMediaPlayer::positionChanged, this, &PlayerPane::updateTimes);
    connect(backend, &QMediaPlayer::durationChanged, this, &PlayerPane::updateTimes);
    connect(backend, &QMediaPlayer::playbackStateChanged, this, &PlayerPane::updateButtons);
    connect(backend, &QMediaPlayer::hasVideoChanged, this, [this] { updateVideoArea(); });
    updateVideoArea();
}

void PlayerPane::updateVideoArea() {
    // Sound alone needs no picture: the fixed-height modes then show the transport only.
    const bool video = m_player.backend() && m_player.backend()->hasVideo();
    m_videoArea->setVisible(video && height() > 40);
}

void PlayerPane::updateTimes() {
    QMediaPlayer* p = m_player.backend();
    if (!p)
        return;
    m_position->setRange(0, int(p->duration()));
    if (!m_position->isSliderDown())
        m_position->setValue(int(p->position()));
    m_time->setText(clock(p->position()) + " / " + clock(p->duration()));
}

void PlayerPane::updateButtons() {
    m_playPause->setIcon(style()->standardIcon(m_player.playState() == 2 ? QStyle::SP_MediaPause
                                                                         : QStyle::SP_MediaPlay));
}

QString PlayerPane::timeText() const {
    return m_time->text();
}

void PlayerPane::resizeEvent(QResizeEvent* e) {
    updateVideoArea();
    QWidget::resizeEvent(e);
}
