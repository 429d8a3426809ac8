#include "media.h"

#include "cp932.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>

namespace media {
namespace {

void be32(QByteArray& b, quint32 v) {
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}
void le32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void le16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

} // namespace

QByteArray midiFile(double seconds, const QByteArray& trackName) {
    // 480 ticks a quarter note at 120 beats a minute: 960 ticks a second.
    QByteArray track;
    track.append('\0')
        .append(char(0xFF))
        .append(char(0x03))
        .append(char(trackName.size()))
        .append(trackName);
    track.append('\0').append(QByteArray::fromHex("FF5103 07A120")); // tempo 500000 us
    track.append('\0').append(QByteArray::fromHex("C000"));          // piano
    const int notes = 4;
    const int ticks = int(seconds * 960 / notes);
    for (int i = 0; i < notes; ++i) {
        track.append('\0').append(char(0x90)).append(char(60 + i * 2)).append(char(100));
        // delta as a variable-length number
        QByteArray vl;
        int t = ticks;
        vl.prepend(char(t & 0x7F));
        while ((t >>= 7))
            vl.prepend(char(0x80 | (t & 0x7F)));
        track.append(vl).append(char(0x80)).append(char(60 + i * 2)).append('\0');
    }
    track.append('\0').append(QByteArray::fromHex("FF2F00"));
    QByteArray file("MThd");
    be32(file, 6);
    file.append(QByteArray::fromHex("0000 0001 01E0"));
    file.append("MTrk");
    be32(file, quint32(track.size()));
    return file + track;
}

QByteArray wavFile(double seconds, int rate) {
    const int samples = int(seconds * rate);
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i)
        le16(data, quint16(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate))));
    QByteArray w("RIFF");
    le32(w, quint32(36 + data.size()));
    w.append("WAVEfmt ");
    le32(w, 16);
    le16(w, 1);
    le16(w, 1);
    le32(w, quint32(rate));
    le32(w, quint32(rate * 2));
    le16(w, 2);
    le16(w, 16);
    w.append("data");
    le32(w, quint32(data.size()));
    return w + data;
}

bool encode(const QString& kind, const QString& target, double seconds) {
    const QString gst = QStandardPaths::findExecutable("gst-launch-1.0");
    if (gst.isEmpty())
        return false;
    const int buffers = int(seconds * 44100 / 1024) + 1;
    QStringList audio{"audiotestsrc",
                      QString("num-buffers=%1").arg(buffers),
                      "samplesperbuffer=1024",
                      "!",
                      "audio/x-raw,rate=44100,channels=2",
                      "!",
                      "audioconvert",
                      "!"};
    QStringList args{"-q"};
    if (kind == "mp3")
        args << audio << "lamemp3enc"
             << "!"
             << "filesink"
             << "location=" + target;
    else if (kind == "wma")
        args << audio << "avenc_wmav2"
             << "!"
             << "asfmux"
             << "!"
             << "filesink"
             << "location=" + target;
    else if (kind == "mpg") // MPEG audio in an MPEG program stream
        args << audio << "avenc_mp2"
             << "!"
             << "mpegaudioparse"
             << "!"
             << "mpegpsmux"
             << "!"
             << "filesink"
             << "location=" + target;
    else if (kind == "m1v") // MPEG-1 video alone, no container: 25 frames a second
        args << "videotestsrc" << QString("num-buffers=%1").arg(int(seconds * 25)) << "!"
             << "video/x-raw,format=I420,width=160,height=120,framerate=25/1"
             << "!"
             << "mpeg2enc"
             << "!"
             << "filesink"
             << "location=" + target;
    else if (kind == "wmv" || kind == "wmv-offset") // Windows Media video and audio in ASF
        // The encoder stamps its pictures 1000 hours in, which asfmux writes as they come:
        // such a file's index sends a seek to the start past its beginning. Stamped afresh
        // from 0, the pictures are where the sound is.
        args << "videotestsrc" << QString("num-buffers=%1").arg(int(seconds * 10)) << "!"
             << "video/x-raw,width=160,height=120,framerate=10/1"
             << "!"
             << "avenc_wmv2"
             << "!"
             << (kind == "wmv" ? QStringList{"identity", "single-segment=true", "!"} : QStringList{})
             << "asfmux"
             << "name=m"
             << "!"
             << "filesink"
             << "location=" + target << audio << "avenc_wmav2"
             << "!"
             << "m.";
    else if (kind == "avi")
        args << "videotestsrc" << QString("num-buffers=%1").arg(int(seconds * 10)) << "!"
             << "video/x-raw,width=160,height=120,framerate=10/1"
             << "!"
             << "jpegenc"
             << "!"
             << "avimux"
             << "!"
             << "filesink"
             << "location=" + target;
    else
        return false;
    QProcess p;
    p.start(gst, args);
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFile(target).size() > 0;
}

QByteArray id3v1Tag(const QString& title, const QString& artist) {
    auto field = [](const QString& text) {
        QByteArray b = cp932::encode(text).left(30);
        b.append(QByteArray(30 - b.size(), '\0'));
        return b;
    };
    QByteArray tag("TAG");
    tag += field(title) + field(artist) + field("velkin tests") + "2026";
    tag += QByteArray(30, '\0');
    tag += char(12); // genre: Other
    return tag;
}

} // namespace media
