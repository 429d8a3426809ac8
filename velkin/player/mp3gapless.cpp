#include <gst/audio/audio.h>
#include <gst/gst.h>

#include "mp3gapless.h"

#include <algorithm>

namespace mp3gapless {
namespace {

constexpr qint64 kDecoderDelay = 529; // samples an MP3 decoder puts before the music
constexpr qint64 kLameDelay = 576;    // what LAME puts before it (since 3.90)

quint32 be32(const uchar* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

struct Cut {
    Keep keep;
    int rate = 0;
    int bpf = 0;
    GstClockTime shift = 0;   // keep.start in time: what the pass's timestamps lose
    bool haveSegment = false; // a segment since the last flush
    GstSegment out;           // the segment as sent on
    GstClockTime endOut = 0;  // running time where the output so far ends
};

GstPadProbeReturn onDecoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* cut = static_cast<Cut*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!cut->rate || !cut->bpf || !GST_BUFFER_PTS_IS_VALID(b))
            return GST_PAD_PROBE_OK;
        const qint64 n = qint64(gst_buffer_get_size(b)) / cut->bpf;
        const qint64 s0 =
            qint64(gst_util_uint64_scale_round(GST_BUFFER_PTS(b), cut->rate, GST_SECOND));
        const qint64 s1 = s0 + n;
        const qint64 k0 = std::max(s0, cut->keep.start);
        const qint64 k1 = cut->keep.end < 0 ? s1 : std::min(s1, cut->keep.end);
        if (k1 <= k0)
            return GST_PAD_PROBE_DROP;
        if (k0 > s0 || k1 < s1)
            b = gst_audio_buffer_truncate(b, cut->bpf, gsize(k0 - s0), gsize(k1 - k0));
        else
            b = gst_buffer_make_writable(b);
        GST_BUFFER_PTS(b) =
            gst_util_uint64_scale_round(guint64(k0 - cut->keep.start), GST_SECOND, cut->rate);
        GST_BUFFER_DTS(b) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(b) =
            gst_util_uint64_scale_round(guint64(k1 - k0), GST_SECOND, cut->rate);
        GST_PAD_PROBE_INFO_DATA(info) = b;
        if (cut->haveSegment) {
            const GstClockTime end = gst_segment_to_running_time(
                &cut->out, GST_FORMAT_TIME, GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b));
            if (GST_CLOCK_TIME_IS_VALID(end))
                cut->endOut = std::max(cut->endOut, end);
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(e)) {
    case GST_EVENT_CAPS: {
        GstCaps* caps = nullptr;
        GstAudioInfo audio;
        gst_event_parse_caps(e, &caps);
        if (caps && gst_audio_info_from_caps(&audio, caps)) {
            cut->rate = GST_AUDIO_INFO_RATE(&audio);
            cut->bpf = GST_AUDIO_INFO_BPF(&audio);
            cut->shift =
                gst_util_uint64_scale_round(guint64(cut->keep.start), GST_SECOND, cut->rate);
        }
        break;
    }
    case GST_EVENT_FLUSH_STOP:
        cut->haveSegment = false;
        cut->endOut = 0;
        break;
    case GST_EVENT_SEGMENT: {
        const GstSegment* in = nullptr;
        gst_event_parse_segment(e, &in);
        if (in->format != GST_FORMAT_TIME)
            break;
        GstSegment s = *in;
        auto back = [&](guint64 v) {
            return GST_CLOCK_TIME_IS_VALID(v) ? (v > cut->shift ? v - cut->shift : 0) : v;
        };
        s.start = back(s.start);
        s.stop = back(s.stop);
        s.time = back(s.time);
        s.position = back(s.position);
        // The next pass of a loop starts where the cut output of the last one ended.
        if (cut->haveSegment)
            s.base = cut->endOut;
        cut->out = s;
        cut->haveSegment = true;
        GstEvent* shifted = gst_event_new_segment(&s);
        gst_event_set_seqnum(shifted, gst_event_get_seqnum(e));
        gst_event_unref(e);
        GST_PAD_PROBE_INFO_DATA(info) = shifted;
        break;
    }
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

Keep read(const QByteArray& head) {
    // Without its tag, LAME still names itself in the first frames' spare bytes.
    const Keep cut{kDecoderDelay + (head.contains("LAME") ? kLameDelay : 0), -1};
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const qsizetype n = head.size();
    qsizetype at = 0;
    if (n >= 10 && head.startsWith("ID3"))
        at = 10 + ((d[6] & 0x7f) << 21 | (d[7] & 0x7f) << 14 | (d[8] & 0x7f) << 7 | (d[9] & 0x7f));
    if (at + 4 > n || d[at] != 0xff || (d[at + 1] & 0xe6) != 0xe2) // a layer III frame
        return cut;
    const bool mpeg1 = (d[at + 1] & 0x18) == 0x18;
    const bool mono = (d[at + 3] & 0xc0) == 0xc0;
    qsizetype p = at + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (p + 8 > n || (head.mid(p, 4) != "Xing" && head.mid(p, 4) != "Info"))
        return cut;
    const quint32 flags = be32(d + p + 4);
    p +=
        8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (p + 24 <= n && head.mid(p, 4) == "LAME")
        return Keep{0, -1}; // the parser cuts by the tag
    return cut;
}

void attach(GstElement* element, Keep keep) {
    GstElementFactory* f = gst_element_get_factory(element);
    const char* name = f ? GST_OBJECT_NAME(f) : "";
    if (keep.start > 0 && g_str_equal(name, "mpg123audiodec")) {
        if (GstPad* src = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(src,
                              GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                              GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                              GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                              onDecoded, new Cut{keep, 0, 0, 0, false, {}, 0},
                              [](gpointer c) { delete static_cast<Cut*>(c); });
            gst_object_unref(src);
        }
    }
}

} // namespace mp3gapless
