// The device on generated BIN/CUE images, playing to the test run's silent sound card.
#include "discimage.h"
#include "libcdiodevice.h"
#include "mcidevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the disc device through the command and button layer built over it, on small images
// written to a temporary directory for each test. A typical test names an image, opens it, picks a
// starting track and plays, then checks the mode and a packed position whose low byte is the
// track. Sound advances in real time, so progress is awaited with a deadline in milliseconds,
// while the effect of a command is checked at once.
constexpr int kDeadline = 20000;

struct Device : ::testing::Test {
    // Members are destroyed in reverse order, so what is built on dev goes before dev, and the
    // directory holding the image goes last.
    QTemporaryDir tmp;
    LibcdioDevice dev;
    MciDevice M{dev};
    QString cue;
    void SetUp() override {
        // 2 s, 4 s and 1.5 s
        cue = discimage::write(tmp.path(), "disc", {150, 300, 113});
    }
    qint64 sector() const { return dev.playedSector(); }
};

TEST_F(Device, ReadsTracksAndLengths) {
    M.FileName = cue;
    M.setCommand("Open");
    ASSERT_EQ(M.tracks(), 3);
    const int seconds[] = {2, 4, 1};
    // A second is 75 frames, so the third track's 113 frames are 1 s and 38 frames.
    const int frames[] = {0, 0, 38};
    for (int t = 1; t <= 3; ++t) {
        M.setTrack(t);
        // The length is packed with minutes in the lowest byte, then seconds, then frames; all
        // three tracks are under a minute.
        const quint32 len = M.trackLength();
        EXPECT_EQ(int(len & 0xFF), 0) << t;
        EXPECT_EQ(int(len >> 8 & 0xFF), seconds[t - 1]) << t;
        EXPECT_EQ(int(len >> 16 & 0xFF), frames[t - 1]) << t;
    }
    EXPECT_EQ(M.mode(), MciDevice::Stopped);
}

TEST_F(Device, PlaysFromTrackTwoPausesAndStops) {
    M.FileName = cue;
    M.setCommand("Open");
    M.setFrom(2);
    M.setCommand("Play");
    EXPECT_EQ(M.mode(), MciDevice::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (M.position() >> 16 & 0xFF) >= 1; }, kDeadline));
    EXPECT_EQ(int(M.position() & 0xFF), 2);

    M.pauseButton();
    EXPECT_EQ(M.mode(), MciDevice::Paused);
    const qint64 held = sector();
    QTest::qWait(400);
    // Playing on for 400 ms would add about 30 sectors, so a tolerance of 4 still tells a pause
    // from slow progress.
    EXPECT_NEAR(double(sector()), double(held), 4.0);
    M.playButton();
    EXPECT_EQ(M.mode(), MciDevice::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sector() > held + 10; }, kDeadline));

    M.stopButton();
    EXPECT_EQ(M.mode(), MciDevice::Stopped);
}

TEST_F(Device, TheEndOfTheDiscStops) {
    M.FileName = cue;
    M.setCommand("Open");
    M.setFrom(3);
    M.setCommand("Play");
    // Nothing else here runs the status tick, so the condition does it before each look at the
    // mode.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return M.statusTick(), M.mode() == MciDevice::Stopped; }, kDeadline));
    EXPECT_EQ(int(M.position() & 0xFF), 3);
}

TEST_F(Device, BarStepsGoToTheNeighbouringTracks) {
    M.FileName = cue;
    M.setCommand("Open");
    M.setFrom(2);
    M.setCommand("Play");
    M.nextButton();
    EXPECT_EQ(int(M.position() & 0xFF), 3);
    M.prevButton();
    EXPECT_EQ(int(M.position() & 0xFF), 2);
}

TEST_F(Device, BadImagesGiveNoTracks) {
    const QString dir = tmp.path();
    discimage::write(dir, "nobin", {75});
    QFile::remove(dir + "/nobin.bin");
    discimage::write(dir, "short", {150, 150});
    {
        QFile f(dir + "/short.bin");
        f.resize(2352 * 20); // cut inside track 1: track 2 starts past the end
    }
    QFile damaged(dir + "/damaged.cue");
    damaged.open(QIODevice::WriteOnly);
    damaged.write("FILE \"x\" WAVE\n TRACK banana\n INDEX 01 99:99:99\n\xff\xfe");
    damaged.close();
    const QString data = discimage::writeData(dir, "data", 300);
    struct Case {
        const char* name;
        QString path;
        bool some;
    };
    const Case cases[] = {
        {"missing .bin", dir + "/nobin.cue", false},
        {"damaged cue sheet", dir + "/damaged.cue", false},
        {"data disc", data, false},
        {"no such image", dir + "/none.cue", false},
        {"empty name", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same device serves all the cases, so tracks left over from an earlier image would
        // show up here as well.
        M.FileName = c.path;
        M.setCommand("Open");
        EXPECT_EQ(M.tracks(), 0);
        M.setFrom(1);
        M.setCommand("Play"); // nothing to play: nothing happens
        EXPECT_NE(M.mode(), MciDevice::Playing);
        M.setCommand("Close");
    }
    // A short image opens as far as it goes and ends where the data ends.
    M.FileName = dir + "/short.cue";
    M.setCommand("Open");
    // Both outcomes are accepted for the cut image: no tracks, or tracks whose play comes to an
    // end by itself.
    if (M.tracks() > 0) {
        M.setFrom(1);
        M.setCommand("Play");
        EXPECT_TRUE(QTest::qWaitFor([&] { return M.statusTick(), M.mode() == MciDevice::Stopped; },
                                    kDeadline));
    }
}

TEST_F(Device, DrivesComeFromTheVariableWhenSet) {
    qputenv("QUORVEL_DRIVES", "/a/one.cue:/b/two.cue");
    // The device was constructed before the variable was set, so the list has to reflect the
    // environment as it is at the call.
    EXPECT_EQ(dev.drives(), (QStringList{"/a/one.cue", "/b/two.cue"}));
    qunsetenv("QUORVEL_DRIVES");
}

} // namespace
