#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;

// What both programs' GStreamer engines are made of: the thread that changes a pipeline's
// state, the sink with its fallback, bus messages handed on or released, state changes that
// may hang on a stopped sound server or a spinning streaming thread given a bound, and the
// watch on a pipeline that should be playing and does not move.
namespace gstcore {

using Clock = std::chrono::steady_clock;

// The sound server's sink (pulsesink, which PipeWire serves too), checked by connecting now;
// without a server, ALSA's default device, checked by opening it; with neither, null, and
// standard error says so once a process. The caller owns the reference returned.
GstElement* audioSink(const char* clientName);
// A new sink of the same kind as `sink`, not yet connected: after a stall the output goes back
// to where it was, once that answers. pulsesink shares one connection among a process's sinks
// of one client name, and the one left behind may hold it for 30 s: the new one is named
// `clientName` and `generation`. Null for a null sink.
GstElement* sinkLike(GstElement* sink, const char* clientName, int generation);

// Sets `element` to `state` on a thread of its own and waits at most `bound`. False when it
// has not come back by then: that thread keeps the element (and `keep`, what its callbacks
// point at) until the change returns, if ever, and the caller must not touch it again.
bool setStateWithin(GstElement* element, int state, std::chrono::milliseconds bound,
                    std::shared_ptr<void> keep = {});
// The same for any call on the element (a flushing seek waits for the streaming thread too).
bool callWithin(GstElement* element, std::function<void(GstElement*)> call,
                std::chrono::milliseconds bound, std::shared_ptr<void> keep = {});

// Takes the caller's reference to a pipeline given up: stopped and dropped on a thread of its
// own, which may never come back (a streaming thread that spins, a stopped server).
void leaveBehind(GstElement* pipeline, std::shared_ptr<void> keep = {});

// Whether a message came from `element` or from inside it.
bool cameFrom(GstMessage* m, GstElement* element);

// Routes a pipeline's bus messages on the streaming threads: `route` says whether a message is
// queued on the bus; the others are released here.
void routeBus(GstElement* pipeline, std::function<bool(GstMessage*)> route);
void unrouteBus(GstElement* pipeline);

// Buffers reaching a sink, counted by a probe on its sink pad.
class FlowCount {
public:
    FlowCount() = default;
    ~FlowCount();
    Q_DISABLE_COPY_MOVE(FlowCount) // the probe holds its state
    // Counts what reaches `sink` (a bin's first sink pad will do) from now on.
    void attach(GstElement* sink);
    void detach();
    quint64 buffers() const { return m_state ? m_state->buffers.load() : 0; }
    // How far past its segment's start the first buffer since the last segment lay, in ns;
    // nothing until one has come.
    std::optional<qint64> lead() const;

private:
    struct State {
        std::atomic<quint64> buffers{0};
        std::atomic<qint64> segmentStart{-1}; // -1: no time segment
        std::atomic<qint64> lead{-1};         // -1: none since the segment
        std::atomic<bool> leadPending{false};
    };
    std::shared_ptr<State> m_state;
    GstPad* m_pad = nullptr;
    unsigned long m_probe = 0;
};

// Whether a pipeline that should be playing moves: fed the buffers counted at its sink and
// its position now and then, it says when neither has moved for `bound`. Fed the processor
// time of the threads that stream too, it tells a pipeline that stands because a thread of
// its spins (a core or a good share of one busy, more than while it moved) from one that
// waits on its output.
class ProgressWatch {
public:
    explicit ProgressWatch(std::chrono::milliseconds bound) : m_bound(bound) {}
    // Playing (again) from now on: the bound starts over.
    void restart(Clock::time_point now);
    // True once nothing has moved for the bound since the last movement or restart.
    bool stalled(quint64 buffers, std::optional<qint64> positionNs, Clock::time_point now,
                 std::optional<qint64> busyNs = std::nullopt);
    // Whether anything moved since the last restart.
    bool moved() const { return m_moved; }
    // Standing, as last said: whether the threads were busier than while it moved.
    bool spins() const { return m_spins; }

private:
    static constexpr double kSpinShare = 0.25; // of a core, above what moving took
    std::chrono::milliseconds m_bound;
    Clock::time_point m_since{};
    std::optional<quint64> m_buffers;
    std::optional<qint64> m_position;
    bool m_moved = false;
    std::optional<std::pair<Clock::time_point, qint64>> m_busyMark; // at the last movement
    double m_movingShare = 0;
    bool m_spins = false;
};

// Processor time taken by the process's threads other than the one that made the gauge (the
// window's, which may be busy with a large text), in ns; nothing where it cannot be read.
class ThreadsBusy {
public:
    ThreadsBusy();
    std::optional<qint64> othersNs() const;

private:
    std::optional<int> m_ownClock; // a clockid_t
};

// A thread of its own for an engine's loop, which its owner stops within a bound: a loop
// stuck in a state change is left behind with what it holds (the process may end first).
class EngineThread {
public:
    EngineThread() = default;
    ~EngineThread();
    Q_DISABLE_COPY_MOVE(EngineThread)
    // Runs `loop`, which returns when its owner has asked it to.
    void start(std::function<void()> loop);
    // Waits at most `bound` for the loop to return: true once it has and the thread is joined.
    bool finish(std::chrono::milliseconds bound);

private:
    struct Exit {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    std::shared_ptr<Exit> m_exit;
    std::thread m_thread;
};

} // namespace gstcore
