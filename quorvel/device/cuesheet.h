#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A cue sheet as written: its FILE, TRACK, INDEX, PREGAP, POSTGAP, TITLE and PERFORMER
// lines. Nothing is looked up on disk here; times are in frames (75 to a second).
struct CueSheet {
    // None: the line gives no type. Other: a type that is not CD audio (MP3, ...).
    enum class FileType { Binary, Motorola, Wave, Flac, Aiff, None, Other };
    struct File {
        // The name's bytes as written (a UTF-16 sheet's in UTF-8), separators included:
        // in code page 932 a 0x5C byte may be the second half of a character.
        QByteArray name;
        FileType type = FileType::Other;
        bool cp932 = false; // the sheet's text is code page 932
    };
    struct Point {
        int file = -1;
        qint64 frames = -1; // -1: not given
    };
    struct Track {
        int number = 0;
        bool audio = true;
        int sectorBytes = 2352; // bytes a sector takes in its file
        Point index0, index1;
        qint64 pregap = 0, postgap = 0; // silence that no file holds
        QString title, performer;
    };
    QString title, performer;
    std::vector<File> files;
    std::vector<Track> tracks;
};

// Lines that cannot be read are passed over, so a damaged sheet gives what it still
// says. Text is UTF-16 after its byte-order mark, UTF-8 when the sheet is (or starts with
// that mark), otherwise code page 932.
CueSheet parseCueSheet(const QByteArray& bytes);
