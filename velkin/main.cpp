#include "application.h"
#include "gstplayer.h"
#include "hostnames.h"
#include "mainwindow.h"
#include "qttranslations.h"

#include <QApplication>

int main(int argc, char** argv) {
    std::thread gstInit = GstPlayer::initInBackground();
    // The toolkit gets the program name alone, so it takes no argument as an option of its
    // own: "-reverse.mid" and "-style=x.mid" are file names like any other. Its platform
    // comes from QT_QPA_PLATFORM.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName("velkin");
    QApplication::setApplicationVersion("2.00");
    QApplication::setDesktopFileName("velkin");
    installQtTranslations(app);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << hostnames::pathFromBytes(QByteArray(argv[i]));
    VelkinApp velkin(arguments);
    velkin.window().show();
    const int code = app.exec();
    gstInit.join();
    return code;
}
