// quorvel's real window on the offscreen platform, over a scripted device.
#include "accessibletree.h"
#include "formf.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse: dev and random exist before form is
// given them, and w, built over form, goes first.
struct QWindowTest : ::testing::Test {
    ScriptedDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    std::unique_ptr<QuorvelWindow> w;
    void SetUp() override {
        // Twelve tracks of 245 seconds each, which the captions show as 04:05 (4 * 60 + 5).
        dev.discs["/dev/cdrom"] = std::vector<int>(12, 245);
        form.Drive1.entries = dev.drives();
        w = std::make_unique<QuorvelWindow>(form);
        form.Form_Load();
        w->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
};

TEST_F(QWindowTest, ShowsTheCaptionsAndPagesWithTheScrollBar) {
    EXPECT_EQ(w->windowTitle(), "Quorvel");
    EXPECT_EQ(w->trackButton(1)->text(), "[01]04:05");
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    auto* x = w->findChild<QScrollBar*>("x");
    // The bar's value is the number of the first track shown, not an offset: at 3 the first button
    // carries track 3.
    x->setValue(3);
    EXPECT_EQ(w->trackButton(1)->text(), "[03]04:05");
}

TEST_F(QWindowTest, ButtonsReachTheirHandlers) {
    const int compact = w->height();
    w->toolbarButton(2)->click();
    EXPECT_GT(w->height(), compact);
    EXPECT_TRUE(w->toolbarButton(2)->isChecked());
    EXPECT_TRUE(w->trackButton(5)->isVisible());
    QTest::mouseClick(w->trackButton(5), Qt::LeftButton);
    EXPECT_EQ(dev.calls.last(), "play 5");
    w->barButton("next")->click();
    EXPECT_EQ(dev.pos.track, 6);
    w->barButton("stop")->click();
    EXPECT_EQ(w->statusText(), "Stop");
    w->toolbarButton(3)->click();
    EXPECT_EQ(form.RandomMode, 1);
    w->close();
    // Only the tail of the call list is compared, so whatever the clicks above recorded does not
    // matter as long as closing leaves the device stopped, then closed.
    EXPECT_EQ(dev.calls.mid(dev.calls.size() - 2), (QStringList{"stop", "close"}));
}

// As a screen reader reads the window, in both views: a frame, every control named, Reload
// a push button, the two switches check buttons, the bar's five buttons by what they do,
// the track buttons by their captions.
TEST_F(QWindowTest, EveryControlHasANameAndTheRoleItActsAs) {
    using accessibletree::Node;
    // One window serves both passes, so the compact view has to come first: the click in the
    // second pass opens the list and nothing closes it again.
    for (bool list : {false, true}) {
        SCOPED_TRACE(list);
        if (list)
            w->toolbarButton(2)->click();
        const std::vector<Node> nodes = accessibletree::read(w.get());
        ASSERT_FALSE(nodes.empty());
        // collect() adds a node before its children, so the window itself is at the front.
        EXPECT_EQ(nodes.front().role, QAccessible::Window);
        EXPECT_EQ(nodes.front().name, "Quorvel");
        accessibletree::expectEveryControlNamed(nodes);
        accessibletree::expectRole(nodes, QAccessible::PushButton,
                                   {"Reload", QString::fromUtf8("前のトラック"),
                                    QString::fromUtf8("次のトラック"), QString::fromUtf8("再生"),
                                    QString::fromUtf8("一時停止"), QString::fromUtf8("停止")});
        accessibletree::expectRole(nodes, QAccessible::CheckBox, {"TrackList", "Random"});
        const Node* track = accessibletree::named(nodes, "[01]04:05");
        // In the compact view the track buttons are hidden and collect() skips them, so named()
        // gives null and the left side is false, equal to list.
        EXPECT_EQ(track != nullptr && track->role == QAccessible::PushButton, list);
        const Node* pages = accessibletree::named(nodes, QString::fromUtf8("トラックのページ"));
        EXPECT_EQ(pages != nullptr && pages->role == QAccessible::ScrollBar, list);
    }
}

TEST_F(QWindowTest, TheStatusLineMovesOnTheWindowsThread) {
    QTest::mouseClick(w->trackButton(1), Qt::LeftButton);
    // Only the scripted position changes here, with no click to announce it; the status line has
    // to pick it up while qWaitFor runs the event loop.
    dev.pos = {1, 0, 7, 0};
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->statusText() == "[01]00:07(04:05)"; }, 5000));
}

// The bar's five pictures are drawn by the window: each has ink, and no two are alike.
TEST_F(QWindowTest, TheBarShowsAPictureOnEachButton) {
    std::vector<QImage> seen;
    for (const char* name : {"prev", "next", "play", "pause", "stop"}) {
        SCOPED_TRACE(name);
        const QToolButton* b = w->barButton(name);
        ASSERT_NE(b, nullptr);
        // One fixed pixel format lets the images be compared with each other and their alpha be
        // read.
        const QImage im = b->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        int ink = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                ink += qAlpha(im.pixel(x, y)) > 128;
        EXPECT_GT(ink, 16);
        for (const QImage& other : seen)
            EXPECT_NE(im, other);
        // Added after the comparison, or the picture would be compared with itself.
        seen.push_back(im);
    }
}

// Rippers name every sheet disc.cue: the list shows the folders that tell them apart.
TEST(QWindowDrives, ImagesOfOneNameAreToldApart) {
    // Built by hand because the fixture's SetUp fills the list from the device and loads the form
    // before a test body runs.
    ScriptedDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    form.Drive1.entries = {"/dev/cdrom", "/home/u/rips/Blue Sky/disc.cue",
                           "/home/u/rips/Live/disc.cue"};
    QuorvelWindow w(form);
    form.Form_Load();
    auto* list = w.findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "/dev/cdrom");
    // An image is listed by its last folder and file name, the device by its whole path; the
    // tooltip keeps the image's full path.
    EXPECT_EQ(list->itemText(1), "Blue Sky/disc.cue");
    EXPECT_EQ(list->itemText(2), "Live/disc.cue");
    EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString(), "/home/u/rips/Live/disc.cue");
}

} // namespace
