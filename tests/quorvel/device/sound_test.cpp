// What reaches the test run's null sink, recorded from its monitor: these run alone, so
// the sink carries nothing but their sound.
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "scripteddevice.h"
#include "sinkrecorder.h"
#include "tracklengths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// A start is heard from its first sample on, whether the output was idle, stopped or
// playing another track: the sound server's stream runs a little before it is written to,
// and what is written meanwhile is lost unless the output allows for it.
TEST_F(Sound, EveryStartIsHeardFromItsFirstSample) {
    const QString cue = discimage::write(dir(), "three", {150, 150, 150});
    ASSERT_TRUE(dev.open(cue));
    SinkRecorder rec;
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
            dev.stop();
            QTest::qWait(300); // silence again on the sink
        }
        const qint64 from = rec.samples();
        dev.play(s.track);
        // The track's first sample that is not 0, after a little silence.
        qint64 first = -1;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                int zeros = 0;
                for (qint64 i = from; i < rec.samples() && first < 0; ++i) {
                    if (rec.left(i) != 0 && zeros >= 100)
                        first = i;
                    zeros = rec.left(i) == 0 ? zeros + 1 : 0;
                }
                return first >= 0;
            },
            kDeadline));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.samples() > first + 2000; }, kDeadline));
        int worst = 0;
        for (qint64 i = 0; i < 2000; ++i)
            worst =
                std::max(worst, std::abs(rec.left(first + i) - discimage::sample(s.track, i + 1)));
        EXPECT_LE(worst, 2) << "the start heard is not the track's first samples";
    }
    dev.stop();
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
