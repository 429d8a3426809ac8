// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "playerengine.h"

#include "mp3gapless.h"
#include "pipelineparts.h"
#include "pipelinewarmup.h"

#include <QMetaObject>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// A mapped video buffer that a QImage shows without a copy.
struct HeldFrame {
    GstSample* sample;
    GstMapInfo map;
    static void release(void* held) {
        std::unique_ptr<HeldFrame> h(static_cast<HeldFrame*>(held));
        gst_buffer_unmap(gst_sample_get_buffer(h->sample), &h->map);
        gst_sample_unref(h->sample);
    }
};

QImage imageOf(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(sample);
        return {};
    }
    auto held = std::make_unique<HeldFrame>(HeldFrame{sample, {}});
    if (!gst_buffer_map(buffer, &held->map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return {};
    }
    const uchar* data = held->map.data;
    return QImage(data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                  GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32, &HeldFrame::release,
                  held.release());
}

} // namespace

// What the pipeline has been told, as the engine's thread keeps it.

// What the pipeline has been told, as the engine's thread keeps it.
struct PlayerEngine::Applied {
    quint64 load = 0;
    quint64 seek = 0;
    double volume = -1;
    int state = GST_STATE_READY;
    bool prerolled = false;
    bool failed = false;
    bool looping = false;   // passes join: the reader was given a segment that loops
    bool endAsked = false;  // repeat went off: the loop was told to end at its pass
    bool paceFlush = false; // the paced restart must flush (the sink reached its end)
    bool videoTold = false;
    bool readerEnds = false;   // the reader ends a pass however it is sought (MIDI)
    bool restartAtEnd = false; // the reader ignores a segment seek: each pass is restarted
    bool seekSkipsStart = false; // its seek to the start lands past it: opened again instead
    bool startSought = false;    // a flushing seek to the start is on its way to the sink
    std::optional<qint64> openedLead; // where the first sound lay, opened from the top
    quint64 flowAtPass = 0;    // buffers the sink had counted when the pass began
    int emptyPasses = 0;       // passes in a row that gave the sink nothing
    Clock::time_point passStart;
    std::optional<Clock::time_point> paceAt;
    // Going on after the sound server's loss or a stall: where, and when to connect again.
    std::optional<qint64> resumeAt;
    std::optional<Clock::time_point> retryAt;
    // The progress watch, while the file should be playing.
    gstcore::ProgressWatch progress{kStallBound};
    bool watching = false;
    std::optional<Clock::time_point> watchAt;
    std::optional<Clock::time_point> idleAt; // paused: when the sink lets its stream go
    bool everMoved = false;   // this load has been seen to move
    bool resynced = false;    // told to go on once and not moved since
    bool stalledOnce = false; // given up once and not moved since
    int stuckBounds = 0;      // bounds stood since, with a fresh pipeline
    std::optional<quint64> standBuffers; // the sink's count when last told or made afresh
    qint64 heardNs = 0;
    QByteArray file; // what this load plays, opened again in a fresh pipeline
    bool soundOnly = true;
};

std::shared_ptr<PlayerEngine> PlayerEngine::start(EngineOwner* owner, const QByteArray& clientName,
                                                  const QByteArray& likelyFile,
                                                  const EngineWish& wish) {
    std::shared_ptr<PlayerEngine> e(new PlayerEngine(owner));
    e->m_wish = wish;
    // The thread keeps the engine alive: it may outlive its owner (see release()).
    e->m_thread.start([self = e, clientName, likelyFile] { self->run(clientName, likelyFile); });
    return e;
}

PlayerEngine::~PlayerEngine() = default;

void PlayerEngine::want(const EngineWish& wish) {
    {
        std::lock_guard lock(m_mutex);
        m_wish = wish;
        m_dirty = true;
    }
    m_wake.notify_one();
}

void PlayerEngine::release(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.finish(bound);
}

void PlayerEngine::post(std::function<void(EngineOwner*)> call) {
    std::lock_guard lock(m_mutex);
    if (EngineOwner* owner = m_owner)
        QMetaObject::invokeMethod(
            owner->context(), [owner, call = std::move(call)] { call(owner); },
            Qt::QueuedConnection);
}

void PlayerEngine::postDrain() {
    if (!m_drainPosted.exchange(true))
        post([this](EngineOwner* p) {
            m_drainPosted = false;
            p->drainBus();
        });
}

void PlayerEngine::postFrame() {
    if (!m_framePosted.exchange(true))
        post([this](EngineOwner* p) {
            m_framePosted = false;
            p->takeFrame();
        });
}

void PlayerEngine::notice(Notice kind) {
    {
        std::lock_guard lock(m_mutex);
        m_notices.push_back({kind, m_stream.load()});
    }
    m_wake.notify_one();
}

bool PlayerEngine::onMessage(GstMessage* m, quint64 pipe, GstElement* playbin, GstElement* audio) {
    // On the streaming threads: what steers the pipeline goes to the engine's thread, what
    // the pane shows to the window's; the rest, and all of a pipeline given up, is dropped.
    if (pipe != m_pipe.load())
        return false;
    switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ASYNC_DONE:
        notice(Notice::Prerolled);
        break;
    case GST_MESSAGE_SEGMENT_DONE:
        notice(Notice::SegmentDone);
        break;
    case GST_MESSAGE_EOS:
        notice(Notice::Eos);
        break;
    case GST_MESSAGE_ERROR:
        // The sink's error is the output's (a sound server gone), not the file's.
        notice(gstcore::cameFrom(m, audio) ? Notice::SinkError : Notice::Error);
        break;
    case GST_MESSAGE_CLOCK_LOST:
        notice(Notice::ClockLost);
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(m) != GST_OBJECT(playbin))
            break;
        postDrain();
        return true;
    case GST_MESSAGE_DURATION_CHANGED:
        if (m_lengthsHeld) {
            m_lengthWaits = true;
            if (m_lengthsHeld || !m_lengthWaits.exchange(false))
                return true; // let go meanwhile: told here
        }
        postDrain();
        return true;
    default:
        break;
    }
    return false;
}

GstElement* PlayerEngine::held(const std::atomic<GstElement*>& element) const {
    std::lock_guard lock(m_elementsMutex);
    GstElement* e = element.load();
    return e ? GST_ELEMENT(gst_object_ref(e)) : nullptr;
}

namespace {

GstElement* newPlaybin(GstElement** video) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    *video = nullptr;
    if (!playbin)
        return nullptr;
    gst_object_ref_sink(playbin);
    *video = pipelineparts::videoSink();
    if (*video)
        g_object_set(playbin, "video-sink", *video, nullptr);
    return playbin;
}

} // namespace

void PlayerEngine::usePipeline(GstElement* playbin, GstElement* video, GstElement* audio) {
    if (audio)
        g_object_set(playbin, "audio-sink", audio, nullptr);
    g_signal_connect(playbin, "deep-element-added",
                     G_CALLBACK(+[](GstBin*, GstBin* parent, GstElement* element, gpointer data) {
                         auto* self = static_cast<PlayerEngine*>(data);
                         if (PipelineWarmup::isSynthSlot(GST_ELEMENT(parent)))
                             return; // the synthesiser a slot was filled with counts as the slot
                         if (PipelineWarmup::isSynthSlot(element)) {
                             GstElement* synth = self->m_synths->take();
                             if (!synth) {
                                 std::lock_guard lock(self->m_warmupMutex);
                                 synth = self->m_warmup ? self->m_warmup->takeSynth() : nullptr;
                             }
                             PipelineWarmup::fill(element, synth, self->m_synths);
                             ++self->m_decoders;
                             return;
                         }
                         if (pipelineparts::isDecoder(element))
                             ++self->m_decoders;
                         mp3gapless::attach(element, {self->m_keepStart, self->m_keepEnd});
                         self->m_midiLoop.attach(element);
                     }),
                     this);
    const quint64 pipe = ++m_pipe;
    gstcore::routeBus(playbin, [this, pipe, playbin, audio](GstMessage* m) {
        return onMessage(m, pipe, playbin, audio);
    });
    if (video) {
        GstAppSinkCallbacks calls{};
        calls.new_sample = [](GstAppSink*, gpointer self) {
            static_cast<PlayerEngine*>(self)->postFrame();
            return GST_FLOW_OK;
        };
        calls.new_preroll = calls.new_sample;
        gst_app_sink_set_callbacks(GST_APP_SINK(video), &calls, this, nullptr);
    }
    m_flow.attach(audio);
    m_bus = gst_element_get_bus(playbin);
    m_audio = audio;
    std::lock_guard lock(m_elementsMutex);
    m_playbin = playbin;
    m_video = video;
}

void PlayerEngine::giveUp() {
    GstElement* old = m_playbin.load();
    if (!old)
        return;
    m_flow.detach();
    freeSink(false);
    {
        std::lock_guard lock(m_elementsMutex);
        m_playbin = nullptr;
        m_video = nullptr;
    }
    ++m_pipe; // what it still says no longer counts
    m_midiLoop.detach();
    gst_object_unref(m_bus);
    m_bus = nullptr;
    GstElement* audio = gstcore::sinkLike(m_audio, m_clientName.constData(), ++m_givenUp);
    if (m_audio) {
        gst_object_unref(m_audio); // the pipeline holds its own
        m_audio = nullptr;
    }
    // Its callbacks point here: the thread that stops it keeps the engine.
    gstcore::leaveBehind(old, shared_from_this());
    GstElement* video = nullptr;
    if (GstElement* playbin = newPlaybin(&video))
        usePipeline(playbin, video, audio);
    else if (audio)
        gst_object_unref(audio);
}

bool PlayerEngine::down(Applied& s, int state) {
    // Stopping joins the streaming threads, which a spinning element or a stopped server can
    // hold for good: then the pipeline is left to them and a fresh one made.
    freeSink(false);
    s.state = state;
    if (gstcore::setStateWithin(m_playbin.load(), state, kDownBound, shared_from_this()))
        return true;
    giveUp();
    s.state = GST_STATE_NULL;
    s.volume = -1;
    if (GstElement* playbin = m_playbin.load(); playbin && !s.file.isEmpty())
        pipelineparts::openIn(playbin, s.file, s.soundOnly);
    return false;
}

void PlayerEngine::build(const QByteArray& clientName, const QByteArray& likelyFile) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    m_clientName = clientName;
    pipelineparts::preferMpg123();
    PipelineWarmup::registerSynthSlot();
    {
        std::lock_guard lock(m_warmupMutex);
        m_warmup = std::make_unique<PipelineWarmup>(likelyFile);
    }
    // Connecting to the sound server waits on it: meanwhile the rest is made.
    auto sink = std::async(std::launch::async,
                           [clientName] { return gstcore::audioSink(clientName.constData()); });
    GstElement* video = nullptr;
    GstElement* playbin = newPlaybin(&video);
    GstElement* audio = sink.get();
    if (!playbin) {
        if (audio)
            gst_object_unref(audio);
        return;
    }
    usePipeline(playbin, video, audio);
    // Finding the file's type and loading its decoder (for MIDI, the SoundFont) takes
    // longer than the window: open the likely file paused now, so that playing it later
    // only sets the pipeline going. Sound alone: a picture would come before anything
    // takes frames.
    std::error_code error;
    using pipelineparts::Kind;
    const Kind kind = pipelineparts::kindOf(likelyFile);
    const bool sound = kind == Kind::Midi || kind == Kind::Mp3 || kind == Kind::Wav;
    if (sound && std::filesystem::is_regular_file(likelyFile.toStdString(), error)) {
        readMp3Padding(likelyFile);
        pipelineparts::openIn(playbin, likelyFile, true);
        if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            gst_element_set_state(playbin, GST_STATE_NULL);
        else
            m_prerolled = likelyFile;
    }
}

void PlayerEngine::run(const QByteArray& clientName, const QByteArray& likelyFile) {
    build(clientName, likelyFile);
    const bool built = m_playbin.load() != nullptr;
    post([built](EngineOwner* p) { p->onBuilt(built); });
    Applied s;
    if (!m_prerolled.isEmpty())
        s.state = GST_STATE_PAUSED;
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto due = [&] { return m_quit || m_dirty || !m_notices.empty(); };
        std::optional<Clock::time_point> at;
        for (const auto& t : {s.paceAt, s.retryAt, s.watchAt, s.idleAt})
            if (t && (!at || *t < *at))
                at = t;
        if (at)
            m_wake.wait_until(lock, *at, due);
        else
            m_wake.wait(lock, due);
        if (m_quit)
            break;
        const EngineWish w = m_wish;
        m_dirty = false;
        std::vector<Noticed> notices;
        notices.swap(m_notices);
        // The file opened while building is the first one loaded: keep it, and what it said.
        const bool adopt = w.load != s.load && !m_prerolled.isEmpty() && m_prerolled == w.file;
        if (adopt)
            m_stream = w.load;
        lock.unlock();
        if (built)
            applyAndWatch(s, w, notices, adopt);
        lock.lock();
    }
    lock.unlock();
    teardown();
}

void PlayerEngine::warmedUp() {
    // The first file is open: what was made ready for it and not taken can go.
    std::unique_ptr<PipelineWarmup> done; // goes once the lock is let go
    std::lock_guard lock(m_warmupMutex);
    done = std::move(m_warmup);
}

void PlayerEngine::teardown() {
    warmedUp();
    m_flow.detach();
    freeSink(false);
    if (GstElement* playbin = m_playbin.load()) {
        // Stopping joins the streaming threads: nothing posts to the bus after this.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gstcore::unrouteBus(playbin);
        gst_object_unref(m_bus);
        {
            std::lock_guard lock(m_elementsMutex);
            m_playbin = nullptr;
            m_video = nullptr;
        }
        gst_object_unref(playbin);
    }
    m_synths->clear();
    if (m_audio) {
        gst_element_set_state(m_audio, GST_STATE_NULL);
        gst_object_unref(m_audio);
        m_audio = nullptr;
    }
}

bool PlayerEngine::setState(Applied& s, int state) {
    s.state = state;
    s.watching = false;
    if (gst_element_set_state(m_playbin.load(), GstState(state)) == GST_STATE_CHANGE_FAILURE) {
        if (s.resumeAt)
            lost(s); // still no server: try again at the retries' pace
        else
            fail(s);
        return false;
    }
    return true;
}

void PlayerEngine::fail(Applied& s) {
    // A file that cannot be played is skipped without a word. Down to NULL: left in READY
    // after an error, playbin fails the next file too; NULL also lets the sound server's
    // sink connect afresh when the server has come back.
    s.failed = true;
    s.paceAt.reset();
    s.resumeAt.reset();
    s.retryAt.reset();
    s.watching = false;
    s.watchAt.reset();
    down(s, GST_STATE_NULL);
    warmedUp();
    const quint64 load = s.load;
    post([load](EngineOwner* p) { p->onFailed(load); });
}

void PlayerEngine::forgetPipelineState(Applied& s) {
    // What was known of a pipeline now down: it prerolls, loops and is watched anew.
    s.state = GST_STATE_NULL;
    s.prerolled = false;
    s.looping = false;
    s.endAsked = false;
    s.paceAt.reset();
    s.watching = false;
    s.volume = -1;
}

void PlayerEngine::reopen(Applied& s, const EngineWish& w, qint64 atNs) {
    // The file again, from where it was heard, once it has prerolled.
    readMp3Padding(w.file);
    pipelineparts::openIn(m_playbin.load(), w.file, w.soundOnly);
    m_stream = w.load;
    forgetPipelineState(s);
    s.resumeAt = atNs;
    s.retryAt = Clock::now(); // opened (paused) at the next step
}

void PlayerEngine::lost(Applied& s) {
    if (s.retryAt)
        return; // the rest of what the same loss said
    // The output went (a sound server killed or restarted): what was playing plays on where
    // it was heard, as soon as a server takes it, without a word to the owner.
    if (GstElement* playbin = m_playbin.load()) {
        gint64 ns = 0;
        if (!s.resumeAt && gst_element_query_position(playbin, GST_FORMAT_TIME, &ns) && ns > 0)
            s.heardNs = m_midiLoop.inPass(ns);
    }
    const bool retrying = s.resumeAt.has_value();
    if (!retrying)
        s.resumeAt = s.heardNs;
    down(s, GST_STATE_NULL);
    forgetPipelineState(s);
    s.watchAt.reset();
    const auto now = Clock::now();
    // Once at once, then at the retries' pace.
    s.retryAt = retrying ? now + kRetry : now;
}

void PlayerEngine::watch(Applied& s, const EngineWish& w, Clock::time_point now) {
    s.watchAt.reset();
    GstElement* playbin = m_playbin.load();
    // Asked to play, opened or opening (a file may stand still before its first sound).
    const bool should = playbin && w.playing && s.state >= GST_STATE_PAUSED && !s.failed &&
                        !s.resumeAt && !s.retryAt && !s.paceAt && !w.file.isEmpty();
    if (!should) {
        s.watching = false;
        return;
    }
    if (!s.watching) {
        s.watching = true;
        s.progress.restart(now);
    }
    const quint64 buffers = m_flow.buffers();
    gint64 ns = 0;
    std::optional<qint64> position;
    if (gst_element_query_position(playbin, GST_FORMAT_TIME, &ns))
        position = ns;
    const bool stalled = s.progress.stalled(buffers, position, now, m_busy.othersNs());
    // Going on after standing is more than the few buffers that fill the sink again after
    // it was told to go on or made afresh: those come whether or not the server takes them.
    if (s.progress.moved() && (!s.standBuffers || buffers >= *s.standBuffers + 16)) {
        s.everMoved = true;
        s.stalledOnce = false;
        s.resynced = false;
        s.stuckBounds = 0;
        s.standBuffers.reset();
        if (position && *position > 0)
            s.heardNs = m_midiLoop.inPass(*position); // where in the file, for going on
    }
    if (!stalled) {
        s.watchAt = now + std::chrono::milliseconds(500);
        return;
    }
    // Stands still while it should play. A file that never gave the sink a sound is one that
    // cannot be played. One that sounded is told to go on from where it was heard, which sets
    // a stream PulseAudio let stall going again; standing again, the pipeline is given up and
    // a fresh one made to go on (PipeWire's stalled streams stay silent however told). If the
    // fresh one stands too, what is stuck is the output (a stopped server whose front still
    // answers), not the file: the pipeline is kept, as it plays once the server goes on, and
    // made afresh at a slowing pace in case it does not.
    // A thread that spins while it stands is the file's doing, wherever it was heard: the
    // file is one that cannot be played, and tried again it would only spin another.
    const bool sounded = s.everMoved && !s.progress.spins();
    const auto tellToGoOn = [&] {
        const auto flags =
            GstSeekFlags(GST_SEEK_FLAG_FLUSH | (w.repeat ? GST_SEEK_FLAG_SEGMENT : 0));
        const qint64 at = s.heardNs;
        const bool sought = gstcore::callWithin(
            playbin,
            [flags, at](GstElement* e) {
                gst_element_seek(e, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, at,
                                 GST_SEEK_TYPE_SET, -1);
            },
            kDownBound, shared_from_this());
        if (sought) {
            s.watching = false;
            s.looping = w.repeat;
            s.endAsked = false;
            s.passStart = now;
            s.watchAt = now + std::chrono::milliseconds(500);
        }
        return sought;
    };
    if (sounded && s.stalledOnce) {
        // Made afresh after 2, 4, 8, 16 and then every 32 bounds.
        const int n = ++s.stuckBounds;
        if (n % 32 != 0 && (n == 1 || n > 32 || (n & (n - 1)) != 0)) {
            s.watching = false;
            s.watchAt = now + std::chrono::milliseconds(500);
            return;
        }
    } else if (sounded && !s.resynced) {
        s.resynced = true;
        if (tellToGoOn()) {
            s.standBuffers = m_flow.buffers();
            return;
        }
    }
    giveUp();
    s.state = GST_STATE_NULL;
    s.prerolled = false;
    s.watching = false;
    if (!sounded || !m_playbin.load()) {
        if (m_playbin.load())
            fail(s);
        else {
            s.failed = true;
            const quint64 load = s.load;
            post([load](EngineOwner* p) { p->onFailed(load); });
        }
        return;
    }
    s.stalledOnce = true;
    s.standBuffers = 0; // the fresh pipeline's sink counts from nothing
    reopen(s, w, s.heardNs);
}

void PlayerEngine::switchLoad(Applied& s, const EngineWish& w) {
    const bool adopt = !m_prerolled.isEmpty() && m_prerolled == w.file;
    m_prerolled.clear();
    if (!adopt) {
        if (m_playbin.load())
            down(s, s.failed ? GST_STATE_NULL : GST_STATE_READY);
        m_midiLoop.detach();
        GstElement* playbin = m_playbin.load();
        // What the last file still said (its end, its error) must not reach this one.
        gst_bus_set_flushing(m_bus, TRUE);
        gst_bus_set_flushing(m_bus, FALSE);
        s.state = GST_STATE_READY;
        s.prerolled = false;
        if (!w.file.isEmpty()) {
            readMp3Padding(w.file);
            pipelineparts::openIn(playbin, w.file, w.soundOnly);
        }
        m_stream = w.load;
    }
    s.load = w.load;
    s.file = w.file;
    s.soundOnly = w.soundOnly;
    s.seek = w.seekAtLoad;
    s.failed = false;
    s.looping = false;
    s.endAsked = false;
    s.videoTold = false;
    s.resumeAt.reset();
    s.retryAt.reset();
    s.watching = false;
    s.stalledOnce = false;
    s.resynced = false;
    s.stuckBounds = 0;
    s.standBuffers.reset();
    s.everMoved = false;
    s.idleAt.reset();
    s.heardNs = 0;
    // midiparse ends every pass: its loop is the restart at the end, and a seek to the start
    // before the first pass would only hold back the first sound.
    s.readerEnds = pipelineparts::kindOf(w.file) == pipelineparts::Kind::Midi;
    s.restartAtEnd = false;
    s.seekSkipsStart = false;
    s.startSought = false;
    m_heldLength = -1;
    s.openedLead.reset();
    s.emptyPasses = 0;
    s.paceAt.reset();
    m_applied = w.load;
}

void PlayerEngine::sought(quint64 load, quint64 seek) {
    post([load, seek](EngineOwner* p) { p->onSought(load, seek); });
}

void PlayerEngine::readMp3Padding(const QByteArray& file) {
    const mp3gapless::Keep keep = pipelineparts::kindOf(file) == pipelineparts::Kind::Mp3
                                      ? mp3gapless::read(pipelineparts::headOf(file))
                                      : mp3gapless::Keep{};
    m_keepStart = keep.start;
    m_keepEnd = keep.end;
}

void PlayerEngine::loopSeek(Applied& s, bool flush) {
    // A segment seek: the reader says when it has given the whole file instead of ending,
    // and the next pass is queued behind the one playing, so they join sample to sample.
    // A reader that refuses or ignores it (ASF), or joins it wrong (bare MPEG video), is
    // restarted at each end instead.
    if (s.seekSkipsStart) {
        restartFromTop(s);
        return;
    }
    const bool segment = !s.restartAtEnd;
    const auto flags = GstSeekFlags((segment ? GST_SEEK_FLAG_SEGMENT : 0) |
                                    (flush || !segment ? GST_SEEK_FLAG_FLUSH : 0));
    const bool taken = gst_element_seek(m_playbin.load(), 1.0, GST_FORMAT_TIME, flags,
                                        GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1);
    if (!taken && segment) {
        s.restartAtEnd = true;
        gst_element_seek(m_playbin.load(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                         GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1);
    }
    s.startSought = flush || !segment;
    s.flowAtPass = m_flow.buffers();
    s.looping = true;
    s.endAsked = false;
    s.watching = false;
    s.passStart = Clock::now();
}

void PlayerEngine::checkStartSought(Applied& s, const EngineWish& w) {
    // Where the first sound lies, opened from the top, is the file's own; a seek to the start
    // that puts it further in lost what came before.
    const std::optional<qint64> lead = m_flow.lead();
    if (!s.startSought) {
        if (!s.openedLead && lead)
            s.openedLead = lead;
        return;
    }
    s.startSought = false;
    if (w.repeat && lead && *lead > s.openedLead.value_or(0) + kSkipNs) {
        s.seekSkipsStart = true;
        s.restartAtEnd = true;
        restartFromTop(s);
    }
}

void PlayerEngine::restartFromTop(Applied& s) {
    // A reader whose seek to the start lands past it (asfdemux in asfmux's file of a video
    // encoder's output, its pictures 1000 hours in) loses the beginning of every pass: the
    // file is opened again from its first byte instead, its decoders found again and the
    // sound server's stream made again, about 50 ms between passes.
    gint64 length = -1;
    if (GstElement* playbin = m_playbin.load();
        playbin && gst_element_query_duration(playbin, GST_FORMAT_TIME, &length))
        m_heldLength = length; // told meanwhile, as the file is opened again
    down(s, GST_STATE_READY);
    const int state = s.state;
    forgetPipelineState(s);
    s.state = state;
    s.startSought = false;
    s.flowAtPass = m_flow.buffers();
    s.looping = true;
    s.endAsked = false;
    s.passStart = Clock::now();
}

void PlayerEngine::passEnded(Applied& s, const EngineWish& w, Notice kind) {
    const quint64 load = s.load;
    post([load](EngineOwner* p) { p->onPassEnded(load); });
    if (w.repeat) {
        const auto now = Clock::now();
        // Passes that end one after another with no sound reaching the sink: the segment
        // seek is not kept (asfdemux ends the segment at once). One such pass is no sign: a
        // reader runs ahead of the sink by a whole short file.
        if (s.looping && !s.restartAtEnd) {
            s.emptyPasses = m_flow.buffers() < s.flowAtPass + 2 ? s.emptyPasses + 1 : 0;
            s.restartAtEnd = s.emptyPasses >= 3;
        }
        if (kind == Notice::SegmentDone && now - s.passStart >= kMinPass) {
            loopSeek(s, false);
        } else {
            s.paceAt = std::max(now, s.passStart + kMinPass);
            s.paceFlush = kind == Notice::Eos;
        }
        return;
    }
    if (kind == Notice::SegmentDone) {
        // Repeat went off during the loop: an empty segment behind this pass ends it, and
        // the end comes once the sink has played it out.
        gst_element_seek(m_playbin.load(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_NONE,
                         GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, 0);
        s.looping = false;
        s.endAsked = true;
        return;
    }
    s.looping = false;
    post([load](EngineOwner* p) { p->onFinished(load); });
}

void PlayerEngine::applyAndWatch(Applied& s, const EngineWish& w,
                                 const std::vector<Noticed>& notices, bool adopt) {
    apply(s, w, notices, adopt);
    if (m_playbin.load())
        watch(s, w, Clock::now());
}

void PlayerEngine::apply(Applied& s, const EngineWish& w, const std::vector<Noticed>& notices,
                         bool adopt) {
    // The pipeline may be given up and replaced on the way: it is looked up at each use.
    auto playbin = [this] { return m_playbin.load(); };
    if (!playbin())
        return;
    m_midiLoop.setWanted(w.repeat);
    // What the stream said before this wish, for the stream it came from.
    for (const Noticed& n : notices) {
        if (n.load != s.load || s.failed)
            continue;
        switch (n.kind) {
        case Notice::Error:
            fail(s);
            break;
        case Notice::SinkError:
            lost(s);
            break;
        case Notice::Prerolled:
            s.prerolled = true;
            m_heldLength = -1;
            // The sound server's stream is made now: told the volume again, as PipeWire's
            // PulseAudio server starts a stream at full volume whatever it was asked for.
            s.volume = -1;
            if (!s.looping && pipelineparts::bareVideo(playbin()))
                s.restartAtEnd = true;
            warmedUp();
            if (!s.videoTold) {
                s.videoTold = true;
                gint videos = 0;
                g_object_get(playbin(), "n-video", &videos, nullptr);
                const quint64 load = s.load;
                post([load, videos](EngineOwner* p) { p->onPrerolled(load, videos > 0); });
            }
            checkStartSought(s, w);
            break;
        case Notice::SegmentDone:
        case Notice::Eos:
            s.watching = false; // a pass ended: it moves
            if (s.load != 0)
                passEnded(s, w, n.kind);
            break;
        case Notice::MidiPassGiven:
            // The parser gave a pass and waits, the sink still playing it: the next follows.
            s.watching = false;
            if (s.load != 0) {
                const quint64 load = s.load;
                post([load](EngineOwner* p) { p->onPassEnded(load); });
                s.passStart = Clock::now();
                m_midiLoop.restart();
            }
            break;
        case Notice::ClockLost:
            if (s.state == GST_STATE_PLAYING) {
                gst_element_set_state(playbin(), GST_STATE_PAUSED);
                gst_element_set_state(playbin(), GST_STATE_PLAYING);
            }
            break;
        }
        if (!playbin())
            return;
    }
    if (w.load != s.load) {
        const bool prerolled = s.prerolled;
        switchLoad(s, w);
        if (adopt) {
            s.prerolled = prerolled;
            s.state = GST_STATE_PAUSED;
        }
    }
    if (!playbin())
        return;
    if (w.volume != s.volume) {
        s.volume = w.volume;
        g_object_set(playbin(), "volume", w.volume, nullptr);
    }
    if (s.failed || w.file.isEmpty())
        return;
    if (s.prerolled && !s.videoTold) {
        s.videoTold = true;
        gint videos = 0;
        g_object_get(playbin(), "n-video", &videos, nullptr);
        const quint64 load = s.load;
        post([load, videos](EngineOwner* p) { p->onPrerolled(load, videos > 0); });
    }

    const auto now = Clock::now();
    // Going on after a loss or a stall: connect again at the retries' pace, preroll, and
    // seek to where it was heard.
    if (s.retryAt) {
        if (now < *s.retryAt)
            return;
        // Named afresh: after a failed start playbin keeps its failed group otherwise.
        pipelineparts::openIn(playbin(), s.file, s.soundOnly);
        s.retryAt.reset();
        if (!setState(s, GST_STATE_PAUSED))
            return;
    }
    if (s.resumeAt) {
        if (!s.prerolled) {
            if (s.state < GST_STATE_PAUSED)
                setState(s, GST_STATE_PAUSED);
            return;
        }
        const auto flags =
            GstSeekFlags(GST_SEEK_FLAG_FLUSH | (w.repeat ? GST_SEEK_FLAG_SEGMENT : 0));
        gst_element_seek(playbin(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, *s.resumeAt,
                         GST_SEEK_TYPE_SET, -1);
        s.resumeAt.reset();
        s.looping = w.repeat;
        s.endAsked = false;
        s.passStart = now;
    }
    if (s.paceAt && now >= *s.paceAt) {
        s.paceAt.reset();
        if (w.repeat) {
            loopSeek(s, s.paceFlush);
        } else if (s.paceFlush) {
            const quint64 load = s.load;
            post([load](EngineOwner* p) { p->onFinished(load); });
        } else {
            gst_element_seek(playbin(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_NONE, GST_SEEK_TYPE_SET,
                             0, GST_SEEK_TYPE_SET, 0);
            s.endAsked = true;
        }
    }

    // A position asked for, or the first pass of a loop: both need the file opened.
    const bool seekAsked = w.seek != s.seek;
    if (m_sinkLetGo && (w.playing || seekAsked)) {
        // The sink takes a stream again as the pipeline prerolls anew, where it stood or
        // where it is asked to go; the decoders are still there.
        const qint64 at = m_letGoAt.load();
        freeSink(true);
        if (!seekAsked) {
            const auto flags =
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | (w.repeat ? GST_SEEK_FLAG_SEGMENT : 0));
            gst_element_seek(playbin(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, at,
                             GST_SEEK_TYPE_SET, -1);
            s.looping = w.repeat;
            s.endAsked = false;
            s.passStart = now;
        }
    }
    const bool loopToStart =
        w.repeat && !s.readerEnds && !s.restartAtEnd && !s.looping && !s.endAsked && !s.paceAt;
    // Stopped (a seek to the start) or moved while pausing: paused first, so that the
    // pipeline never plays on from the new place before the pause lands, nor on from the old
    // one while the seek waits for a preroll.
    if (seekAsked && !w.playing && s.state == GST_STATE_PLAYING && !setState(s, GST_STATE_PAUSED))
        return;
    if ((seekAsked || loopToStart) && !s.prerolled) {
        if (s.state < GST_STATE_PAUSED && !setState(s, GST_STATE_PAUSED))
            return;
        if (!w.playing || loopToStart)
            return; // opened paused; the rest once it has prerolled
    }
    if (s.prerolled && seekAsked) {
        s.seek = w.seek;
        s.paceAt.reset();
        const auto flags =
            GstSeekFlags(GST_SEEK_FLAG_FLUSH | (w.repeat ? GST_SEEK_FLAG_SEGMENT : 0));
        gst_element_seek(playbin(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, w.seekNs,
                         GST_SEEK_TYPE_SET, -1);
        s.looping = w.repeat;
        s.endAsked = false;
        s.passStart = now;
        s.watching = false;
        sought(s.load, s.seek);
    } else if (s.prerolled && loopToStart && s.state != GST_STATE_PLAYING) {
        loopSeek(s, true);
    }
    const int target = w.playing ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (s.state != target && !setState(s, target))
        return;
    if (seekAsked)
        s.idleAt.reset(); // counted from the last change
    idleStream(s, now);
}

void PlayerEngine::idleStream(Applied& s, Clock::time_point now) {
    // A paused sink keeps its stream on the sound server (a corked input) for good. A while
    // after the last sound the sink alone goes down, its state locked: the pipeline keeps
    // what it has prerolled and its decoders, so Play is a seek away from sounding again.
    GstElement* playbin = m_playbin.load();
    if (!m_audio || !playbin || m_sinkLetGo || s.state != GST_STATE_PAUSED || !s.prerolled ||
        s.failed || s.resumeAt || s.retryAt || s.paceAt) {
        s.idleAt.reset();
        return;
    }
    if (!s.idleAt || now < *s.idleAt) {
        if (!s.idleAt)
            s.idleAt = now + kIdleStream;
        return;
    }
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(playbin, &current, &pending, 0) != GST_STATE_CHANGE_SUCCESS) {
        s.idleAt = now + std::chrono::milliseconds(500); // still prerolling a seek
        return;
    }
    s.idleAt.reset();
    gint64 ns = 0;
    if (!gst_element_query_position(playbin, GST_FORMAT_TIME, &ns) || ns < 0)
        ns = s.heardNs;
    else
        ns = m_midiLoop.inPass(ns); // a MIDI loop's stream time runs on over its passes
    m_letGoAt = ns;
    gst_element_set_locked_state(m_audio, TRUE);
    m_sinkLetGo = true;
    if (gstcore::setStateWithin(m_audio, GST_STATE_READY, kDownBound, shared_from_this()))
        return;
    // A server that does not answer holds the sink: a fresh pipeline goes on from there.
    giveUp();
    forgetPipelineState(s);
    if (m_playbin.load() && !s.file.isEmpty()) {
        s.resumeAt = ns;
        s.retryAt = now; // opened and sought at the next step
    }
}

void PlayerEngine::freeSink(bool follow) {
    if (!m_sinkLetGo)
        return;
    m_sinkLetGo = false;
    gst_element_set_locked_state(m_audio, FALSE);
    if (follow)
        gst_element_sync_state_with_parent(m_audio);
    m_letGoAt = -1;
}

std::optional<qint64> PlayerEngine::positionNs() const {
    if (const qint64 at = m_letGoAt.load(); at >= 0)
        return at; // the sink, which tells where the pipeline is, is down
    gint64 ns = 0;
    GstElement* playbin = held(m_playbin);
    const bool ok = playbin && gst_element_query_position(playbin, GST_FORMAT_TIME, &ns);
    if (playbin)
        gst_object_unref(playbin);
    return ok ? std::optional<qint64>(m_midiLoop.inPass(ns)) : std::nullopt;
}

std::optional<qint64> PlayerEngine::durationNs() const {
    gint64 ns = 0;
    GstElement* playbin = held(m_playbin);
    const bool ok = playbin && gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns);
    if (playbin)
        gst_object_unref(playbin);
    if (const qint64 held = m_heldLength.load(); !ok && held >= 0)
        return held;
    return ok ? std::optional<qint64>(ns) : std::nullopt;
}

bool PlayerEngine::drainBus(int most, const std::function<void(BusNews)>& each) {
    GstElement* playbin = held(m_playbin);
    if (!playbin)
        return false;
    GstBus* bus = gst_element_get_bus(playbin);
    gst_object_unref(playbin);
    for (int i = 0; i < most; ++i) {
        GstMessage* m = gst_bus_pop(bus);
        if (!m)
            break;
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_STATE_CHANGED)
            each(BusNews::State);
        else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_DURATION_CHANGED)
            each(BusNews::Duration);
        gst_message_unref(m);
    }
    const bool more = gst_bus_have_pending(bus);
    gst_object_unref(bus);
    return more;
}

void PlayerEngine::holdLengths(bool hold) {
    m_lengthsHeld = hold;
    if (!hold && m_lengthWaits.exchange(false))
        postDrain();
}

QImage PlayerEngine::takeFrame() {
    GstElement* sink = held(m_video);
    if (!sink)
        return {};
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0);
    if (!sample)
        sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0);
    gst_object_unref(sink);
    return sample ? imageOf(sample) : QImage();
}
