// The URL of a name that is not UTF-8 plays through GStreamer's playbin, the player's
// backend, while the UTF-8 spelling of the same text names no file.
#include "hostnames.h"
#include "media.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace {

// Plays uri on a fake sink until it plays, ends or fails; true when it played.
bool plays(const QUrl& uri) {
    GstElement* bin = gst_element_factory_make("playbin", nullptr);
    if (!bin)
        return false;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // With sync off the sink takes buffers as fast as they are decoded instead of waiting for the
    // clock.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The URL goes over in its percent-encoded form, so bytes that are not UTF-8 stay as escapes.
    // The bin takes over the new sinks' floating references, which is why only the bus and the bin
    // are released below.
    g_object_set(bin, "uri", uri.toEncoded().constData(), "audio-sink", sink, nullptr);
    GstElement* video = gst_element_factory_make("fakesink", nullptr);
    g_object_set(bin, "video-sink", video, nullptr);
    gst_element_set_state(bin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(bin);
    bool played = false;
    // A generous deadline: a loaded machine slows this without failing it.
    for (;;) {
        // The wait starts anew for each message; when nothing arrives in time the result is null
        // and played stays false.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 30 * GST_SECOND,
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_STATE_CHANGED));
        if (!m)
            break;
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        bool done = type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS;
        if (type == GST_MESSAGE_EOS)
            played = true;
        // Elements inside the bin report their state changes on the same bus, so only those of the
        // bin itself count.
        if (type == GST_MESSAGE_STATE_CHANGED && GST_MESSAGE_SRC(m) == GST_OBJECT(bin)) {
            GstState now;
            gst_message_parse_state_changed(m, nullptr, &now, nullptr);
            if (now == GST_STATE_PLAYING)
                played = done = true;
        }
        gst_message_unref(m);
        if (done)
            break;
    }
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_object_unref(bin);
    return played;
}

struct OddNamesPlay : ::testing::Test {
    QTemporaryDir tmp;
    // Initialised from tmp, so it has to be declared after it.
    QByteArray dir = QFile::encodeName(tmp.path());
    // Creates the file through POSIX calls, so the name reaches the disk byte for byte, with no
    // conversion by Qt.
    void putBytes(const QByteArray& name, const QByteArray& data) {
        const int fd = ::open((dir + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
        ::close(fd);
    }
    // Removes the tree by its byte names, contents before directories, before tmp's destructor
    // runs.
    void TearDown() override {
        ::nftw(
            dir.constData(),
            [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

TEST_F(OddNamesPlay, ShiftJisAndStrayByteNamesPlay) {
    gst_init(nullptr, nullptr);
    putBytes("\x82\xa0\x82\xa2.wav", media::wavFile(0.3));
    putBytes("\xff\xfe.mid", media::midiFile(0.3));
    const QString ai = tmp.path() + '/' + hostnames::fromBytes("\x82\xa0\x82\xa2.wav");
    EXPECT_EQ(ai,
              tmp.path() + '/' + QChar(hostnames::kCodePageMark) + QString::fromUtf8("あい.wav"));
    EXPECT_TRUE(plays(hostnames::urlFromPath(ai)));
    EXPECT_FALSE(plays(
        QUrl::fromLocalFile(tmp.path() + QString::fromUtf8("/あい.wav")))); // UTF-8: no such file
    // No spelling is expected for these bytes, only that the name leads back to the file.
    const QString stray = tmp.path() + "/" + hostnames::fromBytes("\xff\xfe.mid");
    EXPECT_TRUE(plays(hostnames::urlFromPath(stray)));
}

} // namespace
