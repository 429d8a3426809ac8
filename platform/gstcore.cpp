#include <gst/gst.h>

#include "gstcore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#if defined(__unix__)
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

namespace gstcore {

namespace {

GstElement* made(const char* factory, const char* clientName) {
    GstElement* sink = gst_element_factory_make(factory, nullptr);
    if (!sink)
        return nullptr;
    gst_object_ref_sink(sink);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "client-name"))
        g_object_set(sink, "client-name", clientName, nullptr);
    return sink;
}

GstElement* opened(const char* factory, const char* clientName) {
    GstElement* sink = made(factory, clientName);
    if (!sink)
        return nullptr;
    // Ready means connected (a server) or opened (a device): the first play only starts it.
    if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
        return sink;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return nullptr;
}

} // namespace

GstElement* audioSink(const char* clientName) {
    if (GstElement* server = opened("pulsesink", clientName))
        return server;
    if (GstElement* device = opened("alsasink", clientName))
        return device;
    static std::once_flag said;
    std::call_once(said, [clientName] {
        std::fprintf(stderr, "%s: no sound output: neither a sound server nor an ALSA device\n",
                     clientName);
    });
    return nullptr;
}

GstElement* sinkLike(GstElement* sink, const char* clientName, int generation) {
    GstElementFactory* factory = sink ? gst_element_get_factory(sink) : nullptr;
    const std::string name = std::string(clientName) + " (" + std::to_string(generation) + ")";
    return factory ? made(GST_OBJECT_NAME(factory), name.c_str()) : nullptr;
}

bool setStateWithin(GstElement* element, int state, std::chrono::milliseconds bound,
                    std::shared_ptr<void> keep) {
    return callWithin(
        element, [state](GstElement* e) { gst_element_set_state(e, GstState(state)); }, bound,
        std::move(keep));
}

bool callWithin(GstElement* element, std::function<void(GstElement*)> call,
                std::chrono::milliseconds bound, std::shared_ptr<void> keep) {
    struct Change {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto change = std::make_shared<Change>();
    gst_object_ref(element);
    std::thread([element, call = std::move(call), change, keep = std::move(keep)] {
        call(element);
        gst_object_unref(element);
        std::lock_guard lock(change->mutex);
        change->done = true;
        change->cv.notify_all();
    }).detach();
    std::unique_lock lock(change->mutex);
    return change->cv.wait_for(lock, bound, [&] { return change->done; });
}

void leaveBehind(GstElement* pipeline, std::shared_ptr<void> keep) {
    std::thread([pipeline, keep = std::move(keep)] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        unrouteBus(pipeline);
        gst_object_unref(pipeline);
    }).detach();
}

bool cameFrom(GstMessage* m, GstElement* element) {
    GstObject* src = GST_MESSAGE_SRC(m);
    return element && src &&
           (src == GST_OBJECT(element) || gst_object_has_as_ancestor(src, GST_OBJECT(element)));
}

void routeBus(GstElement* pipeline, std::function<bool(GstMessage*)> route) {
    // The route is made on this thread and called on streaming threads; the bus hands it over
    // under GLib's futex lock, which the thread checker cannot see, so the flag makes the
    // hand-over one it can.
    struct Route {
        std::function<bool(GstMessage*)> call;
        std::atomic<bool> ready{false};
    };
    auto* r = new Route{std::move(route)};
    r->ready.store(true, std::memory_order_release);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* m, gpointer data) {
            auto* given = static_cast<Route*>(data);
            if (!given->ready.load(std::memory_order_acquire) || given->call(m))
                return GST_BUS_PASS;
            // A dropped message is the handler's to release: the bus only frees what it queues.
            gst_message_unref(m);
            return GST_BUS_DROP;
        },
        r, [](gpointer data) { delete static_cast<Route*>(data); });
    gst_object_unref(bus);
}

void unrouteBus(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

FlowCount::~FlowCount() {
    detach();
}

void FlowCount::attach(GstElement* sink) {
    detach();
    m_state = std::make_shared<State>();
    if (!sink)
        return;
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad)
        return;
    m_pad = pad;
    m_probe = gst_pad_add_probe(
        pad,
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                        GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            State& state = **static_cast<std::shared_ptr<State>*>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
                GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
                if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                    const GstSegment* segment = nullptr;
                    gst_event_parse_segment(event, &segment);
                    state.segmentStart =
                        segment->format == GST_FORMAT_TIME ? qint64(segment->start) : -1;
                    state.lead = -1;
                    state.leadPending = true;
                }
                return GST_PAD_PROBE_OK;
            }
            state.buffers.fetch_add(1);
            if (state.leadPending.exchange(false)) {
                GstBuffer* buffer = nullptr;
                if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
                    buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                         gst_buffer_list_length(list) > 0)
                    buffer = gst_buffer_list_get(list, 0);
                const qint64 start = state.segmentStart;
                if (buffer && start >= 0 && GST_BUFFER_PTS_IS_VALID(buffer))
                    state.lead = std::max<qint64>(0, qint64(GST_BUFFER_PTS(buffer)) - start);
            }
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<State>(m_state),
        [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

std::optional<qint64> FlowCount::lead() const {
    const qint64 at = m_state ? m_state->lead.load() : -1;
    return at >= 0 ? std::optional<qint64>(at) : std::nullopt;
}

void FlowCount::detach() {
    if (m_pad) {
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
        m_pad = nullptr;
        m_probe = 0;
    }
}

void ProgressWatch::restart(Clock::time_point now) {
    m_since = now;
    m_buffers.reset();
    m_position.reset();
    m_moved = false;
    m_busyMark.reset();
    m_movingShare = 0;
    m_spins = false;
}

bool ProgressWatch::stalled(quint64 buffers, std::optional<qint64> positionNs,
                            Clock::time_point now, std::optional<qint64> busyNs) {
    const bool move = (m_buffers && buffers != *m_buffers) ||
                      (positionNs && m_position && *positionNs != *m_position);
    m_buffers = buffers;
    if (positionNs)
        m_position = positionNs;
    const auto shareSince = [&](const std::pair<Clock::time_point, qint64>& mark) {
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark.first);
        return wall.count() > 0 ? double(*busyNs - mark.second) / double(wall.count()) : 0.0;
    };
    if (move) {
        m_since = now;
        m_moved = true;
        m_spins = false;
        if (busyNs) {
            if (m_busyMark)
                m_movingShare = shareSince(*m_busyMark);
            m_busyMark = std::pair{now, *busyNs};
        }
        return false;
    }
    if (busyNs && !m_busyMark)
        m_busyMark = std::pair{now, *busyNs};
    const bool stands = now - m_since >= m_bound;
    m_spins = stands && busyNs && m_busyMark && shareSince(*m_busyMark) >= m_movingShare + kSpinShare;
    return stands;
}

ThreadsBusy::ThreadsBusy() {
#if defined(__unix__) && defined(_POSIX_THREAD_CPUTIME) && _POSIX_THREAD_CPUTIME >= 0
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0)
        m_ownClock = int(clock);
#endif
}

std::optional<qint64> ThreadsBusy::othersNs() const {
#if defined(__unix__) && defined(_POSIX_THREAD_CPUTIME) && _POSIX_THREAD_CPUTIME >= 0
    timespec all{}, own{};
    if (!m_ownClock || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &all) != 0 ||
        clock_gettime(clockid_t(*m_ownClock), &own) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return ns(all) - ns(own);
#else
    return std::nullopt;
#endif
}

EngineThread::~EngineThread() {
    if (m_thread.joinable())
        m_thread.detach();
}

void EngineThread::start(std::function<void()> loop) {
    m_exit = std::make_shared<Exit>();
    m_thread = std::thread([loop = std::move(loop), exit = m_exit] {
        loop();
        std::lock_guard lock(exit->mutex);
        exit->done = true;
        exit->cv.notify_all();
    });
}

bool EngineThread::finish(std::chrono::milliseconds bound) {
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_exit->mutex);
    if (m_exit->cv.wait_for(lock, bound, [this] { return m_exit->done; })) {
        lock.unlock();
        m_thread.join();
        return true;
    }
    lock.unlock();
    m_thread.detach();
    return false;
}

} // namespace gstcore
