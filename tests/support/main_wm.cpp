// Window-place tests need real frames: they run on the X display of one of the test command's
// window managers, the one named in WM (WM_DISPLAY_<NAME>; WM_DISPLAY without a name). Without
// one they skip; listing them needs no display at all.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const QByteArray name = qgetenv("WM");
    const QByteArray wm =
        name.isEmpty() ? qgetenv("WM_DISPLAY") : qgetenv("WM_DISPLAY_" + name.toUpper());
    if (!wm.isEmpty()) {
        qputenv("DISPLAY", wm);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
