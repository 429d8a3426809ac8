#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// What the window's thread asks of the pipeline. The engine's thread carries it out, so a
// state change that waits on the sound server never holds the window.
struct EngineWish {
    quint64 load = 0; // bumped by every load, and by a replay after a failure
    QByteArray file;  // the name's bytes; empty: nothing to play
    bool soundOnly = true;
    bool playing = false;   // else paused
    quint64 seek = 0;       // bumped by every position change
    quint64 seekAtLoad = 0; // seeks up to this one were asked of earlier loads
    qint64 seekNs = 0;
    double volume = 1.0;
    bool repeat = false;
};

// Who hears back from an engine, always on the thread of context().
class EngineOwner {
public:
    virtual QObject* context() = 0;
    virtual void onBuilt(bool built) = 0;
    virtual void onPassEnded(quint64 load) = 0;
    virtual void onFinished(quint64 load) = 0;
    virtual void onFailed(quint64 load) = 0;
    virtual void onPrerolled(quint64 load, bool video) = 0;
    virtual void onSought(quint64 load, quint64 seek) = 0;
    // The pipeline has posted a state or a length: drain it with Engine::drainBus().
    virtual void drainBus() = 0;
    // A picture is waiting: take it with Engine::takeFrame().
    virtual void takeFrame() = 0;

protected:
    ~EngineOwner() = default;
};

// The pipeline and the one thread that changes its state, as the window's thread sees it.
// The window's thread only reads positions and the picture, and hears back through its owner.
class Engine {
public:
    enum class BusNews { State, Duration };

    virtual ~Engine() = default;
    virtual void want(const EngineWish& wish) = 0;
    // The owner goes: stop the pipeline, waiting at most `bound`. A thread stuck on a stopped
    // sound server is left behind with what it holds; the process is about to end anyway.
    virtual void release(std::chrono::milliseconds bound) = 0;
    // Whether the pipeline has been made.
    virtual bool built() const = 0;
    // The load the pipeline now plays.
    virtual quint64 appliedLoad() const = 0;
    // Decoders built since the engine started (a repeat builds none).
    virtual int decodersBuilt() const = 0;
    // Where the pipeline is and how long the media lasts, in nanoseconds, where it can tell.
    virtual std::optional<qint64> positionNs() const = 0;
    virtual std::optional<qint64> durationNs() const = 0;
    // Hands on up to `most` of the posted states and lengths, in order; true when more wait.
    virtual bool drainBus(int most, const std::function<void(BusNews)>& each) = 0;
    // The picture waiting, if any; it keeps the decoded buffer, without a copy.
    virtual QImage takeFrame() = 0;
    // While held, a new length (a parser's estimate, posted again and again) waits on the bus
    // and the owner is not woken for it; let go, it is told. A length read asks the pipeline.
    virtual void holdLengths(bool hold) = 0;
};

// GStreamer's own set-up (its plugin registry); once a process, later calls wait for it.
bool initEngine();
// The engine on GStreamer, its pipeline built on a thread of its own.
std::shared_ptr<Engine> startEngine(EngineOwner* owner, const QByteArray& clientName,
                                    const QByteArray& likelyFile, const EngineWish& wish);
