#pragma once

#include <QString>

#include <optional>
#include <vector>

// Disc images made for the tests the way rippers and burners make them: CD audio
// (44.1 kHz, stereo, 16-bit) tones, one per track, data tracks of full-scale noise, cue
// sheets naming their files as they like. Lengths are in sectors (75 to a second).
namespace discimage {

constexpr int kTone = 3000; // the tones' peak; data reads as up to 32767

struct Track {
    Track(int sectors_, bool data_ = false, QString title_ = {}, QString performer_ = {})
        : sectors(sectors_), data(data_), title(title_), performer(performer_) {}
    int sectors;
    bool data; // MODE1/2352, random bytes
    QString title, performer;
    int index0 = 0; // sectors of pregap held in the file before INDEX 01
};

// How the sheet's text is written: Windows tools write code page 932 or "Unicode"
// (UTF-16 with its byte-order mark).
enum class Text { Utf8, Cp932, Utf16LE, Utf16BE };

// Track files a rip is made of.
enum class Audio {
    Wave,
    UnfinishedWave, // a recording never finalised: the data chunk's size is 0
    Aiff,
};

struct Options {
    QString binName;              // the one data file's name; default NAME.bin
    QString sheetBinName;         // the name the sheet gives it; default binName
    bool wavePerTrack = false;    // a file a track instead of one bin
    QString trackFile = "%1.wav"; // a track's file (%1: its number, 01, 02, ...)
    QString sheetTrackFile;       // the name the sheet gives it; default trackFile
    Audio audio = Audio::Wave;
    std::optional<QString> fileType; // the FILE lines' type word ("" for none)
    bool motorola = false;           // big-endian samples, FILE ... MOTOROLA
    QString discTitle, discPerformer;
    QString eol = "\n";
    Text text = Text::Utf8;
    bool cp932Names = false; // the files named by their code page 932 bytes, as unpacked
                             // from a Windows archive; otherwise by UTF-8
};

// The tone a track's sample i holds (left and right alike).
qint16 sample(int track, qint64 i);
// The tone's pitch, in Hz.
double frequency(int track);

// Writes dir/name.cue and its files and returns the sheet's path.
QString writeImage(const QString& dir, const QString& name, const std::vector<Track>& tracks,
                   const Options& options = {});
QString write(const QString& dir, const QString& name, const std::vector<int>& trackSectors);
// A data disc: one MODE1/2352 track.
QString writeData(const QString& dir, const QString& name, int sectors);

// The same tracks pressed on a disc for the virtual drive (tests/support/virtualdrive): audio
// from sector 0 on, and with secondSession the tracks after the last audio track in a
// session of their own (an Enhanced CD), 11400 sectors of lead-out, lead-in and pregap on.
struct TextBlock {
    bool cp932 = false;  // code page 932 (MS-JIS), else ISO 8859-1
    int language = 0x09; // 0x09 English, 0x69 Japanese
    QString discTitle, discPerformer;
    std::vector<QString> titles, performers; // by track, from track 1
};
struct DriveOptions {
    bool secondSession = false;
    QString mcn;                 // 13 digits
    std::vector<TextBlock> text; // CD-Text blocks 0, 1, ...
};
constexpr int kSessionGap = 11400;
// Writes dir/name.drive, its sectors (name.sectors) and CD-Text (name.cdtext); returns the
// description's path.
QString writeDrive(const QString& dir, const QString& name, const std::vector<Track>& tracks,
                   const DriveOptions& options = {});
// The first sector of each track on that disc.
std::vector<int> driveStarts(const std::vector<Track>& tracks, const DriveOptions& options);
// CD-Text as READ TOC format 5 hands it out: 18-byte packs, size information included.
QByteArray cdText(const std::vector<TextBlock>& blocks, int tracks);

// Encodes a WAV file (or raw samples, a bin) as FLAC with GStreamer's encoder. Through a
// pipe, as an encoder fed a ripper's stream writes it, the header cannot be finished: it
// says 0 samples.
bool toFlac(const QString& wav, const QString& flac, bool throughPipe = false);

// The name's bytes as the image writes it (UTF-8 or code page 932).
QByteArray nameBytes(const QString& name, bool cp932);

} // namespace discimage
