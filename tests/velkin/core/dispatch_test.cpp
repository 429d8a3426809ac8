/*
 * Checks what each toolbar command does once its button's key has been looked up: stepping a view
 * setting, switching repeat, asking for a bookmark or starting an outside program. Clicks enter
 * through commands::TB_ButtonClick or through the menu items that mirror the buttons. The effects
 * are read from ViewState, the controls and the fake player, dialogs and launcher. The fixture
 * counts layout runs, since a view step has to be followed by at least one.
 */
#include "dispatch.h"
#include "fakes.h"
#include "navigation.h"

#include <gtest/gtest.h>

namespace {

struct Dispatch : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    int layouts = 0;
    void SetUp() override {
        rig.fs.addFile("C:\\Music\\a.mid");
        rig.fs.addFile("C:\\Music\\b.txt");
        rig.start();
        browser::startDirectory(f, "C:\\Music");
        // The two patterns differ by b.txt alone, so the file list shows which of them is in
        // force.
        f.MediaPattern = "*.mid";
        f.AllPattern = "*.mid;*.txt";
        // This takes the place of the RReload operation to count its runs, then passes the call
        // on. Without that the controls' visibility would not follow ViewState.
        rig.operations.instead["RReload"] = [this](const QString&) {
            ++layouts;
            rig.wired->RReload();
        };
    }
    void click(const QString& key) { commands::TB_ButtonClick(f, *f.TB.button(key)); }
};

TEST_F(Dispatch, SeparatorsDoNothing) {
    for (QString key : {"A.P", "A.F", "A.EC", "A.I"}) {
        // A copy of the whole record, so the click cannot change the value it is compared with.
        ViewStateRecord before = f.ViewState;
        click(key);
        EXPECT_EQ(f.ViewState.Dir, before.Dir);
        EXPECT_TRUE(rig.launcher.started.empty());
        EXPECT_TRUE(rig.dialogs.asked.empty());
    }
}

TEST_F(Dispatch, DirToggleAbsMinusOne) {
    // Each step takes the absolute value and subtracts one: -1 becomes 0, and 0 becomes -1. The
    // drive and directory boxes show only at -1.
    const double want[] = {0, -1, 0};
    const bool shown[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        click("Dir");
        EXPECT_EQ(f.ViewState.Dir, want[i]);
        EXPECT_EQ(f.Drive1.visible(), shown[i]);
        EXPECT_EQ(f.Dir1.visible(), shown[i]);
    }
}

TEST_F(Dispatch, TextStepSetsThePattern) {
    // 3 is the last step, so the next click wraps to 0, which hides the text box and narrows the
    // list to media files. Any step above 0 would need the wider pattern, as the second click
    // shows for 1.
    f.ViewState.Text = 3;
    click("Text");
    EXPECT_EQ(f.ViewState.Text, 0);
    EXPECT_FALSE(f.Text1.visible());
    EXPECT_EQ(f.File1.pattern(), "*.mid");
    EXPECT_EQ(f.File1.entries(), QStringList{"a.mid"});
    click("Text");
    EXPECT_EQ(f.ViewState.Text, 1);
    EXPECT_EQ(f.File1.pattern(), "*.mid;*.txt");
    EXPECT_EQ(f.File1.entries(), (QStringList{"a.mid", "b.txt"}));
}

TEST_F(Dispatch, SteppersWrapAndRunTheLayout) {
    struct Case {
        const char* key;
        // A pointer to member lets one loop read and write whichever setting the case names.
        double ViewStateRecord::*member;
        double from, to;
    };
    // The wrap happens only at the exact limit: Layout goes from 2 to 0 and Label from 3 to 0. A
    // value already beyond the limit keeps counting, so Layout goes from 5 to 6 and Label from 7
    // to 8.
    const Case cases[] = {
        {"Layout", &ViewStateRecord::Layout, 2, 0}, {"Layout", &ViewStateRecord::Layout, 0, 1},
        {"Label", &ViewStateRecord::Label, 3, 0},   {"MP", &ViewStateRecord::MP, 3, 0},
        {"Label", &ViewStateRecord::Label, 7, 8},   {"MP", &ViewStateRecord::MP, 8, 9},
        {"Text", &ViewStateRecord::Text, 7, 8},     {"Layout", &ViewStateRecord::Layout, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.from));
        f.ViewState.*c.member = c.from;
        layouts = 0;
        click(c.key);
        EXPECT_EQ(f.ViewState.*c.member, c.to);
        EXPECT_EQ(f.TB.button(c.key)->tag().toDouble(), c.to);
        // A lower bound, because the MP step runs the layout twice.
        EXPECT_GE(layouts, 1);
    }
}

TEST_F(Dispatch, MpStepLaysOutTwiceAndEndsAsTheLayoutSays) {
    f.ViewState.MP = 3;
    layouts = 0;
    // The final visibility cannot show that the control was switched on in between, so the change
    // signals are counted as well.
    int flips = 0;
    QObject::connect(&f.MP, &Control::changed, [&] { ++flips; });
    click("MP");
    EXPECT_EQ(f.ViewState.MP, 0);
    EXPECT_EQ(layouts, 2);
    EXPECT_FALSE(f.MP.visible());
    EXPECT_GE(flips, 2); // hidden by the layout, shown by the flip, hidden again
    click("MP");
    EXPECT_TRUE(f.MP.visible());
}

// Repeat is on at the start, so the first click turns it off. Menu mark, button state and play
// count have to move together: the count is 1 with repeat off and 0 with it on.
TEST_F(Dispatch, RepeatBothWays) {
    click("Infi");
    EXPECT_FALSE(f.m_inf->checked());
    EXPECT_EQ(f.TB.button("Infi")->pressed(), 0);
    EXPECT_EQ(rig.player.count, 1);
    click("Infi");
    EXPECT_TRUE(f.m_inf->checked());
    EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
    EXPECT_EQ(rig.player.count, 0);
}

TEST_F(Dispatch, EmptyBookmarkButtonOpensTheEditPrompt) {
    click("Path2");
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_TRUE(rig.dialogs.asked[0].prompt.startsWith("2"));
}

TEST_F(Dispatch, FindWithAnEmptyTextBoxDoesNothing) {
    click("Find");
    EXPECT_EQ(rig.dialogs.beeps, 0);
}

struct MirrorCase {
    MenuItem* Form1::*item;
    const char* key;
};

TEST_F(Dispatch, MenuMirrorsActLikeTheirButtonsEvenWhenHidden) {
    // Hiding the button must not disable its command, as the menu item still has to reach it.
    f.TB.button("Dir")->setVisible(false);
    f.m_dirbox->click();
    // The expected values are one step on from the state after start-up: Dir -1 to 0, Text 1 to 2,
    // Label 1 to 2, MP 2 to 3 and Layout 0 to 1.
    EXPECT_EQ(f.ViewState.Dir, 0);
    f.m_Textbox->click();
    EXPECT_EQ(f.ViewState.Text, 2);
    f.m_titl->click();
    EXPECT_EQ(f.ViewState.Label, 2);
    f.m_mp->click();
    EXPECT_EQ(f.ViewState.MP, 3);
    f.m_lay->click();
    EXPECT_EQ(f.ViewState.Layout, 1);
    f.m_inf->click();
    EXPECT_FALSE(f.repeat());
    f.m_pj[2]->click();
    EXPECT_TRUE(rig.dialogs.asked.back().prompt.startsWith("3"));
    f.m_exp->click();
    ASSERT_EQ(rig.launcher.started.size(), 1u);
    f.m_compane->click();
    EXPECT_EQ(rig.launcher.started.size(), 2u);
}

TEST_F(Dispatch, WindowsLaunchersUseTheCommandLinesAsTheyStand) {
    // WinDir already ends in a separator and the command lines add another, so the doubled
    // backslash in the expected paths is intended.
    f.WinDir = "c:\\windows\\";
    click("Expl");
    click("Cont");
    ASSERT_EQ(rig.launcher.started.size(), 2u);
    EXPECT_EQ(rig.launcher.started[0].program, "c:\\windows\\\\explorer.exe");
    EXPECT_EQ(rig.launcher.started[0].arguments, QStringList{"C:\\Music"});
    EXPECT_EQ(rig.launcher.started[0].show, Launcher::Show::Normal);
    EXPECT_EQ(rig.launcher.started[1].program, "c:\\windows\\\\control.exe");
    EXPECT_EQ(rig.launcher.started[1].arguments, QStringList{"c:\\windows\\\\system\\mmsys.cpl"});
    EXPECT_EQ(rig.launcher.started[1].show, Launcher::Show::Minimized);
}

TEST_F(Dispatch, LinuxLaunchersTakeHostileNamesAsOneArgument) {
    // The path style selects the launcher, so the Linux branch can be tested on any platform.
    f.ports.style = PathStyle::posix();
    const QStringList hostile{"/tmp/with space", "/tmp/quote\"s'", "/tmp/a;rm -rf b",
                              "/tmp/$(touch x)", "/tmp/-rf"};
    for (const QString& dir : hostile) {
        f.Dir1.setPath(dir);
        commands::Launch l = commands::explorerLaunch(f);
        EXPECT_EQ(l.program, "xdg-open");
        // The directory travels as a single list element, so spaces, quotes and shell characters
        // in it are not split or expanded. As a full path it starts with a slash, so even
        // "/tmp/-rf" cannot be read as an option.
        EXPECT_EQ(l.arguments, QStringList{dir});
        EXPECT_FALSE(l.arguments[0].startsWith('-'));
    }
}

TEST_F(Dispatch, SoundSettingsPickTheFirstInstalledProgram) {
    f.ports.style = PathStyle::posix();
    EXPECT_TRUE(commands::soundSettingsLaunch(f).program.isEmpty());
    click("Cont"); // nothing installed: nothing started, nothing said
    EXPECT_TRUE(rig.launcher.started.empty());
    rig.launcher.installed = {"gnome-control-center"};
    EXPECT_EQ(commands::soundSettingsLaunch(f).arguments, QStringList{"sound"});
    // Preference comes from the command's own order, not from the order of the installed list:
    // pavucontrol is appended last below and still wins.
    rig.launcher.installed = {"pavucontrol-qt", "gnome-control-center"};
    EXPECT_EQ(commands::soundSettingsLaunch(f).program, "pavucontrol-qt");
    rig.launcher.installed << "pavucontrol";
    EXPECT_EQ(commands::soundSettingsLaunch(f).program, "pavucontrol");
}

} // namespace
