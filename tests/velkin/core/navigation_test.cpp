/*
 * Drives the drive, directory and file lists of a form through the browser functions and checks
 * how a change in one list reaches the others. The fixture fills a fake file system, sets the
 * patterns and then starts in C:\Music, so form tests begin with the three lists in step. They act
 * through direct calls, key handlers or menu clicks and read the outcome from the controls and
 * from SelPath and DropDir. The pattern matching test at the end needs no form.
 */
#include "fakes.h"
#include "filekeys.h"
#include "navigation.h"

#include <gtest/gtest.h>

namespace {

struct Navigation : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    void SetUp() override {
        rig.fs.addDrive("D:\\");
        rig.fs.addFile("C:\\a.mid");
        rig.fs.addFile("C:\\Music\\a.mid");
        rig.fs.addFile("C:\\Music\\b.mp3");
        rig.fs.addFile("C:\\Music\\notes.txt");
        rig.fs.addFile("C:\\Music\\Jazz\\blue.mid");
        rig.fs.addDir("C:\\Music\\Rock");
        rig.fs.addFile("D:\\Songs\\x.mid");
        rig.fs.addFile("D:\\Songs\\y.MID");
        f.TextPattern = "*.txt";
        f.MediaPattern = "*.mid;*.mp3";
        f.AllPattern = "*.mid;*.mp3;*.txt";
        // Set before the first listing, so that notes.txt passes the filter beside the media
        // files.
        f.File1.setPattern(f.AllPattern);
        // Focus requests depend on this: the start-up test uses a fresh rig that skips this line
        // and expects none.
        f.window.shown = true;
        browser::startDirectory(f, "C:\\Music");
    }
};

TEST_F(Navigation, StartDirectoryBringsAllThreeLists) {
    EXPECT_EQ(f.Drive1.drive(), "C:\\");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    EXPECT_EQ(f.File1.path(), "C:\\Music");
    EXPECT_EQ(f.File1.entries(), (QStringList{"a.mid", "b.mp3", "notes.txt"}));
    EXPECT_EQ(f.File1.selectedIndex(), -1);
    EXPECT_EQ(f.Drive1.entries(), (QStringList{"C:\\", "D:\\"}));
}

TEST_F(Navigation, DirectoryEntriesShowParentsTheCurrentAndChildren) {
    // The number is the depth: 0 for the root, 1 for C:\Music and 2 for both of its children.
    // Siblings of the current directory would not belong here, only its ancestors and children.
    std::vector<DirList::Entry> want{
        {"C:\\", 0}, {"C:\\Music", 1}, {"C:\\Music\\Jazz", 2}, {"C:\\Music\\Rock", 2}};
    EXPECT_EQ(f.Dir1.entries(), want);
    EXPECT_EQ(f.Dir1.highlighted(), 1);
}

TEST_F(Navigation, BackspaceClimbsToTheRootAndStays) {
    browser::setDirPath(f, "C:\\Music\\Jazz");
    browser::Dir1_KeyDown(f, 8, 0);
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    // The last argument varies over 0, 1 and 7 in this test, and the climb must not depend on it.
    browser::Dir1_KeyDown(f, 8, 1);
    EXPECT_EQ(f.Dir1.path(), "C:\\");
    // The root has no parent, so the path stays as it is.
    browser::Dir1_KeyDown(f, 8, 7);
    EXPECT_EQ(f.Dir1.path(), "C:\\");
    EXPECT_EQ(f.File1.entries(), QStringList{"a.mid"});
}

TEST_F(Navigation, EnterOpensTheHighlightedEntry) {
    browser::setDirPath(f, "C:\\Music\\Jazz");
    f.Dir1.setHighlighted(1); // C:\Music\Jazz is entry 2; entry 0 is two levels up
    f.Dir1.setHighlighted(0);
    browser::Dir1_KeyDown(f, 13, 0);
    EXPECT_EQ(f.Dir1.path(), "C:\\");
    // The highlight now rests on the open directory, and a second Enter must leave both path and
    // highlight alone.
    int current = f.Dir1.highlighted();
    browser::Dir1_KeyDown(f, 13, 0);
    EXPECT_EQ(f.Dir1.path(), "C:\\");
    EXPECT_EQ(f.Dir1.highlighted(), current);
}

TEST_F(Navigation, SelectingComposesSelPathAndClassifies) {
    f.File1.select(0);
    EXPECT_EQ(f.SelPath, "C:\\Music\\a.mid");
    EXPECT_EQ(f.FileKind, "mid");
    browser::setDirPath(f, "C:\\");
    EXPECT_EQ(f.File1.selectedIndex(), -1);
    f.File1.select(0);
    EXPECT_EQ(f.SelPath, "C:\\a.mid");
}

TEST_F(Navigation, DirectoryChangeLeavesSelPathAndLabel) {
    f.File1.select(1);
    const QString label = f.Label1.caption();
    // The new listing drops the selection, yet SelPath and the label go on describing b.mp3.
    browser::setDirPath(f, "C:\\Music\\Jazz");
    EXPECT_EQ(f.SelPath, "C:\\Music\\b.mp3");
    EXPECT_EQ(f.Label1.caption(), label);
    browser::File1_KeyDown(f, 13, 0); // nothing selected: Enter does nothing
    EXPECT_TRUE(rig.player.calls.isEmpty());
}

TEST_F(Navigation, PathMoveToAnotherDrive) {
    bool dirFocused = false;
    // Connected after SetUp, so only requests raised by PathMove count.
    QObject::connect(&f.Dir1, &Control::focusRequested, [&] { dirFocused = true; });
    browser::PathMove(f, "D:\\Songs\\x.mid");
    // DropDir keeps everything up to and including the last backslash; Dir1 then shows the same
    // directory without the trailing one.
    EXPECT_EQ(f.DropDir, "D:\\Songs\\");
    EXPECT_EQ(f.Drive1.drive(), "D:\\");
    EXPECT_EQ(f.Dir1.path(), "D:\\Songs");
    EXPECT_EQ(f.File1.entries(), (QStringList{"x.mid", "y.MID"}));
    EXPECT_TRUE(dirFocused);
}

TEST_F(Navigation, PathMoveOnTheSameDriveMovesNoFocus) {
    bool dirFocused = false;
    QObject::connect(&f.Dir1, &Control::focusRequested, [&] { dirFocused = true; });
    browser::PathMove(f, "C:\\Music\\Jazz\\blue.mid");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music\\Jazz");
    EXPECT_FALSE(dirFocused);
}

TEST_F(Navigation, PathMoveWithAFolderGoesToItsParent) {
    browser::PathMove(f, "C:\\Music\\Rock");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
}

TEST_F(Navigation, PathMoveWithoutASeparatorKeepsTheLastDropDir) {
    browser::PathMove(f, "D:\\Songs\\x.mid");
    // No backslash means nothing to cut, so DropDir stays and the move goes to D:\Songs again.
    browser::PathMove(f, "nothing");
    EXPECT_EQ(f.DropDir, "D:\\Songs\\");
    browser::PathMove(f, "");
    EXPECT_EQ(f.Dir1.path(), "D:\\Songs");
}

TEST_F(Navigation, PathMoveWithEmptyDropDirStillRefreshes) {
    // Added after the first listing, so it can only show up if PathMove reads the directory again.
    rig.fs.addFile("C:\\Music\\c.mid");
    browser::PathMove(f, "");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    EXPECT_TRUE(f.File1.entries().contains("c.mid"));
}

TEST_F(Navigation, DriveChangeGoesToTheDrivesLastDirectory) {
    browser::PathMove(f, "D:\\Songs\\x.mid");
    // Each drive remembers its own directory. The name may come as C: or as a lone lower-case
    // letter.
    browser::setDrive(f, "C:");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    browser::setDrive(f, "d");
    EXPECT_EQ(f.Dir1.path(), "D:\\Songs");
}

TEST_F(Navigation, MissingDirectoryAndDriveChangeNothing) {
    EXPECT_FALSE(browser::setDirPath(f, "C:\\Nowhere"));
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    EXPECT_FALSE(browser::setDrive(f, "Q:\\"));
    EXPECT_EQ(f.Drive1.drive(), "C:\\");
}

TEST_F(Navigation, UnreadableDriveKeepsTheDirectoryButMovesTheFocus) {
    rig.fs.addDrive("E:\\");
    rig.fs.unreadable.insert("E:\\");
    browser::refreshDrives(f); // a drive appears in the list when the list is read again
    bool dirFocused = false;
    QObject::connect(&f.Dir1, &Control::focusRequested, [&] { dirFocused = true; });
    browser::setDrive(f, "E:");
    // Drive1 moves on while Dir1 stays in C:\Music, so the two lists need not name the same drive.
    EXPECT_EQ(f.Drive1.drive(), "E:\\");
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
    EXPECT_TRUE(dirFocused);
}

TEST_F(Navigation, DriveChangeDuringStartUpTakesNoFocus) {
    Rig fresh;
    fresh.fs.addDrive("D:\\");
    bool dirFocused = false;
    QObject::connect(&fresh.form->Dir1, &Control::focusRequested, [&] { dirFocused = true; });
    browser::startDirectory(*fresh.form, "D:\\");
    EXPECT_EQ(fresh.form->Dir1.path(), "D:\\");
    EXPECT_FALSE(dirFocused);
}

TEST_F(Navigation, FileRefreshReadsTheDiskAgain) {
    rig.fs.addFile("C:\\Music\\new.mp3");
    rig.fs.addDir("C:\\Music\\Pop");
    f.m_fileref->click();
    EXPECT_TRUE(f.File1.entries().contains("new.mp3"));
    // The five are C:\, C:\Music, Jazz, Pop and Rock.
    EXPECT_EQ(f.Dir1.entries().size(), 5u);
}

struct PatternCase {
    QString answer;
    QString pattern;
};

TEST_F(Navigation, SelectFilesViewTrimsOneSemicolonAtEachEnd) {
    const PatternCase cases[] = {
        {";*.mid;*.wav;", "*.mid;*.wav"},
        {";;*.mid", ";*.mid"},
        {"*.mp3", "*.mp3"},
        {";", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        rig.dialogs.inputs.push_back(c.answer);
        f.m_allfile[0]->click();
        EXPECT_EQ(f.File1.pattern(), c.pattern);
        const auto& asked = rig.dialogs.asked.back();
        EXPECT_EQ(asked.caption, "Velkin.");
        EXPECT_EQ(asked.prompt,
                  QString::fromUtf8("表示したい全ての拡張子を;"
                                    "（セミコロン）で区切って入力（追加、削除）してください。"));
    }
    f.File1.setPattern("*.mid");
    // No answer is queued this time, so the pattern stays, and the prompt still offers the current
    // one as its preset.
    f.m_allfile[0]->click(); // cancelled
    EXPECT_EQ(f.File1.pattern(), "*.mid");
    EXPECT_EQ(rig.dialogs.asked.back().preset, "*.mid");
}

TEST_F(Navigation, PatternsFilterTheListIgnoringCase) {
    rig.dialogs.inputs.push_back("*.mid");
    f.m_allfile[0]->click();
    EXPECT_EQ(f.File1.entries(), QStringList{"a.mid"});
    browser::setDirPath(f, "D:\\Songs");
    EXPECT_EQ(f.File1.entries(), (QStringList{"x.mid", "y.MID"}));
    f.m_allfile[1]->click();
    EXPECT_EQ(f.File1.pattern(), "*.*");
    browser::setDirPath(f, "C:\\Music");
    // Under *.* all three files of C:\Music are back, notes.txt included.
    EXPECT_EQ(f.File1.entries().size(), 3);
}

TEST(Patterns, Matching) {
    const QStringList names{"a.mid", "B.MP3", "c.midi", "noext", "d.txt"};
    // A pattern must cover the whole name, so *.mid does not take c.midi.
    EXPECT_EQ(browser::matching(names, "*.mid;*.mp3"), (QStringList{"a.mid", "B.MP3"}));
    // *.* also takes noext, which has no dot, whereas an empty pattern takes nothing.
    EXPECT_EQ(browser::matching(names, "*.*"), names);
    EXPECT_EQ(browser::matching(names, ""), QStringList());
    EXPECT_EQ(browser::matching(names, "?.txt"), QStringList{"d.txt"});
    // Blanks around a pattern are ignored.
    EXPECT_EQ(browser::matching(names, " *.MIDI ; n*"), (QStringList{"c.midi", "noext"}));
    // The star may stand for no characters at all, so .mid matches.
    EXPECT_EQ(browser::matching({".mid", "x.mid"}, "*.mid"), (QStringList{".mid", "x.mid"}));
}

} // namespace
