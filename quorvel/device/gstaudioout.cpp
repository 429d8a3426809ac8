// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "gstaudioout.h"

#include "gstcore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;
constexpr qint64 kPush = 4 * 2352; // bytes a buffer: four sectors, 53 ms
// After a lost connection the sound rises from silence over 10 ms instead of starting
// mid-wave, which would click.
constexpr int kFadeFrames = kRate / 100;
// No silence leads a run in, for a click to wait through: pulsesink fills the stream before
// it starts it, and a server that has rendered ahead rewinds for the new stream, so the first
// sample is the first heard. (A null sink's monitor cannot rewind what it has recorded and
// skips a new stream's first render-ahead; the test of the starts records a sink that does
// not rewind.)
constexpr auto kRetry = std::chrono::milliseconds(500);
// Playing, with samples waiting that the sink has not taken for this long: the server's stream
// stands (a restarted or stalled server that never said so) and is connected afresh.
constexpr auto kStandBound = std::chrono::seconds(3);
constexpr auto kWatchTick = std::chrono::milliseconds(500);

} // namespace

struct GstAudioOut::Shared {
    enum class Want { Stopped, Playing, Paused };

    // What the window's thread asks for, and what the worker tells it; under mutex.
    mutable std::mutex mutex;
    std::condition_variable wake; // the worker's
    Want want = Want::Stopped;
    quint64 epoch = 0; // one a start
    bool quit = false;
    bool lost = false;     // the pipeline failed: its connection is rebuilt
    quint64 runEpoch = 0;  // the start the pipeline is set up for
    bool running = false;  // ... and it is connected: it knows the position
    qint64 baseFrames = 0; // frames of runEpoch taken before the pipeline's current run
    qint64 heldFrames = 0; // what a stop left
    quint64 drainedEpoch = 0;
    quint64 windowEpochs = 0; // the window thread's counter

    // The streaming thread's; under feedMutex.
    std::mutex feedMutex;
    PcmFeed* feed = nullptr;
    quint64 feedEpoch = 0;
    quint64 pipeEpoch = 0;        // the start being fed into the pipeline; 0 while not
    std::atomic<qint64> taken{0}; // bytes of the feed taken
    qint64 runStart = 0;          // taken when the pipeline's current run began
    int fade = 0;                 // frames of the rise still to come

    GstElement* pipeline = nullptr;
    GstElement* src = nullptr;
    GstElement* sink = nullptr;

    void run();
    void build();
    // GStreamer's threads (pooled, reused by the next pipeline) start and stop with GLib's
    // own locks, which the thread checker does not see: this hand-over through an atomic of
    // ours, at every state change and in every callback, shows it what happens before what.
    mutable std::atomic<int> gate{0};
    struct Visit {
        explicit Visit(const Shared& s) : shared(s) {
            (void)s.gate.load(std::memory_order_acquire);
        }
        ~Visit() { shared.gate.fetch_add(1, std::memory_order_release); }
        const Shared& shared;
    };
    bool setState(GstState s) const {
        gate.fetch_add(1, std::memory_order_release);
        const bool ok = gst_element_set_state(pipeline, s) != GST_STATE_CHANGE_FAILURE;
        (void)gate.load(std::memory_order_acquire);
        return ok;
    }
    void feedPipeline(quint64 fed, bool resumed);
    void stopFeeding();
    static void needData(GstAppSrc* src, guint, gpointer self);
    bool onMessage(GstMessage* m);
};

void GstAudioOut::Shared::build() {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    GstElement* p = gst_pipeline_new("quorvel-out");
    GstElement* a = gst_element_factory_make("appsrc", nullptr);
    // The sound server's sink, else ALSA's default device; with neither (said once on
    // standard error) the server's, unconnected, which the retries below connect once one
    // is there.
    GstElement* s = gstcore::audioSink("quorvel");
    if (!s && (s = gst_element_factory_make("pulsesink", nullptr))) {
        gst_object_ref_sink(s);
        g_object_set(s, "client-name", "quorvel", nullptr);
    }
    const bool added = p && a && s && gst_bin_add(GST_BIN(p), a) && gst_bin_add(GST_BIN(p), s);
    if (s)
        gst_object_unref(s); // the pipeline's now, or gone
    if (!added || !gst_element_link(a, s)) {
        for (GstElement* e : {p, a})
            if (e && !GST_OBJECT_PARENT(e))
                gst_object_unref(e);
        return;
    }
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, "channels", G_TYPE_INT, 2, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    // Four buffers queued before the sink's own 200 ms: little to lose and quick to start.
    g_object_set(a, "caps", caps, "format", GST_FORMAT_TIME, "stream-type",
                 GST_APP_STREAM_TYPE_STREAM, "max-bytes", guint64(4 * kPush), "min-percent",
                 guint(50), nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks calls{};
    calls.need_data = &Shared::needData;
    gst_app_src_set_callbacks(GST_APP_SRC(a), &calls, this, nullptr);
    gstcore::routeBus(p, [this](GstMessage* m) { return onMessage(m); });
    pipeline = p;
    src = a;
    sink = s;
}

void GstAudioOut::Shared::needData(GstAppSrc* src, guint, gpointer self) {
    auto& s = *static_cast<Shared*>(self);
    const Visit visit(s);
    for (;;) {
        std::unique_lock lock(s.feedMutex);
        // Not (or no longer) fed: the worker flushes the pipeline next.
        if (!s.feed || s.feedEpoch != s.pipeEpoch)
            return;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(kPush), nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        const qint64 n =
            s.feed->take(reinterpret_cast<char*>(map.data), kPush, 10) & ~qint64(kFrameBytes - 1);
        if (n > 0) {
            auto* samples = reinterpret_cast<qint16*>(map.data);
            for (qint64 f = 0; f < n / kFrameBytes && s.fade > 0; ++f, --s.fade)
                for (int c = 0; c < 2; ++c) {
                    qint16& v = samples[2 * f + c];
                    v = qint16(int(v) * (kFadeFrames - s.fade) / kFadeFrames);
                }
        }
        gst_buffer_unmap(buffer, &map);
        if (n > 0) {
            const qint64 at = s.taken - s.runStart;
            gst_buffer_set_size(buffer, gssize(n));
            GST_BUFFER_PTS(buffer) =
                gst_util_uint64_scale(guint64(at / kFrameBytes), GST_SECOND, kRate);
            GST_BUFFER_DURATION(buffer) =
                gst_util_uint64_scale(guint64(n / kFrameBytes), GST_SECOND, kRate);
            s.taken += n;
            lock.unlock();
            gst_app_src_push_buffer(src, buffer);
            return;
        }
        gst_buffer_unref(buffer);
        if (s.feed->exhausted()) {
            lock.unlock();
            gst_app_src_end_of_stream(src);
            return;
        }
        // Nothing yet (a slow drive): the feed's lock let go for a while, or a stop on the
        // window's thread would wait for the lock until the drive delivers.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool GstAudioOut::Shared::onMessage(GstMessage* m) {
    const Visit visit(*this);
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
        quint64 e;
        {
            std::lock_guard lock(feedMutex);
            e = pipeEpoch;
        }
        std::lock_guard lock(mutex);
        drainedEpoch = e;
    } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        // The sound server went away (or never was): quietly, as everything else.
        std::lock_guard lock(mutex);
        lost = true;
        wake.notify_all();
    }
    return false; // nothing is read from the bus
}

void GstAudioOut::Shared::stopFeeding() {
    std::lock_guard lock(feedMutex);
    pipeEpoch = 0;
}

void GstAudioOut::Shared::feedPipeline(quint64 fed, bool resumed) {
    qint64 start;
    {
        std::lock_guard lock(feedMutex);
        pipeEpoch = fed;
        runStart = start = taken;
        fade = resumed ? kFadeFrames : 0;
    }
    std::lock_guard lock(mutex);
    runEpoch = fed;
    baseFrames = start / kFrameBytes;
    running = true;
}

void GstAudioOut::Shared::run() {
    using Clock = std::chrono::steady_clock;
    build();
    // Connected at once, while the window is being made, so the first play starts sooner.
    bool down = !pipeline || !setState(GST_STATE_READY);
    if (pipeline && down)
        setState(GST_STATE_NULL);
    Want applied = Want::Stopped;
    quint64 appliedEpoch = 0, fedEpoch = 0;
    Clock::time_point retryAt = Clock::now(), lastLoss = retryAt - kRetry;
    // What the sink has taken, and since when it has not: a stream that stands is a loss.
    qint64 takenSeen = -1;
    Clock::time_point takenSince = Clock::now();
    auto stands = [&] {
        if (!pipeline || down || applied != Want::Playing)
            return false;
        const qint64 now = taken.load();
        const bool waiting = gst_app_src_get_current_level_bytes(GST_APP_SRC(src)) > 0;
        if (now != takenSeen || !waiting) {
            takenSeen = now;
            takenSince = Clock::now();
            return false;
        }
        return Clock::now() - takenSince >= kStandBound;
    };
    auto goDown = [&] {
        stopFeeding();
        setState(GST_STATE_NULL);
        down = true;
        std::lock_guard lock(mutex);
        running = false;
        if (runEpoch == fedEpoch)
            baseFrames = taken / kFrameBytes; // what was in flight is gone with the server
    };
    for (;;) {
        Want w;
        quint64 we;
        bool failed;
        {
            std::unique_lock lock(mutex);
            // Errors while down are those of the attempts to connect: the retries' pace.
            auto due = [&] {
                return quit || (lost && !down) || epoch != appliedEpoch || want != applied ||
                       (down && pipeline && want != Want::Stopped && Clock::now() >= retryAt);
            };
            while (!due()) {
                if (down && pipeline && want != Want::Stopped) {
                    wake.wait_until(lock, retryAt);
                } else if (!down && pipeline && applied == Want::Playing) {
                    wake.wait_for(lock, kWatchTick);
                    if (!due() && stands()) {
                        lost = true;
                        break;
                    }
                } else {
                    wake.wait(lock);
                }
            }
            if (quit)
                break;
            w = want;
            we = epoch;
            failed = lost && !down;
            if (failed || down)
                lost = false;
        }
        applied = w;
        appliedEpoch = we;
        takenSeen = -1; // the watch counts from what is applied now
        if (!pipeline)
            continue;
        if (failed) {
            // Once at once (a server restarted while stopped), then at the retries' pace.
            goDown();
            retryAt = std::max(Clock::now(), lastLoss + kRetry);
            lastLoss = Clock::now();
            if (retryAt > lastLoss)
                continue;
        }
        if (w == Want::Stopped) {
            if (!down) {
                stopFeeding();
                setState(GST_STATE_READY); // the connection stays for the next start
            }
            continue;
        }
        const bool fresh = fedEpoch != we;
        const bool wasDown = down;
        if (down) {
            if (!setState(GST_STATE_READY)) {
                setState(GST_STATE_NULL);
                retryAt = Clock::now() + kRetry;
                continue;
            }
            down = false;
        } else if (fresh) {
            stopFeeding();
            setState(GST_STATE_READY); // the last start's samples go
        }
        if (fresh || wasDown) {
            feedPipeline(we, !fresh);
            fedEpoch = we;
        }
        if (!setState(w == Want::Playing ? GST_STATE_PLAYING : GST_STATE_PAUSED)) {
            goDown();
            retryAt = Clock::now() + kRetry;
        }
    }
    if (pipeline) {
        stopFeeding();
        setState(GST_STATE_NULL);
        gstcore::unrouteBus(pipeline);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

GstAudioOut::GstAudioOut() : m_shared(std::make_shared<Shared>()) {
    m_worker.start([s = m_shared] { s->run(); });
}

GstAudioOut::~GstAudioOut() {
    {
        std::lock_guard lock(m_shared->feedMutex);
        m_shared->feed = nullptr;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->quit = true;
        m_shared->wake.notify_all();
    }
    // A sound server that is stopped (not gone) can hold a state change without end: the
    // program still exits, and the worker, which owns what it uses, is left to the end.
    m_worker.finish(std::chrono::seconds(3));
}

void GstAudioOut::start(PcmFeed* feed) {
    Shared& s = *m_shared;
    const quint64 e = ++s.windowEpochs;
    {
        // The feed first: once the worker sees the start, its feed is there.
        std::lock_guard lock(s.feedMutex);
        s.feed = feed;
        s.feedEpoch = e;
        s.taken = 0;
    }
    std::lock_guard lock(s.mutex);
    s.epoch = e;
    s.want = Shared::Want::Playing;
    s.heldFrames = 0;
    s.wake.notify_all();
}

void GstAudioOut::pause() {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->want == Shared::Want::Playing) {
        m_shared->want = Shared::Want::Paused;
        m_shared->wake.notify_all();
    }
}

void GstAudioOut::resume() {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->want == Shared::Want::Paused) {
        m_shared->want = Shared::Want::Playing;
        m_shared->wake.notify_all();
    }
}

void GstAudioOut::stop() {
    Shared& s = *m_shared;
    const qint64 held = playedFrames();
    {
        std::lock_guard lock(s.feedMutex);
        s.feed = nullptr;
    }
    std::lock_guard lock(s.mutex);
    if (s.want != Shared::Want::Stopped)
        s.heldFrames = held;
    s.want = Shared::Want::Stopped;
    s.wake.notify_all();
}

qint64 GstAudioOut::playedFrames() const {
    Shared& s = *m_shared;
    auto known = [&s](bool& ask) {
        ask = false;
        if (s.want == Shared::Want::Stopped)
            return s.heldFrames;
        if (s.runEpoch != s.epoch)
            return qint64(0); // not begun
        ask = s.running;
        return s.baseFrames;
    };
    std::unique_lock lock(s.mutex);
    bool ask;
    const qint64 base = known(ask);
    if (!ask)
        return base;
    const quint64 e = s.epoch;
    lock.unlock();
    gint64 ns = 0;
    const bool ok = gst_element_query_position(s.sink, GST_FORMAT_TIME, &ns) && ns > 0;
    const qint64 taken = s.taken / kFrameBytes;
    lock.lock();
    bool still;
    const qint64 now = known(still);
    if (!still || s.epoch != e || now != base)
        return now;
    if (!ok)
        return base;
    const qint64 heard = qint64(gst_util_uint64_scale(guint64(ns), kRate, GST_SECOND));
    return std::min(taken, base + std::max<qint64>(heard, 0));
}

bool GstAudioOut::finished() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->want != Shared::Want::Stopped && m_shared->drainedEpoch == m_shared->epoch &&
           m_shared->runEpoch == m_shared->epoch;
}
