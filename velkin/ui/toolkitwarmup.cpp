#include "toolkitwarmup.h"

#include "cp932.h"
#include "views.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <fontconfig/fontconfig.h>

std::thread warmUpToolkitInBackground() {
    return std::thread([] {
        FcInit();
        cp932::prepare();
    });
}

std::thread loadFontsInBackground() {
    return std::thread([] {
        QFontDatabase::families();
        // Fonts of its own: ones shared with the window's would hold this thread's faces. What
        // the window then finds made is each font's fall-backs, which the toolkit keeps for
        // all threads: the default font's first (a text box lays its empty text out in it as
        // it is made), then the window's own.
        QFontMetrics(QFont()).ascent();
        QFontMetrics(japaneseFont(9)).ascent();
    });
}
