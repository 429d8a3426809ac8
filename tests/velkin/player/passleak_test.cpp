// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/gst.h>

// A file looped all day must leave nothing behind from one pass to the next: GStreamer's
// leaks tracer counts every message, event, query, buffer and element made and freed while the
// player loops, and what the passes made must have gone again by a later pass.
#include "gstplayer.h"
#include "media.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Before anything starts GStreamer in this process.
const bool kTracing = qputenv("GST_TRACERS", "leaks");

constexpr int kDeadline = 30000; // generous: a loaded machine plays late, never wrong

GstTracer* leaksTracer() {
    GstTracer* found = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* t = tracers; t; t = t->next)
        if (!found && g_str_equal(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer"))
            found = GST_TRACER(gst_object_ref(t->data));
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

struct Count {
    int made = 0;
    int more = 0; // made less freed
};

// Of each kind of object, how many were made since the last checkpoint and how many more
// there are now.
QMap<QString, Count> sinceLastCheckpoint(GstTracer* tracer) {
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
    QMap<QString, Count> counts;
    if (!checkpoint)
        return counts;
    for (const bool made : {true, false}) {
        const GValue* objects = gst_structure_get_value(checkpoint, made ? "objects-created-list"
                                                                         : "objects-removed-list");
        for (guint i = 0; objects && i < gst_value_list_get_size(objects); ++i) {
            const GstStructure* o = gst_value_get_structure(gst_value_list_get_value(objects, i));
            Count& c = counts[QString::fromUtf8(gst_structure_get_string(o, "type-name"))];
            c.made += made;
            c.more += made ? 1 : -1;
        }
    }
    gst_structure_free(checkpoint);
    return counts;
}

QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

// A MIDI file (its reader's end held back and the reader restarted), a WAV and an MP3 (a segment that
// loops, the MP3's delays cut by a probe), 16 passes each. Of no kind of object are there more at
// the end than three for every four passes, nor of sound (buffers, their memory) more than two
// passes carry: what may be in flight in the pipeline. A message, event or buffer not let go adds
// one or more every pass.
TEST(RepeatLeaks, NothingPilesUpFromPassToPass) {
    ASSERT_TRUE(kTracing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mp3 = dir.filePath("loop.mp3");
    ASSERT_TRUE(media::encode("mp3", mp3, 0.5)) << "no MP3 encoder (gstreamer1.0-plugins-ugly)";
    const QString files[] = {put(dir, "loop.mid", media::midiFile(0.5)),
                             put(dir, "loop.wav", media::wavFile(0.5, 44100)), mp3};
    constexpr int kPasses = 16;
    GstPlayer player;
    player.setPlayCount(0);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        player.load(file);
        // The pipeline built, the file's elements made and the loop under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.passes() >= 2; }, kDeadline));
        GstTracer* tracer = leaksTracer();
        ASSERT_NE(tracer, nullptr) << "GStreamer's leaks tracer (coretracers) is missing";
        g_signal_emit_by_name(tracer, "activity-start-tracking");
        const int from = player.passes();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.passes() >= from + kPasses; }, 4 * kDeadline));
        const QMap<QString, Count> counts = sinceLastCheckpoint(tracer);
        g_signal_emit_by_name(tracer, "activity-stop-tracking");
        gst_object_unref(tracer);
        // Each pass makes messages or events (a MIDI file's joins, which change no state, only
        // events).
        EXPECT_GT(counts.value("GstMessage").made + counts.value("GstEvent").made, kPasses)
            << "the tracer saw the passes";
        for (auto kind = counts.begin(); kind != counts.end(); ++kind) {
            const bool sound = kind.key() == "GstBuffer" || kind.key() == "GstMemory";
            const int inFlight = std::max(kPasses * 3 / 4, sound ? 2 * kind->made / kPasses : 0);
            EXPECT_LT(kind->more, inFlight) << kind.key().toStdString() << ": " << kind->made
                                            << " made in " << kPasses << " passes";
        }
    }
}

} // namespace
