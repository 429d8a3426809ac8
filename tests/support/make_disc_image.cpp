// make_disc_image DIR NAME SECONDS... : writes DIR/NAME.bin and DIR/NAME.cue, an audio
// disc image with one tone a track, for trying quorvel without a drive.
#include "discimage.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: make_disc_image DIR NAME SECONDS...\n");
        return 2;
    }
    std::vector<int> sectors;
    for (int i = 3; i < args.size(); ++i)
        sectors.push_back(int(args[i].toDouble() * 75));
    QDir().mkpath(args[1]);
    std::printf("%s\n",
                qPrintable(discimage::write(QDir(args[1]).absolutePath(), args[2], sectors)));
    return 0;
}
