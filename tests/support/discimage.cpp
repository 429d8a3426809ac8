#include "discimage.h"

#include "cp932.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace discimage {
namespace {

QString msf(int sector) {
    return QString("%1:%2:%3")
        .arg(sector / (75 * 60), 2, 10, QChar('0'))
        .arg(sector / 75 % 60, 2, 10, QChar('0'))
        .arg(sector % 75, 2, 10, QChar('0'));
}

// By bytes, so that a name can be code page 932 on the disk.
void writeFile(const QByteArray& path, const QByteArray& data) {
    if (std::FILE* f = std::fopen(path.constData(), "wb")) {
        std::fwrite(data.constData(), 1, size_t(data.size()), f);
        std::fclose(f);
    }
}

QByteArray trackBytes(int track, const Track& t, bool bigEndian) {
    const int sectors = t.sectors + t.index0;
    if (t.data) {
        QByteArray bytes(sectors * 2352, '\0');
        QRandomGenerator noise{quint32(track)};
        noise.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    }
    const qint64 samples = qint64(sectors) * 588;
    QByteArray pcm(samples * 4, '\0');
    for (qint64 i = 0; i < samples; ++i) {
        const qint16 v = sample(track, i);
        for (int c = 0; c < 2; ++c) {
            if (bigEndian)
                qToBigEndian(v, pcm.data() + i * 4 + c * 2);
            else
                qToLittleEndian(v, pcm.data() + i * 4 + c * 2);
        }
    }
    return pcm;
}

QByteArray wave(const QByteArray& pcm, bool finished) {
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + (finished ? pcm.size() : 0)), h.data() + 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h.data() + 16);
    qToLittleEndian<quint16>(1, h.data() + 20);
    qToLittleEndian<quint16>(2, h.data() + 22);
    qToLittleEndian<quint32>(44100, h.data() + 24);
    qToLittleEndian<quint32>(44100 * 4, h.data() + 28);
    qToLittleEndian<quint16>(4, h.data() + 32);
    qToLittleEndian<quint16>(16, h.data() + 34);
    memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(finished ? pcm.size() : 0), h.data() + 40);
    return h + pcm;
}

// AIFF: big-endian samples after a COMM chunk whose rate is an 80-bit extended number.
QByteArray aiff(const QByteArray& littleEndianPcm) {
    QByteArray pcm = littleEndianPcm;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        std::swap(pcm[i], pcm[i + 1]);
    QByteArray comm(26, '\0');
    memcpy(comm.data(), "COMM", 4);
    qToBigEndian<quint32>(18, comm.data() + 4);
    qToBigEndian<quint16>(2, comm.data() + 8);
    qToBigEndian<quint32>(quint32(pcm.size() / 4), comm.data() + 10);
    qToBigEndian<quint16>(16, comm.data() + 14);
    // 44100 = 0.67291259765625 * 2^16: exponent 16383 + 15, mantissa 44100 << 48.
    qToBigEndian<quint16>(16383 + 15, comm.data() + 16);
    qToBigEndian<quint64>(quint64(44100) << 48, comm.data() + 18);
    QByteArray ssnd(16, '\0');
    memcpy(ssnd.data(), "SSND", 4);
    qToBigEndian<quint32>(quint32(8 + pcm.size()), ssnd.data() + 4);
    const QByteArray body = "AIFF" + comm + ssnd + pcm;
    QByteArray form(8, '\0');
    memcpy(form.data(), "FORM", 4);
    qToBigEndian<quint32>(quint32(body.size()), form.data() + 4);
    return form + body;
}

QString quoted(const QString& s) {
    return "\"" + s + "\"";
}

QByteArray sheetBytes(const QString& cue, Text text) {
    switch (text) {
    case Text::Utf8:
        return cue.toUtf8();
    case Text::Cp932:
        return cp932::encode(cue);
    case Text::Utf16LE:
    case Text::Utf16BE: {
        QStringEncoder e(text == Text::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                         QStringEncoder::Flag::WriteBom);
        return e.encode(cue);
    }
    }
    return {};
}

} // namespace

qint16 sample(int track, qint64 i) {
    return qint16(kTone * std::sin(2 * M_PI * frequency(track) * double(i) / 44100));
}

double frequency(int track) {
    return 220.0 * (1 + (track - 1) % 4);
}

QByteArray nameBytes(const QString& name, bool cp932) {
    return cp932 ? cp932::encode(name) : name.toUtf8();
}

QString writeImage(const QString& dir, const QString& name, const std::vector<Track>& tracks,
                   const Options& o) {
    const QString nl = o.eol;
    const QByteArray dirBytes = QFile::encodeName(dir) + "/";
    auto fileLine = [&](const QString& file, const char* type) {
        const QString word = o.fileType.value_or(type);
        return "FILE " + quoted(file) + (word.isEmpty() ? "" : " " + word) + nl;
    };
    QString cue;
    if (!o.discPerformer.isEmpty())
        cue += "PERFORMER " + quoted(o.discPerformer) + nl;
    if (!o.discTitle.isEmpty())
        cue += "TITLE " + quoted(o.discTitle) + nl;
    const QString bin = o.binName.isEmpty() ? name + ".bin" : o.binName;
    if (!o.wavePerTrack)
        cue += fileLine(o.sheetBinName.isEmpty() ? bin : o.sheetBinName,
                        o.motorola ? "MOTOROLA" : "BINARY");
    QByteArray image;
    int at = 0;
    for (size_t k = 0; k < tracks.size(); ++k) {
        const Track& t = tracks[k];
        const int n = int(k + 1);
        const QString number = QString("%1").arg(n, 2, 10, QChar('0'));
        QByteArray bytes = trackBytes(n, t, o.motorola);
        if (o.wavePerTrack) {
            const QString file = o.trackFile.arg(number);
            const QString sheetFile =
                (o.sheetTrackFile.isEmpty() ? o.trackFile : o.sheetTrackFile).arg(number);
            writeFile(dirBytes + nameBytes(file, o.cp932Names),
                      o.audio == Audio::Aiff ? aiff(bytes) : wave(bytes, o.audio == Audio::Wave));
            cue += fileLine(sheetFile, o.audio == Audio::Aiff ? "AIFF" : "WAVE");
            at = 0;
        }
        cue += "  TRACK " + number + (t.data ? " MODE1/2352" : " AUDIO") + nl;
        if (!t.title.isEmpty())
            cue += "    TITLE " + quoted(t.title) + nl;
        if (!t.performer.isEmpty())
            cue += "    PERFORMER " + quoted(t.performer) + nl;
        if (t.index0 > 0)
            cue += "    INDEX 00 " + msf(at) + nl;
        cue += "    INDEX 01 " + msf(at + t.index0) + nl;
        at += t.sectors + t.index0;
        if (!o.wavePerTrack)
            image += bytes;
    }
    if (!o.wavePerTrack)
        writeFile(dirBytes + nameBytes(bin, o.cp932Names), image);
    writeFile(dirBytes + QFile::encodeName(name) + ".cue", sheetBytes(cue, o.text));
    return dir + "/" + name + ".cue";
}

QString write(const QString& dir, const QString& name, const std::vector<int>& trackSectors) {
    std::vector<Track> tracks;
    for (int s : trackSectors)
        tracks.push_back({s});
    return writeImage(dir, name, tracks);
}

QString writeData(const QString& dir, const QString& name, int sectors) {
    return writeImage(dir, name, {Track{sectors, true}});
}

std::vector<int> driveStarts(const std::vector<Track>& tracks, const DriveOptions& o) {
    int lastAudio = -1;
    for (size_t k = 0; k < tracks.size(); ++k)
        if (!tracks[k].data)
            lastAudio = int(k);
    std::vector<int> starts;
    int at = 0;
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (o.secondSession && int(k) == lastAudio + 1 && k > 0)
            at += kSessionGap;
        starts.push_back(at);
        at += tracks[k].sectors;
    }
    return starts;
}

namespace {

quint16 packCrc(const char* p) {
    quint16 crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= quint16(quint8(p[i])) << 8;
        for (int b = 0; b < 8; ++b)
            crc = crc & 0x8000 ? quint16(crc << 1 ^ 0x1021) : quint16(crc << 1);
    }
    return quint16(~crc);
}

QByteArray pack(int type, int track, int seq, int block, int charPos, const char* text) {
    QByteArray p(18, '\0');
    p[0] = char(type);
    p[1] = char(track);
    p[2] = char(seq);
    p[3] = char(block << 4 | std::min(charPos, 15));
    memcpy(p.data() + 4, text, 12);
    const quint16 crc = packCrc(p.constData());
    p[16] = char(crc >> 8);
    p[17] = char(crc);
    return p;
}

} // namespace

QByteArray cdText(const std::vector<TextBlock>& blocks, int tracks) {
    QByteArray out;
    int seq = 0;
    std::vector<int> lastSeq;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const TextBlock& block = blocks[b];
        auto bytes = [&](const QString& s) {
            return block.cp932 ? cp932::encode(s) : s.toLatin1();
        };
        for (int type : {0x80, 0x81}) {
            // The disc's text, then each track's, each ended by a zero byte.
            QByteArray stream;
            std::vector<int> owner, pos;
            for (int t = 0; t <= tracks; ++t) {
                const QString s =
                    t == 0 ? (type == 0x80 ? block.discTitle : block.discPerformer)
                    : type == 0x80
                        ? (size_t(t) <= block.titles.size() ? block.titles[t - 1] : QString())
                        : (size_t(t) <= block.performers.size() ? block.performers[t - 1]
                                                                : QString());
                const QByteArray b8 = bytes(s) + '\0';
                for (int i = 0; i < b8.size(); ++i) {
                    owner.push_back(t);
                    pos.push_back(i);
                }
                stream += b8;
            }
            while (stream.size() % 12)
                stream += '\0', owner.push_back(tracks), pos.push_back(0);
            for (int at = 0; at < stream.size(); at += 12) {
                out += pack(type, owner[size_t(at)], seq++, int(b), pos[size_t(at)],
                            stream.constData() + at);
            }
        }
        lastSeq.push_back(seq + 2);
        // Size information: three packs, filled in once every block's last pack is known.
        for (int i = 0; i < 3; ++i)
            out += pack(0x8F, i, seq++, int(b), 0, "\0\0\0\0\0\0\0\0\0\0\0\0");
    }
    // Now the size packs of every block, with the sequence numbers and languages of all.
    for (size_t b = 0, at = 0; b < blocks.size(); ++b) {
        QByteArray info(36, '\0');
        info[0] = char(blocks[b].cp932 ? 0x80 : 0x00);
        info[1] = 1;
        info[2] = char(tracks);
        int counts[16] = {};
        for (; at < size_t(out.size()) / 18; ++at) {
            const int type = quint8(out[qsizetype(at * 18)]);
            const int blockOf = quint8(out[qsizetype(at * 18 + 3)]) >> 4 & 7;
            if (blockOf != int(b))
                break;
            ++counts[type - 0x80];
        }
        for (int i = 0; i < 16; ++i)
            info[4 + i] = char(counts[i]);
        for (size_t k = 0; k < blocks.size() && k < 8; ++k) {
            info[20 + int(k)] = char(lastSeq[k]);
            info[28 + int(k)] = char(blocks[k].language);
        }
        const qsizetype first = qsizetype(at - 3) * 18;
        for (int i = 0; i < 3; ++i) {
            QByteArray p = pack(0x8F, i, quint8(out[first + i * 18 + 2]), int(b), 0,
                                info.constData() + i * 12);
            out.replace(first + i * 18, 18, p);
        }
    }
    return out;
}

QString writeDrive(const QString& dir, const QString& name, const std::vector<Track>& tracks,
                   const DriveOptions& o) {
    const std::vector<int> starts = driveStarts(tracks, o);
    QByteArray sectors;
    QString d;
    d += "data " + dir + "/" + name + ".sectors\n";
    if (!o.mcn.isEmpty())
        d += "mcn " + o.mcn + "\n";
    int fileSector = 0;
    for (size_t k = 0; k < tracks.size(); ++k) {
        Track t = tracks[k];
        t.index0 = 0;
        sectors += trackBytes(int(k + 1), t, false);
        d += QString("track %1 %2 %3 %4 %5\n")
                 .arg(k + 1)
                 .arg(t.data ? "data" : "audio")
                 .arg(starts[k])
                 .arg(t.sectors)
                 .arg(fileSector);
        fileSector += t.sectors;
        if (o.secondSession && k > 0 && t.data && !tracks[k - 1].data)
            d += QString("session2 %1\n").arg(starts[k]);
    }
    d += QString("leadout %1\n").arg(starts.empty() ? 0 : starts.back() + tracks.back().sectors);
    if (!o.text.empty()) {
        writeFile(QFile::encodeName(dir + "/" + name + ".cdtext"),
                  cdText(o.text, int(tracks.size())));
        d += "cdtext " + dir + "/" + name + ".cdtext\n";
    }
    writeFile(QFile::encodeName(dir + "/" + name + ".sectors"), sectors);
    writeFile(QFile::encodeName(dir + "/" + name + ".drive"), d.toUtf8());
    return dir + "/" + name + ".drive";
}

bool toFlac(const QString& from, const QString& flac, bool throughPipe) {
    QFile in(from);
    const bool wav = in.open(QIODevice::ReadOnly) && in.read(4) == "RIFF";
    // From a pipe the encoder knows neither the length nor may it go back to write it.
    const QString pipeline =
        throughPipe ? QString("tail -c +%1 \"$1\" | gst-launch-1.0 -q fdsrc ! rawaudioparse "
                              "format=pcm pcm-format=s16le sample-rate=44100 num-channels=2 ! "
                              "flacenc ! fdsink | cat > \"$2\"")
                          .arg(wav ? 45 : 1)
        : wav ? "gst-launch-1.0 -q filesrc location=\"$1\" ! wavparse ! flacenc ! "
                "filesink location=\"$2\""
              : "gst-launch-1.0 -q filesrc location=\"$1\" ! rawaudioparse format=pcm "
                "pcm-format=s16le sample-rate=44100 num-channels=2 ! flacenc ! "
                "filesink location=\"$2\"";
    return QProcess::execute("sh", {"-c", pipeline, "sh", from, flac}) == 0;
}

} // namespace discimage
