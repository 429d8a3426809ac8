#include "mprisvelkin.h"

#include "dispatch.h"
#include "filekeys.h"
#include "form1.h"
#include "gstplayer.h"
#include "hostnames.h"
#include "media/mediaplayer.h"
#include "playerpane.h"

#include <QCryptographicHash>
#include <QDBusObjectPath>
#include <QUrl>
#include <QWidget>

VelkinMpris::VelkinMpris(Form1& form, QWidget& window, PlayerPane* pane)
    : m_form(form), m_window(window), m_pane(pane) {}

QStringList VelkinMpris::mimeTypes() const {
    return QString(VELKIN_MIME_TYPES).split(',', Qt::SkipEmptyParts);
}

void VelkinMpris::raise() {
    if (m_form.window.state() == Window::State::Minimized)
        m_form.window.setState(Window::State::Normal);
    m_form.window.activate();
}

void VelkinMpris::quit() {
    m_window.close();
}

bool VelkinMpris::openUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile())
        return false;
    m_form.operations.OpenAndFollow(hostnames::pathFromUrl(url)); // its bytes, as a drop's
    return true;
}

// Play and Pause are the pane's play/pause button pressed when it would do that.
void VelkinMpris::play() {
    if (m_form.ports.player.playState() != 2)
        browser::playOrPause(m_form);
}

void VelkinMpris::pause() {
    if (m_form.ports.player.playState() == 2)
        browser::playOrPause(m_form);
}

void VelkinMpris::playPause() {
    browser::playOrPause(m_form);
}

void VelkinMpris::stop() {
    browser::rewindAndStop(m_form);
}

MprisPlayer::Status VelkinMpris::status() const {
    if (m_form.ports.player.loadedPath().isEmpty())
        return Status::Stopped;
    switch (m_form.ports.player.playState()) {
    case 2:
        return Status::Playing;
    case 1:
        return Status::Paused;
    default:
        return Status::Stopped;
    }
}

QString VelkinMpris::loopStatus() const {
    return m_form.TB.button("Infi")->pressed() == 1 ? "Track" : "None";
}

void VelkinMpris::setLoopStatus(const QString& status) {
    if (status != "Track" && status != "None")
        return;
    if (status != loopStatus())
        commands::mirrorClick(m_form, "Infi");
}

QVariantMap VelkinMpris::metadata() const {
    const QString path = m_form.ports.player.loadedPath();
    if (path.isEmpty())
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(
                                      "/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    if (path != m_titled) {
        m_title = mediaTitle(m_form.fs(), m_form.style(), path);
        m_titled = path;
    }
    // One id per file: a path may hold any character, its hash only those an object
    // path allows.
    const QByteArray id =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    QVariantMap m{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/velkin/track/" +
                                                                        QString::fromLatin1(id)))},
                  {"xesam:title", m_title.title},
                  // The file's own bytes, which a controller opens as the same file.
                  {"xesam:url", hostnames::urlFromPath(path).toString(QUrl::FullyEncoded)}};
    if (!m_title.artist.isEmpty())
        m.insert("xesam:artist", QStringList{m_title.artist});
    if (const qint64 length = m_form.ports.player.duration(); length > 0)
        m.insert("mpris:length", qlonglong(length) * 1000);
    return m;
}

qlonglong VelkinMpris::position() const {
    return qlonglong(m_form.ports.player.position()) * 1000;
}

bool VelkinMpris::canPlay() const {
    return !m_form.ports.player.loadedPath().isEmpty();
}

bool VelkinMpris::canPause() const {
    return canPlay();
}

double VelkinMpris::volume() const {
    return m_pane ? m_pane->volume() : 1.0;
}

void VelkinMpris::setVolume(double volume) {
    if (m_pane)
        m_pane->setVolume(volume);
}

void VelkinMpris::setPosition(qlonglong position) {
    m_form.ports.player.setPosition(double(position) / 1e6);
}

Mpris* publishVelkin(VelkinMpris& player, Form1& form, QDBusConnection bus) {
    Mpris* mpris = Mpris::publish(player, "velkin", std::move(bus));
    if (!mpris)
        return nullptr;
    QObject::connect(form.TB.button("Infi"), &ToolButton::changed, mpris, &Mpris::refresh);
    if (PlayerPane* pane = player.pane()) {
        QObject::connect(pane, &PlayerPane::volumeChanged, mpris, &Mpris::refresh);
        QObject::connect(&pane->player(), &GstPlayer::stateChanged, mpris, &Mpris::refresh);
        QObject::connect(&pane->player(), &GstPlayer::durationChanged, mpris, &Mpris::refresh);
    }
    return mpris;
}
