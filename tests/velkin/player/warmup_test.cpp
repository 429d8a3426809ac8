// What the player makes ready beside its pipeline: the synthesiser for a MIDI file expected at
// start, loaded once and handed over once, and the slot that autoplugging fills with it.
#include <gst/gst.h>

#include "media.h"
#include "pipelinewarmup.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Readies GStreamer and the slot's element type once for both tests.
class WarmupTest : public ::testing::Test {
protected:
    // This runs once before the first test. GStreamer has to be initialised before its other
    // calls, and the slot has to be registered before gst_element_factory_make can find
    // "velkinsynthslot". If the initialisation fails, the assertion returns before the
    // registration.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
        PipelineWarmup::registerSynthSlot();
    }
};

TEST_F(WarmupTest, OnlyAMidiFileGetsASynthesiserAndItIsHandedOverOnce) {
    // The suffix decides, in either case of letters. "/x/mid" has no dot, and in "/x.mid/tone" the
    // dot belongs to the directory, so neither counts as MIDI.
    const struct {
        const char* file;
        bool synth;
    } cases[] = {{"/x/tune.mid", true}, {"/x/TUNE.MIDI", true}, {"/x/a.rmi", true},
                 {"/x/song.kar", true}, {"/x/tone.mp3", false}, {"/x/tone.wav", false},
                 {"/x/mid", false},     {"/x.mid/tone", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PipelineWarmup warmup(c.file);
        // The caller owns what it takes, so this test shuts it down and releases it itself.
        GstElement* synth = warmup.takeSynth();
        EXPECT_EQ(synth != nullptr, c.synth);
        if (synth) {
            // Opened: its SoundFont is loaded.
            GstState state = GST_STATE_VOID_PENDING;
            // A timeout of 0 asks for the state as it is now, without waiting for a change.
            gst_element_get_state(synth, &state, nullptr, 0);
            EXPECT_EQ(state, GST_STATE_READY);
            // GStreamer wants an element in the NULL state before its last reference goes.
            gst_element_set_state(synth, GST_STATE_NULL);
            gst_object_unref(synth);
        }
        // Empty in both cases: either there never was a synthesiser, or the first take emptied the
        // warm-up.
        EXPECT_EQ(warmup.takeSynth(), nullptr);
    }
    // One not taken goes with its warm-up.
    PipelineWarmup untaken("/x/tune.mid");
}

TEST_F(WarmupTest, ASlotPlaysMidiOnTheSynthesiserItIsGivenOrOnANewOne) {
    QTemporaryDir dir;
    const QString mid = dir.filePath("tune.mid");
    QFile f(mid);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(media::midiFile(0.5));
    // Closing flushes QFile's buffer, so filesrc later reads the complete file.
    f.close();
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "new");
        // The name alone counts here: "tune.mid" is not the path of the file written above, and
        // the empty name gives no synthesiser, which leads to the second case.
        PipelineWarmup warmup(given ? "tune.mid" : "");
        GstElement* synth = warmup.takeSynth();
        ASSERT_EQ(synth != nullptr, given);
        GstElement* pipeline = gst_pipeline_new(nullptr);
        GstElement* src = gst_element_factory_make("filesrc", nullptr);
        GstElement* parse = gst_element_factory_make("midiparse", nullptr);
        GstElement* slot = gst_element_factory_make("velkinsynthslot", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        ASSERT_TRUE(src && parse && slot && sink);
        ASSERT_TRUE(PipelineWarmup::isSynthSlot(slot));
        EXPECT_FALSE(PipelineWarmup::isSynthSlot(parse));
        // Shared with the slot, and held here too so that it can still be asked once the pipeline
        // is gone.
        auto keep = std::make_shared<SynthKeep>();
        // In the second round synth is null, and the slot has to come by a synthesiser of its own.
        PipelineWarmup::fill(slot, synth, keep);
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(slot));
        GValue item = G_VALUE_INIT;
        ASSERT_EQ(gst_iterator_next(it, &item), GST_ITERATOR_OK);
        // The pointer is borrowed from the GValue. After the unset below, the slot's own reference
        // keeps the element alive.
        GstElement* inside = GST_ELEMENT(g_value_get_object(&item));
        if (given) {
            EXPECT_EQ(inside, synth);
        }
        EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(inside)), "fluiddec");
        g_value_unset(&item);
        gst_iterator_free(it);

        g_object_set(src, "location", mid.toLocal8Bit().constData(), nullptr);
        // Without sync the sink does not wait for the clock, so the file runs through as fast as
        // it is decoded.
        g_object_set(sink, "sync", FALSE, nullptr);
        // The pipeline takes over the new elements, so releasing it later releases them too. They
        // must share a bin before they can be linked.
        gst_bin_add_many(GST_BIN(pipeline), src, parse, slot, sink, nullptr);
        ASSERT_TRUE(gst_element_link_many(src, parse, slot, sink, nullptr));
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // The whole file comes out as sound, up to its end.
        GstBus* bus = gst_element_get_bus(pipeline);
        // An error ends the wait as well, so a broken pipeline shows as a wrong message type at
        // once, not as a timeout after 30 seconds.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
        gint64 played = 0;
        // Asked before the pipeline is stopped, while the sink still knows its position.
        EXPECT_TRUE(gst_element_query_position(sink, GST_FORMAT_TIME, &played));
        EXPECT_GE(played, 400 * GST_MSECOND);
        gst_message_unref(m);
        gst_object_unref(bus);
        // Stopped, the slot gives its synthesiser back still open, for the next file.
        EXPECT_EQ(keep->take(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        GstElement* kept = keep->take();
        EXPECT_EQ(kept, inside);
        if (kept) {
            GstState state = GST_STATE_VOID_PENDING;
            gst_element_get_state(kept, &state, nullptr, 0);
            EXPECT_EQ(state, GST_STATE_READY);
            // An element can have only one parent, so it must have left the old slot before
            // another can take it in.
            EXPECT_EQ(GST_OBJECT_PARENT(kept), nullptr);
            keep->put(kept);
        }
    }
}

} // namespace
