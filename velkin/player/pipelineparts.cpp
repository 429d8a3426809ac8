// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/gst.h>

#include "pipelineparts.h"

#include "checkedmidi.h"

#include <QByteArrayList>

#include <algorithm>
#include <fstream>

namespace pipelineparts {

// GstPlayFlags, which playbin does not install as a header.
constexpr guint kFlagVideo = 1u << 0;
constexpr guint kFlagAudio = 1u << 1;
constexpr guint kFlagSoftVolume = 1u << 4;
constexpr guint kFlagDeinterlace = 1u << 9;

void preferMpg123() {
    // libav's MP3 decoders rank as mpg123's and win on their names; loading libav costs
    // about 90 ms before an MP3's first sound. WMA still goes to libav.
    if (GstPluginFeature* f = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
        gst_plugin_feature_set_rank(f, GST_RANK_PRIMARY);
        gst_object_unref(f);
    }
}

GstElement* videoSink() {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink)
        return nullptr;
    // QImage's RGB32 is 0xffRRGGBB in native order: BGRx bytes on a little-endian machine.
    GstCaps* caps = gst_caps_from_string(G_BYTE_ORDER == G_LITTLE_ENDIAN
                                             ? "video/x-raw,format=BGRx,pixel-aspect-ratio=1/1"
                                             : "video/x-raw,format=xRGB,pixel-aspect-ratio=1/1");
    g_object_set(sink, "caps", caps, "max-buffers", guint(1), "drop", TRUE, "sync", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    return sink;
}

Kind kindOf(const QByteArray& file) {
    const qsizetype slash = file.lastIndexOf('/');
    const qsizetype dot = file.lastIndexOf('.');
    const QByteArray suffix = dot > slash ? file.mid(dot + 1).toLower() : QByteArray();
    if (suffix == "mid" || suffix == "midi" || suffix == "rmi" || suffix == "kar")
        return Kind::Midi;
    if (suffix == "mp3")
        return Kind::Mp3;
    if (suffix == "wav")
        return Kind::Wav;
    static const QByteArrayList otherSound{"mp2", "wma", "aif", "aiff", "aifc", "au",
                                           "snd", "ogg", "oga", "flac", "m4a",  "opus"};
    return otherSound.contains(suffix) ? Kind::OtherSound : Kind::MaybePicture;
}

// The pipeline's checked MIDI copies, kept as long as the pipeline.
static CheckedMidi& checkedMidiOf(GstElement* playbin) {
    constexpr const char* kKey = "velkin-checked-midi";
    auto* checked = static_cast<CheckedMidi*>(g_object_get_data(G_OBJECT(playbin), kKey));
    if (!checked) {
        checked = new CheckedMidi;
        g_object_set_data_full(G_OBJECT(playbin), kKey, checked,
                               [](gpointer p) { delete static_cast<CheckedMidi*>(p); });
    }
    return *checked;
}

void openIn(GstElement* playbin, const QByteArray& file, bool soundOnly) {
    // midiparse loops for good on damaged MIDI data: it reads a checked copy. No name (nowhere
    // to put the copy) leaves playbin without a file, which fails as a file that cannot play.
    const QByteArray name = checkedMidiOf(playbin).nameFor(file);
    // The name's exact bytes: a Shift-JIS or stray byte in it names the same file.
    gchar* uri = name.isEmpty() ? nullptr : gst_filename_to_uri(name.constData(), nullptr);
    const guint flags =
        kFlagAudio | kFlagSoftVolume | (soundOnly ? 0 : kFlagVideo | kFlagDeinterlace);
    g_object_set(playbin, "uri", uri, "flags", flags, nullptr);
    g_free(uri);
}

QByteArray headOf(const QByteArray& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    QByteArray head(64 * 1024, '\0');
    in.read(head.data(), head.size());
    head.resize(qsizetype(std::max<std::streamsize>(0, in.gcount())));
    return head;
}

bool isDecoder(GstElement* element) {
    GstElementFactory* f = gst_element_get_factory(element);
    const gchar* klass =
        f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && g_strrstr(klass, "Decoder") && !GST_IS_BIN(element);
}

bool bareVideo(GstElement* playbin) {
    bool demuxer = false, videoParser = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(playbin));
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            const gchar* klass =
                f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
            if (klass && g_strrstr(klass, "Demux"))
                demuxer = true;
            if (klass && g_strrstr(klass, "Parser") && g_strrstr(klass, "Video"))
                videoParser = true;
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            demuxer = videoParser = false;
            break;
        default:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return videoParser && !demuxer;
}

} // namespace pipelineparts
