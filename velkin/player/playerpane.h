#pragma once

#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;
class QtMediaPlayer;

// The pane the player lives in: the video area with a compact transport under it.
// The transport drives the same operations as the keys.
class PlayerPane : public QWidget {
    Q_OBJECT
public:
    explicit PlayerPane(QtMediaPlayer& player, QWidget* parent = nullptr);
    QString timeText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void attach(QMediaPlayer* backend);
    void updateTimes();
    void updateButtons();
    void updateVideoArea();

    QtMediaPlayer& m_player;
    QWidget* m_videoArea;
    QVideoWidget* m_video = nullptr;
    QToolButton *m_playPause, *m_stop;
    QSlider *m_position, *m_volume;
    QLabel* m_time;
};
