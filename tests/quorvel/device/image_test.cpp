// Disc images made like real ones, on the device and under the window model, playing to
// the test run's null sink; what reaches the sink is recorded from its monitor.
#include "audioreader.h"
#include "cp932.h"
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "rips.h"
#include "scripteddevice.h"
#include "sectorsource.h"
#include "tracklengths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

// Generates disc images in many forms, as raw, WAV and FLAC files with differing sheets, and
// checks them at three levels. The layout and reader are compared sample by sample with the tones
// written into the tracks; the device is asked for track lengths, titles and play to the end; and
// the form is driven by clicks and status ticks while images are switched, damaged or removed.
// Lengths are in sectors of 2352 bytes, 75 to a second. Play runs in real time, so those tests
// wait with a deadline and poll or tick the device themselves to have its state brought up to
// date.
constexpr int kDeadline = 20000;
using discimage::Track;

// Takes the path as bytes and opens it with fopen, so a name that is not valid UTF-8 reaches the
// disk unchanged. A failed open writes nothing and reports nothing; it shows only when the image
// is opened later.
void writeBytes(const QByteArray& path, const QByteArray& data) {
    if (std::FILE* f = std::fopen(path.constData(), "wb")) {
        std::fwrite(data.constData(), 1, size_t(data.size()), f);
        std::fclose(f);
    }
}

// The first sample of every sector of a track, as the reader hands it out.
bool readsTheTone(const QString& cue, int track, int toneOf) {
    // The image is opened anew here, apart from any device, so this checks the layout and the
    // reader alone.
    const auto layout =
        std::make_shared<ImageLayout>(openImage(QFile::encodeName(cue).toStdString()));
    // Tracks count from 1; one beyond the end of the disc gives false instead of an index out of
    // range.
    if (track > int(layout->tracks.size()))
        return false;
    const ImageLayout::Track& t = layout->tracks[size_t(track - 1)];
    ImageReader reader(layout);
    QByteArray sectors(int(t.count) * 2352, '\0');
    if (!reader.read(t.start, int(t.count), sectors.data()))
        return false;
    // A sector holds 588 stereo samples of 4 bytes, and i starts at 0 for each track, as the
    // written tone does. Both channels must carry the same value: for i = 588 and c = 1 the byte
    // offset is 2354, the right sample at the start of the second sector.
    for (qint64 i = 0; i < t.count * 588; ++i)
        for (int c = 0; c < 2; ++c)
            if (qFromLittleEndian<qint16>(sectors.constData() + i * 4 + c * 2) !=
                discimage::sample(toneOf, i))
                return false;
    return true;
}

struct Images : ::testing::Test {
    QTemporaryDir tmp;
    LibcdioDevice dev;
    QString dir() const { return tmp.path(); }
};

TEST_F(Images, SheetsNamingTheirFilesAsTheyLike) {
    discimage::Options other;
    other.binName = "Track Image 01.bin";
    const QString named = discimage::writeImage(dir(), "album", {{150}, {75}, {113}}, other);
    discimage::Options japanese;
    japanese.binName = QString::fromUtf8("青い空 (ライブ).bin");
    const QString utf8 = discimage::writeImage(dir(), "live", {{150}, {75}, {113}}, japanese);
    discimage::Options waves;
    waves.wavePerTrack = true;
    waves.eol = "\r\n";
    const QString perTrack = discimage::writeImage(dir(), "rip", {{150}, {75}, {113}}, waves);

    // A sheet written on Japanese Windows: code page 932 names, the files under those
    // bytes, or under UTF-8 names after copying.
    const QByteArray song = cp932::encode(QString::fromUtf8("曲 01.bin"));
    const QByteArray sheet = "FILE \"" + song +
                             "\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                             "    INDEX 01 00:00:00\r\n";
    QDir().mkpath(dir() + "/raw");
    QDir().mkpath(dir() + "/copied");
    QFile bin(dir() + "/Track Image 01.bin");
    bin.open(QIODevice::ReadOnly);
    // The first 150 sectors of the album image are its track 1, so the one-track sheets below must
    // give tone 1. Their sheet states no end, so the length of 150 has to come from the file's
    // size.
    const QByteArray tones = bin.read(150 * 2352);
    // The folder is turned into bytes first, so that the raw code page 932 name can be appended
    // without passing through a QString.
    const QByteArray dirBytes = QFile::encodeName(dir());
    writeBytes(dirBytes + "/raw/" + song, tones);
    writeBytes(dirBytes + "/raw/s.cue", sheet);
    writeBytes(dirBytes + "/copied/" + QString::fromUtf8("曲 01.bin").toUtf8(), tones);
    writeBytes(dirBytes + "/copied/s.cue", sheet);

    struct Case {
        const char* name;
        QString cue;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {"another bin", named, {150, 75, 113}},
        {"Japanese name with spaces", utf8, {150, 75, 113}},
        {"one WAV a track, CR LF", perTrack, {150, 75, 113}},
        {"code page 932 name, bytes on disk", dir() + "/raw/s.cue", {150}},
        {"code page 932 name, UTF-8 on disk", dir() + "/copied/s.cue", {150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool opened = dev.open(c.cue);
        EXPECT_EQ(opened, !c.lengths.empty());
        EXPECT_EQ(lengths(dev), c.lengths);
    }
    // Track 2 begins in a WAV file of its own, so this holds only if that file's header is left
    // out of the sound.
    EXPECT_TRUE(readsTheTone(perTrack, 2, 2));
    // In the shared file track 3 begins after 150 + 75 sectors, at byte 529200.
    EXPECT_TRUE(readsTheTone(named, 3, 3));
    EXPECT_TRUE(readsTheTone(dir() + "/raw/s.cue", 1, 1));
    // A .bin given for a sheet of the same name opens through that sheet.
    discimage::write(dir(), "plain", {100, 50});
    EXPECT_TRUE(dev.open(dir() + "/plain.bin"));
    EXPECT_EQ(lengths(dev), (std::vector<int>{100, 50}));
}

// Each opens with its three tracks, every sample of each the track's own.
TEST_F(Images, SheetsAsUsersHaveThem) {
    int n = 0;
    for (const Rip& rip : ripsAsUsersHaveThem()) {
        SCOPED_TRACE(rip.name);
        // Each rip gets a numbered folder, so files of the same name from different rips cannot
        // mix.
        const QString folder = dir() + "/" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString cue = rip.make(folder);
        ASSERT_FALSE(cue.isEmpty());
        EXPECT_TRUE(dev.open(cue));
        EXPECT_EQ(lengths(dev), (std::vector<int>{150, 75, 113}));
        for (int t = 3; t >= 1; --t) // backwards: a FLAC of the disc seeks
            EXPECT_TRUE(readsTheTone(cue, t, t)) << "track " << t;
    }
}

// Of a WAV never finalised or a FLAC that does not say its length, what is there is the
// track; anything else that cannot be read still ends the disc where it begins.
TEST_F(Images, UnfinishedFilesHoldWhatIsThere) {
    discimage::Options o;
    o.wavePerTrack = true;
    o.audio = discimage::Audio::UnfinishedWave;
    const QString cue = discimage::writeImage(dir(), "rec", {{150}, {75}, {113}}, o);
    // After the 44-byte header there are 40 whole sectors and 7 bytes over; the 7 bytes do not
    // make a sector, so the track is 40 long. Track 3 has its own file and must keep both its
    // length and its tone.
    QFile(dir() + "/02.wav").resize(44 + 40 * 2352 + 7); // cut while recording
    ASSERT_TRUE(dev.open(cue));
    EXPECT_EQ(lengths(dev), (std::vector<int>{150, 40, 113}));
    EXPECT_TRUE(readsTheTone(cue, 3, 3));
    QFile(dir() + "/02.wav").resize(44); // a header and nothing more: the disc ends there
    ASSERT_TRUE(dev.open(cue));
    // The third file is still whole, but a track without any sound ends the disc before it, so
    // only the first is listed.
    EXPECT_EQ(lengths(dev), (std::vector<int>{150}));

    ASSERT_TRUE(discimage::toFlac(dir() + "/01.wav", dir() + "/piped.flac", true));
    QFile flac(dir() + "/piped.flac");
    ASSERT_TRUE(flac.open(QIODevice::ReadOnly));
    // In these 26 bytes the total sample count is the low half of byte 21 and bytes 22 to 25, and
    // zero means unknown. The check makes sure that the length found below cannot come from the
    // header.
    const QByteArray head = flac.read(26);
    ASSERT_TRUE((head[21] & 0x0F) == 0 && head.mid(22, 4) == QByteArray(4, '\0'))
        << "the fixture's header gives its samples";
    flac.close();
    writeBytes(QFile::encodeName(dir()) + "/piped.cue",
               "FILE \"piped.flac\" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(dev.open(dir() + "/piped.cue"));
    EXPECT_EQ(lengths(dev), (std::vector<int>{150}));
    EXPECT_TRUE(readsTheTone(dir() + "/piped.cue", 1, 1));
    flac.resize(flac.size() - 3000); // cut inside its last frame: the frames before it stay
    ASSERT_TRUE(dev.open(dir() + "/piped.cue"));
    // How many sectors survive depends on where the encoder's frames fall, so only a range is
    // checked. With no track at all, at() throws and the test fails.
    const int cut = lengths(dev).at(0);
    EXPECT_LT(cut, 150);
    EXPECT_GT(cut, 100);
}

// What the output takes from the read-ahead ring is the runs' sectors in order, byte for
// byte, across many turns of the ring and a data track left out, whatever the read sizes.
TEST_F(Images, TheRingHandsOutTheRunsInOrder) {
    const QString cue = discimage::writeImage(dir(), "ring", {{301}, {40, true}, {467}, {13}});
    auto layout = std::make_shared<const ImageLayout>(openImage(cue.toStdString()));
    ASSERT_EQ(layout->tracks.size(), 4u);
    const auto& t = layout->tracks;
    // Track 2 is data and is left out; tracks 3 and 4 adjoin and form a single run. That makes 301
    // + 480 = 781 sectors, or 1836912 bytes, to come out in order.
    const std::vector<SectorSource::Run> runs{{t[0].start, t[0].count},
                                              {t[2].start, t[2].count + t[3].count}};
    QByteArray expected;
    // The expected bytes come from a reader of their own, since the source takes over the one it
    // is given.
    ImageReader direct(layout);
    for (const auto& r : runs) {
        QByteArray part(int(r.count * AudioReader::kSectorBytes), '\0');
        ASSERT_TRUE(direct.read(r.start, int(r.count), part.data()));
        expected += part;
    }

    SectorSource source(std::make_unique<ImageReader>(layout), runs);
    source.prefill();
    // The fixed seed gives the same sequence of read sizes in each run, so a failure can be
    // repeated.
    QRandomGenerator rng(7);
    QByteArray got;
    QByteArray buffer(20000, '\0');
    while (!source.exhausted()) {
        // Sizes run from 1 to 19999 bytes, so reads can end inside a sector or even inside a
        // sample. A result of 0 is allowed and the loop goes on; a negative one ends the test.
        const qint64 n = source.take(buffer.data(), rng.bounded(1, int(buffer.size())), 10);
        ASSERT_GE(n, 0);
        got.append(buffer.constData(), n);
    }
    EXPECT_EQ(got.size(), expected.size());
    // Compared as a plain truth value, so a mismatch does not print both buffers of nearly two
    // megabytes.
    EXPECT_TRUE(got == expected);
}

TEST_F(Images, BigEndianSamplesReadAsTheLittleEndianOnes) {
    discimage::Options motorola;
    motorola.motorola = true;
    const QString be = discimage::writeImage(dir(), "be", {{80}, {60}}, motorola);
    ASSERT_TRUE(dev.open(be));
    EXPECT_EQ(lengths(dev), (std::vector<int>{80, 60}));
    // The comparison reads samples as little-endian, so it holds only if the reader has swapped
    // the bytes: a sample stored as 12 34 must come out as 34 12.
    EXPECT_TRUE(readsTheTone(be, 1, 1));
    EXPECT_TRUE(readsTheTone(be, 2, 2));
}

TEST_F(Images, DamagedShortAndOverfullImages) {
    discimage::write(dir(), "short", {150, 150, 150});
    // Track 1 keeps its 150 sectors and track 2 the 100 whole ones left to it; the 1000 odd bytes
    // are dropped. Track 3 would begin at sector 300, past the end, so it is not listed.
    QFile(dir() + "/short.bin").resize(250 * 2352 + 1000); // cut inside track 2
    discimage::write(dir(), "nobin", {75});
    QFile::remove(dir() + "/nobin.bin");
    discimage::write(dir(), "many", std::vector<int>(101, 10));
    QFile flac(dir() + "/flac.cue");
    flac.open(QIODevice::WriteOnly);
    flac.write("FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    flac.close();
    QFile fake(dir() + "/01.flac");
    fake.open(QIODevice::WriteOnly);
    // The length is given because the bytes include zeros, at which a plain string would end. Only
    // the opening marks are FLAC; the rest is filler that cannot be decoded.
    fake.write("fLaC\0\0\0\x22", 8);
    fake.write(QByteArray(100000, '\x11'));
    fake.close();
    // Audio in another form: its header is no sound, nor are its samples CD audio.
    discimage::Options waves;
    waves.wavePerTrack = true;
    discimage::writeImage(dir(), "44k", {{75}}, waves);
    QFile wav(dir() + "/01.wav");
    ASSERT_TRUE(wav.open(QIODevice::ReadWrite));
    QByteArray header = wav.read(44);
    // Bytes 24 to 27 of the WAV header hold the sample rate. The samples stay as they were, so the
    // declared rate alone must keep the file out.
    qToLittleEndian<quint32>(48000, header.data() + 24);
    // Reading moved the position to 44; without going back, the header would overwrite the first
    // samples.
    wav.seek(0);
    wav.write(header);
    wav.close();
    writeBytes(QFile::encodeName(dir()) + "/48k.cue",
               "FILE \"01.wav\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    writeBytes(QFile::encodeName(dir()) + "/48k-untyped.cue",
               "FILE \"01.wav\"\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    struct Case {
        const char* name;
        QString cue;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {"short bin: clamped to the data there", dir() + "/short.cue", {150, 100}},
        {"missing bin", dir() + "/nobin.cue", {}},
        {"101 tracks: the first 99", dir() + "/many.cue", std::vector<int>(99, 10)},
        {"FLAC named WAVE", dir() + "/flac.cue", {}},
        {"a directory", dir(), {}},
        {"a 48 kHz WAV named BINARY", dir() + "/48k.cue", {}},
        {"a 48 kHz WAV without a type", dir() + "/48k-untyped.cue", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.open(c.cue);
        // The device is reused from case to case, so an image that fails to open must also clear
        // the tracks of the one before it.
        EXPECT_EQ(lengths(dev), c.lengths);
    }
    // The short image plays to where its data ends, then stops.
    ASSERT_TRUE(dev.open(dir() + "/short.cue"));
    dev.play(2);
    EXPECT_EQ(dev.state(), CdDevice::State::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dev.poll(), dev.state() == CdDevice::State::Stopped; },
                                kDeadline));
    EXPECT_EQ(dev.position().track, 2);
}

// Rips kept as FLAC with their sheets' WAVE lines: decoded, sample for sample.
TEST_F(Images, FlacFilesNamedWaveAreDecoded) {
    discimage::Options waves;
    waves.wavePerTrack = true;
    discimage::writeImage(dir(), "rip", {{150}, {75}, {113}}, waves);
    discimage::write(dir(), "whole", {150, 75, 113});
    // The .bin has no header, so its format must be spelled out to the encoder, while a WAV
    // describes itself. The call waits for the pipeline and gives true only for exit code 0.
    auto encode = [this](const QString& from, const QString& to, bool raw) {
        const QString parse = raw ? "rawaudioparse format=pcm pcm-format=s16le sample-rate=44100 "
                                    "num-channels=2"
                                  : "wavparse";
        return QProcess::execute(
                   "sh", {"-c", QString("gst-launch-1.0 -q filesrc location='%1' ! "
                                        "%2 ! flacenc ! filesink location='%3'")
                                    .arg(dir() + "/" + from, parse, dir() + "/" + to)}) == 0;
    };
    QByteArray perTrack, whole = "FILE \"whole.flac\" WAVE\n";
    for (int t = 1; t <= 3; ++t) {
        const QString n = QString("%1").arg(t, 2, 10, QChar('0'));
        ASSERT_TRUE(encode(n + ".wav", n + ".flac", false));
        perTrack += "FILE \"" + n.toUtf8() + ".flac\" WAVE\n  TRACK " + n.toUtf8() +
                    " AUDIO\n    INDEX 01 00:00:00\n";
    }
    ASSERT_TRUE(encode("whole.bin", "whole.flac", true));
    // In the single file the tracks start at sectors 150 and 225, which the sheet writes as
    // 00:02:00 and 00:03:00.
    whole += "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
             "  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n";
    writeBytes(QFile::encodeName(dir()) + "/flacs.cue", perTrack);
    writeBytes(QFile::encodeName(dir()) + "/whole.cue", whole);
    for (const QString& cue : {dir() + "/flacs.cue", dir() + "/whole.cue"}) {
        SCOPED_TRACE(cue.toStdString());
        ASSERT_TRUE(dev.open(cue));
        EXPECT_EQ(lengths(dev), (std::vector<int>{150, 75, 113}));
        EXPECT_TRUE(readsTheTone(cue, 3, 3)); // in the middle of one FLAC: a seek
        EXPECT_TRUE(readsTheTone(cue, 1, 1));
        dev.play(3);
        EXPECT_EQ(dev.state(), CdDevice::State::Playing);
        // Track 3 is 113 sectors, about 1.5 s, so a full second must be heard before the wait for
        // its end begins.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dev.position().seconds >= 1; }, kDeadline));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dev.poll(), dev.state() == CdDevice::State::Stopped; }, kDeadline));
        EXPECT_EQ(dev.position().track, 3);
    }
    // Not CD audio, or not FLAC at all: left out.
    QFile(dir() + "/whole.flac").resize(20);
    // Only 20 bytes of the FLAC remain, so the sheet still names three tracks but there is no
    // sound for any of them, and open must fail.
    EXPECT_FALSE(dev.open(dir() + "/whole.cue"));
}

TEST_F(Images, TitlesAndPerformersFromTheSheet) {
    discimage::Options o;
    o.discPerformer = QString::fromUtf8("楽団");
    const QString cue = discimage::writeImage(
        dir(), "titled", {{75, false, QString::fromUtf8("一曲目")}, {75, false, "Two", "Guest"}},
        o);
    ASSERT_TRUE(dev.open(cue));
    EXPECT_EQ(dev.trackTitle(1), QString::fromUtf8("一曲目"));
    // The first track names no performer of its own and takes the disc's; the second one's own
    // name comes first.
    EXPECT_EQ(dev.trackPerformer(1), QString::fromUtf8("楽団"));
    EXPECT_EQ(dev.trackTitle(2), "Two");
    EXPECT_EQ(dev.trackPerformer(2), "Guest");
    // A track number past the end of the disc gives an empty title.
    EXPECT_EQ(dev.trackTitle(3), "");
}

struct Player : ::testing::Test {
    QTemporaryDir tmp;
    LibcdioDevice dev;
    // The device and the random source are declared before the object built on them, and so
    // outlive it.
    FixedRandom random;
    FormF F{dev, random};
};

TEST_F(Player, PlayAfterStopStartsAtTrackOne) {
    F.Drive1.entries = {discimage::write(tmp.path(), "disc", {150, 300, 150})};
    F.Form_Load();
    F.z_Click(2);
    // Waiting for a full second inside track 2 makes sure there is a position that play after stop
    // could wrongly resume from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (F.M.position() >> 16 & 0xFF) >= 1; }, kDeadline));
    F.M.stopButton();
    EXPECT_EQ(F.Info, "Stop");
    F.M.playButton();
    EXPECT_EQ(F.M.mode(), MciDevice::Playing);
    EXPECT_EQ(int(F.M.position() & 0xFF), 1);
    // Track 2 starts at sector 150, so a value below 75 means within the first second of the disc.
    EXPECT_LT(dev.playedSector(), 75);
}

TEST_F(Player, ASwitchToAShorterDiscShowsOnlyItsTracks) {
    const QString big = discimage::write(tmp.path(), "big", std::vector<int>(25, 75));
    const QString small = discimage::write(tmp.path(), "small", {150, 225, 300});
    F.Drive1.entries = {big, small};
    F.Form_Load();
    F.Toolbar1_ButtonClick(2);
    F.setScrollValue(16);
    // With the scroll value at 16, row i shows track 15 + i, so the tenth row holds the last of
    // the 25 tracks.
    ASSERT_EQ(F.z[1], "[16]00:01");
    ASSERT_EQ(F.z[10], "[25]00:01");
    F.selectDrive(1);
    // The new disc is listed from its first track, although the list was scrolled to 16 before;
    // rows beyond its three tracks must be emptied, not left with the old text.
    EXPECT_EQ(F.z[1], "[01]00:02");
    EXPECT_EQ(F.z[3], "[03]00:04");
    for (int i = 4; i <= 10; ++i)
        EXPECT_EQ(F.z[i], "") << i;
    EXPECT_FALSE(F.x.visible);
    F.M.statusTick(); // starts the new disc
    // Noted after the tick, since the tick itself starts a track; the click on the empty sixth row
    // must leave it unchanged.
    const int started = F.M.lastStarted();
    F.z_Click(6);
    EXPECT_EQ(F.M.lastStarted(), started);
    // Back again: the longer disc pages through all its tracks.
    F.selectDrive(0);
    F.setScrollValue(16);
    EXPECT_EQ(F.z[10], "[25]00:01");
}

// Files deleted (still read through the open handle), emptied, or moved away while the
// image plays: the next status check stops it with "No disk"; put back, Reload finds it.
// Cut short, it is read again as it now is.
TEST_F(Player, AnImageWhoseFilesGoAwayStopsWithNoDisk) {
    struct Case {
        const char* name;
        // Both functions get the path of the .bin; putBack must leave an image with the same two
        // tracks, since the same checks follow in every case.
        std::function<void(const QString&bin)> takeAway, putBack;
    };
    const Case cases[] = {
        {"deleted", [](const QString& bin) { QFile::remove(bin); },
         [](const QString& bin) {
             discimage::write(QFileInfo(bin).path(), "disc", {150, 300});
         }},
        {"emptied", [](const QString& bin) { QFile(bin).resize(0); },
         [](const QString& bin) {
             discimage::write(QFileInfo(bin).path(), "disc", {150, 300});
         }},
        {"moved away", [](const QString& bin) { QFile::rename(bin, bin + ".away"); },
         [](const QString& bin) { QFile::rename(bin + ".away", bin); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cue = discimage::write(tmp.path(), "disc", {150, 300});
        const QString bin = tmp.path() + "/disc.bin";
        F.Drive1.entries = {cue};
        F.Toolbar1_ButtonClick(2);
        F.Form_Load();
        ASSERT_EQ(F.M.mode(), MciDevice::Playing);
        F.z_Click(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (F.M.position() >> 16 & 0xFF) >= 1; }, kDeadline));
        c.takeAway(bin);
        // A single tick has to notice the loss and clear the list; the second one below shows that
        // the message stays and play is not tried again.
        F.M.statusTick();
        EXPECT_EQ(F.Info, "No disk");
        EXPECT_EQ(F.z[1], "");
        EXPECT_EQ(F.M.mode(), MciDevice::NotReady);
        EXPECT_EQ(dev.playedSector(), 0);
        F.M.statusTick();
        EXPECT_EQ(F.Info, "No disk");
        c.putBack(bin);
        F.Toolbar1_ButtonClick(1);
        // Reading the disc again fills the list at once, with 300 sectors shown as 4 s, but play
        // starts only with the next tick.
        EXPECT_EQ(F.z[2], "[02]00:04");
        F.M.statusTick();
        EXPECT_EQ(F.M.mode(), MciDevice::Playing);
        F.Toolbar1_ButtonClick(2);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return (F.M.position() >> 16 & 0xFF) >= 1; }, kDeadline));
    // The loop leaves the last image playing. Cut to 100 sectors, it has 1 s and a third of track
    // 1, shown as 00:01, and nothing of track 2, which began at sector 150.
    QFile(tmp.path() + "/disc.bin").resize(100 * 2352);
    F.M.statusTick();
    EXPECT_EQ(F.z[1], "[01]00:01");
    EXPECT_EQ(F.z[2], "");
}

TEST_F(Player, NoDiskStaysThroughTheStatusEvents) {
    const QString good = discimage::write(tmp.path(), "good", {150});
    const QString data = discimage::writeData(tmp.path(), "data", 150);
    F.Drive1.entries = {good, data};
    F.Form_Load();
    ASSERT_EQ(F.Drive1.current, 0);
    F.selectDrive(1);
    EXPECT_EQ(F.Info, "No disk");
    // Repeated ticks must neither replace the message nor start anything on a disc that holds only
    // data.
    for (int i = 0; i < 3; ++i) {
        F.M.statusTick();
        EXPECT_EQ(F.Info, "No disk");
    }
    F.selectDrive(0);
    // The tick after the switch starts the good disc, and the text then begins with its track
    // number.
    F.M.statusTick();
    EXPECT_TRUE(F.Info.startsWith("[01]")) << F.Info.toStdString();
}

} // namespace
