// make_media mp3 PATH SECONDS [TITLE ARTIST] : an MP3 tone, with an ID3v1 tag when a
// title or artist is given; for the tests that drive the installed or built programs.
#include "media.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args[1] != "mp3") {
        std::fprintf(stderr, "usage: make_media mp3 PATH SECONDS [TITLE ARTIST]\n");
        return 2;
    }
    if (!media::encode("mp3", args[2], args[3].toDouble())) {
        std::fprintf(stderr, "make_media: cannot encode an MP3 here\n");
        return 1;
    }
    if (args.size() >= 6) {
        QFile f(args[2]);
        if (!f.open(QIODevice::Append) || f.write(media::id3v1Tag(args[4], args[5])) != 128)
            return 1;
    }
    return 0;
}
