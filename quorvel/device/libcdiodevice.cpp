#include "libcdiodevice.h"

#include "drivereader.h"
#include "imagelayout.h"

#include <QFile>

#include <algorithm>

#include <cdio/cdio.h>
#include <cdio/logging.h>

namespace {

constexpr int kSectorsPerSecond = 75;

void quietLog(cdio_log_level_t, const char*) {}

CdDevice::Msf msf(int track, qint64 sectors) {
    return {track, int(sectors / (60 * kSectorsPerSecond)), int(sectors / kSectorsPerSecond % 60),
            int(sectors % kSectorsPerSecond)};
}

} // namespace

LibcdioDevice::LibcdioDevice(QObject* parent) : QObject(parent) {
    cdio_log_set_handler(quietLog);
}

LibcdioDevice::~LibcdioDevice() {
    close();
    dropDrive();
    for (const auto& d : m_started)
        d->shut();
}

void LibcdioDevice::dropDrive() {
    // A prepared drive goes on asking what it holds, ready to be chosen again.
    const bool prepared =
        std::find(m_started.begin(), m_started.end(), m_cdrive) != m_started.end();
    if (m_cdrive && !prepared)
        m_cdrive->shut();
    m_cdrive.reset();
    m_report = {};
    m_swapped = false;
}

LibcdioDevice::Prepared LibcdioDevice::startDrives(const QStringList& drives) {
    Prepared out;
    for (const QString& d : drives) {
        const QString lower = d.toLower();
        const bool image = lower.endsWith(".cue") || lower.endsWith(".bin");
        const bool twice =
            std::any_of(out.begin(), out.end(), [&d](const auto& s) { return s->path() == d; });
        if (!image && !d.isEmpty() && !twice)
            out.push_back(CdioDrive::start(d));
    }
    return out;
}

void LibcdioDevice::prepare(Prepared drives) {
    for (auto& d : drives) {
        const bool known = std::any_of(m_started.begin(), m_started.end(),
                                       [&d](const auto& s) { return s->path() == d->path(); });
        if (known)
            d->shut();
        else
            m_started.push_back(std::move(d));
    }
}

bool LibcdioDevice::answered() const {
    return std::all_of(m_started.begin(), m_started.end(), [](const auto& d) {
        const CdioDrive::Report r = d->report();
        return r.known && !r.tocPending;
    });
}

QStringList LibcdioDevice::drives() const {
    return listedDrives();
}

QStringList LibcdioDevice::listedDrives() {
    const QString configured = qEnvironmentVariable("QUORVEL_DRIVES");
    if (!configured.isEmpty())
        return configured.split(':', Qt::SkipEmptyParts);
    QStringList out;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = list; *d; ++d)
            out << QString::fromLocal8Bit(*d);
        cdio_free_device_list(list);
    }
    return out;
}

bool LibcdioDevice::isImage() const {
    const QString s = m_drive.toLower();
    return s.endsWith(".cue") || s.endsWith(".bin");
}

bool LibcdioDevice::open(const QString& drive) {
    close();
    m_drive = drive;
    if (drive.isEmpty())
        return false;
    const bool ok = isImage() ? openImage(drive) : openDrive(drive);
    const bool anyAudio =
        std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return t.audio; });
    if (!ok || !anyAudio) {
        // A data disc or an unreadable sheet: nothing for an audio player.
        close();
        m_drive = drive;
        return false;
    }
    return true;
}

bool LibcdioDevice::openImage(const QString& path) {
    dropDrive();
    QString cue = path;
    if (cue.toLower().endsWith(".bin")) {
        cue.chop(4);
        cue += path.endsWith(".BIN") ? ".CUE" : ".cue";
    }
    auto layout = std::make_shared<ImageLayout>(::openImage(QFile::encodeName(cue).toStdString()));
    for (const ImageLayout::Track& t : layout->tracks)
        m_tracks.push_back({t.start, t.count, t.audio, t.title, t.performer});
    m_discEnd = layout->end;
    m_image = std::move(layout);
    return !m_tracks.empty();
}

bool LibcdioDevice::openDrive(const QString& drive) {
    if (!m_cdrive || m_cdrive->path() != drive) {
        dropDrive();
        const auto prepared = std::find_if(m_started.begin(), m_started.end(),
                                           [&drive](const auto& d) { return d->path() == drive; });
        m_cdrive = prepared != m_started.end() ? *prepared : CdioDrive::start(drive);
    }
    // The table the drive already holds, or a short wait for one (a disc just put in).
    m_report = m_cdrive->settled(m_openWait);
    m_swapped = false;
    if (!m_report.disc || !m_report.tracks || m_report.tocPending)
        return false;
    if (m_report.serial != m_serial)
        m_unreadable = false;
    m_serial = m_report.serial;
    m_tracks = *m_report.tracks;
    m_discEnd = m_report.discEnd;
    return !m_tracks.empty();
}

void LibcdioDevice::close() {
    stop();
    m_heldSector = 0;
    m_tracks.clear();
    m_discEnd = 0;
    m_image.reset();
    // The drive stays open: its thread goes on asking what it holds.
}

CdDevice::Msf LibcdioDevice::trackLength(int n) const {
    if (n < 1 || n > tracks())
        return {};
    return msf(n, m_tracks[size_t(n - 1)].count);
}

QString LibcdioDevice::trackTitle(int n) const {
    return n >= 1 && n <= tracks() ? m_tracks[size_t(n - 1)].title : QString();
}

QString LibcdioDevice::trackPerformer(int n) const {
    return n >= 1 && n <= tracks() ? m_tracks[size_t(n - 1)].performer : QString();
}

bool LibcdioDevice::isAudioTrack(int n) const {
    return n >= 1 && n <= tracks() && m_tracks[size_t(n - 1)].audio;
}

std::vector<SectorSource::Run> LibcdioDevice::runsFrom(qint64 sector) const {
    std::vector<SectorSource::Run> runs;
    for (const Track& t : m_tracks) {
        const qint64 end = t.start + t.count;
        if (!t.audio || end <= sector)
            continue;
        const qint64 from = std::max(t.start, sector);
        runs.push_back({from, end - from});
    }
    return runs;
}

void LibcdioDevice::startAt(qint64 sector) {
    m_out.stop(); // the output lets go of the source before it goes
    m_source.reset();
    m_playing = false;
    m_paused = false;
    const std::vector<SectorSource::Run> runs = runsFrom(sector);
    if (runs.empty() || (!m_image && !m_cdrive)) {
        finishPlayback();
        return;
    }
    std::unique_ptr<AudioReader> reader;
    if (m_image)
        reader = std::make_unique<ImageReader>(m_image);
    else
        reader = std::make_unique<DriveReader>(m_cdrive);
    m_heldSector = runs.front().start;
    m_source = std::make_unique<SectorSource>(std::move(reader), runs);
    // An image's first sectors are there at once; a drive's are not waited for.
    if (m_image)
        m_source->prefill();
    // Playing even without a sound server: the output plays as soon as one is there.
    m_out.start(m_source.get());
    m_playing = true;
}

void LibcdioDevice::finishPlayback() {
    if (m_source && m_source->unreadable())
        m_unreadable = true; // no sound at all: play ends, and is not begun again
    m_heldSector = m_discEnd;
    m_out.stop();
    m_playing = false;
    m_paused = false;
}

void LibcdioDevice::play(int fromTrack) {
    if (fromTrack < 1 || fromTrack > tracks())
        return;
    const qint64 start = m_tracks[size_t(fromTrack - 1)].start;
    // A data track with no audio after it: nothing to play, and what plays goes on.
    if (runsFrom(start).empty())
        return;
    m_unreadable = false;
    startAt(start);
}

void LibcdioDevice::resume() {
    if (m_paused && m_source) {
        m_out.resume();
        m_paused = false;
        return;
    }
    if (!m_playing && !m_tracks.empty() && !m_unreadable)
        startAt(m_heldSector >= m_discEnd ? 0 : m_heldSector);
}

void LibcdioDevice::pause() {
    if (m_playing && !m_paused && m_source) {
        m_out.pause();
        m_paused = true;
    }
}

void LibcdioDevice::stop() {
    if (m_source) {
        m_heldSector = playedSector();
        m_out.stop();
    }
    m_source.reset(); // cancels the reader's read, queued or under way, and joins it
    m_playing = false;
    m_paused = false;
}

qint64 LibcdioDevice::playedSector() const {
    if (!m_source)
        return m_heldSector;
    const qint64 sectors = m_out.playedFrames() / (AudioReader::kSectorBytes / 4);
    return m_source->heardSector(sectors);
}

CdDevice::Msf LibcdioDevice::position() const {
    // No disc: no track to be in.
    if (m_tracks.empty())
        return {0, 0, 0, 0};
    const qint64 at = playedSector();
    int t = 1;
    for (int i = 0; i < tracks(); ++i)
        if (at >= m_tracks[size_t(i)].start)
            t = i + 1;
    const qint64 in =
        std::clamp<qint64>(at - m_tracks[size_t(t - 1)].start, 0, m_tracks[size_t(t - 1)].count);
    return msf(t, in);
}

void LibcdioDevice::pollDrive() {
    // The drive's latest report, taken as it is: the drive thread never holds it while
    // a command runs, so this never waits on the drive.
    m_report = m_cdrive ? m_cdrive->report() : CdioDrive::Report{};
    const CdioDrive::Report& r = m_report;
    m_swapped = !m_tracks.empty() && r.tracks && r.serial != m_serial;
    if (r.trayOpen || m_swapped || !r.disc || !r.present) {
        // A disc changed between two questions counts as the door opened: the list goes,
        // and the new disc's table is the one read next.
        if (!m_tracks.empty())
            close();
        return;
    }
    // A disc put in since: open it, and it is there, stopped.
    if (m_tracks.empty() && r.tracks && !r.tocPending)
        open(m_drive);
}

void LibcdioDevice::poll() {
    if (!isImage() && !m_drive.isEmpty())
        pollDrive();
    // An image whose files went away while it played (deleted, a stick pulled) is no disc.
    if (m_image && m_playing && !imageFilesThere(*m_image))
        close();
    if (m_playing && m_source && m_out.finished())
        finishPlayback();
}

CdDevice::State LibcdioDevice::driveState() const {
    const CdioDrive::Report& r = m_report;
    if (r.trayOpen || m_swapped)
        return State::DoorOpen;
    if (!r.disc || !r.present || m_tracks.empty())
        return State::NotReady;
    return State::Stopped;
}

CdDevice::State LibcdioDevice::state() const {
    if (!isImage() && !m_drive.isEmpty()) {
        const State s = driveState();
        if (s != State::Stopped)
            return s;
    } else if (m_tracks.empty()) {
        return State::NotReady;
    }
    if (m_paused)
        return State::Paused;
    if (m_playing)
        return State::Playing;
    // A disc of which nothing could be read waits for another disc or a click.
    return m_unreadable ? State::NotReady : State::Stopped;
}
