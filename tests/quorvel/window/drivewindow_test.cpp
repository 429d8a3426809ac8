// quorvel's real window and device on the virtual drive (preloaded by drivepreload.cpp), on
// the offscreen platform, playing to the test run's silent sound card.
#include "drivediscs.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"
#include "startup.h"
#include "virtualdrive.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kDeadline = 30000;

struct DriveWindow : ::testing::Test {
    QTemporaryDir tmp;
    VirtualDrive drive;
    VirtualDrive::State st;
    FixedRandom random;
    std::unique_ptr<LibcdioDevice> dev;
    std::unique_ptr<FormF> form;
    std::unique_ptr<QuorvelWindow> w;
    qint64 slowest = 0; // the longest the window's thread was away, ms

    void SetUp() override {
        if (!VirtualDrive::loaded())
            GTEST_SKIP() << "the virtual drive is not preloaded";
    }
    void TearDown() override {
        if (w)
            w->close();
        w.reset();
        form.reset();
        dev.reset();
    }
    void start(const VirtualDrive::State& s) {
        st = s;
        drive.set(st);
        drive.clearLog();
        dev = std::make_unique<LibcdioDevice>();
        form = std::make_unique<FormF>(*dev, random);
        form->Drive1.entries = {"/dev/sr0"};
        w = std::make_unique<QuorvelWindow>(*form);
        form->Form_Load();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        form->Toolbar1_ButtonClick(2); // the list view: the track buttons shown
        // A drive still busy with a command another test's device let go of mid-read
        // tells of its disc late; the status events then bring the list.
        if (!s.disc.isEmpty()) {
            ASSERT_TRUE(runUntil([&] { return !caption(1).isEmpty(); }));
        }
    }
    void set(const VirtualDrive::State& s) {
        st = s;
        drive.set(st);
    }
    // As the program starts: the drive asked first, start-up once it has answered (or after
    // waitMs). Records every status text shown and whether the window was exposed before the
    // drive had told what it holds.
    QStringList shown;
    bool exposedBeforeAnswer = false;
    void startAsProgram(const VirtualDrive::State& s, int waitMs) {
        st = s;
        drive.set(st);
        drive.clearLog();
        dev = std::make_unique<LibcdioDevice>();
        dev->prepare({"/dev/sr0"});
        form = std::make_unique<FormF>(*dev, random);
        form->Drive1.entries = {"/dev/sr0"};
        QObject::connect(form.get(), &FormF::changed, [this] {
            if (shown.isEmpty() || shown.back() != form->Info)
                shown << form->Info;
        });
        w = std::make_unique<QuorvelWindow>(*form);
        startUp(*form, *dev, *w, waitMs);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        exposedBeforeAnswer = !dev->answered();
    }
    // A click on a track button, and how long the window's thread took over it.
    qint64 click(int i) {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(w->trackButton(i), Qt::LeftButton);
        slowest = std::max(slowest, t.elapsed());
        return t.elapsed();
    }
    // Runs the window until done() holds, measuring how late a 50 ms timer runs: the
    // window's thread held up by anything (a drive, the sound stack).
    bool runUntil(const std::function<bool()>& done, int ms = kDeadline) {
        QElapsedTimer all;
        all.start();
        while (all.elapsed() < ms) {
            if (done())
                return true;
            QElapsedTimer late;
            late.start();
            bool fired = false;
            QTimer::singleShot(50, [&] { fired = true; });
            (void)QTest::qWaitFor([&] { return fired; }, 60000);
            slowest = std::max(slowest, late.elapsed() - 50);
        }
        return done();
    }
    QString caption(int i) const { return w->trackButton(i)->text(); }
    QString status() const { return w->statusText(); }
    // The status line shows track t at least seconds into it (the status events sample the
    // position once a second, so a loaded machine may skip a second).
    bool heardInto(int t, int seconds) const {
        const QString line = status();
        const QString head = QString("[%1]").arg(t, 2, 10, QChar('0'));
        return line.startsWith(head) &&
               line.mid(4, 2).toInt() * 60 + line.mid(7, 2).toInt() >= seconds;
    }
    void expectDriveNeverOnTheWindowsThread() const {
        const long self = long(syscall(SYS_gettid));
        for (const VirtualDrive::Entry& e : drive.log())
            EXPECT_NE(e.thread, self) << e.what.toStdString();
    }
};

TEST_F(DriveWindow, AnEnhancedCdIsListedAndPlaysFromTheDrive) {
    VirtualDrive::State s;
    s.disc = drivediscs::enhanced(tmp.path());
    start(s);
    const QStringList want = {"[01]00:10", "[02]01:05", "[03]00:07", "[04]00:09", "[05]00:08"};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(caption(i), want[i - 1]);
    EXPECT_EQ(caption(6), "");
    // Play begins a status interval after start, at track 1.
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); })) << status().toStdString();
    click(4);
    EXPECT_TRUE(runUntil([&] { return heardInto(4, 1); })) << status().toStdString();
    EXPECT_TRUE(status().endsWith("(00:09)"));
    EXPECT_EQ(drive.count("read of data track"), 0);
    expectDriveNeverOnTheWindowsThread();
}

// Reads of 2.5 s each, and clicks on [02] and [03] in turn: the window answers every
// click within a status interval and goes on; the drive plays the last one clicked.
TEST_F(DriveWindow, ASlowDriveNeverFreezesTheWindow) {
    VirtualDrive::State s;
    s.disc = drivediscs::enhanced(tmp.path());
    s.readMs = 2500;
    start(s);
    for (int run = 0; run < 10; ++run) {
        const int track = run % 2 ? 3 : 2;
        const qint64 took = click(track);
        if (qEnvironmentVariableIsSet("DRIVE_TEST_VERBOSE"))
            std::printf("click %d: %lld ms\n", run, took);
        const QString want = QString("[0%1]").arg(track);
        EXPECT_TRUE(runUntil([&] { return status().startsWith(want); }, 1500)) << run;
    }
    RecordProperty("slowest_ms", int(slowest));
    std::printf("slowest the window's thread was away: %lld ms\n", qint64(slowest));
    // A click takes effect within a status interval, however slow the drive.
    EXPECT_LT(slowest, CdioDrive::kStatusMs);
    EXPECT_TRUE(runUntil([&] { return status().startsWith("[03]"); }));
    expectDriveNeverOnTheWindowsThread();
}

// A scratch 4 s into track 1 whose reads fail after 8 s of retries: the sound goes on past
// it into track 2, the window answering clicks all the while, and the disc's end wraps to
// track 1 as ever, not into a loop of track 1.
TEST_F(DriveWindow, AScratchIsPlayedPastAndTheWindowStaysAwake) {
    VirtualDrive::State s;
    s.disc = drivediscs::audio(tmp.path(), "scratched", {600, 225});
    s.bad = {{300, 374}};
    s.badMs = 8000;
    start(s);
    click(1);
    QElapsedTimer t, reached;
    t.start();
    qint64 past = -1;
    EXPECT_TRUE(runUntil([&] {
        const qint64 heard = dev->playedSector();
        if (!reached.isValid() && heard >= 290)
            reached.start();
        if (past < 0 && heard >= 446 && reached.isValid())
            past = reached.elapsed();
        if (t.elapsed() > 2000) {
            // A click that needs no drive, and must be answered all the same.
            w->toolbarButton(2)->click();
            t.restart();
        }
        return status().startsWith("[02]");
    }));
    RecordProperty("slowest_ms", int(slowest));
    std::printf("slowest the window's thread was away: %lld ms; sound past the scratch %lld ms "
                "after reaching it\n",
                qint64(slowest), past);
    EXPECT_LT(slowest, CdioDrive::kStatusMs);
    EXPECT_GE(past, 0);
    EXPECT_EQ(drive.count("read failed"), 1);
    if (drive.count("read failed") != 1)
        for (const auto& e : drive.log())
            if (e.what.startsWith("read") || e.what.startsWith("state"))
                std::printf("%.3f %s\n", e.seconds, qPrintable(e.what));
    expectDriveNeverOnTheWindowsThread();
}

// Ten status seconds without a disc: "No disk", one handle, a status question a second.
TEST_F(DriveWindow, NoDiscIsAskedGently) {
    start({});
    EXPECT_EQ(status(), "No disk");
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() >= 10000; }, 20000);
    const int opens = drive.count("open /dev/sr0");
    std::printf("no disc for 10 s: %d opens, %d status questions\n", opens,
                drive.count("packet event-status"));
    EXPECT_LE(opens, 10);
    EXPECT_LE(drive.count("packet event-status"), 12);
    EXPECT_EQ(caption(1), "");
    expectDriveNeverOnTheWindowsThread();
}

// The tray opened while playing, another disc put in: its tracks listed and heard, nothing
// of the first disc's table read or played.
TEST_F(DriveWindow, ADiscSwapThroughTheTray) {
    VirtualDrive::State s;
    s.disc = drivediscs::audio(tmp.path(), "first", {600, 600});
    start(s);
    EXPECT_EQ(caption(2), "[02]00:08");
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); }));
    s.trayOpen = true;
    set(s);
    EXPECT_TRUE(runUntil([&] { return caption(1).isEmpty(); }, 5000));
    drive.clearLog();
    s.disc = drivediscs::mixed(tmp.path(), "second", {225, 450, 150});
    s.trayOpen = false;
    set(s);
    EXPECT_TRUE(runUntil([&] { return caption(3) == "[03]00:06"; }));
    EXPECT_EQ(caption(1), "[01]00:04");
    EXPECT_EQ(caption(4), "[04]00:02");
    EXPECT_TRUE(runUntil([&] { return heardInto(2, 1); }));
    EXPECT_EQ(drive.count("read of data track"), 0);
    EXPECT_GE(drive.count("ioctl CDROMREADTOCHDR"), 1); // the new disc's table, read afresh
    const QList<VirtualDrive::Entry> reads = drive.entries("read ");
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.front().what, "read 300 8"); // the new disc's first audio sector
    expectDriveNeverOnTheWindowsThread();
}

// Another disc put in between two status questions, the open tray never seen: the window
// lists the new disc and plays it, as after a swap through the tray.
TEST_F(DriveWindow, ADiscSwappedBetweenTwoQuestionsIsListedAndPlayed) {
    VirtualDrive::State s;
    s.disc = drivediscs::audio(tmp.path(), "first", {600, 600});
    start(s);
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); }));
    s.disc = drivediscs::audio(tmp.path(), "other", {150, 225, 300});
    set(s);
    EXPECT_TRUE(runUntil([&] { return caption(3) == "[03]00:04"; })) << caption(3).toStdString();
    EXPECT_EQ(caption(1), "[01]00:02");
    EXPECT_EQ(caption(2), "[02]00:03");
    // Its track 1 heard: the status line carries the new track's length.
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1) && status().endsWith("(00:02)"); }))
        << status().toStdString();
    expectDriveNeverOnTheWindowsThread();
}

// A drive slow to answer its first status question (a disc spinning up) does not hold the
// window: it is shown and answers while the drive is asked, and start-up follows the answer:
// the disc listed and playing from track 1, with no "No disk" before it. The disc is read
// through the one handle the status question opened.
TEST_F(DriveWindow, ADriveSlowToAnswerDoesNotHoldTheWindow) {
    VirtualDrive::State s;
    s.disc = drivediscs::audio(tmp.path(), "slow", {600, 300});
    s.probeMs = 1500;
    startAsProgram(s, kDeadline);
    EXPECT_TRUE(exposedBeforeAnswer);
    EXPECT_EQ(status(), "");
    w->toolbarButton(2)->click(); // the list view, while the drive is still asked
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); })) << status().toStdString();
    EXPECT_EQ(caption(1), "[01]00:08");
    EXPECT_EQ(caption(2), "[02]00:04");
    EXPECT_FALSE(shown.contains("No disk")) << shown.join(" | ").toStdString();
    EXPECT_LT(slowest, CdioDrive::kStatusMs);
    EXPECT_EQ(drive.count("open /dev/sr0"), 1);
    expectDriveNeverOnTheWindowsThread();
}

// Slower than start-up waits for: the window starts with "No disk", and the status events
// bring the disc once the drive has told of it. Without a disc "No disk" stays.
TEST_F(DriveWindow, ADriveAnsweringAfterStartUpStillEndsRight) {
    for (const bool disc : {true, false}) {
        SCOPED_TRACE(disc ? "a disc" : "no disc");
        VirtualDrive::State s;
        if (disc)
            s.disc = drivediscs::audio(tmp.path(), "late", {600, 300});
        s.probeMs = 1500;
        shown.clear();
        startAsProgram(s, 100);
        EXPECT_TRUE(exposedBeforeAnswer);
        EXPECT_TRUE(runUntil([&] { return status() == "No disk"; }));
        if (disc) {
            EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); })) << status().toStdString();
            EXPECT_TRUE(runUntil([&] { return caption(1) == "[01]00:08"; }, 5000));
        } else {
            runUntil([&] { return drive.count("packet event-status") >= 3; });
            EXPECT_EQ(status(), "No disk");
            EXPECT_EQ(caption(1), "");
        }
        EXPECT_LT(slowest, CdioDrive::kStatusMs);
        expectDriveNeverOnTheWindowsThread();
        TearDown();
    }
}

// A drive reading at 1x: how soon a click is heard (written out, not asserted).
TEST_F(DriveWindow, AClickOnASingleSpeedDriveIsHeardSoon) {
    VirtualDrive::State s;
    s.disc = drivediscs::audio(tmp.path(), "plain", {600, 600});
    s.speed = 1;
    start(s);
    EXPECT_TRUE(runUntil([&] { return heardInto(1, 1); }));
    qint64 worst = 0;
    for (int run = 0; run < 3; ++run) {
        click(2);
        QElapsedTimer t;
        t.start();
        const qint64 from = dev->playedSector();
        EXPECT_TRUE(
            runUntil([&] { return dev->playedSector() > 600 && dev->playedSector() != from; }));
        worst = std::max(worst, t.elapsed());
        click(1);
        runUntil([&] { return dev->playedSector() < 600 && dev->playedSector() > 0; });
    }
    RecordProperty("first_sound_ms", int(worst));
    std::printf("first sound after a click at 1x: within %lld ms\n", worst);
}

} // namespace
