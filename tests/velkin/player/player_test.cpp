// The player adapter on GStreamer for real, with generated media and the test run's
// silent sound card.
#include <gst/gst.h>

#include "alsaconfig.h"
#include "gstplayer.h"
#include "hostnames.h"
#include "media.h"
#include "playerengine.h"
#include "playerpane.h"
#include "sinkrecorder.h"
#include "soundserver.h"
#include "videoview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// A MIDI file of 249 bytes with the undefined status F4 as an event of its own before its
// notes, which held GStreamer's MIDI parser in a loop for good.
QByteArray midiWithF4(double seconds) {
    QByteArray file = media::midiFile(seconds, QByteArray(100, 'n'));
    const qsizetype afterName = 14 + 8 + 4 + 100;
    const QByteArray text = QByteArray::fromHex("00ff0143") + QByteArray(0x43, 't');
    file.insert(afterName, QByteArray::fromHex("00f4") + text);
    const quint32 length = quint32(file.size() - 22);
    for (int i = 0; i < 4; ++i)
        file[18 + i] = char((length >> (24 - 8 * i)) & 0xff);
    return file;
}

// Seconds of processor time this process has used.
double cpuSeconds() {
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// SoundFonts FluidSynth has loaded while this lives, as its own debug log tells them.
class SoundFontLoads {
public:
    SoundFontLoads() {
        gst_init_check(nullptr, nullptr, nullptr);
        gst_debug_set_threshold_for_name("fluiddec", GST_LEVEL_DEBUG);
        gst_debug_remove_log_function(gst_debug_log_default); // its lines are not for the run's log
        gst_debug_add_log_function(&SoundFontLoads::log, this, nullptr);
    }
    ~SoundFontLoads() {
        gst_debug_remove_log_function_by_data(this);
        gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);
        gst_debug_unset_threshold_for_name("fluiddec");
    }
    int count() const { return m_count.load(); }

private:
    static void log(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint,
                    GObject*, GstDebugMessage* message, gpointer self) {
        if (qstrcmp(gst_debug_category_get_name(category), "fluiddec") == 0 &&
            QByteArray(gst_debug_message_get(message)).startsWith("loaded soundfont file"))
            ++static_cast<SoundFontLoads*>(self)->m_count;
    }
    std::atomic<int> m_count{0};
};

constexpr int kDeadline = 20000; // generous: a loaded machine plays late, never wrong

class Player : public ::testing::Test {
protected:
    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline bool haveMp3 = false;

    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        write("tune.mid", media::midiFile(0.5));
        write("long.mid", media::midiFile(4.0));
        write("tone.wav", media::wavFile(0.6));
        write("corrupt.mp3", QByteArray(4000, '\x13'));
        const char corruptMidi[] = "MThd\0\0\0\x06garbage"; // a header with no body
        write("corrupt.mid", QByteArray(corruptMidi, sizeof corruptMidi - 1));
        haveMp3 = media::encode("mp3", path("short.mp3"), 0.6) &&
                  media::encode("mp3", path("long.mp3"), 4.0);
    }
    static void TearDownTestSuite() { dir.reset(); }
    static QString path(const QString& name) { return dir->filePath(name); }
    static void write(const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    GstPlayer player;
    bool playing() const { return player.playState() == 2; }
    qint64 position() const { return player.position(); }
    bool waitPlayingPast(qint64 ms) {
        return QTest::qWaitFor([&] { return playing() && position() > ms; }, kDeadline);
    }
};

TEST_F(Player, NoBackendUntilTheFirstLoad) {
    EXPECT_FALSE(player.hasBackend());
    player.setPlayCount(0);
    player.play();
    player.pause();
    player.stop();
    player.setPosition(0);
    EXPECT_FALSE(player.hasBackend());
    EXPECT_NE(player.playState(), 2);
    EXPECT_EQ(player.playCount(), 0);
}

TEST_F(Player, LoadStartsPlayingAtOnce) {
    QStringList files{"long.mid", "tone.wav"};
    if (haveMp3)
        files << "long.mp3";
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        player.load(path(f));
        EXPECT_TRUE(waitPlayingPast(100));
        EXPECT_EQ(player.loadedPath(), path(f));
    }
}

TEST_F(Player, WhatIsMadeReadyForTheFileExpectedServesWhateverIsLoaded) {
    // A MIDI file expected at start gets its synthesiser loaded beside the pipeline; the
    // first MIDI file loaded takes it, and a file other than the one expected plays too.
    const struct {
        const char* expected;
        const char* loaded;
    } cases[] = {{"long.mid", "long.mid"}, {"long.mid", "other.mid"}, {"long.mid", "tone.wav"},
                 {"tone.wav", "long.mid"}, {"", "long.mid"},          {"nowhere.mid", "long.mid"}};
    write("other.mid", media::midiFile(3.0, "Other Tune"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " then " + c.loaded);
        GstPlayer p;
        p.startPipeline(*c.expected ? path(c.expected) : QString());
        p.load(path(c.loaded));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return p.playState() == 2 && p.position() > 100; }, kDeadline));
        // What plays is the file loaded, not the one made ready: its own length shows.
        const qint64 length = QByteArray(c.loaded).startsWith("long")    ? 4000
                              : QByteArray(c.loaded).startsWith("other") ? 3000
                                                                         : 600;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::abs(p.duration() - length) < 400; }, kDeadline))
            << "shows " << p.duration() << " ms";
        // One FluidSynth for a MIDI file; a WAV needs no decoder. Another MIDI file expected
        // is opened beside the window's building and may have been plugged before the load.
        const int loaded = QByteArray(c.loaded).endsWith(".mid") ? 1 : 0;
        const bool otherMidiOpened = QByteArray(c.expected).endsWith(".mid") &&
                                     QByteArray(c.expected) != c.loaded &&
                                     QFile::exists(path(c.expected));
        if (otherMidiOpened) {
            EXPECT_GE(p.decodersBuilt(), loaded);
            EXPECT_LE(p.decodersBuilt(), loaded + 1);
        } else {
            EXPECT_EQ(p.decodersBuilt(), loaded);
        }
    }
}

TEST_F(Player, PauseHoldsThePositionAndPlayResumesFromIt) {
    player.load(path("long.mid"));
    ASSERT_TRUE(waitPlayingPast(300));
    player.pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playState() == 1; }, kDeadline));
    const qint64 held = position();
    QTest::qWait(400);
    EXPECT_NEAR(double(position()), double(held), 50.0);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing() && position() > held + 100; }, kDeadline));
    EXPECT_GE(position(), held);
}

TEST_F(Player, PositionZeroThenStop) {
    player.load(path("long.mid"));
    ASSERT_TRUE(waitPlayingPast(300));
    player.setPosition(0);
    player.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playing(); }, kDeadline));
    EXPECT_LT(position(), 200);
    player.play();
    EXPECT_TRUE(waitPlayingPast(50));
}

TEST_F(Player, PlayCountOnePlaysOnce) {
    player.setPlayCount(1);
    player.load(path("tune.mid"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() == 1; }, kDeadline));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playing(); }, kDeadline));
    QTest::qWait(300);
    EXPECT_EQ(player.passes(), 1);
}

TEST_F(Player, PlayAfterTheEndStartsAgainFromTheBeginning) {
    player.setPlayCount(1);
    player.load(path("tune.mid"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() == 1 && !playing(); }, kDeadline));
    player.play();
    EXPECT_TRUE(playing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.passes() == 2; }, kDeadline));
}

TEST_F(Player, WhatIsAskedBeforeThePipelineIsReadyHappensOnceItIs) {
    player.startPipeline(); // built on its own thread: these calls come before it is there
    EXPECT_TRUE(player.hasBackend());
    player.load(path("long.mid"));
    EXPECT_EQ(player.playState(), 2);
    EXPECT_TRUE(waitPlayingPast(100));

    GstPlayer paused;
    paused.startPipeline();
    paused.load(path("long.mid"));
    paused.pause();
    EXPECT_EQ(paused.playState(), 1);
    paused.setPosition(2.0);
    auto nearTwoSeconds = [&] { return std::abs(paused.position() - 2000) <= 200; };
    // A slow (sanitizer) build takes its time to seek: wait for it, then see it hold.
    EXPECT_TRUE(QTest::qWaitFor(nearTwoSeconds, kDeadline)) << paused.position();
    QTest::qWait(300);
    EXPECT_EQ(paused.playState(), 1);
    EXPECT_TRUE(nearTwoSeconds()) << paused.position(); // sought there, and holding
    paused.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paused.position() > 2100; }, kDeadline));
}

TEST_F(Player, PlayCountZeroRepeatsMidiAndMp3WithoutEnd) {
    player.setPlayCount(0);
    QStringList files{"tune.mid"};
    if (haveMp3)
        files << "short.mp3";
    else
        ADD_FAILURE()
            << "the MP3 encoder (gstreamer1.0-plugins-ugly, gstreamer1.0-tools) is missing";
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        player.load(path(f));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 4; }, 3 * kDeadline));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playing(); }, kDeadline));
    }
    EXPECT_EQ(player.playCount(), 0); // kept across loads
}

TEST_F(Player, RepeatGoesOnWhileThePaneAsksForTheTime) {
    // The pane asks for the position four times a second; restarting by a seek then
    // stalled now and then after a pass or two.
    ASSERT_TRUE(haveMp3);
    PlayerPane pane(player);
    pane.resize(320, 70);
    pane.show();
    player.setPlayCount(0);
    player.load(path("short.mp3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 6; }, 6 * kDeadline));
    EXPECT_TRUE(playing());
}

TEST_F(Player, BadFilesAreSkippedQuietlyAndTheNextLoadWorks) {
    for (QString bad : {"corrupt.mp3", "corrupt.mid", "missing.mid"}) {
        SCOPED_TRACE(bad.toStdString());
        player.load(path(bad));
        QTest::qWait(500);
        EXPECT_FALSE(QTest::qWaitFor([&] { return playing() && position() > 200; }, 1500));
        player.play();
        player.pause();
        player.setPosition(0);
        player.load(path("long.mid"));
        EXPECT_TRUE(waitPlayingPast(100));
    }
}

// A decoder that gets stuck, as GStreamer's MIDI parser once did on an undefined status byte:
// registered in this process for contents that begin "VELKIN STANDS STILL" or "VELKIN SPINS".
// The first takes its first buffer and never returns from it (a sleep); the second gives a
// second of tone, a tenth for each buffer it takes, then spins on the next one, a core busy,
// until the test lets it go. Either way the pipeline's change down waits on a streaming
// thread that does not come back.
struct Stuck {
    GstElement parent;
    GstPad* src;
    int taken;
};
struct StuckClass {
    GstElementClass parent;
};
G_DEFINE_TYPE(Stuck, stuck, GST_TYPE_ELEMENT)

GstStaticPadTemplate stuckSink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-velkin-stuck"));
GstStaticPadTemplate stuckSrc =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
constexpr char kStandsStill[] = "VELKIN STANDS STILL";
constexpr char kSpins[] = "VELKIN SPINS";
std::atomic<int> standingStill{0}; // streaming threads held for good
std::atomic<int> spinning{0};      // streaming threads spinning
std::atomic<bool> letSpinnersGo{false};

void stuck_class_init(StuckClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &stuckSink);
    gst_element_class_add_static_pad_template(element, &stuckSrc);
    gst_element_class_set_static_metadata(element, "Stuck", "Codec/Decoder/Audio",
                                          "Gets stuck on the data it takes", "velkin's tests");
}

GstFlowReturn stuckChain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    Stuck* self = reinterpret_cast<Stuck*>(parent);
    const int taken = self->taken++;
    GstMapInfo map;
    bool spins = false;
    if (taken == 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        spins = map.size >= sizeof kSpins - 1 && memcmp(map.data, kSpins, sizeof kSpins - 1) == 0;
        gst_buffer_unmap(buffer, &map);
        if (!spins) {
            gst_buffer_unref(buffer);
            ++standingStill;
            for (;;)
                g_usleep(G_USEC_PER_SEC);
        }
    }
    gst_buffer_unref(buffer);
    (void)pad;
    if (taken == 0) {
        GstCaps* caps = gst_caps_from_string(
            "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
        gst_pad_push_event(self->src, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(self->src, gst_event_new_segment(&segment));
    }
    if (taken >= 10) {
        ++spinning;
        while (!letSpinnersGo.load()) {
        }
        return GST_FLOW_FLUSHING;
    }
    constexpr int frames = 4410;
    GstBuffer* tone = gst_buffer_new_allocate(nullptr, frames * 4, nullptr);
    gst_buffer_map(tone, &map, GST_MAP_WRITE);
    auto* samples = reinterpret_cast<qint16*>(map.data);
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(8000 * std::sin(i * 2 * M_PI * 441 / 44100));
    gst_buffer_unmap(tone, &map);
    GST_BUFFER_PTS(tone) = GST_BUFFER_DTS(tone) = GstClockTime(taken) * GST_SECOND / 10;
    GST_BUFFER_DURATION(tone) = GST_SECOND / 10;
    return gst_pad_push(self->src, tone);
}

void stuck_init(Stuck* self) {
    GstPad* sink = gst_pad_new_from_static_template(&stuckSink, "sink");
    gst_pad_set_chain_function(sink, stuckChain);
    // Its own caps and time segment go out with the first sound.
    gst_pad_set_event_function(sink, [](GstPad* pad, GstObject* parent, GstEvent* event) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS || GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            gst_event_unref(event);
            return gboolean(TRUE);
        }
        return gst_pad_event_default(pad, parent, event);
    });
    gst_element_add_pad(GST_ELEMENT(self), sink);
    self->src = gst_pad_new_from_static_template(&stuckSrc, "src");
    gst_pad_use_fixed_caps(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
    self->taken = 0;
}

void registerStuck() {
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        GstCaps* caps = gst_caps_from_string("application/x-velkin-stuck");
        const bool found = gst_type_find_register(
            nullptr, "velkin-stuck", GST_RANK_PRIMARY,
            [](GstTypeFind* find, gpointer suggested) {
                for (const char* head : {kStandsStill, kSpins}) {
                    const guint8* at = gst_type_find_peek(find, 0, guint(strlen(head)));
                    if (at && memcmp(at, head, strlen(head)) == 0)
                        gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM,
                                              static_cast<GstCaps*>(suggested));
                }
            },
            nullptr, caps, caps, GDestroyNotify(gst_caps_unref));
        return found &&
               gst_element_register(nullptr, "velkinstuck", GST_RANK_PRIMARY + 1, stuck_get_type());
    }();
    ASSERT_TRUE(registered);
}

// A file on which the pipeline stands still for good never silences the player: it is given
// up as a file that cannot be played (on repeat, where a file that plays would play on), or
// left at once for the next file opened, and the next file plays.
TEST_F(Player, APipelineThatStandsStillIsGivenUpAndTheNextFilePlays) {
    registerStuck();
    write("stuck.snd", kStandsStill + QByteArray(4000, '\x55'));
    player.setPlayCount(0);
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited for" : "left at once");
        const int held = standingStill;
        player.load(path("stuck.snd"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return standingStill > held; }, kDeadline))
            << "the pipeline never reached the decoder that stands still";
        if (waited)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !playing(); }, kDeadline));
        else
            QTest::qWait(300);
        player.load(path("tone.wav"));
        EXPECT_TRUE(waitPlayingPast(100));
    }
}

// A file that sounds and then spins a streaming thread is one that cannot be played, however
// it was heard: given up once, leaving one thread spinning rather than one more each time it
// is tried again, and the next file plays. A file that stands with nothing busy (its output
// stuck) is kept, as the sound server tests show.
TEST_F(Player, AFileThatSpinsAfterItSoundedIsGivenUpOnce) {
    registerStuck();
    write("spins.snd", kSpins + QByteArray(64 * 1024, '\x55'));
    player.setPlayCount(0);
    player.load(path("spins.snd"));
    EXPECT_TRUE(waitPlayingPast(300)) << "the tone before the spin was not played";
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinning > 0; }, kDeadline))
        << "the pipeline never reached the spin";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playing(); }, kDeadline))
        << "still playing a file that spins";
    QTest::qWait(int(2 * PlayerEngine::kStallBound.count()));
    EXPECT_EQ(spinning, 1) << "threads spinning on the file";
    player.load(path("tone.wav"));
    EXPECT_TRUE(waitPlayingPast(100));
    letSpinnersGo = true;
}

// With no sound server, velkin plays through ALSA's default device: here a file device whose
// file fills with the tone, of a WAV and of an MP3. In a process of its own (a death test),
// as ALSA reads its configuration once; the folder is the same in the process the death test
// starts again.
TEST(PlayerWithoutAServer, SoundGoesToAlsasDefaultDevice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both kept through the test: the death tests' children find them again.
    const AlsaConfig wavDevice("VELKIN_TEST_ALSA_WAV"), mp3Device("VELKIN_TEST_ALSA_MP3");
    const struct {
        QString kind;
        const AlsaConfig& device;
    } cases[] = {{"wav", wavDevice}, {"mp3", mp3Device}};
    for (const auto& [kind, device] : cases) {
        SCOPED_TRACE(kind.toStdString());
        ASSERT_TRUE(device.writeFileDevice());
        const QString file = QDir(device.folder()).filePath("tone." + kind);
        if (!QFile::exists(file)) {
            if (kind == "wav") {
                QFile wav(file);
                ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
                wav.write(media::wavFile(1.0));
            } else if (!media::encode(kind, file, 1.0)) {
                GTEST_SKIP() << "no MP3 encoder";
            }
        }
        EXPECT_EXIT(
            {
                qputenv("PULSE_SERVER", "unix:/nonexistent/velkin-test/native");
                qputenv("ALSA_CONFIG_PATH", device.config().toUtf8());
                {
                    GstPlayer player;
                    player.load(file);
                    if (!QTest::qWaitFor([&] { return player.position() > 500; }, kDeadline))
                        std::exit(4);
                } // the device closed: its file written
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        const QByteArray pcm = device.playedBytes();
        EXPECT_GE(pcm.size(), 44100); // half a second at the least
        EXPECT_GT(AlsaConfig::peakOf(pcm), 1000);
    }
}

// Damaged MIDI data is mended before GStreamer reads it: the notes sound, no thread spins,
// and the next file plays. Behind an APE tag too (GStreamer's apedemux takes it off before
// the MIDI parser reads the rest).
TEST_F(Player, AMidiFileWithAnUndefinedStatusPlaysItsNotesAndLeavesThePlayerFree) {
    const QByteArray f4 = midiWithF4(2.0);
    ASSERT_EQ(f4.size(), 249);
    write("f4.mid", f4);
    // An APEv2 header and footer with no items: version 2000, 32 bytes, flags.
    auto ape = [](const char* flags) {
        return "APETAGEX" + QByteArray::fromHex(QByteArray("d00700002000000000000000") + flags) +
               QByteArray(8, '\0');
    };
    write("ape-f4.mid", ape("000000a0") + ape("00000080") + f4);
    // A server of the test's own: other tests play to the run's shared sink at the same time.
    SoundServer server;
    ASSERT_TRUE(server.start());
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    player.setPlayCount(0);
    for (const char* file : {"f4.mid", "ape-f4.mid"}) {
        SCOPED_TRACE(file);
        heard.reset();
        player.load(path(file));
        EXPECT_TRUE(waitPlayingPast(300));
        EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
        // A parser in a loop holds a core: 100 % of one.
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        const double share = (cpuSeconds() - before) / (double(wall.elapsed()) / 1000);
        EXPECT_LT(share, 0.5) << "of a core while the mended file plays on repeat";
    }

    // The next file plays: an MP3 where the encoder is there, else a WAV.
    player.setPlayCount(1);
    player.load(path(haveMp3 ? "long.mp3" : "tone.wav"));
    heard.reset();
    EXPECT_TRUE(waitPlayingPast(100));
    EXPECT_TRUE(heard.waitForPeakAbove(1000, kDeadline)) << "peak " << heard.peak();
}

// One FluidSynth with its SoundFont serves every MIDI file opened, a file of another kind
// between them included, and each of them sounds.
TEST_F(Player, MidiFilesOneAfterAnotherLoadTheSoundFontOnce) {
    SoundFontLoads loads;
    SoundServer server;
    ASSERT_TRUE(server.start());
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    const QStringList files{"row0.mid", "row1.mid", "tone.wav", "row2.mid", "row3.mid"};
    for (int i = 0; i < 4; ++i)
        write(QString("row%1.mid").arg(i), media::midiFile(2.0 + 0.25 * i, QByteArray(8 + i, 'r')));
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        heard.reset();
        player.load(path(f));
        EXPECT_TRUE(waitPlayingPast(100));
        EXPECT_TRUE(heard.waitForPeakAbove(300, kDeadline)) << "peak " << heard.peak();
    }
    EXPECT_EQ(loads.count(), 1);
}

// A name of code page 932 bytes and one of stray bytes: the file opens by the bytes the
// listing read, not by a UTF-8 spelling of its text, which names no file.
TEST_F(Player, FilesNamedInBytesThatAreNotUtf8Play) {
    const QByteArray dirBytes = QFile::encodeName(dir->path());
    const QList<std::pair<QByteArray, QByteArray>> files{
        {"\x82\xa0\x82\xa2.wav", media::wavFile(3.0)},
        {"\xff\xfe.mid", media::midiFile(4.0)},
        {"\x83\x5c\xff-f4.mid", midiWithF4(2.0)}}; // its mended copy is read by these bytes
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray full = dirBytes + '/' + name;
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        const QString shown = hostnames::pathFromBytes(full);
        ASSERT_NE(shown.toUtf8(), full); // the UTF-8 spelling is not the file's name
        player.load(shown);
        EXPECT_TRUE(waitPlayingPast(100));
        player.stop();
        ::unlink(full.constData());
    }
}

TEST_F(Player, AFileDeletedWhilePlayingLeavesThePlayerUsable) {
    write("doomed.wav", media::wavFile(3.0));
    player.load(path("doomed.wav"));
    ASSERT_TRUE(waitPlayingPast(100));
    QFile::remove(path("doomed.wav"));
    player.stop();
    player.play();
    player.load(path("long.mid"));
    EXPECT_TRUE(waitPlayingPast(100));
}

TEST_F(Player, ThePanesTransportShowsMovingTimeAndDrivesThePlayer) {
    PlayerPane pane(player);
    pane.resize(320, 70);
    pane.show();
    player.load(path("long.mid"));
    ASSERT_TRUE(waitPlayingPast(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.timeText().startsWith("0:01"); }, kDeadline));
    EXPECT_TRUE(pane.timeText().endsWith("/ 0:04"));
    auto buttons = pane.findChildren<QToolButton*>();
    ASSERT_GE(buttons.size(), 2);
    buttons[0]->click(); // play/pause
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.playState() == 1; }, kDeadline));
    buttons[0]->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return playing(); }, kDeadline));
    buttons[1]->click(); // stop
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playing(); }, kDeadline));
}

// While playing, the pane wakes when the shown second changes, not four times a second; hidden
// (as a minimized window's widgets are) it does not wake at all, and shows the time at once
// when it is back.
TEST_F(Player, ThePaneWakesOnceASecondAndNotWhileHidden) {
    PlayerPane pane(player);
    pane.resize(320, 70);
    pane.show();
    auto* tick = pane.findChild<QTimer*>();
    ASSERT_NE(tick, nullptr);
    int ticks = 0;
    QObject::connect(tick, &QTimer::timeout, [&] { ++ticks; });
    player.load(path("long.mid"));
    ASSERT_TRUE(waitPlayingPast(100));
    // Counted from the sound on; a loaded machine may hold the position back, and the pane
    // still wakes about once a second of the wall's (a 250 ms tick would wake four times).
    ticks = 0;
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.timeText().startsWith("0:02"); }, kDeadline));
    EXPECT_LE(ticks, int(wall.elapsed() / 1000) + 2) << "two seconds shown";
    pane.hide();
    ticks = 0;
    const QString frozen = pane.timeText();
    ASSERT_TRUE(waitPlayingPast(3100));
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(pane.timeText(), frozen);
    pane.show();
    EXPECT_TRUE(pane.timeText().startsWith("0:03")) << pane.timeText().toStdString();
}

// The end watch (for a sink that runs dry at the end and never says so) wakes the window
// once the end is near, however far off it is: timed from the position, again from a seek's,
// and not at all while paused.
TEST_F(Player, TheEndWatchWakesOnlyNearTheEnd) {
    write("far.wav", media::wavFile(150.0, 8000));
    auto* watch = player.findChild<QTimer*>("endWatch");
    ASSERT_NE(watch, nullptr);
    player.load(path("far.wav"));
    ASSERT_TRUE(waitPlayingPast(1000)); // its first look, half a second after the load, made
    ASSERT_NEAR(player.duration(), 150000, 50);
    const qint64 nearEnd = player.duration() - 500;
    // Due at the last half second, give or take a coarse timer's 5 %: not within the next two
    // minutes, nor later than the end.
    ASSERT_TRUE(watch->isActive());
    EXPECT_GT(watch->remainingTime(), 120000);
    EXPECT_LE(watch->remainingTime(), (nearEnd - position()) * 105 / 100 + 1000);
    player.setPosition(147.0);
    ASSERT_TRUE(waitPlayingPast(147600));
    ASSERT_TRUE(watch->isActive());
    EXPECT_LE(watch->remainingTime(), (nearEnd - position()) * 105 / 100 + 1000);
    player.pause();
    EXPECT_FALSE(watch->isActive());
    player.play();
    EXPECT_TRUE(watch->isActive());
    // Heard to its end, the file ends as ever.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.playState() == 0; }, kDeadline));
    EXPECT_FALSE(watch->isActive());
}

// An MP3 with no length in its head whose rate changes (2 s at 32 kbit/s, then 8 s at 320):
// its parser posts a new estimate of the length again and again as it reads on. A window not
// seen (the pane minimized with it) is not woken for them, and is told once it is seen again.
TEST_F(Player, NewLengthsWaitWhileTheWindowIsNotSeen) {
    const QString file = path("rates.mp3");
    if (!QFile::exists(file)) {
        QByteArray joined;
        for (const auto& [rate, buffers] : {std::pair{32, 86}, std::pair{320, 344}}) {
            const QString part = path(QString("rate%1.mp3").arg(rate));
            QProcess gst;
            gst.start("gst-launch-1.0",
                      {"-q", "audiotestsrc", QString("num-buffers=%1").arg(buffers),
                       "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100,channels=2", "!",
                       "lamemp3enc", "target=bitrate", QString("bitrate=%1").arg(rate), "cbr=true",
                       "!", "filesink", "location=" + part});
            if (!gst.waitForFinished(60000) || gst.exitCode() != 0)
                GTEST_SKIP() << "no MP3 encoder";
            QFile f(part);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            joined += f.readAll();
        }
        write("rates.mp3", joined);
    }
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "not seen");
        GstPlayer p;
        p.setSeen(seen);
        int told = 0;
        QObject::connect(&p, &GstPlayer::durationChanged, [&] { ++told; });
        p.load(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.playState() == 2 && p.position() > 500; },
                                    kDeadline));
        const int before = told;
        QTest::qWait(4000);
        if (seen) {
            EXPECT_GT(told, before) << "no new length in 4 s: the file does not show the fault";
        } else {
            EXPECT_EQ(told, before) << "lengths told to a window not seen";
            p.setSeen(true);
            EXPECT_TRUE(QTest::qWaitFor([&] { return told > before; }, kDeadline))
                << "not told the length once seen";
        }
    }
}

// The pane's slider starts at 80: the first sound is at that level, not at full volume until
// the slider is first moved.
TEST_F(Player, TheFirstSoundIsAtTheVolumeTheSliderShows) {
    write("tone3.wav", media::wavFile(3.0));
    PlayerPane pane(player);
    ASSERT_DOUBLE_EQ(pane.volume(), 0.8);
    // A server of the test's own: other tests play to the run's shared sink at the same time.
    SoundServer server;
    ASSERT_TRUE(server.start());
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    heard.keep();
    const qint64 from = heard.samples();
    player.load(path("tone3.wav"));
    const qint64 onset = heard.firstSampleAbove(300, kDeadline);
    ASSERT_GE(onset, from);
    // The loudest sample of a tenth of a second of what is heard, from frame `at` on.
    auto peakFrom = [&](qint64 at) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return heard.samples() > at + 4410; }, kDeadline));
        int peak = 0;
        for (qint64 i = at; i < at + 4410; ++i)
            peak = std::max(peak, std::abs(heard.left(i)));
        return peak;
    };
    // Skip the first few milliseconds, where a sink may ramp up.
    const int first = peakFrom(onset + 441);
    pane.setVolume(1.0);
    int full = first;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (full = peakFrom(heard.samples())) > first * 1.15; },
                                kDeadline));
    EXPECT_NEAR(double(first) / full, 0.8, 0.06) << first << " of " << full;
}

// Paused or stopped a while, the player lets go of its stream on the sound server; Play takes
// one again and sounds, from where it stood.
TEST_F(Player, PausedOrStoppedItLetsTheSoundServerGoAndPlayTakesItBack) {
    write("tone20.wav", media::wavFile(20.0));
    SoundServer server;
    ASSERT_TRUE(server.start());
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    // The server's inputs: what plays to it (the recorder's is an output of its monitor).
    auto inputs = [] {
        QProcess p;
        p.start("pactl", {"list", "short", "sink-inputs"});
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return -1;
        const QByteArray out = p.readAllStandardOutput().trimmed();
        return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
    };
    player.load(path("tone20.wav"));
    ASSERT_TRUE(waitPlayingPast(500));
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        EXPECT_EQ(inputs(), 1);
        if (stop)
            player.stop();
        else
            player.pause();
        EXPECT_TRUE(QTest::qWaitFor([&] { return inputs() == 0; }, kDeadline));
        const qint64 at = position();
        EXPECT_GT(player.duration(), 19000); // the pane still shows the length
        if (stop)
            EXPECT_EQ(at, 0);
        else
            EXPECT_GT(at, 500);
        heard.reset();
        player.play();
        EXPECT_GE(heard.firstSampleAbove(300, kDeadline), 0);
        EXPECT_TRUE(waitPlayingPast(at + 300));
        EXPECT_LT(position(), at + 10000); // on from there, not from a later place
        EXPECT_EQ(inputs(), 1);
    }
    // Let go, then moved to a place in the file, or given another file: each plays.
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved" : "another file");
        player.pause();
        ASSERT_TRUE(QTest::qWaitFor([&] { return inputs() == 0; }, kDeadline));
        heard.reset();
        if (moved) {
            player.setPosition(12.0);
            player.play();
            EXPECT_TRUE(waitPlayingPast(12300));
        } else {
            player.load(path("long.mid"));
            EXPECT_TRUE(waitPlayingPast(300));
            EXPECT_LT(position(), 4000);
        }
        EXPECT_GE(heard.firstSampleAbove(300, kDeadline), 0);
        EXPECT_EQ(inputs(), 1);
    }
}

TEST_F(Player, AVideoShowsItsPictureInThePaneAndSoundShowsNone) {
    ASSERT_TRUE(media::encode("avi", path("bars.avi"), 3.0));
    PlayerPane pane(player);
    pane.resize(320, 240);
    pane.show();
    auto* video = pane.findChild<VideoView*>("video");
    ASSERT_NE(video, nullptr);

    player.load(path("bars.avi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !video->frame().isNull(); }, kDeadline));
    EXPECT_TRUE(player.hasVideo());
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->frame().size(), QSize(160, 120));
    // The test pattern's colour bars, not a black picture.
    const QImage shown = video->grab().toImage();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 3);
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 200);

    for (const char* sound : {"tone.wav", "long.mid"}) {
        SCOPED_TRACE(sound);
        player.load(path(sound));
        ASSERT_TRUE(waitPlayingPast(100));
        EXPECT_FALSE(player.hasVideo());
        EXPECT_TRUE(player.frame().isNull());
        EXPECT_FALSE(video->isVisible());
    }
}

TEST_F(Player, OtherFormatsPlay) {
    QStringList extra;
    if (media::encode("wma", path("tone.wma"), 1.5))
        extra << "tone.wma";
    if (media::encode("mpg", path("tone.mpg"), 1.5))
        extra << "tone.mpg";
    if (media::encode("avi", path("clip.avi"), 1.5))
        extra << "clip.avi";
    for (const QString& f : extra) {
        SCOPED_TRACE(f.toStdString());
        player.load(path(f));
        EXPECT_TRUE(waitPlayingPast(100));
    }
}

} // namespace
