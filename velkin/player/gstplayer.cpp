#include "gstplayer.h"

#include "hostnames.h"
#include "pipelineparts.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

// Long enough for a pipeline to stop with a live sound server; a stopped one is not waited on.
constexpr std::chrono::milliseconds kQuitBound{1500};
constexpr int kStillTick = 500; // ms between looks at a file near its end
constexpr qint64 kNsPerMs = 1000000;

bool soundOnly(const QByteArray& file) {
    return pipelineparts::kindOf(file) != pipelineparts::Kind::MaybePicture;
}

bool regularFile(const QByteArray& bytes) {
    std::error_code error;
    return std::filesystem::is_regular_file(bytes.toStdString(), error);
}

} // namespace

GstPlayer::GstPlayer(QObject* parent) : QObject(parent), m_still(new QTimer(this)) {
    m_still->setObjectName("endWatch");
    m_still->setInterval(kStillTick);
    connect(m_still, &QTimer::timeout, this, &GstPlayer::checkStandingAtEnd);
    connect(this, &GstPlayer::durationChanged, this, &GstPlayer::lengthChanged);
}

GstPlayer::~GstPlayer() {
    if (m_loader.joinable())
        m_loader.join();
    if (m_engine)
        m_engine->release(kQuitBound);
}

std::thread GstPlayer::initInBackground() {
    // gst_init is once-only and serialised: later calls wait.
    return std::thread([] { initEngine(); });
}

void GstPlayer::startPipelineInBackground() {
    if (m_engine || m_noBackend || m_loader.joinable())
        return;
    m_loader = std::thread([this] {
        initEngine();
        // Joined before the player goes, so this is still here to post to.
        QMetaObject::invokeMethod(
            this, [this] { startPipeline(); }, Qt::QueuedConnection);
    });
}

void GstPlayer::startPipeline(const QString& likelyFile) {
    if (m_engine || m_noBackend)
        return;
    m_engine = startEngine(this, QCoreApplication::applicationName().toUtf8(),
                           hostnames::toBytes(likelyFile), m_wish);
    m_engine->holdLengths(!m_seen);
}

void GstPlayer::setSeen(bool seen) {
    // A window not seen (minimized) does not wake for the estimates of the length a parser
    // posts as it reads on; the media controls read the length when asked either way.
    m_seen = seen;
    if (m_engine)
        m_engine->holdLengths(!seen);
}

void GstPlayer::sendWish() {
    if (m_engine)
        m_engine->want(m_wish);
}

bool GstPlayer::current() const {
    return m_engine && !m_failed && !m_path.isEmpty() && m_engine->built() &&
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
    sendWish();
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
    setHasVideo(video && !m_wish.soundOnly);
    emit durationChanged();
}

void GstPlayer::onSought(quint64 load, quint64 seek) {
    if (load == m_wish.load && seek == m_wish.seek)
        m_seekingTo = -1;
}

void GstPlayer::drainBus() {
    if (!m_engine)
        return;
    // A bounded share at a time: the event loop runs between shares however much comes.
    const bool more = m_engine->drainBus(32, [this](Engine::BusNews news) {
        if (news == Engine::BusNews::State)
            emit stateChanged();
        else
            emit durationChanged();
    });
    if (more)
        QMetaObject::invokeMethod(this, &GstPlayer::drainBus, Qt::QueuedConnection);
}

void GstPlayer::takeFrame() {
    if (!m_engine || !current())
        return;
    QImage image = m_engine->takeFrame();
    if (image.isNull())
        return;
    m_frame = image;
    if (!m_wish.soundOnly)
        setHasVideo(true); // a picture came: there is video, whether or not the count is in
    emit frameChanged();
}

void GstPlayer::checkStandingAtEnd() {
    // Now and then the PulseAudio sink runs dry at the very end of a short file and never
    // says so: it plays on at its last position and no end comes. Two seconds standing at
    // the end count as the end (with repeat on, as the end of the pass).
    const qint64 at = position();
    const qint64 length = duration();
    const bool still = at == m_lastPosition && length > 0 && at >= nearEndOf(length);
    m_lastPosition = at;
    m_stillTicks = still ? m_stillTicks + 1 : 0;
    timeEndWatch(at, length);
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

qint64 GstPlayer::nearEndOf(qint64 length) {
    // The last half second, or the last quarter of a file shorter than two (a 500 ms file
    // standing at its start is not at its end).
    return length - std::min<qint64>(500, length / 4);
}

void GstPlayer::timeEndWatch(qint64 at, qint64 length) {
    // Far from the end there is nothing to watch: one wake-up when the end is near, however
    // far off it is, not two a second through the whole file (a seek watches closely again, a
    // new length times it again). Without a length there is no end to stand at.
    if (length <= 0) {
        m_still->stop();
        return;
    }
    const qint64 nearEnd = nearEndOf(length);
    m_still->start(at >= 0 && at < nearEnd
                       ? int(std::clamp<qint64>(nearEnd - at, kStillTick,
                                                std::numeric_limits<int>::max()))
                       : kStillTick);
}

void GstPlayer::lengthChanged() {
    // A parser's estimate of the length grows or shrinks as the file plays: the end moves.
    // Already watching closely (or about to look), the watch goes on as it is.
    if (m_target != Target::Playing || m_seekingTo >= 0 ||
        (m_still->isActive() && m_still->interval() == kStillTick))
        return;
    timeEndWatch(position(), duration());
}

void GstPlayer::seekTo(qint64 ns) {
    if (m_target == Target::Playing)
        m_still->start(kStillTick);
    ++m_wish.seek;
    m_wish.seekNs = ns;
    m_seekingTo = ns / kNsPerMs;
    sendWish();
}

void GstPlayer::setTarget(Target t) {
    if (t == Target::Playing)
        m_still->start(kStillTick);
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
    m_wish.soundOnly = soundOnly(m_wish.file);
    m_wish.playing = true;
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
    setHasVideo(false);
    setTarget(Target::Playing);
    startPipeline();
    sendWish();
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
        sendWish();
        setTarget(Target::Stopped);
        return;
    }
    open();
}

void GstPlayer::setPosition(double seconds) {
    if (m_path.isEmpty() || m_failed)
        return;
    m_atEnd = false;
    seekTo(qint64(seconds * 1000 * kNsPerMs));
}

void GstPlayer::setPlayCount(int count) {
    m_count = count;
    m_wish.repeat = count == 0;
    sendWish();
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
    sendWish();
}

void GstPlayer::pause() {
    if (m_path.isEmpty() || m_failed)
        return;
    setTarget(Target::Paused);
    m_wish.playing = false;
    sendWish();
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
    if (m_seekingTo >= 0 && !m_failed)
        return m_seekingTo; // where the pipeline is going; it may not have heard yet
    const auto ns = current() ? m_engine->positionNs() : std::nullopt;
    const qint64 at = ns ? *ns / kNsPerMs : 0;
    // A parser's length is an estimate that a pass may outrun by a frame or two.
    const qint64 length = at > 0 ? duration() : 0;
    return length > 0 ? std::min(at, length) : at;
}

qint64 GstPlayer::duration() const {
    const auto ns = current() ? m_engine->durationNs() : std::nullopt;
    return ns ? *ns / kNsPerMs : 0;
}

void GstPlayer::setVolume(double volume) {
    m_wish.volume = qBound(0.0, volume, 1.0);
    sendWish();
}
