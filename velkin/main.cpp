#include "application.h"
#include "gstplayer.h"
#include "hostnames.h"
#include "icons.h"
#include "mainwindow.h"
#include "qttranslations.h"
#include "signalclose.h"
#include "toolkitwarmup.h"
#include "velkinstyle.h"

#include <QApplication>

#include <future>

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    catchCloseSignals();
    // With a file to play, GStreamer is wanted at once; without, once the window is up.
    std::thread gstInit = argc > 1 ? GstPlayer::initInBackground() : std::thread();
    std::thread toolkitWarmUp = warmUpToolkitInBackground();
    // The toolkit gets the program name alone, so it takes no argument as an option of its
    // own: "-reverse.mid" and "-style=x.mid" are file names like any other. Its platform
    // comes from QT_QPA_PLATFORM.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setStyle(new VelkinStyle); // before any widget: the toolkit owns it
    // No image-format plug-in is loaded ahead: the window's pictures are drawn, and the
    // style's own (a toolbar's extension arrow, a message box's icon) are read when first
    // painted, which loads the plug-ins then (under a millisecond; 0.4 MiB kept for good).
    std::thread fonts = loadFontsInBackground();
    // Pictures alone (a painter needs the toolkit for its font, nothing else).
    std::future<QList<QImage>> iconImages = std::async(std::launch::async, icons::windowIconImages);
    QApplication::setApplicationName("velkin");
    QApplication::setApplicationVersion(PROJECT_VERSION);
    QApplication::setDesktopFileName("velkin");
    installQtTranslations(app);
    toolkitWarmUp.join();
    // The arguments' bytes, joined, name one file; a relative path is taken against the
    // working directory, as Windows' shell would have handed it over whole.
    QList<QByteArray> bytes;
    for (int i = 1; i < argc; ++i)
        bytes << QByteArray(argv[i]);
    const QString path = hostnames::commandLinePath(bytes);
    VelkinApp velkin(path.isEmpty() ? QStringList() : QStringList{path},
                     icons::windowIcon(iconImages.get()));
    velkin.window().show();
    fonts.join();
    const int code = app.exec();
    if (gstInit.joinable())
        gstInit.join();
    return code;
}
