/*
 * Opens files by direct calls, from the file list, by dropping and from the command line, and
 * checks what reaches the player, the text box, the captions and the browser lists. An open takes
 * two steps: FileStateSet classifies the path into FileKind and sets the label, then FileMPSet
 * acts on that kind. Small MIDI files bring up a warning when repeat is on, and the queued dialog
 * answer decides whether and how they play. Tests that depend on start-up or need untouched repeat
 * state build their own Rig.
 */
#include "fakes.h"
#include "filekeys.h"
#include "fixtures.h"
#include "navigation.h"
#include "opening.h"

#include <gtest/gtest.h>

namespace {

// Compared as a whole, so the blank before 150 and the \r\n breaks are part of the expected text.
const QString kWarning150 =
    QString::fromUtf8("このファイルは200バイト以下( 150)です。\r\n"
                      "リセット用のファイルである可能性があります。\r\n"
                      "リピートがオンになっていると、無限にリセットをループすることにより、\r\n"
                      "メモリのリソースが足りなくなってしまう可能性があります。\r\n"
                      "再試行を選択すると、リピートをオフにして実行します。");

struct Opening : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    void SetUp() override {
        rig.fs.addDrive("D:\\");
        rig.fs.addFile("C:\\Music\\song.mp3", fixture::mp3WithTag("Blue", "Rain"));
        // The 150 is the size the warning reports. With 200 and 201 in the files below, the
        // fixture has sizes under, on and just over the limit.
        rig.fs.addFile("C:\\Music\\x.mid",
                       fixture::midiHead({{30, fixture::metaEvent(3, "Tiny")}}, 150));
        rig.fs.addFile("C:\\Music\\Z.MID", fixture::midiHead({}, 150));
        rig.fs.addFile("C:\\Music\\xmid", fixture::midiHead({}, 150));
        rig.fs.addFile("C:\\Music\\two.mid", fixture::midiHead({}, 200));
        rig.fs.addFile("C:\\Music\\big.mid", fixture::midiHead({}, 201));
        rig.fs.addFile("C:\\Music\\song.midi", "MThd");
        rig.fs.addFile("C:\\Music\\notes.txt", "line one\r\nline two");
        rig.fs.addFile("D:\\Songs\\far.mp3", fixture::mp3WithTag("Far", ""));
        rig.fs.addFile("D:\\Songs\\far.txt", "far text");
        rig.start();
        browser::startDirectory(f, "C:\\Music");
    }
    // The order matters: FileMPSet relies on the FileKind that FileStateSet has just set.
    void open(const QString& path) {
        f.operations.FileStateSet(path);
        FileMPSet(f, path);
    }
};

TEST_F(Opening, MediaFileLoadsAndNamesTheWindow) {
    open("C:\\Music\\song.mp3");
    EXPECT_EQ(rig.player.loaded, "C:\\Music\\song.mp3");
    EXPECT_EQ(f.PlayName, "song");
    EXPECT_EQ(f.window.caption(), "Velkin. - song");
    EXPECT_EQ(f.FindText, "Blue");
    EXPECT_EQ(f.PlayingTitle, f.Label1.caption());
}

TEST_F(Opening, PlayNameDropsOnlyTheLastFourCharacters) {
    open("C:\\Music\\song.midi");
    // Nine characters less four leave song. with its dot, while song.mp3 gives song.
    EXPECT_EQ(f.PlayName, "song.");
    EXPECT_EQ(f.FileKind, "Other Audio");
}

TEST_F(Opening, ResetWarningAnswers) {
    struct Case {
        Dialogs::Answer answer;
        bool plays;
        bool repeatAfter;
    };
    // Abort gives up the open and leaves repeat on, Retry plays with repeat turned off, and Ignore
    // plays with repeat still on.
    const Case cases[] = {{Dialogs::Answer::Abort, false, true},
                          {Dialogs::Answer::Retry, true, false},
                          {Dialogs::Answer::Ignore, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // A fresh rig for each answer, since Retry switches repeat off and would spoil the next
        // case.
        Rig r;
        r.fs.addFile("C:\\Music\\x.mid",
                     fixture::midiHead({{30, fixture::metaEvent(3, "Tiny")}}, 150));
        r.start();
        Form1& g = *r.form;
        g.Label1.setCaption("before");
        r.dialogs.answers.push_back(c.answer);
        g.operations.FileStateSet("C:\\Music\\x.mid");
        // Read after FileStateSet, which may change the label itself; only FileMPSet must leave it
        // alone on Abort.
        const QString label = g.Label1.caption();
        FileMPSet(g, "C:\\Music\\x.mid");
        ASSERT_EQ(r.dialogs.messages.size(), 1u);
        const auto& shown = r.dialogs.messages[0];
        EXPECT_EQ(shown.text, kWarning150);
        EXPECT_EQ(shown.caption, "Velkin.");
        EXPECT_EQ(shown.buttons, Dialogs::Buttons::AbortRetryIgnore);
        EXPECT_EQ(shown.defaultButton, Dialogs::Answer::Abort);
        EXPECT_EQ(r.player.loaded.isEmpty(), !c.plays);
        EXPECT_EQ(g.repeat(), c.repeatAfter);
        EXPECT_EQ(g.TB.button("Infi")->pressed(), c.repeatAfter ? 1 : 0);
        // The player's count follows repeat: 0 while it is on, 1 once it is off.
        EXPECT_EQ(r.player.count, c.repeatAfter ? 0 : 1);
        if (!c.plays) {
            EXPECT_EQ(g.window.caption(), "Velkin.");
            EXPECT_EQ(g.PlayingTitle, "");
            EXPECT_EQ(g.Label1.caption(), label);
        } else {
            EXPECT_EQ(g.window.caption(), "Velkin. - x");
        }
    }
}

TEST_F(Opening, WarningOnlyForSmallDotMidFilesWithRepeatOn) {
    struct Case {
        const char* path;
        bool repeat;
        bool warned;
    };
    // 200 bytes still warns and 201 does not. Case is ignored, so Z.MID warns, but xmid lacks the
    // dot and passes without a question.
    const Case cases[] = {
        {"C:\\Music\\x.mid", false, false},  {"C:\\Music\\two.mid", true, true},
        {"C:\\Music\\big.mid", true, false}, {"C:\\Music\\Z.MID", true, true},
        {"C:\\Music\\xmid", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (f.repeat() != c.repeat)
            f.ToggleRepeat();
        rig.dialogs.messages.clear();
        // Queued even where no warning is due, so the queue is emptied after each case to keep a
        // leftover from answering the next.
        rig.dialogs.answers.push_back(Dialogs::Answer::Ignore);
        open(c.path);
        EXPECT_EQ(rig.dialogs.messages.size(), c.warned ? 1u : 0u);
        EXPECT_EQ(rig.player.loaded, c.path);
        rig.dialogs.answers.clear();
    }
    EXPECT_TRUE(
        rig.dialogs.messages.empty() ||
        rig.dialogs.messages[0].text.startsWith(QString::fromUtf8("このファイルは200バイト以下(")));
}

TEST_F(Opening, TextFileAsTheFirstOpen) {
    open("C:\\Music\\notes.txt");
    EXPECT_EQ(f.Text1.text(), "line one\r\nline two");
    EXPECT_EQ(f.PlayName, "");
    // Text files do not set PlayName, so after a first open of one the caption ends right after
    // the separator.
    EXPECT_EQ(f.window.caption(), "Velkin. - ");
    EXPECT_TRUE(rig.player.loaded.isEmpty());
}

TEST_F(Opening, TextFileKeepsTheMediaName) {
    open("C:\\Music\\song.mp3");
    open("C:\\Music\\notes.txt");
    EXPECT_EQ(f.window.caption(), "Velkin. - song");
    EXPECT_EQ(f.FindText, "Blue");
}

TEST_F(Opening, UnclassifiedKindDoesNothing) {
    // FileMPSet goes by the kind and not by the path: the file exists, but an empty kind loads
    // nothing.
    f.FileKind = "";
    FileMPSet(f, "C:\\Music\\song.mp3");
    EXPECT_TRUE(rig.player.loaded.isEmpty());
    EXPECT_EQ(f.window.caption(), "Velkin.");
}

TEST_F(Opening, DoubleClickOpensOnlyWithASelection) {
    f.File1.select(-1);
    f.File1.setEntries(f.File1.entries());
    browser::File1_KeyDown(f, 13, 0);
    EXPECT_TRUE(rig.player.loaded.isEmpty());
    // Looked up by name, so the test does not depend on the order of the list.
    const int row = int(f.File1.entries().indexOf("song.mp3"));
    f.File1.select(row);
    browser::File1_DblClick(f);
    EXPECT_EQ(rig.player.loaded, "C:\\Music\\song.mp3");
}

TEST_F(Opening, DroppingThreeFilesOpensTheLastAndFollowsIt) {
    bool activated = false;
    QObject::connect(&f.window, &Window::activateRequested, [&] { activated = true; });
    dropFiles(f, {"C:\\Music\\song.mp3", "C:\\Music\\notes.txt", "D:\\Songs\\far.mp3"});
    // Of the three names only the last is loaded; the first, also playable, must not reach the
    // player.
    EXPECT_EQ(rig.player.calls.filter("load").size(), 1);
    EXPECT_EQ(rig.player.loaded, "D:\\Songs\\far.mp3");
    EXPECT_EQ(f.Dir1.path(), "D:\\Songs");
    EXPECT_EQ(f.Drive1.drive(), "D:\\");
    EXPECT_TRUE(activated);
}

TEST_F(Opening, DroppedTextFileLeavesTheBrowserWhereItWas) {
    dropFiles(f, {"D:\\Songs\\far.txt"});
    EXPECT_EQ(f.Text1.text(), "far text");
    // The text is shown, but unlike a media file from D: it does not move the lists.
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
}

TEST_F(Opening, DroppedFolderBeepsTwiceAndMovesToItsParent) {
    rig.fs.addDir("D:\\Songs\\Album");
    // Stands for a kind left by an earlier file; a dropped folder must not be loaded on the
    // strength of it.
    f.FileKind = "mid";
    dropFiles(f, {"D:\\Songs\\Album"});
    EXPECT_EQ(rig.dialogs.beeps, 2);
    EXPECT_EQ(f.Dir1.path(), "D:\\Songs");
    EXPECT_TRUE(rig.player.loaded.isEmpty());
}

TEST_F(Opening, DropWithoutNamesIsAnEmptyPath) {
    dropFiles(f, {});
    // An empty path beeps twice like a folder, but with DropDir still empty the browser stays in
    // C:\Music.
    EXPECT_EQ(rig.dialogs.beeps, 2);
    EXPECT_EQ(f.Dir1.path(), "C:\\Music");
}

TEST_F(Opening, CommandLineOpensBeforeTheFirstLayout) {
    Rig r;
    r.fs.addFile("D:\\Songs\\far.mp3", fixture::mp3WithTag("Far", ""));
    r.fs.addDrive("D:\\");
    // Set before start(), which is where the argument is read and opened.
    r.env.args = "D:\\Songs\\far.mp3";
    int layoutsWhileLoading = 0;
    // Replaces RReload with a counter of calls made while Loading is set; the expected 0 means no
    // layout ran during loading.
    r.operations.instead["RReload"] = [&](const QString&) {
        layoutsWhileLoading += r.form->Loading ? 1 : 0;
    };
    r.start();
    EXPECT_EQ(r.player.loaded, "D:\\Songs\\far.mp3");
    EXPECT_EQ(r.form->Dir1.path(), "D:\\Songs");
    EXPECT_EQ(r.form->window.caption(), "Velkin. - far");
    EXPECT_EQ(layoutsWhileLoading, 0);
}

TEST_F(Opening, QuotedCommandLineFailsTheExistenceTest) {
    Rig r;
    r.fs.addFile("C:\\Music\\song.mp3", fixture::mp3WithTag("Blue", "Rain"));
    // The quotes stay part of the path, so no file matches and nothing is loaded.
    r.env.args = "\"C:\\Music\\song.mp3\"";
    r.start();
    EXPECT_EQ(r.dialogs.beeps, 2);
    EXPECT_TRUE(r.player.loaded.isEmpty());
}

TEST_F(Opening, LeavingTheFileListBringsThePlayingTitleBack) {
    // Nothing has been opened yet, so the title to restore is empty.
    File1_LostFocus(f);
    EXPECT_EQ(f.Label1.caption(), "");
    open("C:\\Music\\song.mp3");
    // Classifying another file changes the label without opening it, so PlayingTitle still belongs
    // to song.mp3 and is what losing focus restores, in the tooltip too.
    f.operations.FileStateSet("C:\\Music\\x.mid");
    EXPECT_EQ(f.Label1.caption(), "Tiny (x.mid)");
    File1_LostFocus(f);
    EXPECT_EQ(f.Label1.caption(), f.PlayingTitle);
    EXPECT_EQ(f.Label1.tooltip(), f.PlayingTitle);
}

} // namespace
