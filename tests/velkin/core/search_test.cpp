/*
 * Drives the find commands through a form built on fakes: the cases set FindText, PlayName and the
 * box's text and caret, send the key or click, then read the selection, the beeps and the focus
 * requests. The order they pin down is FindText, then PlayName, then a random piece of FindText,
 * and a beep when none is found. The random numbers are queued in the fake, so the piece is known
 * beforehand.
 */
#include "fakes.h"
#include "search.h"

#include <gtest/gtest.h>

namespace {

struct Search : ::testing::Test {
    // rig comes before f because members are initialised in this order and f refers to rig's form.
    Rig rig;
    Form1& f = *rig.form;
    int focus = 0;
    void SetUp() override {
        rig.start();
        QObject::connect(&f.Text1, &Control::focusRequested, [this] { ++focus; });
    }
    void f3(int shift = 0) { commands::Text1_KeyDown(f, 114, shift); }
    void text(const QString& t, int caret) {
        f.Text1.setText(t);
        f.Text1.setSelection(caret, 0);
    }
};

TEST_F(Search, FindPrimitive) {
    // Positions count from 1 and 0 means not found. An empty needle is found at the start position
    // itself while that lies in the text: 4 gives 4, but 7 is past the six characters and gives 0.
    EXPECT_EQ(commands::find(1, "abcabc", "bc"), 2);
    EXPECT_EQ(commands::find(3, "abcabc", "bc"), 5);
    EXPECT_EQ(commands::find(6, "abcabc", "bc"), 0);
    EXPECT_EQ(commands::find(4, "abcabc", ""), 4);
    EXPECT_EQ(commands::find(7, "abcabc", ""), 0);
    EXPECT_EQ(commands::find(1, "ABC", "abc"), 0);
}

TEST_F(Search, HitAfterTheCaretThenWrapsToTheStart) {
    f.FindText = "Blue";
    text("Blue one, Blue two", 1);
    f3();
    EXPECT_EQ(f.Text1.selStart(), 10);
    EXPECT_EQ(f.Text1.selLength(), 4);
    EXPECT_EQ(focus, 1);
    f3(); // the search starts at the selection's first character: same hit
    EXPECT_EQ(f.Text1.selStart(), 10);
    // A caret at 11 is one past the start of the hit at 10, so only the wrapped search finds Blue,
    // at 0.
    f.Text1.setSelection(11, 0);
    f3();
    EXPECT_EQ(f.Text1.selStart(), 0);
}

TEST_F(Search, AnyShiftStateSearches) {
    f.FindText = "x";
    for (int shift : {1, 2, 4, 7}) {
        text("aax", 0);
        f3(shift);
        EXPECT_EQ(f.Text1.selStart(), 2);
    }
}

TEST_F(Search, EmptyFindTextIsFoundAtTheCaret) {
    text("some text", 4);
    f3();
    EXPECT_EQ(f.Text1.selStart(), 4);
    EXPECT_EQ(f.Text1.selLength(), 0);
    EXPECT_EQ(rig.dialogs.beeps, 0);
}

TEST_F(Search, EmptyPlayNameIsFoundWhenTheTitleIsNot) {
    f.FindText = "Missing";
    text("some text", 2);
    f3();
    EXPECT_EQ(f.Text1.selStart(), 2);
    EXPECT_EQ(f.Text1.selLength(), 0);
    // The empty PlayName matches at the caret, so the random step is not reached.
    EXPECT_EQ(rig.random.reseeds, 0);
}

TEST_F(Search, FallsBackToPlayNameThenARandomPiece) {
    f.FindText = "Nocturne";
    f.PlayName = "op9";
    text("chopin op9 no2", 0);
    f3();
    EXPECT_EQ(f.Text1.selStart(), 7);
    EXPECT_EQ(f.Text1.selLength(), 3);

    f.FindText = "xyz";
    f.PlayName = "none";
    rig.random.values = {0.9, 0.5}; // k = 3, L = 2: the last character alone
    text("a z b", 0);
    f3();
    EXPECT_EQ(rig.random.reseeds, 1);
    EXPECT_EQ(f.Text1.selStart(), 2);
    EXPECT_EQ(f.Text1.selLength(), 1);
}

TEST_F(Search, NothingFoundBeepsAndKeepsTheSelection) {
    f.FindText = "Blue";
    f.PlayName = "song";
    rig.random.values = {0.0, 0.99}; // "Blu"
    text("nothing here", 3);
    f3();
    EXPECT_EQ(rig.dialogs.beeps, 1);
    EXPECT_EQ(f.Text1.selStart(), 3);
    EXPECT_EQ(focus, 0);
}

TEST_F(Search, LetterCaseCounts) {
    f.FindText = "Blue";
    f.PlayName = "song";
    rig.random.values = {0.0, 0.0}; // "B"
    text("blue SONG", 0);
    f3();
    EXPECT_EQ(rig.dialogs.beeps, 1);
}

TEST_F(Search, ClearThenF3DoesNothing) {
    f.FindText = "Blue";
    text("Blue", 0);
    f.m_textref->click();
    EXPECT_EQ(f.Text1.text(), "");
    f3();
    f.m_tser->click();
    f.TB.click(*f.TB.button("Find"));
    // An emptied box gives no beep, unlike a failed search in a box that holds text.
    EXPECT_EQ(rig.dialogs.beeps, 0);
    EXPECT_EQ(focus, 0);
}

TEST_F(Search, HiddenTextBoxStillSearchesButKeepsTheFocusAway) {
    f.FindText = "Blue";
    text("xx Blue", 0);
    f.Text1.setVisible(false);
    f.TB.click(*f.TB.button("Find"));
    EXPECT_EQ(f.Text1.selStart(), 3);
    EXPECT_EQ(focus, 0);
}

TEST_F(Search, TextAutoSaveTogglesItsMark) {
    f.m_Tas->click();
    EXPECT_TRUE(f.m_Tas->checked());
    f.m_Tas->click();
    EXPECT_FALSE(f.m_Tas->checked());
}

} // namespace
