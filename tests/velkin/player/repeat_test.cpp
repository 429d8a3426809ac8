// velkin's player on repeat, for real, each test on a sound server of its own: passes that join
// without silence, one decoder for many passes, files whose pass lasts almost nothing, and a
// sound server that stops, dies and comes back.
#include "gstplayer.h"
#include "media.h"
#include "mp3gapless.h"
#include "pipewireserver.h"
#include "sinkrecorder.h"
#include "soundserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

constexpr int kDeadline = 30000; // generous: a loaded machine plays late, never wrong

QByteArray be32(quint32 v) {
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray midi(const QByteArray& events) {
    const QByteArray track = events + QByteArray::fromHex("00FF2F00");
    return "MThd" + be32(6) + QByteArray::fromHex("0000000101E0") + "MTrk" +
           be32(quint32(track.size())) + track;
}

// Forty notes at a tempo of one microsecond a quarter note: the whole file lasts 40 us.
QByteArray instantMidi() {
    QByteArray e = QByteArray::fromHex("00FF5103000001");
    for (int i = 0; i < 40; ++i)
        e += QByteArray::fromHex("0090") + char(60 + i % 12) + QByteArray::fromHex("648360") +
             QByteArray::fromHex("80") + char(60 + i % 12) + '\0';
    return midi(e);
}

// A GS reset, a GM reset and a name, no notes: a reset file as MIDI collections carry them.
QByteArray resetMidi() {
    const QByteArray name(160, 'r');
    return midi(QByteArray::fromHex("00F00A4110421240007F0041F7") +
                QByteArray::fromHex("00F0057E7F0901F7") + QByteArray::fromHex("00FF03") +
                char(name.size()) + name);
}

QByteArray wavHeader(quint32 dataBytes) {
    QByteArray w = media::wavFile(0.0);
    const QByteArray size = QByteArray(1, char(dataBytes)) + char(dataBytes >> 8) +
                            char(dataBytes >> 16) + char(dataBytes >> 24);
    w.replace(40, 4, size);
    return w;
}

// Processor time of this process (every thread) so far, in ms.
qint64 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

class Repeat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << "pulseaudio would not start";
        ASSERT_TRUE(dir.isValid());
    }
    // A second of `kind` encoded in the test's folder, or empty where no encoder is installed.
    QString encoded(const char* kind, const QString& name) {
        const QString path = dir.filePath(name);
        return media::encode(kind, path, 1.0) ? path : QString();
    }
    QString put(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    // Counts the pictures shown, by the pass they were shown in.
    static void countPicturesByPass(GstPlayer& player, QMap<int, int>& frames) {
        QObject::connect(&player, &GstPlayer::frameChanged, [&player, &frames] {
            if (!player.frame().isNull())
                ++frames[player.passes()];
        });
    }
    bool playingPast(GstPlayer& p, qint64 ms) {
        return QTest::qWaitFor([&] { return p.playState() == 2 && p.position() > ms; }, kDeadline);
    }

    SoundServer server; // before the player: it names the server the player connects to
    QTemporaryDir dir;
};

// The longest run of silence between the first and the last sound heard, in frames.
qint64 longestSilence(const QByteArray& pcm) {
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qint64 n = pcm.size() / 4;
    qint64 first = -1, last = -1, longest = 0, run = 0;
    for (qint64 i = 0; i < n; ++i)
        if (std::abs(s[2 * i]) > 100) {
            if (first < 0)
                first = i;
            last = i;
        }
    for (qint64 i = first; first >= 0 && i <= last; ++i) {
        run = std::abs(s[2 * i]) > 100 ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Runs of silence longer than 1 ms between the first and the last sound heard.
int silences(const QByteArray& pcm) {
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qint64 n = pcm.size() / 4; // stereo frames
    qint64 first = -1, last = -1;
    for (qint64 i = 0; i < n; ++i)
        if (std::abs(s[2 * i]) > 100) {
            if (first < 0)
                first = i;
            last = i;
        }
    int count = 0;
    qint64 run = 0;
    for (qint64 i = first; first >= 0 && i <= last; ++i) {
        run = std::abs(s[2 * i]) > 100 ? 0 : run + 1;
        count += run == 45;
    }
    return count;
}

// Four seconds of the sink's monitor, once file has looped the given number of passes.
QByteArray recordPasses(GstPlayer& player, const QString& file, int passes) {
    QProcess rec;
    rec.start("parec", {"-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--rate=44100",
                        "--channels=2", "--latency-msec=20"});
    EXPECT_TRUE(rec.waitForStarted(10000));
    player.load(file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.passes() >= passes; }, 4 * kDeadline));
    QByteArray heard;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (heard += rec.readAllStandardOutput()).size() > 44100 * 4 * 4; }, kDeadline));
    player.stop();
    rec.kill();
    rec.waitForFinished(5000);
    return heard;
}

// A WAV of half a second on repeat loops seamlessly: the joins of eight passes heard carry no
// silence (one is let pass, for the sink running dry once on a loaded machine).
TEST_F(Repeat, PassesJoinSampleToSample) {
    const QString wav = put("loop.wav", media::wavFile(0.5, 44100));
    GstPlayer player;
    player.setPlayCount(0);
    const QByteArray heard = recordPasses(player, wav, 4);
    EXPECT_LE(silences(heard), 1) << "silences of over 1 ms in four seconds of a 0.5 s loop";
}

// A MIDI file on repeat is heard in every pass: its parser ends the first pass, and the next
// ones start over with the sink made ready again, not left at its end.
TEST_F(Repeat, AMidiFileIsHeardInEveryPass) {
    const QString mid = put("loop.mid", media::midiFile(0.5));
    GstPlayer player;
    player.setPlayCount(0);
    const QByteArray heard = recordPasses(player, mid, 3);
    const auto* s = reinterpret_cast<const qint16*>(heard.constData());
    const qint64 frames = heard.size() / 4, window = 44100 / 2;
    // Half a second a sign: sound or silence.
    std::string shown;
    for (qint64 from = 0; from + window <= frames; from += window) {
        int peak = 0;
        for (qint64 i = from; i < from + window; ++i)
            peak = std::max(peak, std::abs(int(s[2 * i])));
        shown += peak > 100 ? '#' : '.';
    }
    // The last two seconds, from the third pass on, hold sound in every half second.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "####") << "heard " << shown;
}

// A MIDI file's passes join as its notes do: the next pass's first note follows the last one's
// end with no more silence than a note's own start (the sink is not started afresh), and the
// time shown starts again with each pass.
TEST_F(Repeat, AMidiFilesPassesJoinWithoutSilence) {
    const QString mid = put("join.mid", media::midiFile(0.5));
    GstPlayer player;
    player.setPlayCount(0);
    qint64 longest = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { longest = std::max(longest, player.position()); });
    look.start(5);
    const QByteArray heard = recordPasses(player, mid, 3);
    EXPECT_LT(longestSilence(heard), 44100 * 20 / 1000) << "frames of silence at a join";
    EXPECT_LE(longest, 500) << "ms shown in a pass of 500";
}

// Paused long enough for the sink to let its stream go, a MIDI file several passes into its
// loop shows and goes on from where it stood in its pass, and plays on.
TEST_F(Repeat, AMidiLoopPausedLongGoesOnInItsPass) {
    const QString mid = put("pause.mid", media::midiFile(1.0));
    GstPlayer player;
    player.setPlayCount(0);
    player.load(mid);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player.passes() >= 3 && player.position() > 200 && player.position() < 500; },
        4 * kDeadline));
    player.pause();
    QTest::qWait(200);
    const qint64 at = player.position();
    QTest::qWait(4000); // past the sink's idle bound
    EXPECT_NEAR(player.position(), at, 60) << "ms into the pass, paused at " << at;
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    heard.reset();
    player.play();
    EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
    EXPECT_GE(player.position(), at - 60) << "ms: it went on, not from the start";
    const int passes = player.passes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.passes() >= passes + 2; }, 4 * kDeadline));
    EXPECT_LE(player.position(), 1000);
    EXPECT_EQ(player.playState(), 2);
}

// An MP3 without its LAME tag (as lamemp3enc writes it): the decoder's delay and LAME's are cut
// from every pass, which leaves only the padding of its last frame (under 1152 samples, 26 ms)
// at a join; uncut, a join was 1105 samples longer.
TEST_F(Repeat, AnMp3LosesTheDelaysAtEveryJoin) {
    const QString mp3 = dir.filePath("loop.mp3");
    ASSERT_TRUE(media::encode("mp3", mp3, 1.0)) << "no MP3 encoder (gstreamer1.0-plugins-ugly)";
    GstPlayer player;
    player.setPlayCount(0);
    const QByteArray heard = recordPasses(player, mp3, 3);
    EXPECT_LT(longestSilence(heard), 1152) << "frames of silence at a join";
}

// What an MP3's first bytes say is cut: with its LAME tag GStreamer's parser cuts; without,
// the decoder's delay, and LAME's when LAME names itself. Any bytes give one of these.
TEST(Mp3Head, TheCutFollowsWhatTheFileSays) {
    const QByteArray frame = QByteArray::fromHex("FFFB9064") + QByteArray(32, '\0');
    const QByteArray xing = "Xing" + QByteArray::fromHex("00000001") + QByteArray(4, '\1');
    const QByteArray id3 = "ID3" + QByteArray::fromHex("0400000000000A") + QByteArray(10, 'x');
    const struct {
        const char* what;
        QByteArray head;
        qint64 start;
    } cases[] = {
        {"nothing", QByteArray(), 529},
        {"a frame", frame + QByteArray(400, 'a'), 529},
        {"LAME's mark", frame + QByteArray(100, 'a') + "LAME3.100", 1105},
        {"LAME's tag", frame + xing + "LAME3.100" + QByteArray(40, '\0'), 0},
        {"the tag after ID3v2", id3 + frame + xing + "LAME3.100" + QByteArray(40, '\0'), 0},
        {"a tag cut short", frame + xing + "LAME", 1105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mp3gapless::read(c.head).start, c.start);
        EXPECT_EQ(mp3gapless::read(c.head).end, -1);
    }
    std::srand(18);
    for (int i = 0; i < 20000; ++i) {
        QByteArray head(std::rand() % 300, '\0');
        for (char& b : head)
            b = char(std::rand());
        if (i % 2)
            head.prepend(i % 4 == 1 ? frame : id3);
        const qint64 start = mp3gapless::read(head).start;
        ASSERT_TRUE(start == 0 || start == 529 || start == 1105) << head.toHex().toStdString();
    }
}

TEST_F(Repeat, ADecoderIsBuiltOncePerFileHoweverManyPasses) {
    const QString mid = put("tune.mid", media::midiFile(0.5));
    GstPlayer player;
    player.setPlayCount(0);
    player.load(mid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 6; }, 4 * kDeadline));
    EXPECT_EQ(player.decodersBuilt(), 1); // one FluidSynth for every pass
    EXPECT_EQ(player.playState(), 2);
    // The time shown starts again with each pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() < 200; }, kDeadline));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > 300; }, kDeadline));
}

TEST_F(Repeat, RepeatTurnedOffEndsAfterThePassPlaying) {
    const QString wav = put("loop.wav", media::wavFile(0.5, 44100));
    GstPlayer player;
    player.setPlayCount(0);
    player.load(wav);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 2; }, kDeadline));
    player.setPlayCount(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playState() != 2; }, kDeadline));
    const int passes = player.passes();
    QTest::qWait(1500);
    EXPECT_LE(player.passes(), passes + 1);
    EXPECT_NE(player.playState(), 2);
    player.play(); // from the start, once
    EXPECT_TRUE(playingPast(player, 100));
}

// Files whose pass lasts almost nothing loop a few times a second at most: the processor
// stays idle and the window's thread answers.
TEST_F(Repeat, AFileThatEndsAtOnceIsPacedAndTheWindowAnswers) {
    const struct {
        const char* name;
        QByteArray data;
    } files[] = {
        {"instant.mid", instantMidi()},
        {"reset.mid", resetMidi()},
        {"empty.wav", wavHeader(0)},
        {"claims.wav", wavHeader(10'000'000) + QByteArray(1956, '\x10')},
        {"blip.wav", media::wavFile(0.05, 44100)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        GstPlayer player;
        player.setPlayCount(0);
        player.load(put(f.name, f.data));
        // Settled: the pipeline built and the file opened.
        QTest::qWait(1000);
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = cpuMs();
        const int passes = player.passes();
        qint64 longestTick = 0, last = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestTick = std::max(longestTick, wall.elapsed() - last);
            last = wall.elapsed();
        });
        tick.start(10);
        (void)QTest::qWaitFor([&] { return wall.elapsed() >= 3000; }, kDeadline);
        const double share = double(cpuMs() - cpu) / double(wall.elapsed());
        // A spin takes a whole core; paced, the plain build takes a few per cent and the
        // sanitizer build, doing the same work several times slower on a loaded machine, up to
        // about two fifths. The pacing itself is counted in passes below.
        EXPECT_LT(share, 0.6) << "of a core";
        EXPECT_LT(longestTick, 1000) << "ms the window's thread did not answer";
        EXPECT_LE(player.passes() - passes, int(wall.elapsed() / 200) + 3);
    }
}

TEST_F(Repeat, AStoppedSoundServerNeverHoldsTheWindow) {
    const QString first = put("first.wav", media::wavFile(6.0));
    const QString second = put("second.mid", media::midiFile(4.0));
    auto player = std::make_unique<GstPlayer>();
    player->setPlayCount(0);
    player->load(first);
    ASSERT_TRUE(playingPast(*player, 300));
    server.stop();
    QElapsedTimer wall;
    wall.start();
    player->load(second); // a double-click on another file
    player->pause();
    player->play();
    player->setPosition(0);
    player->stop();
    player->load(first);
    (void)player->position();
    EXPECT_LT(wall.elapsed(), 1000) << "ms in the player's calls";
    // The event loop goes on meanwhile.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, kDeadline));
    // And the player goes as the window closes, without waiting on the server.
    wall.restart();
    player.reset();
    EXPECT_LT(wall.elapsed(), 4000) << "ms to let the player go";
    server.resume();
}

// Half a second of WAV looped for several seconds, recorded from the sink's monitor: no join
// leaves a silence over 5 ms.
TEST_F(Repeat, AShortLoopHasNoDropoutOver5Ms) {
    const QString wav = put("short.wav", media::wavFile(0.5, 44100));
    GstPlayer player;
    player.setPlayCount(0);
    QProcess rec;
    rec.start("parec", {"-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--rate=44100",
                        "--channels=2", "--latency-msec=20"});
    ASSERT_TRUE(rec.waitForStarted(10000));
    player.load(wav);
    QByteArray heard;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (heard += rec.readAllStandardOutput()).size() > 44100 * 4 * 7; }, kDeadline));
    player.stop();
    rec.kill();
    rec.waitForFinished(5000);
    EXPECT_GE(player.passes(), 10);
    EXPECT_LE(longestSilence(heard), 44100 * 5 / 1000) << "frames of silence at a join";
}

// A container whose reader refuses or ignores the segment seek (ASF) still repeats: heard from
// the start and through every pass, with its pictures. In asfmux's file of a video encoder's
// output the pictures lie 1000 hours in and the index sends a seek to the start 0.88 s into
// the sound, which left each pass of 1 s heard for 0.14 s.
TEST_F(Repeat, AWmvOnRepeatIsHeardOnEveryPass) {
    const struct {
        const char* kind;
        bool pictures;
    } cases[] = {{"wmv", true}, {"wmv-offset", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString wmv = encoded(c.kind, QString("clip-%1.wmv").arg(c.kind));
        if (wmv.isEmpty())
            GTEST_SKIP() << "no Windows Media encoder";
        GstPlayer player;
        player.setPlayCount(0);
        QMap<int, int> framesInPass;
        countPicturesByPass(player, framesInPass);
        // The length, once known, stays shown while a pass is opened again.
        qint64 lengthShown = 0;
        int lengthLost = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const qint64 length = player.duration();
            lengthLost += lengthShown > 0 && length <= 0;
            lengthShown = std::max(lengthShown, length);
        });
        look.start(2);
        SinkRecorder heard;
        ASSERT_TRUE(heard.started());
        heard.reset();
        heard.keep();
        const qint64 from = heard.samples();
        player.load(wmv);
        const qint64 first = heard.firstSampleAbove(100, kDeadline);
        ASSERT_GE(first, from) << "never heard";
        // Four passes, and four seconds heard: passes that give the sink nothing end at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player.passes() >= 4 && heard.samples() >= first + 4 * 44100; },
            4 * kDeadline))
            << player.passes() << " passes";
        qint64 longest = 0, run = 0;
        for (qint64 i = first, to = heard.samples(); i < to; ++i) {
            run = std::abs(heard.left(i)) > 100 ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 44100 / 5) << "frames of silence in four passes of a second";
        EXPECT_EQ(player.playState(), 2);
        EXPECT_TRUE(player.hasVideo());
        EXPECT_EQ(lengthLost, 0) << "looks at the length with none, after " << lengthShown;
        // Ten pictures a pass.
        for (int pass = 1; c.pictures && pass <= 3; ++pass)
            EXPECT_GE(framesInPass.value(pass), 5) << "pictures shown in pass " << pass + 1;
    }
}

// MPEG video with no container around it: its parser takes a segment seek but starts every
// pass at time zero, so a joined pass would all be late at once. Each pass shows its pictures
// one after another, and the time shown never runs past the length.
TEST_F(Repeat, ARawMpegVideoKeepsMovingAcrossEveryJoin) {
    const QString mpg = encoded("m1v", "clip.mpg");
    if (mpg.isEmpty())
        GTEST_SKIP() << "no MPEG video encoder (mpeg2enc)";
    GstPlayer player;
    player.setPlayCount(0);
    QMap<int, int> framesInPass;
    countPicturesByPass(player, framesInPass);
    qint64 furthest = 0, lengthThen = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const qint64 at = player.position(), length = player.duration();
        if (length > 0 && at - length > furthest - lengthThen) {
            furthest = at;
            lengthThen = length;
        }
    });
    look.start(5);
    player.load(mpg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 4; }, 4 * kDeadline))
        << player.passes() << " passes";
    EXPECT_TRUE(player.hasVideo());
    EXPECT_EQ(player.playState(), 2);
    // 25 pictures a pass; a pass played at once leaves one or two.
    for (int pass = 1; pass <= 3; ++pass)
        EXPECT_GE(framesInPass.value(pass), 12) << "pictures shown in pass " << pass + 1;
    EXPECT_LE(furthest - lengthThen, 0) << "ms shown past the length " << lengthThen;
}

// One rule for every loss of the output: what was playing plays on by itself, from where it
// was heard, once a server is back; Play changes nothing of that. Killed and restarted, and
// stopped (its stream stalled) and continued.
TEST_F(Repeat, PlayGoesOnByItselfAfterTheSoundServerIsLostOrStalls) {
    const QString wav = put("tone.wav", media::wavFile(30.0));
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed and restarted" : "stopped and continued");
        GstPlayer player;
        player.setPlayCount(0);
        player.load(wav);
        ASSERT_TRUE(playingPast(player, 1500));
        if (killed) {
            ASSERT_TRUE(server.kill());
            ASSERT_TRUE(server.start());
        } else {
            server.stop();
            QTest::qWait(4000); // beyond the progress watch's bound
            server.resume();
        }
        SinkRecorder heard;
        ASSERT_TRUE(heard.started());
        heard.reset();
        EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
        EXPECT_EQ(player.playState(), 2);
        EXPECT_GE(player.position(), 1000) << "ms: it went on, not from the start";
        player.play(); // Play on top of it: still playing, still heard
        heard.reset();
        EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
        EXPECT_EQ(player.playState(), 2);
    }
}

// The level heard over the first 300 ms of a tone played at half volume, set before the
// first file as the pane sets it, and over 300 ms after the volume is moved to the full.
std::pair<int, int> levelsAtHalfThenFull(const QString& file) {
    GstPlayer player;
    player.setVolume(0.5);
    SinkRecorder heard;
    EXPECT_TRUE(heard.started());
    heard.reset();
    player.load(file);
    EXPECT_GE(heard.firstSampleAbove(300, kDeadline), 0) << "never heard";
    QTest::qWait(300);
    const int half = heard.peak();
    player.setVolume(1.0);
    QTest::qWait(500);
    heard.reset();
    QTest::qWait(300);
    return {half, heard.peak()};
}

// The volume set is the stream's from its first sound: half the level of the full.
TEST_F(Repeat, TheVolumeSetIsHeardFromTheFirstSound) {
    const auto [half, full] = levelsAtHalfThenFull(put("tone.wav", media::wavFile(30.0)));
    EXPECT_GT(full, 6000);
    EXPECT_NEAR(double(half) / full, 0.5, 0.1) << half << " at half, " << full << " at full";
}

// The same under PipeWire (with pipewire-pulse), whose stream stays silent after a stall
// unless it is set going again: stalled and continued, and killed and started again.
class RepeatOnPipeWire : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.start())
            GTEST_SKIP() << "no PipeWire";
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(media::wavFile(30.0));
    }
    PipeWireServer server;
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
};

// Ten seconds outlast the pipeline's own watch, which makes it afresh while the server stands.
TEST_F(RepeatOnPipeWire, PlayGoesOnByItselfAfterTheServerStallsOrRestarts) {
    const struct {
        const char* what;
        bool killed;
        int stallMs;
    } cases[] = {{"stalled 5 s and continued", false, 5000},
                 {"stalled 10 s and continued", false, 10000},
                 {"killed and started again", true, 0}};
    for (const auto& [what, killed, stallMs] : cases) {
        SCOPED_TRACE(what);
        GstPlayer player;
        player.setPlayCount(0);
        player.load(tone);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player.playState() == 2 && player.position() > 1500; }, kDeadline));
        ASSERT_TRUE(server.interrupt(killed, stallMs));
        SinkRecorder heard;
        ASSERT_TRUE(heard.started());
        heard.reset();
        EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
        EXPECT_EQ(player.playState(), 2);
        EXPECT_GE(player.position(), 1000) << "ms: it went on, not from the start";
    }
}

// PipeWire's PulseAudio server takes a new stream at full volume whatever it was asked for.
TEST_F(RepeatOnPipeWire, TheVolumeSetIsHeardFromTheFirstSound) {
    const auto [half, full] = levelsAtHalfThenFull(tone);
    EXPECT_GT(full, 6000);
    EXPECT_NEAR(double(half) / full, 0.5, 0.1) << half << " at half, " << full << " at full";
}

} // namespace
