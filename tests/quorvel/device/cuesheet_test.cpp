// Cue sheets as people have them, and the discs laid out from them, on files that exist
// only as lengths.
#include "cp932.h"
#include "cuesheet.h"
#include "imagelayout.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using Type = CueSheet::FileType;

TEST(CueSheet, ReadsFilesTracksAndIndexes) {
    // One sheet mixes what the parser has to accept: a UTF-8 mark before the first word, a REM
    // line, keywords in lower case, a file name without quotes, and numbers without a leading zero
    // ("track 3", "index 1").
    const QByteArray sheet = "\xEF\xBB\xBFREM GENRE Pop\r\n"
                             "PERFORMER \"Disc Artist\"\r\n"
                             "TITLE \"Disc\"\r\n"
                             "FILE \"Track Image 01.bin\" BINARY\r\n"
                             "  TRACK 01 MODE1/2352\r\n"
                             "    INDEX 01 00:00:00\r\n"
                             "  TRACK 02 AUDIO\r\n"
                             "    TITLE \"Song\"\r\n"
                             "    PREGAP 00:02:00\r\n"
                             "    INDEX 00 01:00:00\r\n"
                             "    INDEX 01 01:02:10\r\n"
                             "    POSTGAP 00:00:05\r\n"
                             "file Track 03.wav wave\r\n"
                             "  track 3 audio\r\n"
                             "    index 1 00:00:00\r\n"
                             "FILE \"x.flac\" FLAC\r\n"
                             "FILE \"be.raw\" MOTOROLA\r\n"
                             "  TRACK 04 CDG\r\n"
                             "  TRACK 05 MODE2/2336\r\n";
    const CueSheet s = parseCueSheet(sheet);
    EXPECT_EQ(s.title, "Disc");
    EXPECT_EQ(s.performer, "Disc Artist");
    ASSERT_EQ(s.files.size(), 4u);
    EXPECT_EQ(s.files[0].name, "Track Image 01.bin");
    EXPECT_EQ(s.files[0].type, Type::Binary);
    EXPECT_EQ(s.files[1].name, "Track 03.wav");
    EXPECT_EQ(s.files[1].type, Type::Wave);
    EXPECT_EQ(s.files[2].type, Type::Flac);
    EXPECT_EQ(s.files[3].type, Type::Motorola);
    ASSERT_EQ(s.tracks.size(), 5u);
    EXPECT_FALSE(s.tracks[0].audio);
    // An index holds a position in s.files and a time inside that file, not a time on the disc.
    // Track 3 therefore has file 1 and starts again at 0.
    EXPECT_EQ(s.tracks[0].index1.file, 0);
    EXPECT_EQ(s.tracks[0].index1.frames, 0);
    const CueSheet::Track& t2 = s.tracks[1];
    EXPECT_TRUE(t2.audio);
    EXPECT_EQ(t2.title, "Song");
    // Times are minutes:seconds:frames with 75 frames to the second, so 00:02:00 is 150. PREGAP
    // and POSTGAP are lengths that stand apart from the two indexes, and each is kept in a field
    // of its own.
    EXPECT_EQ(t2.pregap, 150);
    EXPECT_EQ(t2.postgap, 5);
    EXPECT_EQ(t2.index0.frames, 60 * 75);
    // 01:02:10 is 62 seconds and 10 frames: 62 * 75 + 10 = 4660.
    EXPECT_EQ(t2.index1.frames, 62 * 75 + 10);
    EXPECT_EQ(s.tracks[2].number, 3);
    EXPECT_EQ(s.tracks[2].index1.file, 1);
    EXPECT_TRUE(s.tracks[3].audio);
    // A CDG track counts as audio although its sectors are longer: 2352 bytes of sound and 96 of
    // subchannel data make 2448. Taking 2352 here would put every later sector at the wrong byte.
    EXPECT_EQ(s.tracks[3].sectorBytes, 2448);
    EXPECT_FALSE(s.tracks[4].audio);
    // For data tracks the sector size is the number after the slash in the mode word.
    EXPECT_EQ(s.tracks[4].sectorBytes, 2336);
}

TEST(CueSheet, TextInEveryLineEndAndCodePage) {
    const QString title = QString::fromUtf8("青い空 ｱｲｳ");
    const QByteArray sjis = cp932::encode(title);
    struct Case {
        const char* name;
        QByteArray sheet;
    };
    // The first three sheets have no byte-order mark, so cp932 and UTF-8 can be told apart only by
    // the bytes themselves. The last one has neither quotes nor a final line end, so the type word
    // must be split off the name and the last line still be read.
    const Case cases[] = {
        {"cp932, CR LF", "TITLE \"" + sjis + "\"\r\nFILE \"" + sjis + ".wav\" WAVE\r\n"},
        {"cp932, CR", "TITLE \"" + sjis + "\"\rFILE \"" + sjis + ".wav\" WAVE\r"},
        {"UTF-8, LF",
         "TITLE \"" + title.toUtf8() + "\"\nFILE \"" + title.toUtf8() + ".wav\" WAVE\n"},
        {"UTF-8 with a mark, no quotes",
         "\xEF\xBB\xBFTITLE " + title.toUtf8() + "\nFILE " + title.toUtf8() + ".wav WAVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueSheet s = parseCueSheet(c.sheet);
        EXPECT_EQ(s.title, title);
        ASSERT_EQ(s.files.size(), 1u);
        // File names stay the bytes written: the file system is asked for exactly those.
        EXPECT_TRUE(s.files[0].name.endsWith(".wav"));
        EXPECT_EQ(s.files[0].type, Type::Wave);
    }
}

TEST(CueSheet, DamagedLinesArePassedOver) {
    const QByteArray sheet = "INDEX 01 00:00:00\n" // no track yet
                             "TRACK 01 AUDIO\n"    // no file yet: the index cannot be read
                             "INDEX 01 00:00:00\n"
                             "FILE \"a.bin\" BINARY\n"
                             "TRACK banana AUDIO\n"
                             "INDEX 01 00:00:00\n" // belongs to no track
                             "TRACK 02 AUDIO\n"
                             "INDEX 01 00:61:00\n" // seconds out of range
                             "INDEX 01 99:99\n"
                             "INDEX 01 00:01:00\n"
                             "INDEX 01 00:09:00\n" // a second INDEX 01 changes nothing
                             "FILE \"unterminated BINARY\n"
                             "\xff\xfe\x00\x01 garbage\n";
    // A line that cannot be read must leave the state as it was, with one exception: after the bad
    // TRACK line the following INDEX must not fall to track 01, which is why that track's index is
    // checked to be still unset.
    const CueSheet s = parseCueSheet(sheet);
    ASSERT_EQ(s.tracks.size(), 2u);
    // -1 stands for an index never given; 0 would be a valid place, the start of the file.
    EXPECT_EQ(s.tracks[0].index1.frames, -1);
    // The two malformed times before it must not use up the place of INDEX 01: the first readable
    // one, 00:01:00, gives 75, and the later 00:09:00 is ignored.
    EXPECT_EQ(s.tracks[1].index1.frames, 75);
    ASSERT_EQ(s.files.size(), 2u);
    // Without a closing quote the rest of the line is the name, type word included, and the type
    // becomes Other.
    EXPECT_EQ(s.files[1].name, "unterminated BINARY");
    EXPECT_EQ(s.files[1].type, Type::Other);
}

// FILE lines as sheets write them: every type word, none, names with quotes and spaces.
TEST(CueSheet, FileNamesAndTypes) {
    struct Case {
        QByteArray line;
        QByteArray name;
        Type type;
    };
    // Neither the first nor the last quote can simply end a name: Say "Hi".wav has two quotes
    // inside it, while the line with "junk" has two more behind the type word. Type None means
    // that no type word was written, and the file may still be used; Other is an unsupported word
    // or an unclosed quote, which the probe in Files below turns away.
    const Case cases[] = {
        {"FILE \"a.flac\" FLAC", "a.flac", Type::Flac},
        {"FILE \"a.wav\" WAV", "a.wav", Type::Wave},
        {"FILE \"a.aiff\" AIFF", "a.aiff", Type::Aiff},
        {"FILE \"a.bin\"", "a.bin", Type::None},
        {"FILE a.bin", "a.bin", Type::None},
        {"FILE My Disc.bin", "My Disc.bin", Type::None},
        {"FILE My Disc.bin binary", "My Disc.bin", Type::Binary},
        {"FILE \"x.mp3\" MP3", "x.mp3", Type::Other},
        {"FILE \"x.ogg\" OGG", "x.ogg", Type::Other},
        {"FILE \"Say \"Hi\".wav\" WAVE", "Say \"Hi\".wav", Type::Wave},
        {"FILE \"Say \"Hi\".wav\"", "Say \"Hi\".wav", Type::None},
        {"FILE \"\"Quoted\" Title.wav\" WAVE", "\"Quoted\" Title.wav", Type::Wave},
        {"FILE \"a \"b\" c.wav\"\tWAVE", "a \"b\" c.wav", Type::Wave},
        {"FILE \"a.wav\" WAVE \"junk\"", "a.wav", Type::Wave},
        {"FILE \"a.wav\"WAVE", "a.wav", Type::Wave},
        {"FILE \"unterminated BINARY", "unterminated BINARY", Type::Other},
        {"FILE \"", "", Type::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        // The line end is added to each case so that the unterminated names also show that CR and
        // LF stay out of the name.
        const CueSheet s = parseCueSheet(c.line + "\r\n");
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(s.files[0].name, c.name);
        EXPECT_EQ(s.files[0].type, c.type);
    }
    // Titles follow the same idea as names: the outer pair of quotes goes, the inner pair stays,
    // even where two quotes meet at the end of the line.
    EXPECT_EQ(parseCueSheet("TITLE \"Say \"Hi\"\"\n").title, "Say \"Hi\"");
}

// Sheets in UTF-16 with a byte-order mark (Windows' "Unicode"), either byte order, and in
// code page 932, whose names keep their bytes: 表 and ソ end in 0x5C, the byte of "\".
TEST(CueSheet, UnicodeSheetsAndCodePageNames) {
    const QString text = QString::fromUtf8("TITLE \"表ソ\"\r\nFILE \"表\\ソ.wav\" WAVE\r\n"
                                           "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Splits each UTF-16 unit into two bytes, low byte first for le and high byte first for be. 表
    // is U+8868, so le gets 68 88 and be gets 88 68.
    for (QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    struct Case {
        const char* name;
        QByteArray sheet;
        QByteArray fileName;
        bool cp932;
    };
    // Of the three 0x5C bytes in the code page 932 name only the middle one is a real backslash;
    // the other two are second halves of 表 and ソ. A parser treating each 0x5C as a character would
    // break the name.
    const Case cases[] = {
        {"UTF-16LE", le, QString::fromUtf8("表\\ソ.wav").toUtf8(), false},
        {"UTF-16BE", be, QString::fromUtf8("表\\ソ.wav").toUtf8(), false},
        {"code page 932", cp932::encode(text), "\x95\x5C\x5C\x83\x5C.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueSheet s = parseCueSheet(c.sheet);
        EXPECT_EQ(s.title, QString::fromUtf8("表ソ"));
        ASSERT_EQ(s.files.size(), 1u);
        // Names from UTF-16 sheets come out as UTF-8, while code page 932 names keep the bytes of
        // the sheet. The cp932 flag records which of the two a name is, as the bytes alone do not
        // say.
        EXPECT_EQ(s.files[0].name, c.fileName);
        EXPECT_EQ(s.files[0].cp932, c.cp932);
        EXPECT_EQ(s.files[0].type, Type::Wave);
        ASSERT_EQ(s.tracks.size(), 1u);
        EXPECT_EQ(s.tracks[0].index1.frames, 0);
    }
}

// Files of given byte lengths, in the layout's view; a name not listed is missing.
struct Files {
    std::map<QByteArray, DataFile> files;
    // The returned function keeps a pointer to this object and looks names up when called, so the
    // Files must outlive it and must not be moved in between.
    FileProbe probe() const {
        return [this](const CueSheet::File& f) -> std::optional<DataFile> {
            auto it = files.find(f.name);
            // A file of type Other is reported as missing even if it is listed. That is how the
            // MP3 case below comes to an empty disc.
            if (it == files.end() || f.type == Type::Other)
                return std::nullopt;
            DataFile d = it->second;
            // The byte order comes from the sheet's type word, not from the stored entry. It is
            // set on a copy, so one listed file can be probed under different types.
            d.bigEndian = f.type == Type::Motorola;
            return d;
        };
    }
    // bytes is the length of the samples alone, without the offset before them. A WAV of 300
    // sectors is added as 300 * 2352 with offset 44. Adding a name again replaces its entry.
    void add(const QByteArray& name, qint64 bytes, qint64 offset = 0) {
        files[name] = DataFile{name.toStdString(), offset, bytes, false};
    }
};

// Reduces a layout to each track's start and count in sectors, so that a failed comparison shows
// the whole disc at once. Extents, titles and audio flags are left out and have to be checked
// separately.
std::vector<std::pair<qint64, qint64>> spans(const ImageLayout& l) {
    std::vector<std::pair<qint64, qint64>> out;
    for (const auto& t : l.tracks)
        out.push_back({t.start, t.count});
    return out;
}

using Spans = std::vector<std::pair<qint64, qint64>>;

TEST(ImageLayout, TracksFromOneFileAndFromMany) {
    Files files;
    files.add("disc.bin", 1000 * 2352);
    files.add("01.wav", 300 * 2352, 44);
    files.add("02.wav", 200 * 2352, 44);
    files.add("03.wav", 100 * 2352 + 1000, 44); // a part sector at the end is not a sector
    struct Case {
        const char* name;
        QByteArray sheet;
        Spans tracks;
    };
    // A track runs from its own INDEX 01 to the next track's INDEX 01, so a gap counts to the
    // track before: in "one bin" track 2's gap starts at 300, yet track 1 lasts until 450. Gaps
    // that no file holds lengthen the disc: 300 sectors of 01.wav, 10 of POSTGAP and 150 of PREGAP
    // put track 2 at 460. Before track 1 there is no track to take the gap, so the hidden part is
    // only skipped and the start is 150.
    const Case cases[] = {
        {"one bin",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 00:04:00\nINDEX 01 00:06:00\n",
         {{0, 450}, {450, 550}}},
        {"a file a track",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"03.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         {{0, 300}, {300, 200}, {500, 100}}},
        // Gaps appended to the track before: track 2's INDEX 00 lies in 01.wav.
        {"gaps in the file before",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 00:03:00\n"
         "FILE \"02.wav\" WAVE\nINDEX 01 00:00:00\n",
         {{0, 300}, {300, 200}}},
        // Gaps no file holds: silence before INDEX 01 and after the track.
        {"PREGAP and POSTGAP",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "POSTGAP 00:00:10\nFILE \"02.wav\" WAVE\nTRACK 02 AUDIO\n"
         "PREGAP 00:02:00\nINDEX 01 00:00:00\n",
         {{0, 460}, {460, 200}}},
        {"hidden track before track 1",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\n"
         "INDEX 00 00:00:00\nINDEX 01 00:02:00\n",
         {{150, 850}}},
        // A ripper that writes INDEX 00 for every track, also where there is no gap.
        {"INDEX 00 where INDEX 01 is",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 00:06:00\nINDEX 01 00:06:00\n"
         "TRACK 03 AUDIO\nINDEX 00 00:10:00\nINDEX 01 00:10:00\n",
         {{0, 450}, {450, 300}, {750, 250}}},
        {"INDEX 00 where INDEX 01 is, in a file of its own",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:00\n",
         {{0, 300}, {300, 200}}},
        // A file that no INDEX names carries on the track playing before it.
        {"a file no index names",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"02.wav\" WAVE\n"
         "FILE \"03.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{0, 500}, {500, 100}}},
        {"two files no index names, at the end",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"02.wav\" WAVE\nFILE \"03.wav\" WAVE\n",
         {{0, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageLayout l = layoutImage(parseCueSheet(c.sheet), files.probe());
        EXPECT_EQ(spans(l), c.tracks);
    }
}

TEST(ImageLayout, MissingShortAndDisorderedDataEndTheDisc) {
    Files files;
    // 250 whole sectors: track 2, starting at 150, keeps 100 of them, and track 3 at 5 * 75 = 375
    // lies past the end. The spare 100 bytes are no sector.
    files.add("short.bin", 250 * 2352 + 100); // cut inside track 2
    files.add("01.wav", 300 * 2352, 44);
    files.add("x.mp3", 10000);
    struct Case {
        const char* name;
        QByteArray sheet;
        Spans tracks;
    };
    // Tracks already laid out survive a later fault. An index that goes back, or stands where the
    // track before began, drops its own track, and the earlier one runs on to the end of the file:
    // from 150 to 300 in "index going back", from 0 to 300 in "two tracks at one place".
    const Case cases[] = {
        {"short bin: lengths clamped, tracks past the end left out",
         "FILE \"short.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:02:00\nTRACK 03 AUDIO\nINDEX 01 00:05:00\n",
         {{0, 150}, {150, 100}}},
        {"missing bin", "FILE \"none.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
        {"a missing file ends the disc",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{0, 300}}},
        {"MP3: not CD audio", "FILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
        {"index going back",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:01:00\n",
         {{150, 150}}},
        {"two tracks at one place",
         "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{0, 300}}},
        {"no INDEX 01", "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageLayout l = layoutImage(parseCueSheet(c.sheet), files.probe());
        EXPECT_EQ(spans(l), c.tracks);
        // Right spans alone do not show that the bytes exist, so each extent with a file behind it
        // is checked against that file's end. For 01.wav the limit is 44 + 300 * 2352 = 705644. A
        // negative file index names no file and is passed over.
        for (const auto& e : l.extents)
            if (e.file >= 0) {
                const DataFile& f = l.files[size_t(e.file)];
                EXPECT_LE(e.byteOffset + e.count * e.sectorBytes, f.offset + f.length);
            }
    }
}

TEST(ImageLayout, DataTracksAndTheirSectorSizes) {
    Files files;
    // 100 sectors of 2048 bytes of data, then 200 of audio.
    files.add("mixed.bin", 100 * 2048 + 200 * 2352);
    // Index times count sectors, whatever their size in bytes: 00:01:25 is 75 + 25 = 100 sectors
    // into the file.
    const ImageLayout l = layoutImage(
        parseCueSheet("FILE \"mixed.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
                      "TRACK 02 AUDIO\nINDEX 01 00:01:25\n"),
        files.probe());
    ASSERT_EQ(spans(l), (Spans{{0, 100}, {100, 200}}));
    EXPECT_FALSE(l.tracks[0].audio);
    EXPECT_TRUE(l.tracks[1].audio);
    // The sector size changes between the tracks, so one extent cannot cover both although they
    // lie next to each other in one file.
    ASSERT_EQ(l.extents.size(), 2u);
    EXPECT_FALSE(l.extents[0].audio);
    // The audio begins after 100 sectors of 2048 bytes, at byte 204800. Reckoning with 2352 would
    // give 235200 and start inside the music.
    EXPECT_EQ(l.extents[1].byteOffset, 100 * 2048);
}

TEST(ImageLayout, MoreThanNinetyNineTracksKeepTheFirstNinetyNine) {
    Files files;
    files.add("many.bin", 101 * 75 * 2352);
    QByteArray sheet = "FILE \"many.bin\" BINARY\n";
    // Each track lasts one second, or 75 sectors. Track 61 begins at second 60, written 01:00:00,
    // hence the division and remainder by 60. The padding to two digits does not shorten 100 and
    // 101.
    for (int t = 1; t <= 101; ++t)
        sheet += QString("TRACK %1 AUDIO\nINDEX 01 %2:%3:00\n")
                     .arg(t, 2, 10, QChar('0'))
                     .arg((t - 1) / 60, 2, 10, QChar('0'))
                     .arg((t - 1) % 60, 2, 10, QChar('0'))
                     .toUtf8();
    const ImageLayout l = layoutImage(parseCueSheet(sheet), files.probe());
    ASSERT_EQ(l.tracks.size(), 99u);
    EXPECT_EQ(l.tracks[98].start, 98 * 75);
    // Track 100 is left out but still marks the end of track 99. If it were dropped before the
    // lengths are worked out, track 99 would swallow the rest and count 3 * 75 = 225.
    EXPECT_EQ(l.tracks[98].count, 75); // ends where track 100 began
}

TEST(ImageLayout, TitlesAndPerformers) {
    Files files;
    files.add("a.bin", 300 * 2352);
    const ImageLayout l = layoutImage(
        parseCueSheet("PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"a.bin\" BINARY\nTRACK 01 "
                      "AUDIO\nTITLE \"One\"\n"
                      "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"Two\"\nPERFORMER \"Guest\"\n"
                      "INDEX 01 00:02:00\n"),
        files.probe());
    ASSERT_EQ(l.tracks.size(), 2u);
    EXPECT_EQ(l.tracks[0].title, "One");
    // Track 1 names no performer and takes the disc's. The lines before the first TRACK describe
    // the disc, those after a TRACK only that track, so "Guest" must not change l.performer.
    EXPECT_EQ(l.tracks[0].performer, "Band");
    EXPECT_EQ(l.tracks[1].title, "Two");
    EXPECT_EQ(l.tracks[1].performer, "Guest");
    EXPECT_EQ(l.title, "Live");
    EXPECT_EQ(l.performer, "Band");
}

// Any disc written out as a sheet lays out again as the same disc.
TEST(ImageLayout, RoundTripOfGeneratedSheets) {
    // Writes a sector count as a sheet's time, 4500 sectors to the minute. 4660 gives 4660 / 4500
    // = 1, 62 % 60 = 2 and 4660 % 75 = 10: 01:02:10. The longest file made below stays under five
    // minutes, so two digits are enough.
    auto time = [](qint64 s) {
        return QString("%1:%2:%3")
            .arg(s / 4500, 2, 10, QChar('0'))
            .arg(s / 75 % 60, 2, 10, QChar('0'))
            .arg(s % 75, 2, 10, QChar('0'))
            .toUtf8();
    };
    // The fixed seed makes the same 300 sheets on every run, so a failure can be repeated.
    QRandomGenerator rng(12);
    for (int round = 0; round < 300; ++round) {
        const QByteArray nl = rng.bounded(2) ? "\r\n" : "\n";
        QByteArray sheet;
        Files disk;
        std::vector<qint64> starts;
        std::vector<bool> audio;
        // fileStart is where the current file begins on the disc, at is the place inside that
        // file. Sheets are written in the second, expected starts in the sum of both.
        qint64 fileStart = 0;
        for (int f = 0, files = rng.bounded(1, 4); f < files; ++f) {
            const QByteArray name = "file " + QByteArray::number(f) + ".bin";
            sheet += "FILE \"" + name + "\" BINARY" + nl;
            qint64 at = 0;
            // The upper bound of bounded() is not included: one to four tracks a file and one to
            // three files, so at most 12 tracks, far from the limit of 99.
            for (int k = 0, tracks = rng.bounded(1, 5); k < tracks; ++k) {
                const bool data = rng.bounded(4) == 0;
                const int gap = rng.bounded(3) == 0 ? rng.bounded(1, 200) : 0;
                // Track numbers go on across files, as starts holds the tracks of the whole disc
                // so far.
                sheet += "  TRACK " + QByteArray::number(int(starts.size()) + 1) +
                         (data ? " MODE1/2352" : " AUDIO") + nl;
                // INDEX 00 is written only for a real gap. For the first track of a later file the
                // gap lies in the new file but still counts to the last track of the file before,
                // as the expected spans below have it.
                if (gap)
                    sheet += "    INDEX 00 " + time(at) + nl;
                sheet += "    INDEX 01 " + time(at + gap) + nl;
                starts.push_back(fileStart + at + gap);
                audio.push_back(!data);
                // At least one sector follows each INDEX 01, so no track is empty and none would
                // be left out of the layout.
                at += gap + rng.bounded(1, 5000);
            }
            // Data tracks are written as MODE1/2352, so every sector of the file has the same size
            // and the length is a plain product.
            disk.add(name, at * 2352);
            fileStart += at;
        }
        Spans expected;
        // Each track ends where the next one starts, the last where the disc does. Starts 10 and
        // 500 on a disc of 900 sectors give {10, 490} and {500, 400}.
        for (size_t i = 0; i < starts.size(); ++i)
            expected.push_back(
                {starts[i], (i + 1 < starts.size() ? starts[i + 1] : fileStart) - starts[i]});
        const ImageLayout l = layoutImage(parseCueSheet(sheet), disk.probe());
        // Has to be an ASSERT: the loop below indexes l.tracks by the expected count and would
        // read past its end if tracks were missing.
        ASSERT_EQ(spans(l), expected) << sheet.constData();
        for (size_t i = 0; i < audio.size(); ++i)
            EXPECT_EQ(l.tracks[i].audio, audio[i]);
    }
}

// A WAV file's chunks before its samples (a LIST of tags, a fact chunk, a tool's own) are
// passed over by their sizes, an odd size with the pad byte behind it.
TEST(DataFiles, WaveChunksBeforeTheSamplesArePassedOverWithTheirPadBytes) {
    // Lowest byte first, as RIFF stores its sizes; each char() keeps only the low eight bits of
    // the shifted value. 0x12345678 becomes 78 56 34 12.
    auto le32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto chunk = [&](const char* id, const QByteArray& body) {
        // The size field counts the body only. "abc" is stored with size 3 but takes 12 bytes: 8
        // of header, 3 of body and 1 of padding.
        QByteArray c = id + le32(quint32(body.size())) + body;
        if (body.size() % 2)
            c += '\0';
        return c;
    };
    const QByteArray fmt = chunk("fmt ", QByteArray::fromHex("0100020044AC000010B102000400"
                                                             "1000"));
    const QByteArray samples(10 * 2352, '\x11');
    // The LIST in "an odd chunk" has a body of 4 + 8 + 5 = 17 bytes, so its pad byte lies behind
    // the whole chunk. In the last case the pad byte is 0x01 in place of zero: it has to be
    // skipped because the size is odd, not because it looks empty, or the next chunk would be read
    // one byte off.
    const struct {
        const char* what;
        QByteArray before;       // chunks between fmt and data
        bool unfinished = false; // the data chunk's size left 0 by a recording never finalised
    } cases[] = {
        {"none", {}},
        {"unfinished", chunk("LIST", "abc"), true},
        {"an even chunk", chunk("LIST", "INFO" + chunk("ISFT", "abcd"))},
        {"an odd chunk", chunk("LIST", "INFO" + ("INAM" + le32(5) + "abcde"))},
        {"two odd chunks", chunk("fact", "abc") + chunk("junk", QByteArray(7, 'j'))},
        {"an odd chunk whose pad byte looks like a size",
         chunk("junk", QByteArray(1, 'j')).chopped(1) + '\x01' + chunk("LIST", "ab")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray body = "WAVE" + fmt + c.before + chunk("data", samples);
        // The data chunk's size field is the four bytes right before the samples. Counting back
        // from the end works because the samples' length, 23520, is even and chunk() adds no pad
        // byte behind them.
        if (c.unfinished)
            body.replace(body.size() - samples.size() - 4, 4, le32(0));
        // Every case writes the same name anew, as opening for writing only empties the file. It
        // must be closed before the probe, or the bytes may still sit in the buffer.
        QFile f(dir.filePath("01.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF" + le32(quint32(body.size())) + body);
        f.close();
        const auto data = probeDataFile(QFile::encodeName(dir.path()).toStdString(),
                                        CueSheet::File{"01.wav", Type::Wave, false});
        ASSERT_TRUE(data.has_value());
        // 12 bytes of RIFF header, the 24 of fmt, the extra chunks with their padding, then the
        // 8-byte header of data. With no extra chunks that is 44; the odd LIST adds 8 + 17 + 1 =
        // 26 and makes it 70.
        EXPECT_EQ(data->offset, 12 + fmt.size() + c.before.size() + 8);
        // Holds for the unfinished file too: a size of 0 there must be taken as "up to the end of
        // the file", not as no samples.
        EXPECT_EQ(data->length, samples.size());
    }
}

// A FLAC stream written to a pipe, whose header cannot say how many samples it holds: its
// length is where its last frame ends, read from that frame's header (fixed or variable
// blocking, every block-size code, the rates a header may give) and proved by its CRC-16.
namespace flac {

// The check byte that ends a frame's header: polynomial 0x07, starting from 0, highest bit first.
// The single byte 0x01 is shifted up to 0x80 and then out, which leaves 0x07.
quint8 crc8(const QByteArray& b) {
    quint8 crc = 0;
    for (char ch : b) {
        crc ^= quint8(ch);
        for (int i = 0; i < 8; ++i)
            crc = quint8(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The check over a whole frame, polynomial 0x8005, starting from 0. Each byte enters at the upper
// half, so the single byte 0x01 starts as 0x0100 and ends as 0x8005.
quint16 crc16(const QByteArray& b) {
    quint16 crc = 0;
    for (char ch : b) {
        crc ^= quint16(quint8(ch) << 8);
        for (int i = 0; i < 8; ++i)
            crc = quint16(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A number as a frame header codes it: as UTF-8 codes a character.
QByteArray utf8Number(quint64 v) {
    if (v < 0x80)
        return QByteArray(1, char(v));
    int len = 2;
    // len bytes carry 5 * len + 1 bits: 11 in two bytes, 16 in three, 21 in four, 26 in five. So
    // 300 takes two, 4000 three, 65536 four and 3000000 five. The form goes on to seven bytes,
    // longer than UTF-8 itself allows, for the large sample numbers of variable blocking.
    while (len < 7 && v >= (quint64(1) << (5 * len + 1)))
        ++len;
    QByteArray out(len, '\0');
    // Fills from the back, six bits a byte, and leaves in v the bits for the first byte, whose
    // leading ones tell the length. 300 gives 0x80 | 44 = AC, then v = 4 and C0 | 4 = C4: the
    // bytes C4 AC.
    for (int i = len - 1; i > 0; --i, v >>= 6)
        out[i] = char(0x80 | (v & 0x3F));
    out[0] = char((0xFF00 >> len) | v);
    return out;
}

// block and rate matter only for the codes that store a value in the header; with other codes they
// are set to 0 and not written.
struct Frame {
    bool variable;
    quint64 number; // the frame's number (fixed blocking) or its first sample (variable)
    int blockCode;
    int block; // for codes 6 and 7
    int rateCode;
    int rate; // for codes 12 to 14, in the code's unit
};

QByteArray frame(const Frame& f) {
    QByteArray h;
    h += char(0xFF);
    h += char(0xF8 | (f.variable ? 1 : 0));
    // Two four-bit codes share the byte, block size above and rate below: 12 and 9 make 0xC9.
    h += char(f.blockCode << 4 | f.rateCode);
    h += char(0x18); // two channels, 16 bits
    h += utf8Number(f.number);
    // The header stores the block size less one, so that two bytes can also say 65536. A block of
    // 100 is written as 99, one of 1000 as 999, the bytes 03 E7, high byte first.
    if (f.blockCode == 6)
        h += char(f.block - 1);
    if (f.blockCode == 7)
        h += char((f.block - 1) >> 8), h += char(f.block - 1);
    if (f.rateCode == 12)
        h += char(f.rate);
    // High byte first here as well, but the rate is stored as it is: 44100 becomes AC 44.
    if (f.rateCode == 13 || f.rateCode == 14)
        h += char(f.rate >> 8), h += char(f.rate);
    // Must follow the number and the optional size and rate bytes, because the header's check
    // covers them all. The CRC-16 further down in turn covers this byte and the subframes.
    h += char(crc8(h));
    h += QByteArray(37, '\x15'); // the subframes: never looked into
    const quint16 crc = crc16(h);
    return h + char(crc >> 8) + char(crc);
}

// "fLaC" and a STREAMINFO of 44.1 kHz stereo 16-bit, blocks of 4096, no sample count.
QByteArray head() {
    QByteArray info = QByteArray::fromHex("10001000"
                                          "000000"
                                          "000000");
    info += QByteArray::fromHex("0AC442F0"
                                "00000000"); // 44100, 2 channels, 16 bits, 0 samples
    info += QByteArray(16, '\0');            // MD5
    // The length given in the block header, 0x22, has to match info: 10 + 8 + 16 = 34 bytes. If a
    // field is added or shortened, the frames no longer begin where a reader looks for them.
    return "fLaC" + QByteArray::fromHex("80000022") + info;
}

} // namespace flac

TEST(DataFiles, AFlacStreamWithoutItsLengthEndsWhereItsLastFrameDoes) {
    using flac::Frame;
    const qint64 b = 4096; // the stream's block
    // Only the last frame decides the length. With fixed blocking its number is multiplied by the
    // stream's block, not by its own shorter one: frame 300 with 1000 samples ends at 300 * 4096 +
    // 1000 = 1229800. With variable blocking the number is already a sample: 4000 + 50 = 4050. The
    // frames need not follow on from each other, so large numbers are tested without writing long
    // files.
    const struct {
        const char* what;
        std::vector<Frame> frames;
        qint64 samples; // -1: not CD audio
    } cases[] = {
        {"fixed, block from the next byte",
         {{false, 0, 12, 0, 9, 0}, {false, 1, 6, 100, 9, 0}},
         b + 100},
        {"fixed, block from the next two bytes",
         {{false, 0, 12, 0, 9, 0}, {false, 1, 7, 1000, 9, 0}},
         b + 1000},
        {"fixed, 192", {{false, 0, 12, 0, 9, 0}, {false, 1, 1, 0, 9, 0}}, b + 192},
        {"fixed, 576 times 2", {{false, 0, 12, 0, 9, 0}, {false, 1, 3, 0, 9, 0}}, b + 1152},
        {"fixed, 576 times 8", {{false, 0, 12, 0, 9, 0}, {false, 1, 5, 0, 9, 0}}, b + 4608},
        {"fixed, 256", {{false, 0, 12, 0, 9, 0}, {false, 1, 8, 0, 9, 0}}, b + 256},
        {"fixed, 32768", {{false, 0, 12, 0, 9, 0}, {false, 1, 15, 0, 9, 0}}, b + 32768},
        {"fixed, a frame number of two bytes",
         {{false, 0, 12, 0, 9, 0}, {false, 299, 12, 0, 9, 0}, {false, 300, 7, 1000, 9, 0}},
         300 * b + 1000},
        {"fixed, a frame number of three bytes",
         {{false, 0, 12, 0, 9, 0}, {false, 4000, 12, 0, 9, 0}},
         4001 * b},
        {"rate from the stream header", {{false, 0, 12, 0, 0, 0}, {false, 1, 6, 10, 0, 0}}, b + 10},
        {"rate in Hz", {{false, 0, 12, 0, 13, 44100}, {false, 1, 6, 10, 13, 44100}}, b + 10},
        {"rate in tens of Hz", {{false, 0, 12, 0, 14, 4410}, {false, 1, 6, 10, 14, 4410}}, b + 10},
        {"variable, small sample numbers",
         {{true, 0, 7, 4000, 9, 0}, {true, 4000, 6, 50, 9, 0}},
         4050},
        {"variable, a sample number of four bytes",
         {{true, 0, 7, 65536, 9, 0}, {true, 65536, 7, 4660, 9, 0}},
         65536 + 4660},
        {"variable, a sample number of five bytes",
         {{true, 0, 7, 100, 9, 0}, {true, 3000000, 7, 700, 9, 0}},
         3000700},
        // Frames at another rate are not of a CD audio stream: nothing proves where it ends.
        {"48 kHz frames", {{false, 0, 12, 0, 13, 48000}, {false, 1, 6, 10, 13, 48000}}, -1},
        {"rate in kHz (44 kHz)", {{false, 0, 12, 0, 12, 44}, {false, 1, 6, 10, 12, 44}}, -1},
        {"22.05 kHz by its code", {{false, 0, 12, 0, 8, 0}, {false, 1, 6, 10, 8, 0}}, -1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = flac::head();
        for (const Frame& f : c.frames)
            bytes += flac::frame(f);
        QFile f(dir.filePath("01.flac"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // The type passed is Wave although the file is FLAC, so data->flac below cannot have been
        // taken from the sheet's type word.
        const auto data = probeDataFile(QFile::encodeName(dir.path()).toStdString(),
                                        CueSheet::File{"01.flac", Type::Wave, false});
        // Where the rate is not that of a CD the probe must give no value, the same answer as for
        // a missing file, rather than a guessed length.
        if (c.samples < 0) {
            EXPECT_FALSE(data.has_value());
            continue;
        }
        ASSERT_TRUE(data.has_value());
        EXPECT_TRUE(data->flac);
        // The length is that of the decoded sound in bytes, not of the file: two channels of two
        // bytes each make 4 a sample, so 4096 + 100 samples give 16784.
        EXPECT_EQ(data->length, c.samples * 4);
    }
}

} // namespace
