/*
 * Checks the form as it is built: toolbar, menu tree, starting states, and the small rules its
 * controls enforce by themselves. The rigs are made with false, which leaves the window without
 * its handlers, so what is read comes from construction or from the call under test. The last test
 * uses this to follow how the parts call each other: the operations only record their calls, and
 * each entry point must produce the expected list.
 */
#include "fakes.h"
#include "filekeys.h"
#include "navigation.h"
#include "opening.h"
#include "startup.h"

#include <gtest/gtest.h>

namespace {

// Style 3 marks a separator; those rows have image 0 and no tooltip.
struct ButtonRow {
    int index;
    const char* key;
    const char* tooltip;
    int image;
    int style;
    const char* caption;
};

TEST(Form1, ToolbarHasTheSixteenButtons) {
    const ButtonRow rows[] = {
        {1, "Path1", "", 2, 0, "Path1"},
        {2, "Path2", "", 3, 0, "Path2"},
        {3, "Path3", "", 4, 0, "Path3"},
        {4, "A.P", "", 0, 3, "sepa"},
        {5, "Find", "", 13, 0, "Search"},
        {6, "A.F", "", 0, 3, "sepa"},
        {7, "Expl", "Explorer", 5, 0, "Explorer"},
        {8, "Cont", "Control panel", 6, 0, "Control Panel"},
        {9, "A.EC", "", 0, 3, "sepa"},
        {10, "Infi", "Repeat", 1, 0, "Repeat"},
        {11, "A.I", "", 0, 3, "sepa"},
        {12, "Dir", "Drive & Dir Box Visible", 7, 0, "Dirbox"},
        {13, "Text", "TextBox", 8, 0, "Textbox"},
        {14, "Label", "Title Label", 12, 0, "TitleLabel"},
        {15, "MP", "Media", 14, 0, "MediaPlayer"},
        {16, "Layout", "Layout", 11, 0, "Layout"},
    };
    Rig rig(false);
    Form1& f = *rig.form;
    ASSERT_EQ(f.TB.count(), 16);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        // Buttons count from 1. Looking one up by index and by key must give the same object, so
        // the addresses are compared and not just the contents.
        ToolButton& b = f.TB.button(r.index);
        EXPECT_EQ(b.key(), r.key);
        EXPECT_EQ(f.TB.button(QString(r.key)), &b);
        EXPECT_EQ(b.index(), r.index);
        EXPECT_EQ(b.tooltip(), r.tooltip);
        EXPECT_EQ(b.image(), r.image);
        EXPECT_EQ(b.style(), r.style);
        EXPECT_TRUE(b.visible());
        // Only button 10, Infi, starts pressed, in line with the checked Repeat item in the menu.
        EXPECT_EQ(b.pressed(), r.index == 10 ? 1 : 0);
        // m_tbvc runs parallel to the toolbar, so entry n belongs to button n. The entries of
        // separators are checked like the rest but hidden, as there is nothing for the user to
        // switch.
        EXPECT_EQ(f.m_tbvc[r.index]->caption(), r.caption);
        EXPECT_TRUE(f.m_tbvc[r.index]->checked());
        EXPECT_EQ(f.m_tbvc[r.index]->visible(), r.style != 3);
    }
    EXPECT_EQ(f.TB.button("Label")->tag().toString(), "2");
    EXPECT_EQ(f.TB.button("Layout")->tag().toString(), "0");
    // Buttons start at 1, so entry 0 has no button and stays hidden; it is there to keep the two
    // numberings equal.
    EXPECT_FALSE(f.m_tbvc[0]->visible());
    EXPECT_EQ(f.m_tbvc[0]->caption(), "dumy");
}

// An index of -1 stands for a single item and any other value for a place in a menu array, counted
// from 0: m_pj with index 2 has the caption for Path3.
struct MenuRow {
    const char* name;
    int index;
    const char* caption;
    const char* shortcut;
    bool checked;
    bool visible;
};

TEST(Form1, MenuTree) {
    const MenuRow rows[] = {
        {"m_pjcr", -1, "PathJump", "", false, true},
        {"m_pj", 0, "Jump to Path1", "", false, true},
        {"m_pj", 2, "Jump to Path3", "", false, true},
        {"m_fc", -1, "FileCopy", "", false, true},
        {"m_fcp", 1, "Copy to Path2", "", false, true},
        {"dummy4", -1, "-", "", false, true},
        {"m_exp", -1, "Explorer", "", false, true},
        {"m_tser", -1, "Textbox Search", "F3", false, false},
        {"m_textref", -1, "Textbox Clear", "", false, true},
        {"m_fileref", -1, "File Refresh", "F5", false, true},
        {"dummy11", -1, "-", "", false, true},
        {"m_allfile", 0, "SelectFilesView", "", false, true},
        {"m_allfile", 1, "AllFilesView", "", false, true},
        {"m_inf", -1, "Repeat", "", true, true},
        {"dummy0", -1, "-", "", false, true},
        {"m_vis", -1, "Layout", "", false, true},
        {"m_dirbox", -1, "Dirbox", "Ctrl+F5", false, true},
        {"m_Textbox", -1, "Textbox", "Ctrl+F6", false, true},
        {"m_titl", -1, "TitleLabel", "Ctrl+F7", false, true},
        {"m_mp", -1, "MediaPlayer", "Ctrl+F8", false, true},
        {"m_lay", -1, "Layout", "Ctrl+F9", false, true},
        {"m_pj0", -1, "PathJumpEdit", "", false, true},
        {"m_pje", 2, "Edit Path3", "", false, true},
        {"m_Tas", -1, "TextAutoSave", "", false, true},
        {"m_tbv", -1, "Toolbar Visible", "", false, true},
        {"dummy10", -1, "-", "", false, true},
        {"m_compane", -1, "Control Panel", "", false, true},
    };
    Rig rig(false);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.index));
        MenuItem* m = rig.form->item(r.name, r.index);
        // Stops the test here, since the checks below would go through a null pointer if the name
        // or index were unknown.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->caption(), r.caption);
        EXPECT_EQ(m->shortcut, r.shortcut);
        EXPECT_EQ(m->checked(), r.checked);
        EXPECT_EQ(m->visible(), r.visible);
    }
    EXPECT_EQ(rig.form->a13.caption(), "Menu");
    EXPECT_EQ(rig.form->m_opt.caption(), "Option");
    // The 16 button entries plus the hidden entry 0.
    EXPECT_EQ(rig.form->m_tbv->children().size(), 17u);
}

TEST(Form1, ToggleRepeatKeepsMarkButtonAndPlayCountTogether) {
    Rig rig(false);
    Form1& f = *rig.form;
    // Repeat starts on, so this call turns it off and the next one brings back the starting state.
    // Mark, button and play count are checked each time because they are three separate copies of
    // one setting.
    f.ToggleRepeat();
    EXPECT_FALSE(f.m_inf->checked());
    EXPECT_EQ(f.TB.button("Infi")->pressed(), 0);
    EXPECT_EQ(rig.player.count, 1);
    f.ToggleRepeat();
    EXPECT_TRUE(f.m_inf->checked());
    EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
    EXPECT_EQ(rig.player.count, 0);
}

TEST(Form1, ButtonsAcceptOnlyZeroOrOneAsPressedState) {
    Rig rig(false);
    ToolButton& infi = *rig.form->TB.button("Infi");
    // A refused value returns false and leaves the old state, which is why pressed() is still 1
    // after both attempts. A number out of range and a text that is no number are treated alike.
    EXPECT_FALSE(infi.setPressed(2));
    EXPECT_FALSE(infi.setPressed(QString("abc")));
    EXPECT_EQ(infi.pressed(), 1);
    EXPECT_TRUE(infi.setPressed(0));
    EXPECT_EQ(infi.pressed(), 0);
}

TEST(Form1, LabelTooltipFollowsItsCaption) {
    Rig rig(false);
    rig.form->Label1.setCaption("Blue (x.mp3)");
    EXPECT_EQ(rig.form->Label1.tooltip(), "Blue (x.mp3)");
}

TEST(Form1, PlacementsWithNegativeSizesAreRefused) {
    Rig rig(false);
    Place before = rig.form->Text1.place();
    // One bad size refuses the whole placement: the valid position and height must not be applied
    // either, so the complete Place is compared.
    EXPECT_FALSE(rig.form->Text1.move({0, 0, -1, 100}));
    EXPECT_EQ(rig.form->Text1.place(), before);
}

// A window without handlers reaches the other parts only through its operations: each call
// arrives once, with its argument, and nothing else happens in its place.
TEST(Form1, ThePartsReachEachOtherThroughTheOperations) {
    Rig rig(false);
    Form1& f = *rig.form;
    // Longer than 200 bytes, so that opening the file does not bring up the reset-file warning.
    rig.fs.addFile("C:\\Music\\a.mid", QByteArray(300, 'm'));
    rig.fs.addFile("C:\\Music\\b.txt", "text");
    // The file named on the command line is what start-up hands to OpenAndFollow, as the last of
    // its three calls.
    rig.env.args = "C:\\Music\\a.mid";
    // The cases run in this order on one form and lean on each other: the click case selects
    // a.mid, and the Enter case then plays that selection. Each list holds the operation's name
    // followed by its argument.
    const struct {
        const char* name;
        std::function<void()> run;
        QStringList calls;
    } cases[] = {
        {"start-up",
         [&] { Form_Load(f); },
         {"stateChanged", "startDirectory C:\\Tools\\", "OpenAndFollow C:\\Music\\a.mid"}},
        {"a file clicked",
         [&] {
             // Filled by hand, because startDirectory was only recorded during start-up and so no
             // directory was ever listed.
             f.File1.setPath("C:\\Music");
             f.File1.setEntries({"a.mid", "b.txt"});
             f.File1.select(0);
             browser::File1_Click(f);
         },
         {"FileStateSet C:\\Music\\a.mid"}},
        {"Enter in the file list",
         [&] { browser::File1_KeyDown(f, 13, 0); },
         {"FileMPSet C:\\Music\\a.mid"}},
        {"Ctrl+Alt+C", [&] { browser::File1_KeyDown(f, 67, 6); }, {"copyToBookmark 1"}},
        {"media opened",
         [&] { OpenAndFollow(f, "C:\\Music\\a.mid"); },
         {"PathMove C:\\Music\\a.mid"}},
        {"text opened", [&] { OpenAndFollow(f, "C:\\Music\\b.txt"); }, {}},
        {"counters mirrored", [&] { f.mirrorCounters(); }, {"stateChanged"}},
        {"resized", [&] { f.Form_Resize(); }, {"RReload"}},
        {"closed", [&] { Form_Unload(f); }, {"unloading"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each run, so that a list shows the calls of its own case alone.
        rig.operations.calls.clear();
        c.run();
        EXPECT_EQ(rig.operations.calls, c.calls);
    }
    // startDirectory and PathMove were recorded but not carried out, so the directory box has not
    // moved. The player did load a.mid, since that case calls OpenAndFollow itself, and opening
    // b.txt afterwards did not replace it.
    EXPECT_EQ(f.Dir1.path(), "") << "no browser moved it";
    EXPECT_EQ(rig.player.loaded, "C:\\Music\\a.mid");
}

} // namespace
