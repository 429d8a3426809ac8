// The device on a CD drive: the virtual drive of the tests, preloaded (drivepreload.cpp),
// holding discs laid out as pressed discs are, playing to the test run's silent sound card.
#include "drivediscs.h"
#include "libcdiodevice.h"
#include "mcidevice.h"
#include "virtualdrive.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kDeadline = 30000;
constexpr int kMaxSilence = SectorSource::kMaxSilence;

long thisThread() {
    return long(syscall(SYS_gettid));
}

struct Drive : ::testing::Test {
    QTemporaryDir tmp;
    VirtualDrive drive;
    VirtualDrive::State st;
    std::unique_ptr<LibcdioDevice> dev;
    std::unique_ptr<MciDevice> M;
    void SetUp() override {
        if (!VirtualDrive::loaded())
            GTEST_SKIP() << "the virtual drive is not preloaded";
        set(st);
        drive.clearLog();
        dev = std::make_unique<LibcdioDevice>();
        M = std::make_unique<MciDevice>(*dev);
        M->FileName = "/dev/sr0";
    }
    void TearDown() override {
        M.reset();
        dev.reset();
    }
    void set(const VirtualDrive::State& s) {
        st = s;
        drive.set(s);
    }
    // Open, again until the drive has a disc to tell of: a drive still busy with a command
    // (another test's device let go of it mid-read) answers late.
    bool openDisc() {
        return QTest::qWaitFor(
            [&] {
                M->setCommand("Open");
                return M->tracks() > 0;
            },
            kDeadline);
    }
    // Runs the event loop and the status events until the mode is m.
    bool waitMode(int m, int ms = kDeadline) {
        return QTest::qWaitFor([&] { return M->statusTick(), M->mode() == m; }, ms);
    }
    int playingTrack() const { return int(M->position() & 0xFF); }
    // No command of the drive was served on this (the window's) thread.
    void expectNoneOnThisThread() const {
        for (const VirtualDrive::Entry& e : drive.log())
            EXPECT_NE(e.thread, thisThread()) << e.what.toStdString();
    }
};

TEST_F(Drive, AnEnhancedCdListsItsTracksAndTextAndPlaysNoDataTrack) {
    st.disc = drivediscs::enhanced(tmp.path());
    set(st);
    ASSERT_TRUE(openDisc());
    ASSERT_EQ(M->tracks(), 5);
    // The last audio track ends at its session's lead-out, not at the data session.
    const int seconds[] = {10, 65, 7, 9};
    for (int t = 1; t <= 4; ++t) {
        M->setTrack(t);
        const quint32 len = M->trackLength();
        EXPECT_EQ(int(len & 0xFF) * 60 + int(len >> 8 & 0xFF), seconds[t - 1]) << t;
        EXPECT_TRUE(dev->isAudioTrack(t));
    }
    EXPECT_FALSE(dev->isAudioTrack(5));
    EXPECT_EQ(dev->trackTitle(1), "春の歌");
    EXPECT_EQ(dev->trackTitle(4), "冬の歌");
    EXPECT_EQ(dev->trackPerformer(2), "演奏者");
    EXPECT_GE(drive.count("packet read-toc format 5"), 1);

    // Track 4 plays to its end and the disc ends there, the data track never read.
    M->setFrom(4);
    M->setCommand("Play");
    EXPECT_TRUE(waitMode(MciDevice::Stopped));
    EXPECT_EQ(drive.count("read of data track"), 0);
    EXPECT_GT(drive.count("read "), 0);
    expectNoneOnThisThread();
}

TEST_F(Drive, TextInIsoLatinAlone) {
    discimage::DriveOptions o;
    discimage::TextBlock en;
    en.discPerformer = "Léa";
    en.titles = {"Café", "Noël"};
    o.text = {en};
    st.disc = discimage::writeDrive(tmp.path(), "latin", {{150}, {150}}, o);
    set(st);
    ASSERT_TRUE(openDisc());
    EXPECT_EQ(dev->trackTitle(1), "Café");
    EXPECT_EQ(dev->trackTitle(2), "Noël");
    EXPECT_EQ(dev->trackPerformer(2), "Léa");
}

TEST_F(Drive, WithoutADiscTheDriveIsAskedOnceASecondThroughOneHandle) {
    // Ten status seconds of the window with no disc: Open fails, the status events come
    // often.
    M->setCommand("Open");
    EXPECT_EQ(M->tracks(), 0);
    const double start = VirtualDrive::now();
    while (VirtualDrive::now() - start < 10) {
        M->statusTick();
        EXPECT_NE(M->mode(), MciDevice::Playing), QTest::qWait(100);
    }
    const int opens = drive.count("open /dev/sr0");
    const int questions = drive.count("packet event-status");
    RecordProperty("opens", opens);
    RecordProperty("status_questions", questions);
    EXPECT_LE(opens, 10);
    EXPECT_GE(opens, 1);
    EXPECT_LE(questions, 12);
    EXPECT_EQ(drive.count("ioctl CDROMREADTOCHDR"), 0);
    expectNoneOnThisThread();
}

TEST_F(Drive, WhilePlayingTheTrayIsAskedAtMostOnceASecond) {
    st.disc = drivediscs::audio(tmp.path(), "plain", {600, 600});
    set(st);
    ASSERT_TRUE(openDisc());
    drive.clearLog();
    M->setFrom(1);
    M->setCommand("Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (M->position() >> 16 & 0xFF) >= 4; }, kDeadline));
    const QList<VirtualDrive::Entry> asked = drive.entries("packet event-status");
    ASSERT_GE(asked.size(), 2);
    for (qsizetype i = 1; i < asked.size(); ++i)
        EXPECT_GE(asked[i].seconds - asked[i - 1].seconds, 0.95) << i;
    expectNoneOnThisThread();
}

TEST_F(Drive, ASlowDriveNeverHoldsUpTheCaller) {
    st.disc = drivediscs::enhanced(tmp.path());
    st.readMs = 2500;
    set(st);
    ASSERT_TRUE(openDisc());
    qint64 slowest = 0;
    auto timed = [&](auto f, const char* what = "") {
        QElapsedTimer t;
        t.start();
        f();
        slowest = std::max(slowest, t.elapsed());
        if (t.elapsed() > 200)
            std::printf("%s took %lld ms\n", what, t.elapsed());
    };
    for (int track : {1, 2, 3, 2, 3, 2, 3, 2}) {
        timed(
            [&] {
                M->setFrom(track);
                M->setCommand("Play");
            },
            "play");
        EXPECT_EQ(playingTrack(), track); // at once, before the drive has read a sector
        EXPECT_EQ(M->mode(), MciDevice::Playing);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1200) {
            timed([&] { (void)M->position(); }, "position");
            timed([&] { M->statusTick(), (void)M->mode(); }, "status");
            QTest::qWait(20);
        }
    }
    std::printf("slowest call: %lld ms\n", slowest);
    // Held up by nothing of the drive's: well within the status interval.
    EXPECT_LT(slowest, CdioDrive::kStatusMs);
    // The last click's track is the one heard, once the drive gets to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dev->playedSector() > 750; }, 2 * kDeadline));
    EXPECT_EQ(playingTrack(), 2);
    M->stopButton();
    expectNoneOnThisThread();
}

// Another drive chosen, and the device gone, while a scratch keeps the drive retrying.
TEST_F(Drive, LettingGoOfADriveMidReadNeverWaitsForIt) {
    st.disc = drivediscs::audio(tmp.path(), "scratched", {300});
    st.bad = {{0, 7}};
    st.badMs = 8000;
    set(st);
    ASSERT_TRUE(openDisc());
    M->setFrom(1);
    M->setCommand("Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return drive.count("read 0 8") > 0; }, kDeadline));
    QElapsedTimer t;
    t.start();
    M->FileName = "/dev/sr7"; // no such drive
    M->setCommand("Open");
    EXPECT_EQ(M->tracks(), 0);
    M->FileName = "/dev/sr0";
    M->setCommand("Open"); // the drive again: a new thread, queued behind the old one's read
    M.reset();
    dev.reset();
    EXPECT_LT(t.elapsed(), CdioDrive::kStatusMs);
}

// A scratch 4 s into track 1: sound goes on past it and into track 2.
TEST_F(Drive, AScratchIsPlayedPast) {
    struct Case {
        const char* name;
        int badMs;
        int maxFailedReads;
    };
    const Case cases[] = {
        {"reads fail after 8 s of retries", 8000, 1},
        {"reads fail at once", 0, 8 * 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st.disc = drivediscs::audio(tmp.path(), "scratched", {450, 300});
        st.bad = {{300, 374}};
        st.badMs = c.badMs;
        set(st);
        ASSERT_TRUE(openDisc());
        drive.clearLog();
        M->setFrom(1);
        M->setCommand("Play");
        EXPECT_TRUE(QTest::qWaitFor([&] { return playingTrack() == 2; }, kDeadline));
        EXPECT_EQ(M->mode(), MciDevice::Playing);
        const int failed = drive.count("read failed");
        EXPECT_GE(failed, 1);
        EXPECT_LE(failed, c.maxFailedReads);
        M->setCommand("Close");
    }
}

TEST_F(Drive, ATrackThatCannotBeReadIsPassedOverAndAWhollyUnreadableDiscEndsPlay) {
    st.disc = drivediscs::audio(tmp.path(), "bad", {375, 375, 300});
    st.bad = {{375, 749}};
    set(st);
    ASSERT_TRUE(openDisc());
    M->setFrom(2);
    M->setCommand("Play");
    EXPECT_TRUE(QTest::qWaitFor([&] { return playingTrack() == 3; }, kDeadline));
    M->setCommand("Close");

    st.bad = {{0, 1049}};
    set(st);
    drive.clearLog();
    ASSERT_TRUE(openDisc());
    M->setFrom(1);
    M->setCommand("Play");
    // No sound at all: play ends, and is not started again by itself (not "stopped").
    EXPECT_TRUE(waitMode(MciDevice::NotReady));
    EXPECT_LE(drive.count("read failed"), 3 * (1 + 8 + kMaxSilence / 8));
}

TEST_F(Drive, ADiscSwappedThroughTheTrayIsReadBeforeItPlays) {
    st.disc = drivediscs::audio(tmp.path(), "first", {300, 300});
    set(st);
    ASSERT_TRUE(openDisc());
    M->setFrom(1);
    M->setCommand("Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (M->position() >> 16 & 0xFF) >= 1; }, kDeadline));

    st.trayOpen = true;
    set(st);
    EXPECT_TRUE(waitMode(MciDevice::Open, 5000));
    EXPECT_EQ(M->tracks(), 0);
    drive.clearLog();
    // The new disc has a data track where the old one had audio.
    st.disc = drivediscs::mixed(tmp.path(), "second", {225, 450, 150});
    st.trayOpen = false;
    set(st);
    EXPECT_TRUE(waitMode(MciDevice::Stopped, 5000));
    ASSERT_EQ(M->tracks(), 4);
    EXPECT_FALSE(dev->isAudioTrack(1));
    M->setTrack(3);
    EXPECT_EQ(int(M->trackLength() >> 8 & 0xFF), 6);
    M->setFrom(2);
    M->setCommand("Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (M->position() >> 16 & 0xFF) >= 1; }, kDeadline));
    EXPECT_EQ(drive.count("read of data track"), 0);
    EXPECT_GE(drive.count("ioctl CDROMREADTOCHDR"), 1); // the new disc's table, read afresh
    const QList<VirtualDrive::Entry> reads = drive.entries("read ");
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.front().what, "read 300 8");
    expectNoneOnThisThread();
}

TEST_F(Drive, ADiscSwappedBetweenTwoQuestionsCountsAsTheDoorOpened) {
    st.disc = drivediscs::audio(tmp.path(), "first", {300, 300});
    set(st);
    ASSERT_TRUE(openDisc());
    st.disc = drivediscs::audio(tmp.path(), "other", {150, 150, 150});
    set(st);
    EXPECT_TRUE(waitMode(MciDevice::Open, 5000));
    EXPECT_TRUE(waitMode(MciDevice::Stopped, 5000));
    EXPECT_EQ(M->tracks(), 3);
}

TEST_F(Drive, ADriveThatGoesAndComesBack) {
    st.disc = drivediscs::audio(tmp.path(), "plain", {600});
    set(st);
    ASSERT_TRUE(openDisc());
    M->setFrom(1);
    M->setCommand("Play");
    st.gone = true;
    set(st);
    EXPECT_TRUE(waitMode(MciDevice::NotReady, 5000));
    EXPECT_EQ(M->tracks(), 0);
    st.gone = false;
    set(st);
    EXPECT_TRUE(waitMode(MciDevice::Stopped, 5000));
    EXPECT_EQ(M->tracks(), 1);
}

} // namespace
