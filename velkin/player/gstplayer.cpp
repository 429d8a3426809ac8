// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "gstplayer.h"

#include "hostnames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <filesystem>

namespace {

// Long enough for a pipeline to stop with a live sound server; a stopped one is not waited on.
constexpr std::chrono::milliseconds kQuitBound{1500};

bool soundOnly(const QString& path) {
    static const QStringList kinds{"mid", "midi", "rmi", "kar",  "mp3",  "mp2",
                                   "wav", "wma",  "aif", "aiff", "aifc", "au",
                                   "snd", "ogg",  "oga", "flac", "m4a",  "opus"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

bool regularFile(const QByteArray& bytes) {
    std::error_code error;
    return std::filesystem::is_regular_file(bytes.toStdString(), error);
}

// A mapped video buffer that a QImage shows without a copy.
struct HeldFrame {
    GstSample* sample;
    GstMapInfo map;
    static void release(void* held) {
        std::unique_ptr<HeldFrame> h(static_cast<HeldFrame*>(held));
        gst_buffer_unmap(gst_sample_get_buffer(h->sample), &h->map);
        gst_sample_unref(h->sample);
    }
};

QImage imageOf(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(sample);
        return {};
    }
    auto held = std::make_unique<HeldFrame>(HeldFrame{sample, {}});
    if (!gst_buffer_map(buffer, &held->map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return {};
    }
    const uchar* data = held->map.data;
    return QImage(data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                  GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32, &HeldFrame::release,
                  held.release());
}

} // namespace

GstPlayer::GstPlayer(QObject* parent) : QObject(parent), m_still(new QTimer(this)) {
    m_still->setInterval(500);
    connect(m_still, &QTimer::timeout, this, &GstPlayer::checkStill);
}

GstPlayer::~GstPlayer() {
    if (m_engine)
        m_engine->release(kQuitBound);
}

std::thread GstPlayer::initInBackground() {
    // gst_init is once-only and serialised: a later call waits for this one.
    return std::thread([] { gst_init_check(nullptr, nullptr, nullptr); });
}

void GstPlayer::warmUp(const QString& likelyFile) {
    if (m_engine)
        return;
    m_engine = PlayerEngine::start(this, QCoreApplication::applicationName().toUtf8(),
                                   hostnames::toBytes(likelyFile), m_wish);
}

void GstPlayer::ask() {
    if (m_engine)
        m_engine->want(m_wish);
}

bool GstPlayer::current() const {
    return m_engine && !m_failed && !m_path.isEmpty() && m_engine->playbin() &&
           m_engine->appliedLoad() == m_wish.load;
}

void GstPlayer::onBuilt(bool built) {
    if (built)
        return;
    m_noBackend = true;
    if (!m_path.isEmpty()) {
        m_failed = true;
        setTarget(Target::Stopped);
    }
}

void GstPlayer::onPassEnded(quint64 load) {
    if (load == m_wish.load)
        ++m_passes;
}

void GstPlayer::onFinished(quint64 load) {
    if (load != m_wish.load || m_failed)
        return;
    m_atEnd = true;
    setTarget(Target::Stopped);
    m_wish.playing = false;
    ask();
}

void GstPlayer::onFailed(quint64 load) {
    if (load != m_wish.load)
        return;
    m_failed = true;
    setTarget(Target::Stopped);
}

void GstPlayer::onPrerolled(quint64 load, bool video) {
    if (load != m_wish.load)
        return;
    setHasVideo(video && !soundOnly(m_path));
    emit durationChanged();
}

void GstPlayer::onSought(quint64 load, quint64 seek) {
    if (load == m_wish.load && seek == m_wish.seek)
        m_seekingTo = -1;
}

void GstPlayer::drainBus() {
    GstElement* playbin = m_engine ? m_engine->playbin() : nullptr;
    if (!playbin)
        return;
    GstBus* bus = gst_element_get_bus(playbin);
    // A bounded share at a time: the event loop runs between shares however much comes.
    for (int i = 0; i < 32; ++i) {
        GstMessage* m = gst_bus_pop(bus);
        if (!m)
            break;
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_STATE_CHANGED)
            emit stateChanged();
        else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_DURATION_CHANGED)
            emit durationChanged();
        gst_message_unref(m);
    }
    if (gst_bus_have_pending(bus))
        QMetaObject::invokeMethod(this, &GstPlayer::drainBus, Qt::QueuedConnection);
    gst_object_unref(bus);
}

void GstPlayer::takeFrame() {
    GstElement* sink = m_engine ? m_engine->videoSink() : nullptr;
    if (!sink || !current())
        return;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0);
    if (!sample)
        sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0);
    if (!sample)
        return;
    QImage image = imageOf(sample);
    if (image.isNull())
        return;
    m_frame = image;
    if (!soundOnly(m_path))
        setHasVideo(true); // a picture came: there is video, whether or not the count is in
    emit frameChanged();
}

void GstPlayer::checkStill() {
    // Now and then the PulseAudio sink runs dry at the very end of a short file and never
    // says so: it plays on at its last position and no end comes. Two seconds standing at
    // the end count as the end (with repeat on, as the end of the pass).
    const qint64 at = position();
    const qint64 length = duration();
    const bool still = at == m_lastPosition && length > 0 && at >= length - 500;
    m_lastPosition = at;
    m_stillTicks = still ? m_stillTicks + 1 : 0;
    if (m_stillTicks < 4)
        return;
    m_stillTicks = 0;
    ++m_passes;
    if (m_count == 0) {
        seekTo(0);
        return;
    }
    onFinished(m_wish.load);
}

void GstPlayer::seekTo(qint64 ns) {
    ++m_wish.seek;
    m_wish.seekNs = ns;
    m_seekingTo = ns / GST_MSECOND;
    ask();
}

void GstPlayer::setTarget(Target t) {
    if (t == Target::Playing)
        m_still->start();
    else
        m_still->stop();
    m_stillTicks = 0;
    if (m_target == t)
        return;
    m_target = t;
    emit stateChanged();
}

void GstPlayer::setHasVideo(bool video) {
    if (m_hasVideo == video)
        return;
    m_hasVideo = video;
    emit videoChanged();
}

void GstPlayer::open() {
    // A new load in the engine's eyes, of the file named now; a replay opens it afresh.
    ++m_wish.load;
    m_wish.seekAtLoad = m_wish.seek;
    m_seekingTo = -1;
    m_passes = 0;
    m_failed = false;
    m_atEnd = false;
    m_wish.file = hostnames::toBytes(m_path);
    m_wish.soundOnly = soundOnly(m_path);
    m_wish.playing = true;
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
    setHasVideo(false);
    setTarget(Target::Playing);
    warmUp();
    ask();
    emit durationChanged();
}

void GstPlayer::load(const QString& path) {
    m_path = path;
    // Only regular files: a FIFO or a device would block the pipeline's reader.
    if (m_noBackend || !regularFile(hostnames::toBytes(path))) {
        ++m_wish.load;
        m_wish.seekAtLoad = m_wish.seek;
        m_seekingTo = -1;
        m_passes = 0;
        m_atEnd = false;
        m_failed = true;
        m_wish.file.clear();
        m_wish.playing = false;
        ask();
        setTarget(Target::Stopped);
        return;
    }
    open();
}

void GstPlayer::setPosition(double seconds) {
    if (m_path.isEmpty() || m_failed)
        return;
    m_atEnd = false;
    seekTo(qint64(seconds * GST_SECOND));
}

void GstPlayer::setPlayCount(int count) {
    m_count = count;
    m_wish.repeat = count == 0;
    ask();
}

int GstPlayer::playState() const {
    switch (m_target) {
    case Target::Playing:
        return 2;
    case Target::Paused:
        return 1;
    default:
        return 0;
    }
}

void GstPlayer::play() {
    if (m_path.isEmpty())
        return;
    if (m_failed) {
        // The sound server may have gone and come back, or the file been mended: open the
        // loaded file again. One that still cannot be played fails as quietly as before.
        if (!m_noBackend && regularFile(hostnames::toBytes(m_path)))
            open();
        return;
    }
    if (m_atEnd) {
        m_atEnd = false;
        ++m_wish.seek;
        m_wish.seekNs = 0;
        m_seekingTo = 0;
    }
    setTarget(Target::Playing);
    m_wish.playing = true;
    ask();
}

void GstPlayer::pause() {
    if (m_path.isEmpty() || m_failed)
        return;
    setTarget(Target::Paused);
    m_wish.playing = false;
    ask();
}

void GstPlayer::stop() {
    if (m_path.isEmpty())
        return;
    setTarget(Target::Stopped);
    if (m_failed)
        return;
    m_atEnd = false;
    m_wish.playing = false;
    seekTo(0);
}

qint64 GstPlayer::position() const {
    gint64 ns = 0;
    if (m_seekingTo >= 0 && !m_failed)
        return m_seekingTo; // where the pipeline is going; it may not have heard yet
    if (!current() || !gst_element_query_position(m_engine->playbin(), GST_FORMAT_TIME, &ns))
        return 0;
    return ns / GST_MSECOND;
}

qint64 GstPlayer::duration() const {
    gint64 ns = 0;
    if (!current() || !gst_element_query_duration(m_engine->playbin(), GST_FORMAT_TIME, &ns))
        return 0;
    return ns / GST_MSECOND;
}

void GstPlayer::setVolume(double volume) {
    m_wish.volume = qBound(0.0, volume, 1.0);
    ask();
}
