#pragma once

#include "cuesheet.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sheetnames {
class Finder;
}

// One file a cue sheet names, as found on disk.
struct DataFile {
    std::string path;  // bytes, as the file system names it
    qint64 offset = 0; // where its sectors begin (past a WAV file's header)
    qint64 length = 0; // bytes of sector data
    bool bigEndian = false;
    bool flac = false; // decoded as it is read
    qint64 size = 0;   // of the whole file, when it was found
};

// A disc image laid out as a disc: every sector from the start of the first file, the
// tracks on it, and where each run of sectors comes from.
struct ImageLayout {
    static constexpr int kMaxTracks = 99; // what an audio CD can hold
    struct Extent {
        qint64 start = 0, count = 0; // disc sectors
        int file = -1;               // -1: silence no file holds (PREGAP, POSTGAP)
        qint64 byteOffset = 0;       // of the first sector in the file
        int sectorBytes = 2352;
        bool audio = true; // data sectors are never handed out as sound
    };
    struct Track {
        qint64 start = 0, count = 0;
        bool audio = true;
        QString title, performer;
    };
    std::vector<DataFile> files; // by the sheet's file index; unused ones stay empty
    std::vector<Extent> extents;
    std::vector<Track> tracks;
    qint64 end = 0;
    QString title, performer; // the disc's own, from the sheet's head
};

// Finds a sheet's file; nullopt when it is missing or not in a form that can be read.
using FileProbe = std::function<std::optional<DataFile>(const CueSheet::File&)>;

// The disc a sheet describes, as far as its files hold it: a missing, unreadable or
// short file ends the disc there, and a point out of order ends it at that point.
// Tracks past the 99th are left out.
ImageLayout layoutImage(const CueSheet& sheet, const FileProbe& probe);

// True while every file the image was laid out from is still there, as long as it was.
bool imageFilesThere(const ImageLayout& image);

// Reads the sheet at cuePath (bytes) and finds its files beside it.
ImageLayout openImage(const std::string& cuePath);

// A file named in a sheet, found as sheetnames::find() finds it, and read by its content:
// a WAV, AIFF or FLAC file by its header whatever the sheet's type says; any other file
// as raw samples when the sheet calls it BINARY or MOTOROLA or gives no type. nullopt
// when it is missing, not CD audio or holds no sound at all.
// Files of one sheet are best looked for through one finder, which reads a folder once.
std::optional<DataFile> probeDataFile(const std::string& dir, const CueSheet::File& file,
                                      sheetnames::Finder* finder = nullptr);
