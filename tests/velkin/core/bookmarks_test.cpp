/*
 * Drives the form's bookmark menu items against a fake file system and fake dialogs: storing a
 * path, jumping to it and copying the selected file into it. The fixture starts in C:\Songs, and a
 * test queues the replies it needs before the click, because the handler uses them up while it
 * runs. The results are then read from the recorded prompts, the beep counter, the form and the
 * fake disk.
 */
#include "bookmarks.h"
#include "fakes.h"
#include "navigation.h"

#include <gtest/gtest.h>

namespace {

struct Bookmarks : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    void SetUp() override {
        rig.fs.addDrive("D:\\");
        // The two files share a name but not their contents, so the bytes of a copy tell which
        // directory it was taken from.
        rig.fs.addFile("C:\\a.mid", "root");
        rig.fs.addFile("C:\\Songs\\a.mid", "song a");
        rig.fs.addDir("D:\\Music");
        rig.start();
        browser::startDirectory(f, "C:\\Songs");
        f.File1.setPattern("*.*");
    }
    // The row is looked up by name, so the entry has to pass the current pattern; indexOf gives -1
    // for a name that is not listed.
    void select(const QString& name) { f.File1.select(int(f.File1.entries().indexOf(name))); }
};

TEST_F(Bookmarks, EditAsksWithTheCurrentDirectory) {
    rig.dialogs.inputs.push_back("D:\\Music");
    // The menu arrays count from 0 and the bookmarks from 1: m_pje[0] edits Path1, just as m_pj[1]
    // belongs to setBookmark(2, ...).
    f.m_pje[0]->click();
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_EQ(
        rig.dialogs.asked[0].prompt,
        QString::fromUtf8(
            "1番に登録するパスを入力してください。\r\n"
            "↓が希望と異なる場合は、一度キャンセルして、パスを移動してからの登録を推奨します。"));
    EXPECT_EQ(rig.dialogs.asked[0].caption, "Velkin.");
    EXPECT_EQ(rig.dialogs.asked[0].preset, "C:\\Songs");
    EXPECT_EQ(f.ViewState.Path1, "D:\\Music");
    EXPECT_EQ(f.TB.button("Path1")->tooltip(), "D:\\Music");
    f.m_pje[0]->click(); // cancelled: kept
    EXPECT_EQ(f.ViewState.Path1, "D:\\Music");
}

TEST_F(Bookmarks, ActivatingAnEmptyBookmarkEditsWithoutJumping) {
    rig.dialogs.inputs.push_back("D:\\Music");
    // Path1 is still empty, so this click only asks for a path and stores it. The jump takes a
    // second click, which is why Dir1 is checked in between.
    f.m_pj[0]->click();
    EXPECT_EQ(f.ViewState.Path1, "D:\\Music");
    EXPECT_EQ(f.Dir1.path(), "C:\\Songs");
    f.m_pj[0]->click();
    EXPECT_EQ(f.Drive1.drive(), "D:\\");
    EXPECT_EQ(f.Dir1.path(), "D:\\Music");
}

TEST_F(Bookmarks, JumpToAMissingDirectoryStaysWhereTheDriveChangeWent) {
    f.setBookmark(2, "D:\\Gone");
    // The drive is switched before the directory is tried. D: exists and D:\Gone does not, so the
    // form is left at the root of D:.
    f.m_pj[1]->click();
    EXPECT_EQ(f.Drive1.drive(), "D:\\");
    EXPECT_EQ(f.Dir1.path(), "D:\\");
    f.setBookmark(3, "Q:\\Nowhere");
    f.m_pj[2]->click();
    EXPECT_EQ(f.Dir1.path(), "D:\\");
}

TEST_F(Bookmarks, CopyAsksAndCopies) {
    f.setBookmark(1, "D:\\Music");
    select("a.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    f.m_fcp[0]->click();
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(
        rig.dialogs.messages[0].text,
        QString::fromUtf8("[C:\\Songs\\a.mid] を、\r\nパス1番の[D:\\Music] にコピーしますか？"));
    EXPECT_EQ(rig.dialogs.messages[0].buttons, Dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(rig.fs.contents("D:\\Music\\a.mid"), QByteArray("song a"));
}

TEST_F(Bookmarks, CopyFromTheRootAndOverAnExistingFile) {
    // The trailing separator is shown in the question as it was stored, yet the copy must still
    // land at D:\Music\a.mid.
    f.setBookmark(2, "D:\\Music\\");
    rig.fs.addFile("D:\\Music\\a.mid", "old");
    browser::setDirPath(f, "C:\\");
    select("a.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    f.m_fcp[1]->click();
    EXPECT_TRUE(rig.dialogs.messages[0].text.startsWith("[C:\\a.mid]"));
    EXPECT_TRUE(rig.dialogs.messages[0].text.contains(QString::fromUtf8("パス2番の[D:\\Music\\]")));
    EXPECT_EQ(rig.fs.contents("D:\\Music\\a.mid"), QByteArray("root"));
}

TEST_F(Bookmarks, CopyAnsweredNoOrCancelCopiesNothing) {
    f.setBookmark(1, "D:\\Music");
    select("a.mid");
    // Both answers share one check after the loop, since a copy made in either round would leave
    // the file behind.
    for (auto a : {Dialogs::Answer::No, Dialogs::Answer::Cancel}) {
        rig.dialogs.answers.push_back(a);
        f.m_fcp[0]->click();
    }
    EXPECT_FALSE(rig.fs.exists("D:\\Music\\a.mid"));
}

TEST_F(Bookmarks, CopyRefusals) {
    f.setBookmark(1, "D:\\Music");
    f.m_fcp[0]->click(); // nothing selected
    EXPECT_EQ(rig.dialogs.beeps, 1);
    select("a.mid");
    f.m_fcp[1]->click(); // empty bookmark
    EXPECT_EQ(rig.dialogs.beeps, 2);
    // A bookmark that names the current directory, with or without a trailing separator, is passed
    // over without a question or a further beep.
    for (QString same : {"C:\\Songs", "C:\\Songs\\"}) {
        f.setBookmark(3, same);
        f.m_fcp[2]->click();
    }
    EXPECT_EQ(rig.dialogs.beeps, 2);
    EXPECT_TRUE(rig.dialogs.messages.empty());
}

TEST_F(Bookmarks, CopyOntoTheSourceUnderAnotherSpellingWritesNothing) {
    // This spelling differs in case and by a final dot, so the question still appears; the copy
    // itself has to notice that source and target are one file.
    f.setBookmark(1, "c:\\SONGS\\.");
    select("a.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    // Taken after the setup, so the comparison covers only writes made by the click.
    const int writes = rig.fs.writes;
    f.m_fcp[0]->click();
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.fs.writes, writes);
    EXPECT_EQ(rig.fs.contents("C:\\Songs\\a.mid"), QByteArray("song a"));
}

TEST_F(Bookmarks, CopyToAMissingDirectoryFailsSilently) {
    f.setBookmark(1, "D:\\Gone");
    select("a.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    f.m_fcp[0]->click();
    // The question comes before the target is found to be missing, so one message is expected even
    // though nothing gets copied.
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.beeps, 0);
    EXPECT_FALSE(rig.fs.exists("D:\\Gone\\a.mid"));
}

TEST_F(Bookmarks, CtrlAltCInTheFileListCopiesToBookmarkOne) {
    f.setBookmark(1, "D:\\Music");
    select("a.mid");
    rig.dialogs.answers.push_back(Dialogs::Answer::Yes);
    f.operations.copyToBookmark(1);
    EXPECT_TRUE(rig.fs.exists("D:\\Music\\a.mid"));
}

} // namespace
