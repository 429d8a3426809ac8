// velkin's window under real window managers (each on its own Xvfb): the outer place read at
// start is the one written at exit, frame and title bar included, whether the manager tells its
// frame beforehand (openbox), lists the request and never answers (fluxbox) or has none
// (awesome).
#include "fakes.h"
#include "framewatch.h"
#include "gstplayer.h"
#include "mainwindow.h"
#include "startup.h"
#include "wmwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QRect outerPixels(int l, int t, int w, int h) {
    return QRect(l / 15, t / 15, w / 15, h / 15);
}

// A place in init.ini's twips, at scale 1.
QString inTwips(const QRect& g) {
    return QString("%1,%2,%3,%4")
        .arg(g.x() * 15)
        .arg(g.y() * 15)
        .arg(g.width() * 15)
        .arg(g.height() * 15);
}

struct Started {
    Rig rig;
    GstPlayer pane;
    std::unique_ptr<MainWindow> w;
    FrameWatch watch; // from before the window exists
    std::unique_ptr<wm::FirstPaint> painted;

    explicit Started(const QByteArray& init) {
        if (!init.isEmpty())
            rig.fs.addFile("C:\\Tools\\init.ini", init);
        w = std::make_unique<MainWindow>(*rig.form, pane);
        painted = std::make_unique<wm::FirstPaint>(w.get(), w->findChild<QWidget*>("client"));
        Form_Load(*rig.form);
        w->show();
    }
    QString line3() {
        w->close(); // as the user closes it: the place as the window is then
        return QString::fromLatin1(rig.fs.contents("C:\\Tools\\init.ini")).split("\r\n").value(2);
    }
    QByteArray written() { return rig.fs.contents("C:\\Tools\\init.ini"); }
};

// Waits until the window has ended its watch of its first place (it asks the manager for no
// more corrections) and the toolkit has heard where its client is: from then on the frame
// changes only by what the manager is asked to do.
void settle(MainWindow* w) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto f = windowframe::framed(w->windowHandle());
            return w->placeEnd() != MainWindow::PlaceEnd::Watching && f &&
                   f->outer.marginsRemoved(f->margins) == w->geometry();
        },
        10000));
}

QByteArray withPlace(const char* place) {
    return QByteArray("\"*.mid\"\r\n\"*.txt\"\r\n") + place + "\r\n";
}

TEST(PlaceUnderWindowManager, AStoredPlaceComesBackExactlyFromTheFirstFrame) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    struct Case {
        const char* place;
        QRect outer;
    };
    const Case cases[] = {
        {"0,0,4935,4935", outerPixels(0, 0, 4935, 4935)},
        {"1500,1500,6000,7500", outerPixels(1500, 1500, 6000, 7500)},
        {"1200,900,4935,7200", outerPixels(1200, 900, 4935, 7200)},
        {"4500,30,9000,3000", outerPixels(4500, 30, 9000, 3000)},
    };
    const bool beforehand = wm::tellsFrameBeforehand();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        Started s(withPlace(c.place));
        ASSERT_TRUE(wm::waitForFrame(s.w.get(), c.outer))
            << "outer " << s.w->frameGeometry().x() << "," << s.w->frameGeometry().y() << " "
            << s.w->frameGeometry().width() << "x" << s.w->frameGeometry().height();
        // The frame's map reaches the watch's own connection in its own time.
        std::vector<QRect> shown;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shown = s.watch.framesOf(s.w->winId());
                return !shown.empty() && shown.back() == c.outer;
            },
            10000));
        if (beforehand) {
            for (const QRect& r : shown)
                EXPECT_EQ(r, c.outer); // from the first frame on, no other size or place
        }
        // Nothing is drawn before the window is in its place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.painted->place.has_value(); }, 10000));
        EXPECT_EQ(*s.painted->place, c.outer);
        EXPECT_EQ(s.w->placeEnd(), MainWindow::PlaceEnd::Given); // not shown by the deadline
        EXPECT_EQ(wm::outer(s.w.get()), c.outer);
        EXPECT_EQ(s.line3(), c.place);
    }
}

// A damaged line 3 (huge, not finite, past the integers, negative, off the screen) never gives
// a window larger than the screen or one whose title bar is out of reach; a place partly off
// the screen with its title bar in reach is kept. What is written back is the window as it is.
TEST(PlaceUnderWindowManager, ADamagedPlaceComesUpWholeAndInReach) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize small(329, 329);
    struct Case {
        const char* place;
        QRect outer;
    };
    const Case cases[] = {
        {"0,0,1e308,1e308", a},
        {"0,0,99999999,99999999", a},
        {"99999999999,99999999999,4935,4935", QRect(a.bottomRight() - QPoint(328, 328), small)},
        {"-1e308,1e308,4935,4935", QRect(QPoint(a.left(), a.bottom() - 328), small)},
        {"-30000,-30000,4935,4935", QRect(a.topLeft(), small)},
        {"30000,30000,4935,4935", QRect(a.bottomRight() - QPoint(328, 328), small)},
        {"1500,-600,4935,4935", QRect(QPoint(100, a.top()), small)},
        {"18000,900,4935,4935", QRect(1200, 60, 329, 329)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        Started s(withPlace(c.place));
        EXPECT_TRUE(wm::waitForFrame(s.w.get(), c.outer))
            << "outer " << wm::outer(s.w.get()).x() << "," << wm::outer(s.w.get()).y() << " "
            << wm::outer(s.w.get()).width() << "x" << wm::outer(s.w.get()).height();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.painted->place.has_value(); }, 10000));
        const QRect g = wm::outer(s.w.get());
        EXPECT_EQ(s.line3(), inTwips(g));
    }
}

TEST(PlaceUnderWindowManager, TheDefaultPlaceHoldsOverThreeStarts) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    QByteArray init; // none at first
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        Started s(init);
        ASSERT_TRUE(wm::waitForFrame(s.w.get(), outerPixels(0, 0, 4935, 4935)));
        // The title bar on the screen: the frame's corner, not the client's, at the origin.
        EXPECT_EQ(wm::outer(s.w.get()), outerPixels(0, 0, 4935, 4935));
        EXPECT_EQ(s.line3(), "0,0,4935,4935");
        init = s.written();
    }
}

// The default start at the scale factor the test runs at (QT_SCALE_FACTOR, as desktops set for
// high-DPI screens) and, with LOAD set, with every core kept busy by threads of the test's own:
// three starts in a row each end the place watch with the place given, the frame's corner on
// the screen's (the next device pixel right and below where logical pixels cannot reach it),
// and line 3 unchanged.
TEST(PlaceUnderWindowManager, TheDefaultPlaceHoldsAtThisScaleAndLoad) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    if (!qEnvironmentVariableIsEmpty("LOAD"))
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            busy.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    QByteArray init; // none at first
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        Started s(init);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return s.w->placeEnd() != MainWindow::PlaceEnd::Watching; }, 30000));
        EXPECT_EQ(s.w->placeEnd(), MainWindow::PlaceEnd::Given);
        const auto frame = windowframe::framedNative(s.w->windowHandle());
        ASSERT_TRUE(frame.has_value());
        const qreal scale = std::max<qreal>(1.0, s.w->windowHandle()->devicePixelRatio());
        EXPECT_GE(frame->outer.x(), 0);
        EXPECT_GE(frame->outer.y(), 0);
        EXPECT_LT(frame->outer.x(), scale);
        EXPECT_LT(frame->outer.y(), scale);
        EXPECT_EQ(s.line3(), "0,0,4935,4935");
        init = s.written();
    }
    stop = true;
    for (std::thread& t : busy)
        t.join();
}

TEST(PlaceUnderWindowManager, ARefusedPlaceGivesTheDesignSize) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    Started s(withPlace("100,100,-500,4935"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wm::framed(s.w.get()) && s.w->windowHandle()->isExposed(); }, 10000));
    QWidget* client = s.w->findChild<QWidget*>("client");
    EXPECT_EQ(client->size(), QSize(4815 / 15, 4755 / 15));
    // Where the system puts a window of no place of its own: the place written is the one the
    // window settles in.
    settle(s.w.get());
    const QRect g = wm::outer(s.w.get());
    EXPECT_EQ(s.line3(), inTwips(g));
}

TEST(PlaceUnderWindowManager, APlaceTheUserMovesToIsWritten) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    Started s(withPlace("0,0,4935,4935"));
    ASSERT_TRUE(wm::waitForFrame(s.w.get(), outerPixels(0, 0, 4935, 4935)));
    // Moved once it is drawn and has taken its place, as a user would: a move while the window
    // still corrects its place races the correction (fluxbox then sizes the frame anew).
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.painted->place.has_value(); }, 10000));
    settle(s.w.get());
    const QMargins frame = s.w->windowHandle()->frameMargins();
    wm::moveByWindowManager(s.w.get(), QPoint(450, 300));
    // The frame's corner there; fluxbox puts the client's there whatever the reference point.
    const QRect byFrame(450, 300, 329, 329);
    const QRect byClient = byFrame.translated(-frame.left(), -frame.top());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect g = wm::outer(s.w.get());
            return g == byFrame || g == byClient;
        },
        10000))
        << "outer " << wm::outer(s.w.get()).x() << "," << wm::outer(s.w.get()).y() << " "
        << wm::outer(s.w.get()).width() << "x" << wm::outer(s.w.get()).height();
    settle(s.w.get());
    const QRect g = wm::outer(s.w.get());
    EXPECT_EQ(s.line3(), inTwips(g));
    if (qgetenv("WM").isEmpty() || qgetenv("WM") == "openbox") {
        EXPECT_EQ(s.line3(), "6750,4500,4935,4935");
    }
}

// A sizable border: the manager lets the user resize and maximize the window, and closed while
// maximized it writes the normal place the user gave it last.
TEST(PlaceUnderWindowManager, ResizableAndMaximizableAndTheNormalPlaceIsWritten) {
    if (!wm::running())
        GTEST_SKIP() << "needs the test command's window manager (WM_DISPLAY)";
    Started s(withPlace("1500,1500,6000,7500"));
    const QRect outer = outerPixels(1500, 1500, 6000, 7500);
    ASSERT_TRUE(wm::waitForFrame(s.w.get(), outer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.painted->place.has_value(); }, 10000));
    const QStringList allowed = wm::allowedActions(s.w.get()); // none where not kept (awesome)
    for (const char* action :
         {"MOVE", "RESIZE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "CLOSE"})
        EXPECT_TRUE(allowed.isEmpty() || allowed.contains(action))
            << action << " in " << allowed.join(' ').toStdString();
    EXPECT_FALSE(wm::sizeHints(s.w.get()).max.isValid());
    const wm::MotifHints motif = wm::motifHints(s.w.get());
    EXPECT_EQ(motif.functions & wm::MotifMaximize, wm::MotifMaximize);
    EXPECT_EQ(motif.decorations & wm::MotifDecorMaximize, wm::MotifDecorMaximize);

    const QSize grow(60, 90);
    const QSize client = s.w->size() + grow;
    wm::requestSize(s.w.get(), client);
    const QRect resized(outer.topLeft(), outer.size() + grow);
    ASSERT_TRUE(wm::waitForFrame(s.w.get(), resized));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.w->size() == client; }, 10000)); // heard of
    wm::requestMaximize(s.w.get());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.w->isMaximized() && s.w->frameGeometry().width() > resized.width(); },
        10000));
    EXPECT_EQ(s.rig.form->window.state(), Window::State::Maximized);
    EXPECT_EQ(s.line3(), QString("%1,%2,%3,%4")
                             .arg(resized.x() * 15)
                             .arg(resized.y() * 15)
                             .arg(resized.width() * 15)
                             .arg(resized.height() * 15));
}

} // namespace
