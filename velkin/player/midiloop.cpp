/*
 * Repeats a MIDI file inside a running GStreamer pipeline, so that what follows the midiparse
 * element sees one unbroken stream. A probe on the parser's source pad swallows the end of stream,
 * reports it through passGiven and shifts later timestamps by the length of the finished passes.
 * restart() sends the parser alone back to zero, and the probe drops the flushes and the segment
 * this causes. inPass() turns a stream time back into a position within its pass.
 */
#include <gst/gst.h>

#include "midiloop.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace midiloop {

// Held jointly by the Loop and its probes, which run on GStreamer's threads; the mutex guards what
// changes here, except the atomic wanted.
struct Loop::State {
    std::function<void()> passGiven;
    std::atomic<bool> wanted{false};
    mutable std::mutex mutex;
    GstElement* parser = nullptr; // a reference
    quint32 seqnum = GST_SEQNUM_INVALID; // the restart's: its flush stops at the parser
    bool dropSegment = false;            // the restart's segment: the stream's goes on
    qint64 offset = 0;                   // added to this pass's times
    std::vector<qint64> joins;           // stream times where later passes begin
};

namespace {

GstPadProbeReturn onParsed(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    Loop::State* s = static_cast<std::shared_ptr<Loop::State>*>(data)->get();
    // Needs the mutex held. Probes stay on their pads when another parser is attached, so an old
    // parser's events must not touch the new one's offsets.
    const auto current = [s, pad] { return GST_ELEMENT(GST_PAD_PARENT(pad)) == s->parser; };
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        qint64 offset;
        {
            std::lock_guard lock(s->mutex);
            offset = current() ? s->offset : 0;
        }
        if (offset == 0)
            return GST_PAD_PROBE_OK;
        // This may yield a different buffer, so the result is put back into the probe info below.
        // In the third pass of a 10 s file, a buffer at 2 s leaves at 22 s.
        GstBuffer* b = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        if (GST_BUFFER_PTS_IS_VALID(b))
            GST_BUFFER_PTS(b) += GstClockTime(offset);
        if (GST_BUFFER_DTS_IS_VALID(b))
            GST_BUFFER_DTS(b) += GstClockTime(offset);
        // The synthesiser would start over at a discontinuity.
        GST_BUFFER_FLAG_UNSET(b, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = b;
        return GST_PAD_PROBE_OK;
    }
    GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
    if (!e)
        return GST_PAD_PROBE_OK;
    switch (GST_EVENT_TYPE(e)) {
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP: {
        std::lock_guard lock(s->mutex);
        if (!current())
            return GST_PAD_PROBE_OK;
        if (s->seqnum != GST_SEQNUM_INVALID && gst_event_get_seqnum(e) == s->seqnum)
            return GST_PAD_PROBE_DROP; // the restart's: the parser's own pad is flushed
        if (GST_EVENT_TYPE(e) == GST_EVENT_FLUSH_STOP) {
            // A seek of the whole pipeline: times start afresh.
            s->offset = 0;
            s->joins.clear();
            s->dropSegment = false;
        }
        return GST_PAD_PROBE_OK;
    }
    case GST_EVENT_SEGMENT: {
        std::lock_guard lock(s->mutex);
        if (!current() || !s->dropSegment)
            return GST_PAD_PROBE_OK;
        s->dropSegment = false;
        return GST_PAD_PROBE_DROP;
    }
    case GST_EVENT_EOS: {
        if (!s->wanted.load())
            return GST_PAD_PROBE_OK;
        // Where the parser's pass ended: its end of track, silence after the notes included.
        gint64 end = 0;
        GstQuery* q = gst_query_new_position(GST_FORMAT_TIME);
        if (gst_pad_query(pad, q))
            gst_query_parse_position(q, nullptr, &end);
        gst_query_unref(q);
        // A pass shorter than this is not repeated: its end of stream goes on downstream.
        if (end < Loop::kMinPassNs)
            return GST_PAD_PROBE_OK;
        // Told under the lock: the player clears it as it goes.
        std::lock_guard lock(s->mutex);
        if (!current() || !s->passGiven)
            return GST_PAD_PROBE_OK;
        s->offset += end;
        s->joins.push_back(s->offset);
        // The mutex is held here, so the callback must not itself call restart(), detach() or
        // inPass(), which lock it too and would deadlock.
        s->passGiven();
        return GST_PAD_PROBE_DROP;
    }
    default:
        return GST_PAD_PROBE_OK;
    }
}

} // namespace

Loop::Loop(std::function<void()> passGiven) : m_state(std::make_shared<State>()) {
    m_state->passGiven = std::move(passGiven);
}

// Taking the lock waits out a passGiven call in progress; afterwards a surviving probe finds it
// empty and lets the end of stream through.
Loop::~Loop() {
    detach();
    std::lock_guard lock(m_state->mutex);
    m_state->passGiven = nullptr;
}

void Loop::attach(GstElement* element) {
    GstElementFactory* f = gst_element_get_factory(element);
    if (!f || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), "midiparse") != 0)
        return;
    GstPad* src = gst_element_get_static_pad(element, "src");
    if (!src)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->parser)
            gst_object_unref(m_state->parser);
        m_state->parser = GST_ELEMENT(gst_object_ref(element));
        m_state->seqnum = GST_SEQNUM_INVALID;
        m_state->dropSegment = false;
        m_state->offset = 0;
        m_state->joins.clear();
    }
    // The probe keeps the state: the pad may outlive the player.
    gst_pad_add_probe(src,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                      GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      onParsed, new std::shared_ptr<State>(m_state),
                      [](gpointer p) { delete static_cast<std::shared_ptr<State>*>(p); });
    gst_object_unref(src);
}

void Loop::detach() {
    GstElement* parser;
    {
        std::lock_guard lock(m_state->mutex);
        parser = m_state->parser;
        m_state->parser = nullptr;
        m_state->offset = 0;
        m_state->joins.clear();
    }
    // Outside the lock, as dropping the last reference can tear the element down.
    if (parser)
        gst_object_unref(parser);
}

void Loop::setWanted(bool wanted) {
    m_state->wanted = wanted;
}

bool Loop::restart() {
    GstElement* parser;
    quint32 seqnum = gst_util_seqnum_next();
    {
        std::lock_guard lock(m_state->mutex);
        // The extra reference keeps the parser alive through the seek even if detach() runs
        // meanwhile.
        parser = m_state->parser ? GST_ELEMENT(gst_object_ref(m_state->parser)) : nullptr;
        m_state->seqnum = seqnum;
        m_state->dropSegment = parser != nullptr;
    }
    if (!parser)
        return false;
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                        GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(seek, seqnum);
    // The flushes can reach the probe during this call, so seqnum and dropSegment are set
    // beforehand and the mutex is already released.
    const bool taken = gst_element_send_event(parser, seek);
    gst_object_unref(parser);
    return taken;
}

// With joins at 10 s and 20 s, a stream time of 25 s gives 5 s and the 10 s join is forgotten.
// Times should not go backwards between calls: 15 s asked next would come back unchanged.
qint64 Loop::inPass(qint64 streamNs) const {
    std::lock_guard lock(m_state->mutex);
    auto& joins = m_state->joins;
    // The last join heard; those before it are not needed again.
    auto past = std::upper_bound(joins.begin(), joins.end(), streamNs);
    if (past == joins.begin())
        return streamNs;
    const qint64 join = *(past - 1);
    joins.erase(joins.begin(), past - 1);
    return streamNs - join;
}

} // namespace midiloop
