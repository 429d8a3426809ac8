/*
 * Checks, to the twip, where RReload puts the label, text box, lists, drive box and player of a
 * window. The fixture fixes the window and toolbar sizes, set() fills in the view state, and
 * RReload turns the two into positions and visibility. A Place reads left, top, width, height.
 * Positions outlast a call, and some tests depend on that: they lay out a good window first and
 * then a bad one, to see which controls keep their old place.
 */
#include "fakes.h"
#include "rreload.h"

#include <gtest/gtest.h>

namespace {

struct Layout : ::testing::Test {
    Rig rig{false};
    Form1& f = *rig.form;
    void SetUp() override {
        f.window.clientWidth = 4815;
        f.window.clientHeight = 4755;
        f.window.outerHeight = 5445;
        f.TB.setHeight(420);
        f.Drive1.setHeight(300);
    }
    void set(double L, double P, double T, double D, double Y) {
        f.ViewState.Label = L;
        f.ViewState.MP = P;
        f.ViewState.Text = T;
        f.ViewState.Dir = D;
        f.ViewState.Layout = Y;
    }
};

TEST_F(Layout, DefaultsAtTheDesignSize) {
    set(1, 2, 1, 1, 0);
    RReload(f);
    EXPECT_TRUE(f.Label1.visible());
    // Down the window: toolbar 420 and label 230 plus a gap of 15 give 665, the text box of 610
    // plus 15 gives 1290, and the lists end at 3690, 15 above the player's top at 4755 - 1050 =
    // 3705.
    EXPECT_EQ(f.Label1.place(), (Place{0, 420, 4815, 230}));
    EXPECT_TRUE(f.MP.visible());
    EXPECT_EQ(f.Text1.place(), (Place{0, 665, 4815, 610}));
    EXPECT_EQ(f.File1.place(), (Place{2407.5, 1290, 2407.5, 2400}));
    EXPECT_TRUE(f.Drive1.visible());
    EXPECT_EQ(f.Drive1.place(), (Place{0, 1290, 2392.5, 300}));
    EXPECT_EQ(f.Dir1.place(), (Place{0, 1605, 2392.5, 2085}));
    EXPECT_EQ(f.MP.place(), (Place{0, 3705, 4815, 1050}));
}

TEST_F(Layout, VideoSizePlayerInArrangementTwo) {
    f.TB.setVisible(false);
    set(0, 1, 2, 1, 2);
    RReload(f);
    EXPECT_FALSE(f.Label1.visible());
    EXPECT_EQ(f.Label1.place(), (Place{0, 0, 4815, 30}));
    EXPECT_EQ(f.Text1.place(), (Place{0, 45, 2407.5, 4710}));
    EXPECT_EQ(f.File1.place(), (Place{3611.25, 60, 1203.75, 1794.375}));
    EXPECT_EQ(f.Drive1.place(), (Place{2407.5, 60, 1188.75, 300}));
    EXPECT_EQ(f.Dir1.place(), (Place{2407.5, 375, 1188.75, 1509.375}));
    // The height is three quarters of the width plus 1050: 2407.5 * 0.75 + 1050 = 2855.625,
    // measured up from the bottom at 4755.
    EXPECT_EQ(f.MP.place(), (Place{2407.5, 1899.375, 2407.5, 2855.625}));
}

// The video-size player leaves each arrangement its own least room above it (2500, 3000 and
// 1800 twips for arrangements 0, 1 and 2, 2500 for any other): a window too low for the
// picture's height gets a shorter player, one just high enough the whole picture.
TEST_F(Layout, VideoSizeIsLimitedByTheWindowHeight) {
    const struct {
        double layout, text, outerHeight, height;
    } cases[] = {
        {0, 1, 4935, 4935 - 2500},    // the picture would be 4661.25 high
        {1, 1, 4935, 4935 - 3000},    // the same
        {2, 1, 4935, 4935 - 1800},    // 3758.4375, beside the text box
        {2, 1, 5558.4375, 3758.4375}, // exactly 1800 left: the whole picture
        {2, 1, 5540, 5540 - 1800},    // a little less
        {2, 2, 4000, 4000 - 1800},    // 2855.625 beside a half-wide text box
        {2, 2, 4700, 2855.625},
        {5, 1, 4935, 4935 - 2500}, // an arrangement from a damaged init.ini
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "arrangement " << c.layout << " window " << c.outerHeight);
        set(1, 1, c.text, 1, c.layout);
        // clientHeight stays at 4755, so the limit comes from outerHeight alone while the top is
        // still counted from the client area's bottom.
        f.window.outerHeight = c.outerHeight;
        RReload(f);
        EXPECT_EQ(f.MP.place().height, c.height);
        EXPECT_EQ(f.MP.place().top, 4755 - c.height);
    }
}

TEST_F(Layout, NothingChangesWhileLoading) {
    set(0, 0, 0, 0, 1);
    // The state asks for a hidden label, text box and player; with Loading set, none of it is
    // applied.
    f.Loading = true;
    const Place text = f.Text1.place(), file = f.File1.place();
    RReload(f);
    EXPECT_EQ(f.Text1.place(), text);
    EXPECT_EQ(f.File1.place(), file);
    EXPECT_TRUE(f.Label1.visible());
    EXPECT_TRUE(f.MP.visible());
}

TEST_F(Layout, HiddenTextBoxInArrangementZero) {
    set(1, 2, 0, 1, 0);
    RReload(f);
    EXPECT_FALSE(f.Text1.visible());
    // The hidden box has no height, but its gap of 15 remains.
    EXPECT_EQ(f.Text1.place().height, 0);
    EXPECT_EQ(f.File1.place().top, 665 + 15);
}

TEST_F(Layout, HiddenTextBoxInArrangementTwoGivesTheColumnTheWidth) {
    set(1, 2, 0, 1, 2);
    RReload(f);
    EXPECT_FALSE(f.Text1.visible());
    EXPECT_EQ(f.Text1.place().width, 0);
    EXPECT_EQ(f.Drive1.place().left, 0);
    EXPECT_EQ(f.File1.place(), (Place{2407.5, 680, 2407.5, 4755 - 680 - 1050 - 30 - 15}));
}

TEST_F(Layout, HiddenLabelStillTakesItsBaseAndGap) {
    set(0, 2, 1, 1, 0);
    RReload(f);
    EXPECT_FALSE(f.Label1.visible());
    // A hidden label still counts 30 in height and 15 of gap.
    EXPECT_EQ(f.Text1.place().top, 420 + 45);
}

TEST_F(Layout, HiddenPlayerLetsTheListsReachTheBottom) {
    set(1, 0, 1, 0, 0);
    RReload(f);
    EXPECT_FALSE(f.MP.visible());
    EXPECT_EQ(f.MP.place(), (Place{0, 4755, 4815, 0}));
    const Place& file = f.File1.place();
    EXPECT_EQ(file.top + file.height, 4755);
    EXPECT_FALSE(f.Drive1.visible());
    // The hidden drive box keeps its height of 300, while the directory list shrinks to nothing.
    EXPECT_EQ(f.Drive1.place(), (Place{0, 0, 0, 300}));
    EXPECT_EQ(f.Dir1.place(), (Place{0, 0, 0, 0}));
}

TEST_F(Layout, ShortWindowWithVideoPlayerKeepsTheLastGoodPlace) {
    set(1, 1, 1, 1, 0);
    RReload(f);
    const Place good = f.MP.place();
    f.window.outerHeight = 2000; // PH = 2000 - 2500 < 0
    RReload(f);
    EXPECT_TRUE(f.MP.visible());
    // A negative height is not applied: the player stays visible where the first call put it.
    EXPECT_EQ(f.MP.place(), good);
}

TEST_F(Layout, HiddenToolbarMovesEverythingUp) {
    set(1, 2, 1, 1, 0);
    RReload(f);
    const Place before = f.Text1.place();
    f.TB.setVisible(false);
    RReload(f);
    EXPECT_EQ(f.Label1.place().top, 0);
    EXPECT_EQ(f.Text1.place().top, before.top - 420);
}

TEST_F(Layout, StackedListsShareTheHeightEqually) {
    for (double T : {0, 1, 2, 3}) {
        SCOPED_TRACE(T);
        set(1, 2, T, 1, 1);
        RReload(f);
        const Place &dir = f.Dir1.place(), &file = f.File1.place();
        EXPECT_EQ(dir.height, file.height);
        EXPECT_EQ(file.top, dir.top + dir.height + 15);
        EXPECT_EQ(file.top + file.height, 4755 - 1050 - 15);
        EXPECT_EQ(dir.top, f.Drive1.place().top + 300 + 15);
    }
}

TEST_F(Layout, ListsEndAboveThePlayerAsEachArrangementSays) {
    struct Case {
        double D, Y;
        double fileGap, dirGap;
    };
    // A dirGap of -1 means the directory list is not checked, as in arrangement 1, where the file
    // list lies between it and the player.
    const Case cases[] = {{1, 0, 15, 15}, {0, 0, 0, -1},  {1, 1, 15, -1},
                          {0, 1, 0, -1},  {1, 2, 45, 15}, {0, 2, 30, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "D=" << c.D << " Y=" << c.Y);
        set(1, 2, 1, c.D, c.Y);
        RReload(f);
        const double playerTop = f.MP.place().top;
        EXPECT_EQ(playerTop - (f.File1.place().top + f.File1.place().height), c.fileGap);
        if (c.dirGap >= 0) {
            EXPECT_EQ(playerTop - (f.Dir1.place().top + f.Dir1.place().height), c.dirGap);
        }
    }
}

TEST_F(Layout, CountersOutOfRange) {
    set(1, 7, 1, 1, 5);
    RReload(f);
    EXPECT_FALSE(f.MP.visible());
    // The text box is laid out even for an unknown arrangement, with a height of 4755 - 665 - 600
    // = 3490; the lists get empty places.
    EXPECT_EQ(f.Text1.place(), (Place{0, 665, 4815, 4755 - 665 - 600}));
    EXPECT_EQ(f.File1.place(), (Place{0, 0, 0, 0}));
    EXPECT_EQ(f.Dir1.place(), (Place{0, 0, 0, 0}));
    EXPECT_EQ(f.Drive1.place().width, 0);
}

TEST_F(Layout, TooSmallWindowSkipsOnlyTheBadPlacements) {
    set(1, 2, 1, 1, 0);
    RReload(f);
    const Place dir = f.Dir1.place(), text = f.Text1.place();
    f.window.clientHeight = 1800; // text box and directory list get negative heights
    f.window.clientWidth = 3000;
    RReload(f);
    EXPECT_EQ(f.Dir1.place(), dir);
    EXPECT_EQ(f.Text1.place(), text);
    EXPECT_EQ(f.Label1.place().width, 3000);
    // With the lists' top at 551.25 the text box would run from 665 to 536.25, and the directory
    // list from 866.25 to 735, so both keep their old places. The file list still fits: 551.25 +
    // 183.75 = 735, 15 above the player.
    EXPECT_EQ(f.File1.place(), (Place{1500, 551.25, 1500, 183.75}));
    EXPECT_EQ(f.MP.place(), (Place{0, 750, 3000, 1050}));
}

} // namespace
