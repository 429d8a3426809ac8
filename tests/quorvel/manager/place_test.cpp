// quorvel's window under real window managers (each on its own Xvfb): the top left once at
// start, the outer heights of both views (from the first frame where the manager tells its frame
// beforehand), the controls never covered, and a window the user moved stays.
#include "formf.h"
#include "framewatch.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"
#include "wmwindow.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct QuorvelUnderWm : ::testing::Test {
    ScriptedDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    std::unique_ptr<QuorvelWindow> w;
    std::unique_ptr<FrameWatch> watch;
    void SetUp() override {
        if (!wm::running())
            GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
        dev.discs["/dev/cdrom"] = std::vector<int>(12, 245);
        form.Drive1.entries = dev.drives();
        watch = std::make_unique<FrameWatch>();
        w = std::make_unique<QuorvelWindow>(form);
        form.Form_Load();
        w->show();
    }
    // The window has taken its frame and its corner.
    bool taken() {
        auto* watching = w->findChild<QTimer*>("frameWatch");
        return QTest::qWaitFor([&] { return !watching || !watching->isActive(); }, 10000);
    }
};

TEST_F(QuorvelUnderWm, OuterHeightOfEachViewFromTheFirstFrame) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return wm::framed(w.get()); }, 10000));
    const int width = wm::outer(w.get()).width();
    ASSERT_TRUE(wm::waitForFrame(w.get(), QRect(0, 0, width, 1485 / 15)))
        << wm::outer(w.get()).x() << "," << wm::outer(w.get()).y() << " "
        << wm::outer(w.get()).width() << "x" << wm::outer(w.get()).height();
    EXPECT_EQ(w->width(), 2175 / 15);
    // The frame's map reaches the watch's own connection in its own time.
    std::vector<QRect> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = watch->framesOf(w->winId());
            return !shown.empty() && shown.back() == QRect(0, 0, width, 1485 / 15);
        },
        10000));
    if (wm::tellsFrameBeforehand()) {
        for (const QRect& r : shown)
            EXPECT_EQ(r, QRect(0, 0, width, 1485 / 15)); // top left and 1485 twips from the first
    }
    // The status line under the bar, not over it.
    const QWidget* bar = w->findChild<QWidget*>("M");
    const QLabel* status = w->findChild<QLabel*>("Info");
    EXPECT_GE(status->geometry().top(), bar->geometry().bottom() + 1);
    EXPECT_EQ(status->geometry().bottom(), w->height() - 1);

    w->toolbarButton(2)->click(); // list view
    EXPECT_TRUE(wm::waitForFrame(w.get(), QRect(0, 0, width, 5100 / 15)));
    w->toolbarButton(2)->click();
    EXPECT_TRUE(wm::waitForFrame(w.get(), QRect(0, 0, width, 1485 / 15)));
}

TEST_F(QuorvelUnderWm, AMovedWindowStaysWhereItWasMoved) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return wm::framed(w.get()); }, 10000));
    const QSize outer(wm::outer(w.get()).width(), 1485 / 15);
    ASSERT_TRUE(wm::waitForFrame(w.get(), QRect(QPoint(0, 0), outer)));
    ASSERT_TRUE(taken()); // moved as a user who sees the window would
    const QMargins frame = w->windowHandle()->frameMargins();
    wm::moveByWindowManager(w.get(), QPoint(400, 250));
    // The frame's corner there; fluxbox puts the client's there whatever the reference point.
    QPoint to(400, 250);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QPoint at = wm::outer(w.get()).topLeft();
            if (at == to - QPoint(frame.left(), frame.top()))
                to = at;
            return at == to;
        },
        10000));
    ASSERT_TRUE(wm::waitForFrame(w.get(), QRect(to, outer)))
        << "X " << wm::outer(w.get()).x() << "," << wm::outer(w.get()).y() << " "
        << wm::outer(w.get()).width() << "x" << wm::outer(w.get()).height() << " toolkit "
        << w->geometry().x() << "," << w->geometry().y() << " " << w->geometry().width() << "x"
        << w->geometry().height();

    // Status events redraw the window every second; a reload and the list view change it too.
    dev.pos = {1, 0, 9, 0};
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->statusText().startsWith("[01]00:09"); }, 5000));
    EXPECT_EQ(w->frameGeometry().topLeft(), to);
    w->toolbarButton(1)->click();
    w->toolbarButton(2)->click();
    EXPECT_EQ(w->frameGeometry().topLeft(), to);
    EXPECT_TRUE(wm::waitForFrame(w.get(), QRect(to, QSize(outer.width(), 340))));
}

// A fixed border with a minimize button only: in both views the window asks for one size, and
// the manager refuses to maximize or resize it, while it still minimizes.
TEST_F(QuorvelUnderWm, FixedSizeAndMinimizeOnly) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return wm::framed(w.get()); }, 10000));
    ASSERT_TRUE(taken());
    const int width = wm::outer(w.get()).width();
    struct View {
        const char* name;
        int outerHeight;
    };
    for (const View& v : {View{"compact", 1485}, View{"list", 5100}}) {
        SCOPED_TRACE(v.name);
        if (v.outerHeight == 5100)
            w->toolbarButton(2)->click();
        const QRect outer(0, 0, width, v.outerHeight / 15);
        ASSERT_TRUE(wm::waitForFrame(w.get(), outer));
        const wm::SizeHints hints = wm::sizeHints(w.get());
        EXPECT_EQ(hints.min, w->size());
        EXPECT_EQ(hints.max, w->size());
        const QStringList allowed = wm::allowedActions(w.get()); // none where not kept
        for (const char* action : {"MOVE", "MINIMIZE", "CLOSE"})
            EXPECT_TRUE(allowed.isEmpty() || allowed.contains(action))
                << action << " in " << allowed.join(' ').toStdString();
        for (const char* action : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            EXPECT_FALSE(allowed.contains(action)) << action;
        // Managers that go by the Motif hints instead: a minimize button and no maximize one.
        const wm::MotifHints motif = wm::motifHints(w.get());
        EXPECT_EQ(motif.functions & (wm::MotifResize | wm::MotifMinimize | wm::MotifMaximize),
                  wm::MotifMinimize);
        EXPECT_EQ(motif.decorations & (wm::MotifDecorResizeHandles | wm::MotifDecorMinimize |
                                       wm::MotifDecorMaximize),
                  wm::MotifDecorMinimize);
        // fluxbox and awesome grant a program's own resize and maximize whatever the hints.
        if (!qgetenv("WM").isEmpty() && qgetenv("WM") != "openbox")
            continue;

        wm::requestMaximize(w.get());
        wm::requestSize(w.get(), QSize(600, 500));
        // The manager takes requests in order: once this move is done, it has answered those.
        wm::moveByWindowManager(w.get(), QPoint(200, 100));
        EXPECT_TRUE(wm::waitForFrame(w.get(), outer.translated(200, 100)))
            << "outer " << wm::outer(w.get()).width() << "x" << wm::outer(w.get()).height();
        EXPECT_FALSE(w->isMaximized());
        EXPECT_FALSE(wm::property(w.get(), "_NET_WM_STATE").contains("MAXIMIZED"));
        wm::moveByWindowManager(w.get(), QPoint(0, 0));
        ASSERT_TRUE(wm::waitForFrame(w.get(), outer));
    }
    wm::minimizeByWindowManager(w.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }, 10000));
}

} // namespace
