// velkin's window under managers that force a size of their own whatever it asks for
// (matchbox: full screen; i3: a tile): the window follows the size it was given, and what the X
// server shows is the whole window as drawn at that size, nothing left undrawn or stale.
#include "fakes.h"
#include "gstplayer.h"
#include "mainwindow.h"
#include "startup.h"
#include "wmwindow.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(VelkinForcedSize, TheWholeWindowIsDrawnAtTheSizeTheManagerGave) {
    if (!wm::running())
        GTEST_SKIP() << "needs a window manager that forces its size (WM_DISPLAY_MATCHBOX)";
    // No place of its own, and a place the manager will not give.
    for (const char* place : {"", "1500,1500,6000,7500"}) {
        SCOPED_TRACE(*place ? place : "no place");
        Rig rig;
        if (*place)
            rig.fs.addFile("C:\\Tools\\init.ini",
                           QByteArray("\"*.mid\"\r\n\"*.txt\"\r\n") + place + "\r\n");
        GstPlayer pane;
        MainWindow w(*rig.form, pane);
        Form_Load(*rig.form);
        w.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w.windowHandle()->isExposed() && w.size() == wm::clientSize(&w); }, 15000))
            << "widget " << w.width() << "x" << w.height() << ", client "
            << wm::clientSize(&w).width() << "x" << wm::clientSize(&w).height();
        QImage shown, drawn;
        const bool whole = QTest::qWaitFor(
            [&] {
                shown = wm::shown(&w);
                drawn = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
                return shown == drawn;
            },
            10000);
        int y = 0; // the first row that differs, where one does
        while (whole == false && y < std::min(shown.height(), drawn.height()) &&
               shown.copy(0, y, shown.width(), 1) == drawn.copy(0, y, drawn.width(), 1))
            ++y;
        EXPECT_TRUE(whole) << "shown " << shown.width() << "x" << shown.height() << ", drawn "
                           << drawn.width() << "x" << drawn.height() << ", first row apart " << y;
        // The window is shown because the manager's answer was understood, not because the
        // watch of its place ran out with the first paint held all that while.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.placeEnd() != MainWindow::PlaceEnd::Watching; }, 10000));
        EXPECT_NE(w.placeEnd(), MainWindow::PlaceEnd::Deadline);
        w.close();
    }
}

} // namespace
