#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <functional>

class MprisPlayerAdaptor;
class QTimer;

/// What a program offers the desktop's media controls (MPRIS2). Every call runs on the
/// window's thread, as a user event would; each program answers from its own models and
/// acts through its own handlers.
class MprisPlayer {
public:
    enum class Status { Stopped, Playing, Paused };
    virtual ~MprisPlayer() = default;

    /// The name the desktop shows, and the .desktop file's name without ".desktop".
    virtual QString identity() const = 0;
    virtual QString desktopEntry() const = 0;
    virtual QStringList uriSchemes() const { return {}; }
    virtual QStringList mimeTypes() const { return {}; }
    /// Brings the window to the front.
    virtual void raise() = 0;
    /// Closes the window the normal way.
    virtual void quit() = 0;
    /// Opens a URI of one of uriSchemes(); false when it cannot.
    virtual bool openUri(const QString& uri) {
        (void)uri;
        return false;
    }

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;

    virtual Status status() const = 0;
    /// "None", "Track" or "Playlist".
    virtual QString loopStatus() const = 0;
    /// A value the program does not offer is ignored.
    virtual void setLoopStatus(const QString& status) = 0;
    virtual bool shuffle() const = 0;
    virtual void setShuffle(bool on) = 0;
    /// MPRIS metadata: mpris:trackid, xesam:title, xesam:artist, mpris:length, ...
    virtual QVariantMap metadata() const = 0;
    /// Microseconds into the current track.
    virtual qlonglong position() const = 0;
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;
    virtual bool canPlay() const = 0;
    virtual bool canPause() const = 0;
    /// Linear, 0 to 1; a program without a volume of its own says 1 and ignores a change.
    virtual double volume() const { return 1.0; }
    /// Called with a value in 0..1 only.
    virtual void setVolume(double volume) { (void)volume; }
    virtual bool canSeek() const { return false; }
    /// Moves to a place in the current track, in microseconds, 0 to its length.
    virtual void setPosition(qlonglong position) { (void)position; }
};

// Publishes an MprisPlayer on a bus as org.mpris.MediaPlayer2.NAME (or NAME.instancePID
// when another copy of the program holds that name) and announces its changes.
class Mpris : public QObject {
    Q_OBJECT
public:
    // pollMs > 0 also looks for changes on a timer, for state that announces nothing; a program
    // whose state announces itself calls refresh() instead, so an idle one never wakes.
    Mpris(MprisPlayer& player, const QString& name, QDBusConnection bus, int pollMs = 0,
          QObject* parent = nullptr);
    ~Mpris() override;
    // A published service, or null (and nothing made) when there is no bus or no name.
    static Mpris* publish(MprisPlayer& player, const QString& name, QDBusConnection bus,
                          int pollMs = 0);
    bool registered() const { return !m_service.isEmpty(); }
    // The bus name taken, empty when none could be.
    const QString& service() const { return m_service; }
    MprisPlayer& player() { return m_player; }
    // Compares the properties with what was last announced and announces the changes.
    void refresh();
    // Runs what a call asks from the event loop, after its answer has gone: a message box it
    // raises then holds no caller. One runs at a time; a call of a kind already waiting (a
    // non-empty kind) replaces it, so calls made while a box is up leave one more at most.
    void later(const QString& kind, std::function<void()> action);

private:
    struct Asked {
        QString kind;
        std::function<void()> action;
    };
    void runAsked();
    QVariantMap snapshot() const;
    std::deque<Asked> m_asked;
    bool m_running = false;
    bool m_scheduled = false;
    MprisPlayer& m_player;
    QDBusConnection m_bus;
    QString m_service;
    QVariantMap m_announced;
    QTimer* m_poll = nullptr;
    MprisPlayerAdaptor* m_adaptor = nullptr;
};
