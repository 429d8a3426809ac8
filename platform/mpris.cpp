#include "mpris.h"

#include "mprisadaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QTimer>

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

} // namespace

Mpris* Mpris::publish(MprisPlayer& player, const QString& name, QDBusConnection bus, int pollMs) {
    if (!bus.isConnected())
        return nullptr;
    auto* mpris = new Mpris(player, name, std::move(bus), pollMs);
    if (!mpris->registered()) {
        delete mpris;
        return nullptr;
    }
    return mpris;
}

Mpris::Mpris(MprisPlayer& player, const QString& name, QDBusConnection bus, int pollMs,
             QObject* parent)
    : QObject(parent), m_player(player), m_bus(std::move(bus)) {
    new MprisRootAdaptor(this);
    m_adaptor = new MprisPlayerAdaptor(this);
    if (!m_bus.isConnected() || !m_bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second copy of the program takes a name of its own, as the interface suggests.
    const QString base = "org.mpris.MediaPlayer2." + name;
    const QString own = base + ".instance" + QString::number(QCoreApplication::applicationPid());
    for (const QString& s : {base, own}) {
        QDBusConnectionInterface* iface = m_bus.interface();
        if (iface && iface->registerService(s, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement)
                             .value() == QDBusConnectionInterface::ServiceRegistered) {
            m_service = s;
            break;
        }
    }
    if (m_service.isEmpty()) {
        m_bus.unregisterObject(kPath);
        return;
    }
    m_announced = snapshot();
    if (pollMs > 0) {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &Mpris::refresh);
        m_poll->start(pollMs);
    }
}

Mpris::~Mpris() {
    if (m_service.isEmpty())
        return;
    m_bus.unregisterObject(kPath);
    if (QDBusConnectionInterface* iface = m_bus.interface())
        iface->unregisterService(m_service);
}

void Mpris::later(const QString& kind, std::function<void()> action) {
    if (!kind.isEmpty())
        for (auto it = m_asked.begin(); it != m_asked.end(); ++it)
            if (it->kind == kind) {
                m_asked.erase(it);
                break;
            }
    m_asked.push_back({kind, std::move(action)});
    if (m_running || m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &Mpris::runAsked);
}

void Mpris::runAsked() {
    m_scheduled = false;
    if (m_running)
        return;
    // An action may hold a modal box, with its own event loop, and the window may close
    // inside it: this object may be gone when it returns.
    QPointer<Mpris> self(this);
    m_running = true;
    while (!m_asked.empty()) {
        const Asked next = std::move(m_asked.front());
        m_asked.pop_front();
        next.action();
        if (!self)
            return;
        refresh();
    }
    m_running = false;
}

QVariantMap Mpris::snapshot() const {
    const MprisPlayerAdaptor* p = m_adaptor;
    return {{"PlaybackStatus", p->playbackStatus()},
            {"LoopStatus", p->loopStatus()},
            {"Shuffle", p->shuffle()},
            {"Metadata", p->metadata()},
            {"CanGoNext", p->canGoNext()},
            {"CanGoPrevious", p->canGoPrevious()},
            {"CanPlay", p->canPlay()},
            {"CanPause", p->canPause()},
            {"CanSeek", p->canSeek()},
            {"Volume", p->volume()}};
}

void Mpris::refresh() {
    if (m_service.isEmpty())
        return;
    const QVariantMap now = snapshot();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_announced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    signal << QString(kPlayer) << changed << QStringList();
    m_bus.send(signal);
}
