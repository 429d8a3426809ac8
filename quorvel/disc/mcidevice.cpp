#include "mcidevice.h"

void MciDevice::setCommand(const QString& command) {
    if (command == "Open") {
        m_device.open(FileName);
    } else if (command == "Close") {
        m_device.close();
    } else if (command == "Stop") {
        m_device.stop();
    } else if (command == "Play") {
        if (m_device.tracks() == 0)
            return;
        if (m_fromSet) {
            m_fromSet = false;
            m_device.play(m_from);
            m_lastStarted = m_from;
        } else {
            m_device.resume();
            m_lastStarted = m_device.position().track;
        }
        ++m_plays;
    }
}

quint32 MciDevice::position() const {
    const CdDevice::Msf p = m_device.position();
    return quint32(p.track & 0xFF) | quint32(p.minutes & 0xFF) << 8 |
           quint32(p.seconds & 0xFF) << 16 | quint32(p.frames & 0xFF) << 24;
}

quint32 MciDevice::trackLength() const {
    const CdDevice::Msf l = m_device.trackLength(m_track);
    return quint32(l.minutes & 0xFF) | quint32(l.seconds & 0xFF) << 8 |
           quint32(l.frames & 0xFF) << 16;
}

int MciDevice::mode() const {
    switch (m_device.state()) {
    case CdDevice::State::Stopped:
        return Stopped;
    case CdDevice::State::Playing:
        return Playing;
    case CdDevice::State::Paused:
        return Paused;
    case CdDevice::State::DoorOpen:
        return Open;
    case CdDevice::State::NotReady:
        break;
    }
    return NotReady;
}

void MciDevice::setUpdateInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    emit intervalChanged(ms);
}

void MciDevice::skipTrack(int direction) {
    const int playing = m_device.position().track;
    const int playsBefore = m_plays;
    const int startedBefore = m_lastStarted;
    if (direction < 0 && PrevClick)
        PrevClick();
    if (direction > 0 && NextClick)
        NextClick();
    // The handler's choice stands where it started another track.
    const bool handlerPlayed = m_plays != playsBefore;
    const int started = handlerPlayed ? m_lastStarted : startedBefore;
    if (handlerPlayed && started != playing)
        return;
    const int n = m_device.tracks();
    if (n == 0)
        return;
    const int target = qBound(1, playing + direction, n);
    m_device.play(target);
    m_lastStarted = target;
}

void MciDevice::prevButton() {
    skipTrack(-1);
}
void MciDevice::nextButton() {
    skipTrack(+1);
}

void MciDevice::playButton() {
    // The status events stop while paused or stopped: the button acts on the device as it
    // is now (play that ended, a disc gone), not as the last event left it.
    m_device.poll();
    const CdDevice::State s = m_device.state();
    if (s == CdDevice::State::Stopped && m_fromSet && m_device.tracks() > 0) {
        // From (set by a stop, for one) is where the next Play starts.
        m_fromSet = false;
        m_device.play(m_from);
        m_lastStarted = m_from;
        ++m_plays;
    } else if (s == CdDevice::State::Paused || s == CdDevice::State::Stopped) {
        m_device.resume();
    }
    if (PlayCompleted)
        PlayCompleted();
}

void MciDevice::pauseButton() {
    if (PauseClick)
        PauseClick();
    m_device.pause();
}

void MciDevice::stopButton() {
    m_device.stop();
    if (StopCompleted)
        StopCompleted();
}

void MciDevice::statusTick() {
    m_device.poll();
    if (m_interval > 0 && StatusUpdate)
        StatusUpdate();
}
