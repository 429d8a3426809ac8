#include "discimage.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace discimage {
namespace {

QString msf(int sector) {
    return QString("%1:%2:%3")
        .arg(sector / (75 * 60), 2, 10, QChar('0'))
        .arg(sector / 75 % 60, 2, 10, QChar('0'))
        .arg(sector % 75, 2, 10, QChar('0'));
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

} // namespace

QString write(const QString& dir, const QString& name, const std::vector<int>& trackSectors) {
    QByteArray bin;
    QString cue = QString("FILE \"%1.bin\" BINARY\n").arg(name);
    int at = 0;
    for (size_t t = 0; t < trackSectors.size(); ++t) {
        cue += QString("  TRACK %1 AUDIO\n    INDEX 01 %2\n")
                   .arg(int(t + 1), 2, 10, QChar('0'))
                   .arg(msf(at));
        const int samples = trackSectors[t] * 588;
        QByteArray pcm(samples * 4, '\0');
        const double freq = 220.0 * (1 + int(t) % 4);
        for (int i = 0; i < samples; ++i) {
            const auto v = qint16(3000 * std::sin(2 * M_PI * freq * i / 44100));
            qToLittleEndian(v, pcm.data() + i * 4);
            qToLittleEndian(v, pcm.data() + i * 4 + 2);
        }
        bin += pcm;
        at += trackSectors[t];
    }
    writeFile(dir + "/" + name + ".bin", bin);
    writeFile(dir + "/" + name + ".cue", cue.toUtf8());
    return dir + "/" + name + ".cue";
}

QString writeData(const QString& dir, const QString& name, int sectors) {
    writeFile(dir + "/" + name + ".bin", QByteArray(sectors * 2352, '\x5a'));
    writeFile(dir + "/" + name + ".cue",
              QString("FILE \"%1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n")
                  .arg(name)
                  .toUtf8());
    return dir + "/" + name + ".cue";
}

} // namespace discimage
