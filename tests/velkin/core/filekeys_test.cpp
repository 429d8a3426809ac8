/*
 * Feeds key codes straight into the key handlers of the file and directory lists, then checks
 * navigation, playback, copying and deletion. The handlers take the key code and a mask of the
 * held modifier keys. Most keys act on the selected entry, so tests select a row first and read
 * back the selection, the fake disk or the calls the player recorded.
 */
#include "fakes.h"
#include "filekeys.h"
#include "navigation.h"

#include <gtest/gtest.h>

namespace {

// Starts with the closing quote, because the message is put together as a quote, the file name and
// then this text.
const QString kNote =
    QString::fromUtf8("'を削除してもよろしいですか？\r\n※再生中のファイルは削除しません");

struct FileKeys : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    void SetUp() override {
        // Shares its name with a file in C:\Music, so the root test can tell whether the right one
        // was deleted.
        rig.fs.addFile("C:\\song.mid");
        // Longer than 200 bytes: no reset-file warning on opening them.
        rig.fs.addFile("C:\\Music\\a.mid", QByteArray(300, 'm'));
        rig.fs.addFile("C:\\Music\\song.mid", QByteArray(300, 'm'));
        rig.fs.addFile("C:\\Music\\z.mid");
        rig.fs.addFile("C:\\Music\\Jazz\\blue.mid");
        rig.fs.addDir("C:\\Music\\Empty");
        rig.start();
        f.File1.setPattern("*.mid");
        browser::startDirectory(f, "C:\\Music");
    }
    void select(const QString& name) { f.File1.select(int(f.File1.entries().indexOf(name))); }
};

TEST_F(FileKeys, BackspaceGoesUpAndSelectsTheFirstEntry) {
    browser::setDirPath(f, "C:\\Music\\Jazz");
    browser::File1_KeyDown(f, 8, 0);
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    EXPECT_EQ(f.File1.selectedIndex(), 0);
    // Selecting the row must also run what a click would: the selected path and the label follow
    // it.
    EXPECT_EQ(f.SelPath, "C:\\Music\\a.mid");
    EXPECT_EQ(f.Label1.caption(), "a.mid");
}

TEST_F(FileKeys, BackspaceIntoADirectoryWithoutEntriesSelectsNothing) {
    // Bare holds only a subdirectory, which the file list does not show, so there is no first row
    // to select.
    rig.fs.addDir("C:\\Bare\\Sub");
    browser::setDirPath(f, "C:\\Bare\\Sub");
    browser::File1_KeyDown(f, 8, 0);
    EXPECT_EQ(f.Dir1.path(), "C:\\Bare");
    EXPECT_EQ(f.File1.selectedIndex(), -1);
}

TEST_F(FileKeys, SpacePausesAndPlays) {
    select("a.mid");
    // Enter opens the selected file and brings the player to state 2, the state from which a space
    // pauses.
    browser::File1_KeyDown(f, 13, 0);
    ASSERT_EQ(rig.player.state, 2);
    browser::File1_KeyDown(f, 32, 0);
    EXPECT_EQ(rig.player.calls.last(), "pause");
    browser::File1_KeyDown(f, 32, 0);
    EXPECT_EQ(rig.player.calls.last(), "play");
    // The directory list handles the space bar in the same way, so the third press pauses again.
    browser::Dir1_KeyDown(f, 32, 0);
    EXPECT_EQ(rig.player.calls.last(), "pause");
}

TEST_F(FileKeys, PeriodAndKeypadPointRewindAndStop) {
    for (int key : {190, 110}) {
        rig.player.calls.clear();
        browser::File1_KeyDown(f, key, 0);
        // The order counts: the position goes back to 0 before the stop.
        EXPECT_EQ(rig.player.calls, (QStringList{"position 0", "stop"}));
    }
}

TEST_F(FileKeys, CtrlAltCOnlyWithExactlyCtrlAndAlt) {
    int copies = 0;
    rig.operations.instead["copyToBookmark"] = [&](const QString& call) {
        // Only a call with bookmark number 1 is counted, so a wrong argument fails the test too.
        copies += call == "copyToBookmark 1";
    };
    // The mask adds 1 for Shift, 2 for Ctrl and 4 for Alt, so Ctrl with Alt is 6. The value 7 has
    // Shift held as well and must be refused, which a test of the two bits alone would not do.
    for (int shift : {2, 4, 7, 0, 1})
        browser::File1_KeyDown(f, 67, shift);
    EXPECT_EQ(copies, 0);
    browser::File1_KeyDown(f, 67, 6);
    EXPECT_EQ(copies, 1);
}

TEST_F(FileKeys, DeleteAsksThenRemovesAndSelectsTheNext) {
    select("song.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    browser::File1_KeyDown(f, 46, 0);
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.messages[0].text, "'song.mid" + kNote);
    EXPECT_EQ(rig.dialogs.messages[0].caption, "Velkin.");
    EXPECT_EQ(rig.dialogs.messages[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(rig.dialogs.messages[0].defaultButton, Dialogs::Answer::Yes);
    EXPECT_FALSE(rig.fs.exists("C:\\Music\\song.mid"));
    EXPECT_EQ(f.File1.entries(), (QStringList{"a.mid", "z.mid"}));
    // The row number is kept, not the name: song.mid was row 1 of three, and z.mid moves into row
    // 1 once it is gone.
    EXPECT_EQ(f.File1.selectedName(), "z.mid");
    EXPECT_EQ(f.SelPath, "C:\\Music\\z.mid");
}

TEST_F(FileKeys, DeleteAnsweredNoChangesNothing) {
    select("song.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::No);
    browser::File1_KeyDown(f, 46, 0);
    EXPECT_TRUE(rig.fs.exists("C:\\Music\\song.mid"));
}

TEST_F(FileKeys, DeleteAtTheRootUsesOneSeparator) {
    // The root path already ends in a separator, so adding another one before the name would give
    // a different path text.
    browser::setDirPath(f, "C:\\");
    select("song.mid");
    browser::File1_KeyDown(f, 46, 0); // Yes is the default answer
    EXPECT_FALSE(rig.fs.exists("C:\\song.mid"));
    EXPECT_TRUE(rig.fs.exists("C:\\Music\\song.mid"));
}

TEST_F(FileKeys, DeleteOfTheLastEntryLeavesNothingSelected) {
    // z.mid is row 2 of three. After the delete only rows 0 and 1 remain, so keeping the row
    // number leaves no selection.
    select("z.mid");
    browser::File1_KeyDown(f, 46, 0);
    EXPECT_FALSE(rig.fs.exists("C:\\Music\\z.mid"));
    EXPECT_EQ(f.File1.selectedIndex(), -1);
}

TEST_F(FileKeys, DeleteWithNothingSelectedDeletesNothing) {
    browser::File1_KeyDown(f, 46, 0);
    // The question still appears, with nothing between its quotes, and the default answer is Yes.
    // All three files must remain even so.
    EXPECT_EQ(rig.dialogs.messages[0].text, "'" + kNote);
    EXPECT_EQ(f.File1.entries().size(), 3);
}

TEST_F(FileKeys, ThePlayingFileIsNeverDeleted) {
    select("song.mid");
    browser::File1_KeyDown(f, 13, 0);
    ASSERT_EQ(rig.player.loaded, "C:\\Music\\song.mid");
    // Path and entries are then set by hand, so the selection reads C:\MUSIC\SONG.MID while the
    // player holds C:\Music\song.mid. A comparison by exact letters would miss the match and
    // delete the playing file.
    browser::setDirPath(f, "C:\\Music\\Jazz");
    rig.form->Dir1.setPath("C:\\MUSIC"); // another spelling of the same directory
    rig.form->File1.setEntries({"SONG.MID"});
    f.File1.select(0);
    browser::File1_KeyDown(f, 46, 0);
    EXPECT_TRUE(rig.fs.exists("C:\\Music\\song.mid"));
}

} // namespace
