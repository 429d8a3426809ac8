#include "toolkitwarmup.h"

#include "cp932.h"
#include "views.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

std::thread warmUpToolkitInBackground() {
    return std::thread([] {
        FcInit();
        cp932::prepare();
    });
}

std::thread loadImageFormatsInBackground() {
    return std::thread([] {
        // Asked for a named format without a file name to go by, the reader asks every
        // plug-in whether it reads it, as it does for the style's pictures.
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader(&empty, "png").canRead();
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
