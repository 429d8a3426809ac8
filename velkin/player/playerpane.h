#pragma once

#include <QWidget>

class GstPlayer;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class VideoView;

// The pane the player lives in: the picture with a compact transport under it.
// The transport drives the same operations as the keys.
class PlayerPane : public QWidget {
    Q_OBJECT
public:
    explicit PlayerPane(GstPlayer& player, QWidget* parent = nullptr);
    QString timeText() const;
    GstPlayer& player() const { return m_player; }
    // The volume slider's, linear 0 to 1; setting it moves the slider as a drag would.
    double volume() const;
    void setVolume(double volume);

signals:
    void volumeChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void updateTimes();
    void updateButtons();
    void updateVideoArea();
    void scheduleTick();

    GstPlayer& m_player;
    VideoView* m_video;
    QToolButton *m_playPause, *m_stop;
    QSlider *m_position, *m_volume;
    QLabel* m_time;
    QTimer* m_tick;
    bool m_shown = false; // false while the window is minimized or hidden
};
