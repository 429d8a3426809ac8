#pragma once

#include "engine.h"
#include "gstcore.h"
#include "midiloop.h"
#include "pipelinewarmup.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

// The pipeline and the one thread that changes its state, on GStreamer's playbin. Built on that
// thread.
class PlayerEngine : public Engine, public std::enable_shared_from_this<PlayerEngine> {
public:
    // A pass shorter than this is paced: the next one starts no sooner. A file that ends at
    // once (a MIDI reset file, an empty WAV) then loops a few times a second, not flat out.
    static constexpr std::chrono::milliseconds kMinPass{200};
    // A seek to the start whose first sound lies further in than the file's own, opened from
    // the top, has skipped the start.
    static constexpr qint64 kSkipNs = 50'000'000;
    // A pipeline that should be playing and has not moved for this long is given up.
    static constexpr std::chrono::milliseconds kStallBound{3000};
    // A state change down (which joins the streaming threads) waits no longer than this.
    static constexpr std::chrono::milliseconds kDownBound{2000};
    // After the sound server's loss, the pace of the attempts to connect again.
    static constexpr std::chrono::milliseconds kRetry{500};
    // Paused or stopped this long, the sink lets go of its sound server stream.
    static constexpr std::chrono::milliseconds kIdleStream{3000};

    static std::shared_ptr<PlayerEngine> start(EngineOwner* owner, const QByteArray& clientName,
                                               const QByteArray& likelyFile,
                                               const EngineWish& wish);
    ~PlayerEngine() override;
    PlayerEngine(const PlayerEngine&) = delete;
    PlayerEngine& operator=(const PlayerEngine&) = delete;

    void want(const EngineWish& wish) override;
    void release(std::chrono::milliseconds bound) override;
    bool built() const override { return m_playbin.load() != nullptr; }
    quint64 appliedLoad() const override { return m_applied.load(); }
    int decodersBuilt() const override { return m_decoders.load(); }
    std::optional<qint64> positionNs() const override;
    std::optional<qint64> durationNs() const override;
    bool drainBus(int most, const std::function<void(BusNews)>& each) override;
    QImage takeFrame() override;
    void holdLengths(bool hold) override;

private:
    using Clock = gstcore::Clock;
    enum class Notice { Prerolled, SegmentDone, Eos, MidiPassGiven, Error, SinkError, ClockLost };
    struct Noticed {
        Notice kind;
        quint64 load;
    };
    struct Applied;

    explicit PlayerEngine(EngineOwner* owner)
        : m_owner(owner), m_midiLoop([this] { notice(Notice::MidiPassGiven); }) {}
    void run(const QByteArray& clientName, const QByteArray& likelyFile);
    void build(const QByteArray& clientName, const QByteArray& likelyFile);
    void usePipeline(GstElement* playbin, GstElement* video, GstElement* audio);
    void giveUp();
    bool down(Applied& s, int state);
    void watch(Applied& s, const EngineWish& w, Clock::time_point now);
    void forgetPipelineState(Applied& s);
    void reopen(Applied& s, const EngineWish& w, qint64 atNs);
    void lost(Applied& s);
    GstElement* held(const std::atomic<GstElement*>& element) const;
    void applyAndWatch(Applied& s, const EngineWish& w, const std::vector<Noticed>& notices,
                       bool adopt);
    void apply(Applied& s, const EngineWish& w, const std::vector<Noticed>& notices, bool adopt);
    void switchLoad(Applied& s, const EngineWish& w);
    void passEnded(Applied& s, const EngineWish& w, Notice kind);
    void loopSeek(Applied& s, bool flush);
    void checkStartSought(Applied& s, const EngineWish& w);
    void restartFromTop(Applied& s);
    void readMp3Padding(const QByteArray& file);
    void idleStream(Applied& s, Clock::time_point now);
    void freeSink(bool follow);
    bool setState(Applied& s, int state);
    void fail(Applied& s);
    void warmedUp();
    void teardown();
    void notice(Notice kind);
    void post(std::function<void(EngineOwner*)> call);
    void postDrain();
    void postFrame();
    void sought(quint64 load, quint64 seek);
    bool onMessage(GstMessage* m, quint64 pipe, GstElement* playbin, GstElement* audio);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    EngineOwner* m_owner;
    EngineWish m_wish;
    bool m_dirty = true;
    bool m_quit = false;
    std::vector<Noticed> m_notices;
    gstcore::EngineThread m_thread;
    QByteArray m_clientName;
    int m_givenUp = 0; // pipelines left behind

    // The window's thread takes a reference under m_elementsMutex: a pipeline given up goes
    // on a thread of its own.
    mutable std::mutex m_elementsMutex;
    std::atomic<GstElement*> m_playbin{nullptr};
    std::atomic<GstElement*> m_video{nullptr};
    GstElement* m_audio = nullptr;
    GstBus* m_bus = nullptr;
    std::atomic<quint64> m_pipe{0}; // the pipeline whose messages count; one a pipeline made
    gstcore::FlowCount m_flow;      // buffers reaching the audio sink
    const gstcore::ThreadsBusy m_busy; // made on the window's thread, which it leaves out
    bool m_sinkLetGo = false;       // the sink alone is down, its state locked
    std::atomic<qint64> m_letGoAt{-1}; // where the pipeline stands meanwhile; -1: not let go
    std::atomic<qint64> m_heldLength{-1}; // the length while the file is opened again; -1: none
    QByteArray m_prerolled;         // the file opened (paused) while the pipeline was built
    std::mutex m_warmupMutex;       // the streaming threads take its synthesiser
    std::unique_ptr<PipelineWarmup> m_warmup; // until the first file has prerolled
    // The MIDI synthesiser between files; the slots it is in hold it too.
    std::shared_ptr<SynthKeep> m_synths = std::make_shared<SynthKeep>();
    std::atomic<quint64> m_stream{0}; // the load whose stream posts now
    std::atomic<quint64> m_applied{0};
    std::atomic<int> m_decoders{0};
    std::atomic<qint64> m_keepStart{0}; // what the MP3 being opened keeps of each pass
    std::atomic<qint64> m_keepEnd{-1};
    midiloop::Loop m_midiLoop; // MIDI passes joined on repeat
    std::atomic<bool> m_drainPosted{false};
    std::atomic<bool> m_lengthsHeld{false};
    std::atomic<bool> m_lengthWaits{false}; // a length came while held
    std::atomic<bool> m_framePosted{false};
};
