// Both programs' GStreamer engine core: the sink's fallback to ALSA, state changes that hang,
// messages routed or released, the buffers counted and the progress watch.
#include "gstcore.h"

#include "alsaconfig.h"

#include <QFileInfo>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs gst_init once, before the first test that uses this fixture. The tests of the progress
// watch, the thread gauge and the engine thread build no elements, so they use plain TEST instead.
class GstCore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// A pipeline whose streaming thread is held in its sink until let go: stopping it waits.
struct HeldPipeline {
    // The pipeline comes back with a floating reference, which each test sinks and later drops
    // itself; this struct never frees it. Without signal-handoffs the fakesink would emit no
    // "handoff", and the thread would never be caught.
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc is-live=false ! fakesink name=sink signal-handoffs=true sync=false", nullptr);
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool letGo = false;

    // The callback gets a bare pointer to this object, so the object must outlive the streaming
    // thread's use of it. That is why the tests keep it in a shared_ptr and hand that over along
    // with the pipeline.
    HeldPipeline() {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        // The handoff is emitted on the streaming thread. The unary plus turns the lambda into a
        // plain function pointer, which cannot capture, so the object travels through the data
        // argument.
        g_signal_connect(sink, "handoff",
                         G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                             auto* self = static_cast<HeldPipeline*>(data);
                             std::unique_lock lock(self->mutex);
                             self->entered = true;
                             self->cv.notify_all();
                             // Waiting gives the mutex up, so held() and release() can take it
                             // meanwhile. Since letGo is never reset, buffers after the release
                             // pass straight through.
                             self->cv.wait(lock, [self] { return self->letGo; });
                         }),
                         this);
        gst_object_unref(sink);
    }
    // True once the first buffer is stuck in the sink, false if none arrives in 20 s. Tests call
    // it before stopping the pipeline; otherwise the stop could finish before there was anything
    // to wait for.
    bool held() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 20s, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        letGo = true;
        cv.notify_all();
    }
};

// The element's state once it reaches `wanted`, or after 10 s.
GstState stateWithin10s(GstElement* element, GstState wanted) {
    // A start value that no caller waits for, so the loop polls at least once.
    GstState state = GST_STATE_VOID_PENDING;
    // 200 polls of 50 ms make the 10 s.
    for (int i = 0; i < 200 && state != wanted; ++i) {
        std::this_thread::sleep_for(50ms);
        // With a timeout of 0 this reports the current state at once instead of waiting for a
        // pending change to finish.
        gst_element_get_state(element, &state, nullptr, 0);
    }
    return state;
}

TEST_F(GstCore, AStateChangeThatHangsIsLeftBehindAndFinishesWhenLetGo) {
    auto held = std::make_shared<HeldPipeline>();
    ASSERT_TRUE(held->pipeline);
    // Turns the floating reference into one the test owns, which the last line drops.
    gst_object_ref_sink(held->pipeline);
    ASSERT_TRUE(gstcore::setStateWithin(held->pipeline, GST_STATE_PLAYING, 5s));
    ASSERT_TRUE(held->held());
    const auto start = gstcore::Clock::now();
    // Going to NULL has to wait for the streaming thread, which sits in the handoff, so the 200 ms
    // run out and the answer is false.
    EXPECT_FALSE(gstcore::setStateWithin(held->pipeline, GST_STATE_NULL, 200ms, held));
    // The limit is far above 200 ms to allow for a slow machine. A caller that waited for the
    // change itself would never get here, as only the release further down ends it.
    EXPECT_LT(gstcore::Clock::now() - start, 10s);
    // Let go, the change left behind completes on its own thread.
    held->release();
    EXPECT_EQ(stateWithin10s(held->pipeline, GST_STATE_NULL), GST_STATE_NULL);
    gst_object_unref(held->pipeline);
}

TEST_F(GstCore, APipelineLeftBehindNeverHoldsTheCaller) {
    auto held = std::make_shared<HeldPipeline>();
    gst_object_ref_sink(held->pipeline);
    gst_object_ref(held->pipeline); // ours, to look at it afterwards
    ASSERT_TRUE(gstcore::setStateWithin(held->pipeline, GST_STATE_PLAYING, 5s));
    ASSERT_TRUE(held->held());
    const auto start = gstcore::Clock::now();
    // The second reference taken above keeps the pipeline valid for the polling below, whenever
    // the one given away here is dropped.
    gstcore::leaveBehind(held->pipeline, held); // takes one reference
    EXPECT_LT(gstcore::Clock::now() - start, 1s);
    held->release();
    EXPECT_EQ(stateWithin10s(held->pipeline, GST_STATE_NULL), GST_STATE_NULL);
    gst_object_unref(held->pipeline);
}

TEST_F(GstCore, BusMessagesAreQueuedOrReleased) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline);
    // The function's answer decides a message's fate: true leaves it in the bus's queue, false has
    // it released.
    gstcore::routeBus(pipeline, [](GstMessage* m) {
        return gst_structure_has_name(gst_message_get_structure(m), "kept");
    });
    GstBus* bus = gst_element_get_bus(pipeline);
    for (const char* name : {"kept", "dropped"}) {
        SCOPED_TRACE(name);
        GstMessage* m =
            gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty(name));
        // Posting gives one reference to the bus. The extra one keeps the message readable
        // afterwards, so its count shows what the bus did: 2 while queued, 1 once popped and
        // released, and 1 straight away for "dropped".
        gst_message_ref(m); // ours
        gst_bus_post(bus, m);
        if (QByteArray(name) == "kept") {
            EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(m), 2) << "queued";
            GstMessage* popped = gst_bus_pop(bus);
            EXPECT_EQ(popped, m);
            gst_message_unref(popped);
        }
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(m), 1) << "the bus's released";
        gst_message_unref(m);
    }
    EXPECT_FALSE(gst_bus_have_pending(bus));
    gstcore::unrouteBus(pipeline);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

TEST_F(GstCore, TheBuffersReachingASinkAreCounted) {
    GstElement* pipeline =
        gst_parse_launch("audiotestsrc num-buffers=7 ! fakesink name=sink sync=false", nullptr);
    ASSERT_TRUE(pipeline);
    gst_object_ref_sink(pipeline);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gstcore::FlowCount flow;
    // Attached before the pipeline starts, so that the first buffer is counted too.
    flow.attach(sink);
    EXPECT_EQ(flow.buffers(), 0u);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Messages of other types are discarded while waiting, so a pipeline that fails shows up as
    // null after 20 s. End of stream is posted only once the sink has had all the buffers, so the
    // count is final here.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GST_MESSAGE_EOS);
    ASSERT_TRUE(end);
    gst_message_unref(end);
    EXPECT_EQ(flow.buffers(), 7u);
    flow.detach();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

TEST(ProgressWatch, StandsStillOnlyWhenNeitherBuffersNorPositionMoveForTheBound) {
    using gstcore::Clock;
    // Times are made up from this point and passed in, so the test never waits in real time.
    const auto t0 = Clock::time_point{} + 1h;
    const struct {
        const char* what;
        // Each pair is the buffer count and the position; {} stands for a position that is not
        // known.
        std::vector<std::pair<quint64, std::optional<qint64>>> readings; // one every second
        bool stalled;                                                    // at the last
    } cases[] = {
        {"nothing moves", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, true},
        {"no position at all, no buffers", {{0, {}}, {0, {}}, {0, {}}, {0, {}}}, true},
        {"buffers flow, the clock stands", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, false},
        {"the position moves, no buffers counted", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, false},
        {"moved, then stood for the bound", {{0, 0}, {5, 9}, {5, 9}, {5, 9}, {5, 9}}, true},
        {"moved, then stood for less", {{0, 0}, {0, 0}, {5, 9}, {5, 9}, {5, 9}}, false},
        {"too soon to tell", {{0, 0}, {0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gstcore::ProgressWatch watch(3s);
        watch.restart(t0);
        bool stalled = false;
        // Reading i is taken at t0 + i seconds, and only the last answer is kept. Four equal
        // readings span exactly 3 s, which already counts as stalled. "Stood for the bound" last
        // moves at 1 s and ends at 4 s, so 3 s; "stood for less" moves at 2 s and ends at 4 s,
        // only 2 s.
        for (size_t i = 0; i < c.readings.size(); ++i)
            stalled = watch.stalled(c.readings[i].first, c.readings[i].second,
                                    t0 + std::chrono::seconds(i));
        EXPECT_EQ(stalled, c.stalled);
    }
}

// Standing, the watch tells a thread that spins from an output that waits: by how much more
// of a core the streaming threads took while it stood than while it moved.
TEST(ProgressWatch, SpinsOnlyWhenTheThreadsAreBusierStandingThanMoving) {
    using gstcore::Clock;
    const auto t0 = Clock::time_point{} + 1h;
    constexpr qint64 ms = 1'000'000;
    const struct {
        const char* what;
        // Standing minus moving gives -19, 980, 380, 0 and 1000 ms per second for the cases in
        // order: 380 must count as spinning, 0 must not.
        std::vector<qint64> busyMsPerSecond; // a reading every second: moving for the first 3
        bool spins;                          // once it has stood for the bound
    } cases[] = {
        {"the output waits, the threads idle", {20, 20, 20, 1, 1, 1, 1}, false},
        {"a thread spins", {20, 20, 20, 1000, 1000, 1000, 1000}, true},
        {"a thread spins on a loaded machine", {20, 20, 20, 400, 400, 400, 400}, true},
        {"one left spinning by an earlier file, all along", {1000, 1000, 1000, 1000, 1000, 1000,
                                                             1000}, false},
        {"one more spins beside one left earlier", {1000, 1000, 1000, 2000, 2000, 2000, 2000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gstcore::ProgressWatch watch(3s);
        watch.restart(t0);
        qint64 busy = 0;
        bool stalled = false;
        for (size_t i = 0; i < c.busyMsPerSecond.size(); ++i) {
            // The watch is given a running total in nanoseconds, not the time of each second.
            busy += c.busyMsPerSecond[i] * ms;
            // The count runs 0, 1, 2, 2, 2, 2, 2. It last moves at t0 + 3 s and the last reading
            // is at t0 + 7 s, so the watch has stood for 4 s, past its bound of 3 s.
            const quint64 buffers = std::min<size_t>(i, 2); // moves while i < 3
            stalled = watch.stalled(buffers, {}, t0 + std::chrono::seconds(i + 1), busy);
        }
        EXPECT_TRUE(stalled);
        EXPECT_EQ(watch.spins(), c.spins);
    }
    // Without the threads' time it never says spins.
    gstcore::ProgressWatch blind(3s);
    blind.restart(t0);
    bool stalled = false;
    for (int i = 0; i < 5; ++i)
        stalled = blind.stalled(0, 0, t0 + std::chrono::seconds(i));
    EXPECT_TRUE(stalled);
    EXPECT_FALSE(blind.spins());
}

// The gauge leaves out the thread that made it and counts a thread that spins.
TEST(ThreadsBusy, CountsOtherThreadsAndNotItsOwn) {
    // Must be made on the thread that spins first below, as that is the one it leaves out.
    const gstcore::ThreadsBusy busy;
    const std::optional<qint64> before = busy.othersNs();
    if (!before)
        GTEST_SKIP() << "no thread clocks here";
    // Burns processor time instead of sleeping, since a sleeping thread would add nothing to the
    // gauge.
    const auto spinFor = [](std::chrono::milliseconds span) {
        for (const auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end;) {
        }
    };
    spinFor(200ms); // its own thread
    const qint64 afterOwn = *busy.othersNs();
    std::thread other([&] { spinFor(200ms); });
    // The thread has ended before the gauge is read again, so its time must stay in the total
    // after it is gone.
    other.join();
    const qint64 afterOther = *busy.othersNs();
    // Both limits leave room around the 200 ms spun: under 50 ms may leak in from elsewhere, and
    // over 100 ms must be seen even if the other thread got only part of a core.
    EXPECT_LT(afterOwn - *before, 50 * 1'000'000) << "ns of its own thread counted";
    EXPECT_GT(afterOther - afterOwn, 100 * 1'000'000) << "ns of the other thread";
}

TEST(EngineThread, ALoopThatReturnsIsJoinedAndOneStuckIsLeftBehind) {
    gstcore::EngineThread quick;
    quick.start([] {});
    EXPECT_TRUE(quick.finish(5s));

    // The stuck thread goes on after finish() gives up and may outlast this test's scope, so it
    // holds shared copies of the gate and the flag instead of references to locals.
    auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto open = std::make_shared<bool>(false);
    gstcore::EngineThread stuck;
    stuck.start([gate, open] {
        std::unique_lock lock(gate->first);
        gate->second.wait(lock, [&] { return *open; });
    });
    const auto start = gstcore::Clock::now();
    EXPECT_FALSE(stuck.finish(100ms));
    EXPECT_LT(gstcore::Clock::now() - start, 5s);
    // Declared last, so it unlocks before the test's share of the gate is dropped. The woken
    // thread can go on only after that.
    std::lock_guard lock(gate->first);
    *open = true;
    gate->second.notify_all();
}

// With no sound server, output goes to ALSA's default device: here a file device, whose file
// fills with what was played. With no device either, standard error says so once. Each in a
// process of its own, as ALSA reads its configuration once.
void playTo(const QString& config) {
    // Both variables are set before GStreamer starts and the sink is chosen, so the choice is made
    // under them.
    qputenv("PULSE_SERVER", "unix:/nonexistent/velkin-test/native");
    qputenv("ALSA_CONFIG_PATH", config.toUtf8());
    gst_init(nullptr, nullptr);
    GstElement* sink = gstcore::audioSink("gstcore-test");
    if (!sink) {
        (void)gstcore::audioSink("gstcore-test"); // said once only
        std::exit(3);
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(src, "num-buffers", 20, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
    gst_element_link(src, sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    // The parent matches this line to learn which sink was chosen.
    std::fprintf(stderr, "sink %s\n", GST_OBJECT_NAME(gst_element_get_factory(sink)));
    gst_element_set_state(pipeline, GST_STATE_NULL); // the device closed: its file written
    std::exit(ended ? 0 : 4);
}

TEST_F(GstCore, WithoutASoundServerSoundGoesToAlsasDefaultDevice) {
    // In this style the child starts the test program afresh and runs this test from its top, so
    // the lines before EXPECT_EXIT run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AlsaConfig device("GSTCORE_TEST_ALSA_FILE");
    ASSERT_TRUE(device.writeFileDevice());
    EXPECT_EXIT(playTo(device.config()), ::testing::ExitedWithCode(0), "sink alsasink");
    // Twenty buffers at audiotestsrc's default of 1024 samples are 20480 samples, so even one byte
    // per sample passes this limit easily.
    EXPECT_GT(QFileInfo(device.played()).size(), 4096) << "bytes the device was given";
}

TEST_F(GstCore, WithNoOutputAtAllStandardErrorSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AlsaConfig none("GSTCORE_TEST_ALSA_NONE");
    // Relies on the machine having no sound card numbered 63.
    ASSERT_TRUE(none.write("pcm.!default { type hw card 63 }\n"));
    // The pattern spans the whole of standard error from start to end and allows a single line, so
    // a message repeated by playTo's second audioSink call would fail it.
    EXPECT_EXIT(playTo(none.config()), ::testing::ExitedWithCode(3),
                "^gstcore-test: no sound output[^\n]*\n$");
}

} // namespace
