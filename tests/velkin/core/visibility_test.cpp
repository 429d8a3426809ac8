/*
 * Clicks the toolbar's visibility menu items on a started form and checks which buttons show, what
 * becomes of the separators beside them, and how the layout moves when no button is left. Each
 * test gets a rig of its own, and toggles add up within a test, so their order matters.
 */
#include "fakes.h"
#include "visibility.h"

#include <gtest/gtest.h>

namespace {

// The rig is declared before f because f refers to the form inside it.
struct Visibility : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    void SetUp() override { rig.start(); }
    void toggle(int i) { f.m_tbvc[i]->click(); }
    void expectAgreement() {
        // The four skipped indices are the ones no test toggles; for the other twelve, the menu
        // tick must equal the button's visibility.
        for (int i = 1; i <= 16; ++i)
            if (i != 4 && i != 6 && i != 9 && i != 11) {
                EXPECT_EQ(f.m_tbvc[i]->checked(), f.TB.button(i).visible()) << i;
            }
    }
};

TEST_F(Visibility, HidingSearchHidesItsSeparator) {
    toggle(5);
    EXPECT_FALSE(f.TB.button("Find")->visible());
    EXPECT_FALSE(f.TB.button("A.F")->visible());
    // The style changes along with the visibility: Plain while hidden, Placeholder once shown
    // again.
    EXPECT_EQ(f.TB.button("A.F")->style(), ToolButton::Plain);
    toggle(5);
    EXPECT_TRUE(f.TB.button("A.F")->visible());
    EXPECT_EQ(f.TB.button("A.F")->style(), ToolButton::Placeholder);
    expectAgreement();
}

TEST_F(Visibility, PathSeparatorFollowsTheLastPathButton) {
    toggle(1);
    toggle(2);
    EXPECT_TRUE(f.TB.button("A.P")->visible());
    toggle(3);
    EXPECT_FALSE(f.TB.button("A.P")->visible());
    expectAgreement();
}

TEST_F(Visibility, HidingExplorerAloneKeepsItsSeparator) {
    // One of the two buttons is still visible after this, so the separator must stay until index 8
    // is hidden as well.
    toggle(7);
    EXPECT_TRUE(f.TB.button("A.EC")->visible());
    toggle(8);
    EXPECT_FALSE(f.TB.button("A.EC")->visible());
}

TEST_F(Visibility, AnEmptyToolbarHidesItselfAndTheLayoutFollows) {
    f.window.clientWidth = 4815;
    f.window.clientHeight = 4755;
    toggle(5);
    const double topWithToolbar = f.Label1.place().top;
    EXPECT_EQ(topWithToolbar, f.TB.height());
    // With index 5 already off, these are the remaining eleven; only when the last one goes may
    // the toolbar vanish and the label move to 0.
    for (int i : {1, 2, 3, 7, 8, 10, 12, 13, 14, 15, 16})
        toggle(i);
    EXPECT_FALSE(f.TB.visible());
    EXPECT_EQ(f.Label1.place().top, 0);
    toggle(13);
    EXPECT_TRUE(f.TB.visible());
    EXPECT_EQ(f.Label1.place().top, topWithToolbar);
    expectAgreement();
}

TEST_F(Visibility, StartUpKeepsTheStoredSeparatorStyles) {
    // Has to be read before TBNulCheck, which turns the style into Placeholder.
    EXPECT_EQ(f.TB.button("A.P")->style(), ToolButton::Separator);
    commands::TBNulCheck(f);
    EXPECT_EQ(f.TB.button("A.P")->style(), ToolButton::Placeholder);
}

} // namespace
