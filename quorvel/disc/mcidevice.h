#pragma once

#include "cddevice.h"

#include <QObject>
#include <QString>

#include <functional>

// The window's CD device M: the members and events the player relies on, on top of a
// CdDevice. Its bar's buttons raise their events before (previous, next, pause) or after
// (play, stop) their own step.
class MciDevice : public QObject {
    Q_OBJECT
public:
    enum Mode { NotReady = 524, Stopped = 525, Playing = 526, Paused = 529, Open = 530 };
    explicit MciDevice(CdDevice& device) : m_device(device) {}

    // Command: "Open", "Close", "Stop" or "Play"; takes effect when set.
    void setCommand(const QString& command);
    QString FileName;
    int TimeFormat = 0;
    int tracks() const { return m_device.tracks(); }
    int Track() const { return m_track; }
    void setTrack(int t) { m_track = t; }
    void setFrom(int t) {
        m_from = t;
        m_fromSet = true;
    }
    int from() const { return m_from; }
    // track | minutes << 8 | seconds << 16 | frames << 24
    quint32 position() const;
    // minutes | seconds << 8 | frames << 16, of Track
    quint32 trackLength() const;
    int mode() const;
    int updateInterval() const { return m_interval; }
    void setUpdateInterval(int ms);
    void SetFocus() { emit focusRequested(); }

    // The bar's buttons.
    void prevButton();
    void nextButton();
    void playButton();
    void pauseButton();
    void stopButton();
    // One status interval has passed: the device catches up, then StatusUpdate reads it.
    void statusTick();

    std::function<void()> PrevClick, NextClick, PauseClick, PlayCompleted, StopCompleted,
        StatusUpdate;

    // Track started by the last "Play" command.
    int lastStarted() const { return m_lastStarted; }

signals:
    void intervalChanged(int ms);
    void focusRequested();

private:
    void skipTrack(int direction);
    CdDevice& m_device;
    int m_track = 0;
    int m_from = 1;
    bool m_fromSet = false;
    int m_interval = 1000;
    int m_lastStarted = 0;
    int m_plays = 0;
};
