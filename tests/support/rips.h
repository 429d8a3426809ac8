#pragma once
// Rips as users have them, for the tests that open and play them.
#include "discimage.h"

#include <QFile>
#include <QString>

#include <functional>
#include <vector>

// A rip as its sheet names it, in a folder of its own: made by make(dir).
struct Rip {
    const char* name;
    std::function<QString(const QString& dir)> make;
    bool heard = false; // also played to the sink by the sound tests
};

// The sheets Japanese rips come with, and rips renamed and converted since, each with the
// three tracks of the disc it was made from.
inline std::vector<Rip> ripsAsUsersHaveThem() {
    using discimage::Options;
    const std::vector<discimage::Track> disc{{150}, {75}, {113}};
    auto image = [disc](Options o) {
        return
            [disc, o](const QString& dir) { return discimage::writeImage(dir, "disc", disc, o); };
    };
    Options hyouBytes; // 表 is 95 5C: its second byte is "\"
    hyouBytes.binName = QString::fromUtf8("表.bin");
    hyouBytes.text = discimage::Text::Cp932;
    hyouBytes.cp932Names = true;
    Options hyouUtf8 = hyouBytes; // unpacked by a tool that renames to UTF-8
    hyouUtf8.cp932Names = false;
    Options so = hyouBytes; // ソ is 83 5C
    so.binName = QString::fromUtf8("ソ 能 十.bin");
    Options soUtf8 = so;
    soUtf8.cp932Names = false;
    Options upper; // written on Windows, which ignores letter case
    upper.wavePerTrack = true;
    upper.trackFile = "track%1.wav";
    upper.sheetTrackFile = "Track%1.WAV";
    Options bin;
    bin.binName = "disc.bin";
    bin.sheetBinName = "disc.BIN";
    Options utf16le;
    utf16le.binName = QString::fromUtf8("青い空.bin");
    utf16le.text = discimage::Text::Utf16LE;
    utf16le.eol = "\r\n";
    utf16le.discTitle = QString::fromUtf8("青い空");
    Options utf16be = utf16le;
    utf16be.text = discimage::Text::Utf16BE;
    Options decomposed; // composed in the sheet, decomposed by the file system it went through
    decomposed.binName = QString::fromUtf8("ガイド.bin").normalized(QString::NormalizationForm_D);
    decomposed.sheetBinName = QString::fromUtf8("ガイド.bin");
    Options quotes;
    quotes.wavePerTrack = true;
    quotes.trackFile = "Say \"Hi\" %1.wav";
    Options wav;
    wav.wavePerTrack = true;
    wav.fileType = "WAV";
    Options untyped = wav;
    untyped.fileType = "";
    Options untypedBin;
    untypedBin.fileType = "";
    Options aiff;
    aiff.wavePerTrack = true;
    aiff.audio = discimage::Audio::Aiff;
    aiff.trackFile = "%1.aiff";
    Options unfinished;
    unfinished.wavePerTrack = true;
    unfinished.audio = discimage::Audio::UnfinishedWave;
    // Each WAV converted to FLAC and deleted; the sheet still names NN.wav (or NN.flac).
    auto converted = [disc](bool sayFlac, bool throughPipe) {
        return [=](const QString& dir) {
            Options o;
            o.wavePerTrack = true;
            if (sayFlac) {
                o.sheetTrackFile = "%1.flac";
                o.fileType = "FLAC";
            }
            const QString cue = discimage::writeImage(dir, "disc", disc, o);
            for (int t = 1; t <= 3; ++t) {
                const QString wave = dir + QString("/%1.wav").arg(t, 2, 10, QChar('0'));
                QString flac = wave;
                flac.replace(".wav", ".flac");
                if (!discimage::toFlac(wave, flac, throughPipe))
                    return QString();
                QFile::remove(wave);
            }
            return cue;
        };
    };
    // One FLAC for the whole disc, written through a pipe: its header says 0 samples.
    auto wholePiped = [disc](const QString& dir) {
        Options o;
        o.binName = "disc.flac";
        o.fileType = "WAVE";
        const QString cue = discimage::writeImage(dir, "disc", disc, o);
        QFile::rename(dir + "/disc.flac", dir + "/disc.raw");
        return discimage::toFlac(dir + "/disc.raw", dir + "/disc.flac", true) ? cue : QString();
    };
    return {
        {"code page 932 sheet, 表.bin named by its bytes", image(hyouBytes), true},
        {"code page 932 sheet, 表.bin named in UTF-8", image(hyouUtf8), true},
        {"code page 932 sheet, ソ 能 十.bin named by its bytes", image(so), true},
        {"code page 932 sheet, ソ 能 十.bin named in UTF-8", image(soUtf8)},
        {"Track01.WAV for track01.wav", image(upper), true},
        {"disc.BIN for disc.bin", image(bin)},
        {"UTF-16LE sheet", image(utf16le), true},
        {"UTF-16BE sheet", image(utf16be)},
        {"composed in the sheet, decomposed on disk", image(decomposed)},
        {"quotes in a quoted name", image(quotes)},
        {"FILE ... WAV", image(wav)},
        {"FILE lines without a type", image(untyped)},
        {"a bin without a type", image(untypedBin)},
        {"AIFF", image(aiff)},
        {"WAV recordings never finalised", image(unfinished)},
        {"converted to FLAC, the sheet unchanged", converted(false, false), true},
        {"converted to FLAC, FILE ... FLAC", converted(true, false)},
        {"converted to FLAC through a pipe: 0 samples in the header", converted(false, true)},
        {"one FLAC of the disc through a pipe", wholePiped, true},
    };
}
