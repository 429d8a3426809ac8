// make_drive_disc DIR: writes DIR/enhanced.drive, the virtual drive's Enhanced CD (see
// drivediscs.h), and prints its path.
#include "drivediscs.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_drive_disc DIR\n");
        return 2;
    }
    QDir().mkpath(argv[1]);
    std::printf("%s\n", qPrintable(drivediscs::enhanced(QString::fromLocal8Bit(argv[1]))));
    return 0;
}
