#include "mprisadaptors.h"

#include "mpris.h"

#include <algorithm>
#include <cmath>

namespace {

QString statusName(MprisPlayer::Status s) {
    switch (s) {
    case MprisPlayer::Status::Playing:
        return "Playing";
    case MprisPlayer::Status::Paused:
        return "Paused";
    case MprisPlayer::Status::Stopped:
        break;
    }
    return "Stopped";
}

} // namespace

MprisRootAdaptor::MprisRootAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}

QString MprisRootAdaptor::identity() const {
    return m_owner->player().identity();
}
QString MprisRootAdaptor::desktopEntry() const {
    return m_owner->player().desktopEntry();
}
QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return m_owner->player().uriSchemes();
}
QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return m_owner->player().mimeTypes();
}
// Every call is answered at once and carried out from the event loop (Mpris::later).
void MprisRootAdaptor::Raise() {
    m_owner->later("Raise", [this] { m_owner->player().raise(); });
}
void MprisRootAdaptor::Quit() {
    m_owner->later("Quit", [this] { m_owner->player().quit(); });
}

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris* owner)
    : QDBusAbstractAdaptor(owner), m_owner(owner) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return statusName(m_owner->player().status());
}
QString MprisPlayerAdaptor::loopStatus() const {
    return m_owner->player().loopStatus();
}
void MprisPlayerAdaptor::setLoopStatus(const QString& s) {
    m_owner->later("LoopStatus", [this, s] { m_owner->player().setLoopStatus(s); });
}
bool MprisPlayerAdaptor::shuffle() const {
    return m_owner->player().shuffle();
}
void MprisPlayerAdaptor::setShuffle(bool on) {
    m_owner->later("Shuffle", [this, on] { m_owner->player().setShuffle(on); });
}
double MprisPlayerAdaptor::volume() const {
    return m_owner->player().volume();
}
void MprisPlayerAdaptor::setVolume(double volume) {
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    m_owner->later("Volume", [this, volume] { m_owner->player().setVolume(volume); });
}
bool MprisPlayerAdaptor::canSeek() const {
    return m_owner->player().canSeek();
}
QVariantMap MprisPlayerAdaptor::metadata() const {
    return m_owner->player().metadata();
}
qlonglong MprisPlayerAdaptor::position() const {
    return m_owner->player().position();
}
bool MprisPlayerAdaptor::canGoNext() const {
    return m_owner->player().canGoNext();
}
bool MprisPlayerAdaptor::canGoPrevious() const {
    return m_owner->player().canGoPrevious();
}
bool MprisPlayerAdaptor::canPlay() const {
    return m_owner->player().canPlay();
}
bool MprisPlayerAdaptor::canPause() const {
    return m_owner->player().canPause();
}

// A step the player cannot take (Next where CanGoNext is false) does nothing, as the
// interface asks. Transport calls are not merged: two PlayPause calls toggle twice.
void MprisPlayerAdaptor::Next() {
    m_owner->later({}, [this] {
        if (canGoNext())
            m_owner->player().next();
    });
}
void MprisPlayerAdaptor::Previous() {
    m_owner->later({}, [this] {
        if (canGoPrevious())
            m_owner->player().previous();
    });
}
void MprisPlayerAdaptor::Pause() {
    m_owner->later({}, [this] {
        if (canPause())
            m_owner->player().pause();
    });
}
void MprisPlayerAdaptor::PlayPause() {
    m_owner->later({}, [this] {
        if (canPause() || canPlay())
            m_owner->player().playPause();
    });
}
void MprisPlayerAdaptor::Stop() {
    m_owner->later({}, [this] { m_owner->player().stop(); });
}
void MprisPlayerAdaptor::Play() {
    m_owner->later({}, [this] {
        if (canPlay())
            m_owner->player().play();
    });
}

void MprisPlayerAdaptor::seekTo(qlonglong position) {
    const qlonglong length = metadata().value("mpris:length").toLongLong();
    // Past the end is a step to the next track, which neither program has.
    if (!canSeek() || position < 0 || (length > 0 && position > length))
        return;
    m_owner->player().setPosition(position);
    emit Seeked(position);
}
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    m_owner->later({}, [this, offset] {
        const qlonglong at = position();
        seekTo(offset < 0 && -offset > at ? 0 : at + offset);
    });
}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    m_owner->later({}, [this, track, position] {
        // A call meant for a track no longer playing is ignored, as the interface asks.
        if (metadata().value("mpris:trackid").value<QDBusObjectPath>() == track)
            seekTo(position);
    });
}
// A file opened replaces one asked for before it and not yet opened.
void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    m_owner->later("OpenUri", [this, uri] { m_owner->player().openUri(uri); });
}
