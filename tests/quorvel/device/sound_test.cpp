// What reaches the test run's null sink, recorded from its monitor: these run alone, so
// the sink carries nothing but their sound.
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "privatepulse.h"
#include "scripteddevice.h"
#include "sinkrecorder.h"
#include "tracklengths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int kDeadline = 20000;

struct Sound : ::testing::Test {
    QTemporaryDir tmp;
    LibcdioDevice dev;
    QString dir() const { return tmp.path(); }
};

// Data tracks are listed but never reach the speakers: a full-scale sample would be one.
TEST_F(Sound, MixedModeDataNeverSounds) {
    const QString first = discimage::writeImage(dir(), "game", {{100, true}, {75}, {60}});
    const QString last = discimage::writeImage(dir(), "enhanced", {{75}, {60}, {100, true}});
    SinkRecorder rec;
    ASSERT_TRUE(rec.started());

    ASSERT_TRUE(dev.open(first));
    EXPECT_EQ(lengths(dev), (std::vector<int>{100, 75, 60}));
    EXPECT_FALSE(dev.isAudioTrack(1));
    rec.reset();
    dev.play(1); // plays on from the first audio track
    EXPECT_EQ(dev.position().track, 2);
    EXPECT_TRUE(rec.waitForPeakAbove(discimage::kTone / 2, kDeadline));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dev.poll(), dev.state() == CdDevice::State::Stopped; },
                                kDeadline));
    EXPECT_LE(rec.peak(), discimage::kTone + 2);

    ASSERT_TRUE(dev.open(last));
    EXPECT_FALSE(dev.isAudioTrack(3));
    rec.reset();
    dev.play(2); // plays to the end of track 2 and stops there
    EXPECT_TRUE(QTest::qWaitFor([&] { return dev.poll(), dev.state() == CdDevice::State::Stopped; },
                                kDeadline));
    EXPECT_EQ(dev.position().track, 2);
    dev.play(3); // the data track itself: nothing
    EXPECT_EQ(dev.state(), CdDevice::State::Stopped);
    dev.play(1);
    dev.play(3); // nor does it stop what plays
    EXPECT_EQ(dev.state(), CdDevice::State::Playing);
    EXPECT_EQ(dev.position().track, 1);
    dev.stop();
    QTest::qWait(300); // let what was sent reach the monitor
    EXPECT_GT(rec.peak(), discimage::kTone / 2);
    EXPECT_LE(rec.peak(), discimage::kTone + 2);

    // A disc of data only is no disc for an audio player.
    EXPECT_FALSE(dev.open(discimage::writeData(dir(), "data", 100)));
}

// The variables a PrivatePulse's use() sets, as they were, again at the end of a test.
class SoundEnvironment {
public:
    SoundEnvironment() {
        for (const char* name : kNames)
            m_saved.push_back(qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
    }
    ~SoundEnvironment() {
        for (size_t i = 0; i < m_saved.size(); ++i)
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
    }

private:
    static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "PULSE_CLIENTCONFIG",
                                             "PULSE_SERVER"};
    std::vector<std::optional<QByteArray>> m_saved;
};

// A start is heard from its first sample on, whether the output was idle, stopped or
// playing another track: a stream started before it is written to would lose what comes
// meanwhile. The sink is a PrivatePulse's, which does not rewind, so that its monitor
// records what it plays; not the fixture's device, as a process's sinks share one
// connection, made by the first.
TEST(SoundStarts, EveryStartIsHeardFromItsFirstSample) {
    const SoundEnvironment restored;
    QTemporaryDir tmp;
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.start()) << "no PulseAudio of the test's own";
    pulse.use();
    LibcdioDevice device;
    const QString cue = discimage::write(tmp.path(), "three", {150, 150, 150});
    ASSERT_TRUE(device.open(cue));
    SinkRecorder rec(pulse.monitorServer());
    ASSERT_TRUE(rec.started());
    rec.keep();
    struct Step {
        const char* name;
        int track;
        bool stopFirst;
    };
    const Step steps[] = {{"idle", 1, false}, {"another track", 3, false}, {"stopped", 2, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.stopFirst) {
            device.stop();
            QTest::qWait(300); // silence again on the sink
        }
        const qint64 from = rec.samples();
        device.play(s.track);
        // Where the track's opening samples are heard one for one (sample 0 of every tone is
        // 0: from sample 1 on), led into by anything but the same tone: a start heard from a
        // whole number of periods in would match too, but follows its own tone.
        auto opensAt = [&](qint64 i) {
            for (qint64 k = 0; k < 2000; ++k)
                if (std::abs(rec.left(i + k) - discimage::sample(s.track, k + 1)) > 2)
                    return false;
            return std::abs(rec.left(i - 2) - discimage::sample(s.track, -1)) > 2;
        };
        qint64 first = -1, next = from;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (; next + 2000 < rec.samples() && first < 0; ++next)
                    if (opensAt(next))
                        first = next;
                return first >= 0;
            },
            kDeadline))
            << "the start heard is not the track's first samples";
    }
    device.stop();
}

// The window model over the real device.

TEST_F(Sound, TheFirstStatusCheckRunsAtOnceAfterStartUp) {
    FixedRandom random;
    FormF F{dev, random};
    SinkRecorder rec;
    ASSERT_TRUE(rec.started());
    F.Drive1.entries = {discimage::write(dir(), "disc", {150, 150})};
    rec.reset();
    F.Form_Load();
    // No status interval has passed: the disc is already playing track 1.
    EXPECT_EQ(F.M.mode(), MciDevice::Playing);
    EXPECT_EQ(F.Info, "[01]00:00(00:02)");
    EXPECT_TRUE(rec.waitForPeakAbove(discimage::kTone / 2, kDeadline));
}

} // namespace
