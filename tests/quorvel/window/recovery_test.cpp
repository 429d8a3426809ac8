// quorvel's window and device when the sound server goes away and comes back, or is not
// there yet at start: each test starts, kills and restarts a PulseAudio server of its own
// and listens to its null sink's monitor.
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "privatepulse.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"
#include "sinkrecorder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kDeadline = 20000;
// Track 1's 220 Hz tone of peak 3000 moves by at most 94 from one sample to the next; a
// sound that starts mid-wave jumps by up to 3000.
constexpr int kSmoothStep = 200;

// What the process writes on its standard error stream while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QStringList restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromLocal8Bit(m_file.readAll());
        }
        return m_text.split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

struct Recovery : ::testing::Test {
    PrivatePulse pulse;
    QTemporaryDir tmp;
    FixedRandom random;
    std::unique_ptr<LibcdioDevice> dev;
    std::unique_ptr<FormF> form;
    std::unique_ptr<QuorvelWindow> w;

    void SetUp() override { pulse.use(); }
    void TearDown() override {
        w.reset();
        form.reset();
        dev.reset();
    }
    // The window on a disc of one minute, playing from its first status check.
    void startQuorvel() {
        dev = std::make_unique<LibcdioDevice>();
        form = std::make_unique<FormF>(*dev, random);
        form->Drive1.entries = {discimage::write(tmp.path(), "minute", {75 * 60})};
        w = std::make_unique<QuorvelWindow>(*form);
        form->Form_Load();
        w->show();
    }
    // Starts the server (again), records its sink from before quorvel can find it, and
    // gives the milliseconds from then to the tone heard (-1: never; -2: no server), and in
    // steps the largest step of its first half second.
    qint64 serverStartsAndIsHeard(int* steps = nullptr) {
        if (!pulse.start(false))
            return -2;
        SinkRecorder rec(pulse.monitorServer());
        if (!rec.started())
            return -2;
        rec.keep();
        const qint64 found = rec.samples();
        if (!pulse.open())
            return -2;
        const qint64 first = rec.firstSampleAbove(100, kDeadline);
        if (first < 0)
            return -1;
        if (steps) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return rec.samples() > first + 22050; }, kDeadline));
            *steps = rec.largestStep(first - 100, 22150);
            EXPECT_GT(rec.peak(), discimage::kTone / 2);
        }
        return (first - found) * 1000 / 44100;
    }
    // The tone on the sink of the server that is up.
    bool heard() {
        SinkRecorder rec(pulse.monitorServer());
        return rec.started() && rec.waitForPeakAbove(discimage::kTone / 2, kDeadline);
    }
};

TEST_F(Recovery, AServerKilledWhilePlayingIsFoundAgainWhenItIsBack) {
    ASSERT_TRUE(pulse.start());
    startQuorvel();
    ASSERT_TRUE(heard());
    StderrCapture err;
    pulse.kill();
    // Away for 8 s: the window's status events go on meanwhile.
    QTest::qWait(8000);
    EXPECT_EQ(form->M.mode(), MciDevice::Playing);
    int steps = 0;
    const qint64 ms = serverStartsAndIsHeard(&steps);
    ASSERT_GE(ms, 0) << "silent after the server came back";
    std::printf("sound again %lld ms after the server was back, its largest step %d\n",
                (long long)ms, steps);
    EXPECT_LE(steps, kSmoothStep) << "a click where the sound came back";
    // The status line moves on from where the sound stopped.
    const QString now = w->statusText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->statusText() != now; }, kDeadline));
    // Not a word; the offscreen platform's own aside when the window is fitted late aside.
    QStringList lines = err.restore();
    lines.removeAll("This plugin does not support propagateSizeHints()");
    EXPECT_EQ(lines, QStringList());
}

TEST_F(Recovery, NoServerAtStartThenOnePlaysWithoutAWord) {
    StderrCapture err;
    startQuorvel();
    QTest::qWait(5000);
    EXPECT_EQ(form->M.mode(), MciDevice::Playing);
    EXPECT_EQ(w->statusText(), "[01]00:00(01:00)");
    int steps = 0;
    const qint64 ms = serverStartsAndIsHeard(&steps);
    ASSERT_GE(ms, 0) << "silent after a server started";
    std::printf("first sound %lld ms after the server started\n", (long long)ms);
    // With no server and no ALSA device either, one line says there is no output, once, not
    // at every attempt (a line of the offscreen platform's own aside).
    QStringList lines = err.restore();
    lines.removeAll("This plugin does not support propagateSizeHints()");
    EXPECT_EQ(lines,
              QStringList{"quorvel: no sound output: neither a sound server nor an ALSA device"});
}

// Stopped, paused or stepping while the server is away, or stopped before it goes: the
// next Play once it is back sounds. (Play meanwhile plays into nothing, and on once the
// server is there.)
TEST_F(Recovery, TheBarWorksWhileTheServerIsAwayAndAfter) {
    struct Case {
        const char* name;
        std::vector<const char*> before, away, back; // bar buttons, around the kill
    };
    const Case cases[] = {{"stopped", {}, {"stop"}, {"play"}},
                          {"paused", {}, {"pause"}, {"play"}},
                          {"stepped", {}, {"next"}, {}},
                          {"stopped and played meanwhile", {}, {"stop", "play"}, {}},
                          {"stopped before", {"stop"}, {}, {"play"}}};
    ASSERT_TRUE(pulse.start());
    startQuorvel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->barButton("play")->click();
        ASSERT_TRUE(heard());
        for (const char* b : c.before)
            w->barButton(b)->click();
        pulse.kill();
        for (const char* b : c.away)
            w->barButton(b)->click();
        QTest::qWait(300);
        ASSERT_TRUE(pulse.start());
        for (const char* b : c.back)
            w->barButton(b)->click();
        EXPECT_TRUE(heard()) << "silent after the server came back";
    }
}

// A server that stops answering (SIGSTOP) holds up nothing: the window's clicks and its
// events go on meanwhile, and the sound comes back with the server.
TEST_F(Recovery, AServerThatStopsAnsweringHoldsUpNothing) {
    ASSERT_TRUE(pulse.start());
    startQuorvel();
    ASSERT_TRUE(heard());
    pulse.freeze();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    for (const char* b : {"pause", "play", "stop", "play", "next", "pause", "stop", "play"}) {
        SCOPED_TRACE(b);
        const int before = ticks;
        w->barButton(b)->click();
        (void)form->M.mode();
        (void)w->statusText();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > before + 2; }, kDeadline));
    }
    EXPECT_EQ(form->M.mode(), MciDevice::Playing);
    pulse.thaw();
    EXPECT_TRUE(heard()) << "silent once the server answers again";
}

} // namespace
