/*
 * Runs the player form against a scripted device and fixed random numbers, so that no drive or
 * clock is needed. A test sets the discs and the drive list, lets Form_Load read them, then clicks
 * buttons on the form or on its device control F.M. What reaches the device is read back from the
 * call log dev.calls, and what the user would see from the form's fields. Status events are sent
 * by hand with statusTick, after the test has changed the device's state or position to what the
 * form should find.
 */
#include "formf.h"
#include "scripteddevice.h"

#include <gtest/gtest.h>

namespace {

// The lengths are in seconds and all alike; the default of 200 shows as 03:20.
std::vector<int> lengths(int n, int seconds = 200) {
    return std::vector<int>(size_t(n), seconds);
}

// F is built from dev and random, so both must be declared before it.
struct Quorvel : ::testing::Test {
    ScriptedDevice dev;
    FixedRandom random;
    FormF F{dev, random};
    // The disc and the drive list have to be in place before Form_Load, which looks for a drive
    // with a disc and starts it. A test may load again to change discs on the same form.
    void load(int tracks, int seconds = 200) {
        dev.discs["/dev/cdrom"] = lengths(tracks, seconds);
        F.Drive1.entries = dev.drives();
        F.Form_Load();
    }
    // The buttons count from 1 but the list from 0, so captions()[0] is z[1] and mid(4) begins at
    // the fifth button.
    QStringList captions() const {
        QStringList out;
        for (int i = 1; i <= 10; ++i)
            out << F.z[i];
        return out;
    }
};

TEST_F(Quorvel, CaptionsAndStatusTexts) {
    EXPECT_EQ(FormF::trackCaption(3, 4, 5), "[03]04:05");
    EXPECT_EQ(FormF::trackCaption(12, 12, 30), "[12]12:30");
    EXPECT_EQ(FormF::statusText(12, 10, 9, 11, 0), "[12]10:09(11:00)");
    EXPECT_EQ(FormF::statusText(3, 2, 5, 4, 30), "[03]02:05(04:30)");
}

TEST_F(Quorvel, StartUpMovesToTheCornerAndKeepsTheCompactHeight) {
    F.left = 500;
    load(5);
    EXPECT_EQ(F.left, 0);
    EXPECT_EQ(F.top, 0);
    EXPECT_EQ(F.outerHeight, 1485);
    EXPECT_EQ(F.M.TimeFormat, 10);
}

TEST_F(Quorvel, TenTracksFillEveryButtonWithoutAScrollBar) {
    // 245 seconds are 4 * 60 + 5, shown as 04:05. Ten tracks just fit the ten buttons, so this is
    // the largest disc without a scroll bar.
    load(10, 245);
    EXPECT_EQ(F.z[1], "[01]04:05");
    EXPECT_EQ(F.z[10], "[10]04:05");
    EXPECT_FALSE(F.x.visible);
    EXPECT_EQ(F.M.Track(), 1);
}

TEST_F(Quorvel, ElevenTracksPageByOne) {
    load(11);
    EXPECT_TRUE(F.x.visible);
    EXPECT_EQ(F.x.min, 1);
    // The last scroll value is the number of tracks less 9, here 11 - 9 = 2, which puts tracks 2
    // to 11 on the buttons.
    EXPECT_EQ(F.x.max, 2);
    F.setScrollValue(2);
    EXPECT_EQ(F.z[1].left(4), "[02]");
    EXPECT_EQ(F.z[10].left(4), "[11]");
}

TEST_F(Quorvel, NinetyNineTracksLastPage) {
    int focus = 0;
    // Counting starts before the load, so loading and paging together may ask for the focus only
    // once.
    QObject::connect(&F.M, &MciDevice::focusRequested, [&] { ++focus; });
    load(99);
    EXPECT_EQ(F.x.max, 90);
    F.setScrollValue(90);
    EXPECT_EQ(F.z[1].left(4), "[90]");
    EXPECT_EQ(F.z[10].left(4), "[99]");
    EXPECT_EQ(focus, 1);
    F.x_Scroll();
    EXPECT_EQ(focus, 2);
}

TEST_F(Quorvel, MoreThanNinetyNineTracksStayInTheCells) {
    load(120);
    EXPECT_EQ(F.TrackText[99].left(4), "[99]");
    // This value would put track 111 on the first button. There is no caption for it, so the
    // button must come out empty.
    F.setScrollValue(111);
    EXPECT_EQ(F.z[1], "");
}

TEST_F(Quorvel, FewerThanTenLeaveEmptyButtonsThatDoNothing) {
    load(4);
    EXPECT_EQ(captions().mid(4), QStringList(6, ""));
    // Loading has already logged calls; they are cleared so that whatever is left must come from
    // the click.
    dev.calls.clear();
    F.z_Click(7);
    EXPECT_TRUE(dev.calls.isEmpty());
}

TEST_F(Quorvel, TrackClickPlaysThatTrack) {
    load(12);
    F.setScrollValue(3);
    // With the status events off beforehand, the interval of 1000 at the end shows that the click
    // turned them on again. Button 2 at scroll value 3 stands for track 3 + 2 - 1 = 4.
    F.M.setUpdateInterval(0);
    F.z_Click(2); // shows track 4
    EXPECT_EQ(dev.calls.last(), "play 4");
    EXPECT_EQ(F.M.Track(), 4);
    EXPECT_EQ(F.M.updateInterval(), 1000);
}

TEST_F(Quorvel, ReloadWhileScrolledShowsTheFirstTracks) {
    load(30);
    F.setScrollValue(15);
    F.Toolbar1_ButtonClick(1);
    EXPECT_EQ(F.z[1].left(4), "[01]");
    // A reload writes the captions from track 1 but leaves the scroll value alone while it is
    // still in range, here 1 to 21. The value and the captions therefore disagree until the next
    // scroll.
    EXPECT_EQ(F.x.value, 15);
    dev.discs["/dev/cdrom"] = lengths(12);
    F.Toolbar1_ButtonClick(1);
    EXPECT_EQ(F.x.value, 3); // the new range excludes the old value
    EXPECT_EQ(F.z[1].left(4), "[01]");
}

TEST_F(Quorvel, DriveWithoutADisc) {
    dev.drivesList = {"/dev/sr0", "/dev/sr1"};
    // Only sr0 gets an entry in discs; a drive without one counts as empty.
    dev.discs["/dev/sr0"] = lengths(12);
    F.Drive1.entries = dev.drivesList;
    F.Form_Load();
    ASSERT_EQ(F.Drive1.current, 0);
    F.selectDrive(1);
    EXPECT_EQ(F.Info, "No disk");
    EXPECT_EQ(captions(), QStringList(10, ""));
    EXPECT_FALSE(F.x.visible);
}

TEST_F(Quorvel, StartUpSearchFindsTheDriveWithADisc) {
    dev.drivesList = {"/dev/sr0", "/dev/sr1", "/dev/sr2"};
    dev.discs["/dev/sr1"] = lengths(3);
    F.Drive1.entries = dev.drivesList;
    F.Form_Load();
    EXPECT_EQ(F.Drive1.current, 1);
    EXPECT_EQ(F.z[3].left(4), "[03]");
}

TEST_F(Quorvel, NoDriveAtAllSaysNoDisk) {
    F.Drive1.entries.clear();
    F.Form_Load();
    EXPECT_EQ(F.Info, "No disk");
}

TEST_F(Quorvel, TrackListToggle) {
    load(11);
    F.Toolbar1_ButtonClick(2);
    EXPECT_EQ(F.outerHeight, 5100);
    // ButtonClick counts the buttons from 1, Toolbar1 from 0.
    EXPECT_EQ(F.Toolbar1[1].pressed, 1);
    // Eleven tracks need the scroll bar, so the buttons shrink to 1920 and the bar starts where
    // they end. With eight tracks there is no bar and they take the full 2175.
    EXPECT_EQ(F.zWidth, 1920);
    EXPECT_EQ(F.x.left, 1920);
    F.Toolbar1_ButtonClick(2);
    EXPECT_EQ(F.outerHeight, 1485);
    EXPECT_EQ(F.Toolbar1[1].pressed, 0);
    load(8);
    F.Toolbar1_ButtonClick(2);
    EXPECT_EQ(F.zWidth, 2175);
}

TEST_F(Quorvel, RandomToggle) {
    F.Toolbar1_ButtonClick(3);
    EXPECT_EQ(F.RandomMode, 1);
    EXPECT_EQ(F.Toolbar1[2].pressed, 1);
    F.Toolbar1_ButtonClick(3);
    EXPECT_EQ(F.RandomMode, 0);
    EXPECT_EQ(F.Toolbar1[2].pressed, 0);
}

TEST_F(Quorvel, RandomPickBounds) {
    load(12);
    // The pick is the whole part of the random number times the tracks, plus 1. So 0.0 gives track
    // 1, and 0.999999 * 12 = 11.99 gives 11 + 1 = 12, never 13. Each pick reseeds once.
    random.values = {0.0, 0.999999};
    EXPECT_EQ(F.randomPick(), 1);
    EXPECT_EQ(F.randomPick(), 12);
    EXPECT_EQ(random.reseeds, 2);
}

TEST_F(Quorvel, NextAndPreviousWrapInSequentialPlay) {
    load(5);
    F.z_Click(3);
    F.M.nextButton();
    EXPECT_EQ(dev.pos.track, 4);
    // The control's track number and the device's position are separate, so both are moved to the
    // last track before the button is tried.
    F.M.setTrack(5);
    dev.play(5);
    F.M.nextButton();
    EXPECT_EQ(dev.pos.track, 1);
    EXPECT_EQ(F.M.Track(), 1);
    F.M.prevButton();
    EXPECT_EQ(dev.pos.track, 5);
    EXPECT_EQ(F.M.Track(), 5);
    F.M.prevButton();
    EXPECT_EQ(dev.pos.track, 4);
}

// In random play both buttons play the pick, at the first and the last track too (where
// sequential play would wrap).
TEST_F(Quorvel, RandomPlayButtonsPlayThePick) {
    load(12);
    F.Toolbar1_ButtonClick(3);
    const struct {
        int from;
        int direction;
        // Each number leads to a track that sequential play would not reach: from 2 forward, 0.5 *
        // 12 + 1 gives 7 instead of 3.
        double random;
        int played;
    } cases[] = {{2, +1, 0.5, 7}, {2, -1, 0.25, 4}, {12, +1, 0.25, 4},
                 {1, -1, 0.5, 7}, {12, -1, 0.1, 2}, {1, +1, 0.95, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " direction " << c.direction);
        // Track, start point and command together bring the device to the starting track; the
        // assertion after them makes sure of it before the button is pressed.
        F.M.setTrack(c.from);
        F.M.setFrom(c.from);
        F.M.setCommand("Play");
        ASSERT_EQ(dev.pos.track, c.from);
        random.values = {c.random};
        if (c.direction > 0)
            F.M.nextButton();
        else
            F.M.prevButton();
        EXPECT_EQ(dev.pos.track, c.played);
    }
}

TEST_F(Quorvel, StatusTextsFromThePosition) {
    load(12, 660);
    dev.play(12);
    // The control is set to the track the device reports, so the event finds no change of track
    // and only writes the text. 660 seconds give the 11:00.
    F.M.setTrack(12);
    dev.pos = {12, 10, 9, 0};
    F.M.statusTick();
    EXPECT_EQ(F.Info, "[12]10:09(11:00)");

    ScriptedDevice d2;
    FixedRandom r2;
    FormF G{d2, r2};
    d2.discs["/dev/cdrom"] = {270};
    G.Drive1.entries = d2.drives();
    G.Form_Load();
    G.M.statusTick();
    EXPECT_EQ(G.Info, "[01]00:00(04:30)");
    EXPECT_EQ(d2.calls.last(), "play 1"); // stopped: step 6 starts the disc
}

TEST_F(Quorvel, TrackFollowsThePlayingTrack) {
    load(12);
    F.z_Click(1);
    // The device moves on to track 2 by itself, with no click; the status event has to notice it.
    dev.pos = {2, 0, 1, 0};
    F.M.statusTick();
    EXPECT_EQ(F.M.Track(), 2);
}

TEST_F(Quorvel, RandomPlayPicksAnotherTrackWhenTheDiscMovesOn) {
    load(12);
    F.Toolbar1_ButtonClick(3);
    F.z_Click(1);
    dev.pos = {2, 0, 1, 0};
    // The event finds track 2 where 1 was playing and plays a pick instead: 0.75 * 12 + 1 = 10.
    // The status text joins the new track number to the 00:01 of the position set above.
    random.values = {0.75};
    F.M.statusTick();
    EXPECT_EQ(dev.calls.last(), "play 10");
    EXPECT_TRUE(F.Info.startsWith("[10]00:01"));
}

TEST_F(Quorvel, TheEndOfTheDiscStartsItAgain) {
    load(3);
    F.z_Click(3);
    dev.st = CdDevice::State::Stopped;
    F.M.statusTick();
    EXPECT_EQ(dev.calls.last(), "play 1");
}

TEST_F(Quorvel, StopButtonSaysStopAndEndsTheStatusEvents) {
    load(3);
    F.z_Click(2);
    F.M.stopButton();
    EXPECT_EQ(F.Info, "Stop");
    EXPECT_EQ(F.M.Track(), 1);
    EXPECT_EQ(F.M.updateInterval(), 0);
    dev.calls.clear();
    // With the interval at 0 even an event sent by hand makes no device call, so the "Stop" text
    // is not overwritten.
    F.M.statusTick();
    EXPECT_EQ(F.Info, "Stop");
    EXPECT_TRUE(dev.calls.isEmpty());
}

TEST_F(Quorvel, PauseStopsStatusEventsAndPlayResumesThem) {
    load(3);
    F.z_Click(1);
    F.M.pauseButton();
    EXPECT_EQ(F.M.updateInterval(), 0);
    EXPECT_EQ(dev.st, CdDevice::State::Paused);
    F.M.playButton();
    EXPECT_EQ(F.M.updateInterval(), 1000);
    EXPECT_EQ(dev.st, CdDevice::State::Playing);
}

TEST_F(Quorvel, DoorOpenedWithTheListViewOn) {
    load(12);
    F.Toolbar1_ButtonClick(2);
    F.z_Click(1);
    dev.st = CdDevice::State::DoorOpen;
    F.M.statusTick();
    EXPECT_EQ(captions(), QStringList(10, ""));
    EXPECT_FALSE(F.x.visible);
    // Losing the list also hides the scroll bar, so the buttons go back from 1920 to the full
    // width.
    EXPECT_EQ(F.zWidth, 2175);
}

TEST_F(Quorvel, ADiscPutInIsPlayedRebuiltAndStartedAgain) {
    load(12);
    F.z_Click(1);
    dev.st = CdDevice::State::DoorOpen;
    F.M.statusTick();
    ASSERT_EQ(F.z[1], "");
    dev.discs["/dev/cdrom"] = lengths(6, 100);
    dev.st = CdDevice::State::Stopped;
    dev.calls.clear();
    // Stopped: played with the list still empty; then, found playing with an empty
    // list, the list is rebuilt, which stops the disc.
    F.M.statusTick();
    // The rebuild may log further calls after these two, so only their order at the start is
    // fixed.
    ASSERT_GE(dev.calls.size(), 2);
    EXPECT_EQ(dev.calls[0], "play 1");
    EXPECT_EQ(dev.calls[1], "stop");
    EXPECT_EQ(F.z[1], "[01]01:40");
    EXPECT_EQ(dev.st, CdDevice::State::Stopped);
    F.M.statusTick(); // the next event starts it again
    EXPECT_EQ(dev.calls.last(), "play 1");
    EXPECT_EQ(dev.st, CdDevice::State::Playing);
}

TEST_F(Quorvel, ClosingStopsAndClosesTheDevice) {
    load(3);
    // Only the calls made on closing count, and the disc must stop before the device is closed.
    dev.calls.clear();
    F.Form_Unload();
    EXPECT_EQ(dev.calls, (QStringList{"stop", "close"}));
}

TEST_F(Quorvel, StartUpStartsTheDiscWithoutWaitingForAStatusInterval) {
    load(3);
    // No statusTick is sent here: loading alone must start the disc and fill in the status text.
    EXPECT_EQ(dev.calls.last(), "play 1");
    EXPECT_EQ(dev.st, CdDevice::State::Playing);
    EXPECT_EQ(F.Info, "[01]00:00(03:20)");
}

TEST_F(Quorvel, PlayAfterStopStartsWhereFromPoints) {
    load(5);
    F.z_Click(4);
    dev.pos = {4, 0, 30, 0};
    F.M.stopButton();
    F.M.playButton();
    // Stopping forgets track 4, so play begins at track 1 and not where the disc was.
    EXPECT_EQ(dev.calls.last(), "play 1");
    EXPECT_EQ(F.M.updateInterval(), 1000);
    // Pause and play again carries on where it was.
    F.M.pauseButton();
    F.M.playButton();
    EXPECT_EQ(dev.calls.last(), "resume");
    // A device stopped with no start track given (by the disc's end, or another program)
    // carries on from where it stopped, by the button and by the command alike.
    for (bool button : {true, false}) {
        SCOPED_TRACE(button ? "button" : "command");
        // The state is set on the device itself, not through stopButton, so the control has no new
        // start track to play from.
        dev.st = CdDevice::State::Stopped;
        dev.calls.clear();
        if (button)
            F.M.playButton();
        else
            F.M.setCommand("Play");
        EXPECT_EQ(dev.calls, QStringList{"resume"});
        EXPECT_EQ(dev.st, CdDevice::State::Playing);
    }
}

TEST_F(Quorvel, PagingReadsOnlyThisDiscsCells) {
    dev.drivesList = {"/dev/sr0", "/dev/sr1"};
    // The two discs differ in track length, 01:01 against 01:02, so a caption left over from the
    // first would show. Its 25 tracks also reach cells that the second disc's three do not fill.
    dev.discs["/dev/sr0"] = lengths(25, 61);
    dev.discs["/dev/sr1"] = lengths(3, 62);
    F.Drive1.entries = dev.drivesList;
    F.Form_Load();
    F.setScrollValue(16);
    ASSERT_EQ(F.z[1], "[16]01:01");
    F.selectDrive(1);
    EXPECT_EQ(captions(),
              (QStringList{"[01]01:02", "[02]01:02", "[03]01:02", "", "", "", "", "", "", ""}));
    dev.calls.clear();
    F.z_Click(4);
    EXPECT_TRUE(dev.calls.isEmpty());
    // Drawing the page again must not bring back the first disc's tracks 4 and up.
    F.x_Scroll();
    EXPECT_EQ(captions().mid(3), QStringList(7, ""));
}

TEST_F(Quorvel, NoDiskStaysWhileTheStatusEventsRun) {
    dev.drivesList = {"/dev/sr0", "/dev/sr1"};
    dev.discs["/dev/sr0"] = lengths(4);
    F.Drive1.entries = dev.drivesList;
    F.Form_Load();
    F.selectDrive(1);
    ASSERT_EQ(F.Info, "No disk");
    dev.st = CdDevice::State::NotReady;
    for (int i = 0; i < 3; ++i) {
        F.M.statusTick(); // the device still reports a position
        EXPECT_EQ(F.Info, "No disk");
    }
}

// A disc that goes with the door shut (an image's files taken away) is read again at the
// next status event: "No disk", and no list of what is gone.
TEST_F(Quorvel, ADiscLostWithTheDoorShutSaysNoDisk) {
    load(12);
    F.Toolbar1_ButtonClick(2);
    F.z_Click(3);
    dev.discs.clear();
    dev.st = CdDevice::State::NotReady;
    // Cleared so that an "open" in the log can only come from the status event. The second
    // clearing below shows that the disc is read again once, not at each event.
    dev.calls.clear();
    F.M.statusTick();
    EXPECT_EQ(F.Info, "No disk");
    EXPECT_EQ(captions(), QStringList(10, ""));
    EXPECT_FALSE(F.x.visible);
    EXPECT_TRUE(dev.calls.contains("open /dev/cdrom"));
    dev.calls.clear();
    F.M.statusTick(); // nothing more to read
    EXPECT_FALSE(dev.calls.contains("open /dev/cdrom"));
    EXPECT_EQ(F.Info, "No disk");
}

TEST_F(Quorvel, AStatusEventRedrawsOnlyWhenTheLineChanges) {
    load(3);
    int redraws = 0;
    // Connected after the load, whose own redraws would otherwise be counted.
    QObject::connect(&F, &FormF::changed, [&] { ++redraws; });
    dev.pos = {1, 0, 5, 0};
    F.M.statusTick();
    EXPECT_EQ(redraws, 1);
    F.M.statusTick(); // the same second again: nothing to redraw
    EXPECT_EQ(redraws, 1);
    dev.pos = {1, 0, 6, 0};
    F.M.statusTick();
    EXPECT_EQ(redraws, 2);
}

} // namespace
