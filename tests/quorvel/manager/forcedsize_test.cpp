// quorvel's window under managers that force a size of their own whatever the fixed size it
// declares (matchbox shows every window full screen; a tiling manager gives it a tile): what
// the X server shows is a whole frame, the controls at their places and the rest background,
// with the live status line drawn once and no stale copy of it anywhere.
#include "formf.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"
#include "wmwindow.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Where a shown picture is not what it should be: empty where it is.
struct Check {
    QString fault;
    explicit operator bool() const { return fault.isEmpty(); }
};

// The design client holds the window as the toolkit draws it there; every pixel beyond it is
// the window's background.
Check wholeAndClean(QWidget* w, const QImage& shown) {
    const QSize design = w->minimumSize();
    if (shown.size() != wm::clientSize(w))
        return {QString("grabbed %1x%2, client %3x%4")
                    .arg(shown.width())
                    .arg(shown.height())
                    .arg(wm::clientSize(w).width())
                    .arg(wm::clientSize(w).height())};
    if (shown.width() < design.width() || shown.height() < design.height())
        return {"the manager gave less than the design client"};
    const QImage drawn =
        w->grab(QRect(QPoint(0, 0), design)).toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < design.height(); ++y)
        for (int x = 0; x < design.width(); ++x)
            if (shown.pixel(x, y) != drawn.pixel(x, y))
                return {QString("the controls differ at %1,%2").arg(x).arg(y)};
    const QRgb background = w->palette().color(QPalette::Window).rgb();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = y < design.height() ? design.width() : 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != background)
                return {QString("not background at %1,%2").arg(x).arg(y)};
    return {};
}

struct QuorvelForcedSize : ::testing::Test {
    ScriptedDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    std::unique_ptr<QuorvelWindow> w;
    void SetUp() override {
        if (!wm::running())
            GTEST_SKIP() << "needs a window manager that forces its size (WM_DISPLAY_MATCHBOX)";
        dev.discs["/dev/cdrom"] = std::vector<int>(12, 245);
        form.Drive1.entries = dev.drives();
        w = std::make_unique<QuorvelWindow>(form);
        form.Form_Load();
        w->show();
    }
    // The manager has put its own size on the window and the window has stopped asking back.
    bool forced() {
        auto* watching = w->findChild<QTimer*>("frameWatch");
        return QTest::qWaitFor(
            [&] {
                const QSize x = wm::clientSize(w.get());
                return x.isValid() && x != w->minimumSize() && w->windowHandle()->isExposed() &&
                       (!watching || !watching->isActive());
            },
            15000);
    }
    // Waits for the server to show a whole, clean window; the last fault where it never does.
    Check shownWhole() {
        Check last{"never grabbed"};
        (void)QTest::qWaitFor(
            [&] { return bool(last = wholeAndClean(w.get(), wm::shown(w.get()))); }, 10000);
        return last;
    }
};

TEST_F(QuorvelForcedSize, AStatusChangeDrawsOneStatusLineAndTheRestBackground) {
    ASSERT_TRUE(forced()) << "client " << wm::clientSize(w.get()).width() << "x"
                          << wm::clientSize(w.get()).height();
    const Check start = shownWhole();
    EXPECT_TRUE(start) << start.fault.toStdString();

    dev.pos = {1, 0, 9, 0};
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->statusText().startsWith("[01]00:09"); }, 5000));
    const Check changed = shownWhole();
    EXPECT_TRUE(changed) << changed.fault.toStdString();
    // At its place under the bar, with the window's width of the design.
    const QLabel* status = w->findChild<QLabel*>("Info");
    const QWidget* bar = w->findChild<QWidget*>("M");
    EXPECT_GE(status->geometry().top(), bar->geometry().bottom() + 1);
    EXPECT_EQ(status->geometry().bottom(), w->minimumHeight() - 1);
    EXPECT_EQ(status->width(), w->minimumWidth());

    // The list view and back: a new fixed size the manager overrides again.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "list view" : "compact view");
        w->toolbarButton(2)->click();
        // The widget knows the size the manager kept, not the one it asked for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->size() == wm::clientSize(w.get()); }, 10000))
            << "widget " << w->width() << "x" << w->height() << ", client "
            << wm::clientSize(w.get()).width() << "x" << wm::clientSize(w.get()).height();
        const Check view = shownWhole();
        EXPECT_TRUE(view) << view.fault.toStdString();
    }
}

} // namespace
