#include "libcdiodevice.h"

#include "imagelayout.h"

#include <QFile>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>

namespace {

constexpr int kSectorsPerSecond = 75;
// An Enhanced CD's data session starts this far after its audio session's lead-out.
constexpr qint64 kSessionGap = 11400;

void quietLog(cdio_log_level_t, const char*) {}

CdDevice::Msf msf(int track, qint64 sectors) {
    return {track, int(sectors / (60 * kSectorsPerSecond)), int(sectors / kSectorsPerSecond % 60),
            int(sectors % kSectorsPerSecond)};
}

// A drive's sectors, read on the reader thread through the handle it is given.
class CdioReader : public AudioReader {
public:
    explicit CdioReader(CdIo_t* cdio) : m_cdio(cdio) {}
    bool read(qint64 sector, int count, char* out) override {
        return cdio_read_audio_sectors(m_cdio, out, lsn_t(sector), uint32_t(count)) ==
               DRIVER_OP_SUCCESS;
    }

private:
    CdIo_t* m_cdio;
};

} // namespace

LibcdioDevice::LibcdioDevice(QObject* parent) : QObject(parent) {
    cdio_log_set_handler(quietLog);
}

LibcdioDevice::~LibcdioDevice() {
    close();
}

QStringList LibcdioDevice::drives() const {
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
    m_doorOpen = false;
    return true;
}

bool LibcdioDevice::openImage(const QString& path) {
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
    m_cdio = cdio_open(QFile::encodeName(drive).constData(), DRIVER_DEVICE);
    if (!m_cdio)
        return false;
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return false;
    lsn_t lastSession = 0;
    if (cdio_get_last_session(m_cdio, &lastSession) != DRIVER_OP_SUCCESS)
        lastSession = 0;
    const cdtext_t* text = cdio_get_cdtext(m_cdio);
    auto field = [text](cdtext_field_t f, int t) {
        const char* s = text ? cdtext_get_const(text, f, track_t(t)) : nullptr;
        return s ? QString::fromUtf8(s) : QString();
    };
    const QString discPerformer = field(CDTEXT_FIELD_PERFORMER, 0);
    for (int t = first; t < first + count && m_tracks.size() < 99; ++t) {
        const lsn_t start = cdio_get_track_lsn(m_cdio, track_t(t));
        if (start == CDIO_INVALID_LSN)
            break;
        Track track;
        track.start = start;
        track.count = cdio_get_track_sec_count(m_cdio, track_t(t));
        track.audio = cdio_get_track_format(m_cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
        track.title = field(CDTEXT_FIELD_TITLE, t);
        track.performer = field(CDTEXT_FIELD_PERFORMER, t);
        if (track.performer.isEmpty())
            track.performer = discPerformer;
        m_tracks.push_back(track);
    }
    const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
    m_discEnd = leadOut == CDIO_INVALID_LSN ? 0 : leadOut;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        Track& t = m_tracks[i];
        const qint64 next = i + 1 < m_tracks.size() ? m_tracks[i + 1].start : m_discEnd;
        // The table of contents cannot be trusted to be whole: never past what follows.
        t.count = std::clamp<qint64>(t.count, 0, std::max<qint64>(0, next - t.start));
        // The last audio track before an Enhanced CD's data session does not own the gap.
        if (t.audio && i + 1 < m_tracks.size() && !m_tracks[i + 1].audio && lastSession > 0 &&
            m_tracks[i + 1].start >= lastSession && t.count > kSessionGap)
            t.count -= kSessionGap;
    }
    return !m_tracks.empty();
}

void LibcdioDevice::close() {
    stop();
    m_heldSector = 0;
    m_tracks.clear();
    m_discEnd = 0;
    m_image.reset();
    if (m_cdio) {
        cdio_destroy(m_cdio);
        m_cdio = nullptr;
    }
    if (m_probe) {
        cdio_destroy(m_probe);
        m_probe = nullptr;
    }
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
        if (!runs.empty() && runs.back().start + runs.back().count == from)
            runs.back().count += end - from;
        else
            runs.push_back({from, end - from});
    }
    return runs;
}

void LibcdioDevice::startAt(qint64 sector) {
    m_out.stop(); // the output lets go of the source before it goes
    m_source.reset();
    m_playing = false;
    m_paused = false;
    m_runs = runsFrom(sector);
    if (m_runs.empty() || (!m_image && !m_cdio)) {
        finishPlayback();
        return;
    }
    std::unique_ptr<AudioReader> reader;
    if (m_image)
        reader = std::make_unique<ImageReader>(m_image);
    else
        reader = std::make_unique<CdioReader>(m_cdio);
    m_heldSector = m_runs.front().start;
    m_source = std::make_unique<SectorSource>(std::move(reader), m_runs);
    m_source->prefill();
    // Playing even without a sound server: the output plays as soon as one is there.
    m_out.start(m_source.get());
    m_playing = true;
}

void LibcdioDevice::finishPlayback() {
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
    startAt(start);
}

void LibcdioDevice::resume() {
    if (m_paused && m_source) {
        m_out.resume();
        m_paused = false;
        return;
    }
    if (!m_playing && !m_tracks.empty())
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
    m_source.reset(); // joins the reader: the drive's handle is the window's again
    m_playing = false;
    m_paused = false;
}

qint64 LibcdioDevice::playedSector() const {
    if (!m_source)
        return m_heldSector;
    const qint64 sectors = m_out.playedFrames() / (AudioReader::kSectorBytes / 4);
    return SectorSource::discSector(m_runs, sectors);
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

void LibcdioDevice::pollDrive() const {
    // Images have no tray; a real drive tells whether its door is open, through a handle
    // that the reader thread never touches.
    if (isImage() || m_drive.isEmpty())
        return;
    if (!m_probe)
        m_probe = cdio_open(QFile::encodeName(m_drive).constData(), DRIVER_DEVICE);
    if (m_probe)
        m_doorOpen = mmc_get_tray_status(m_probe) == 1;
}

CdDevice::State LibcdioDevice::state() const {
    pollDrive();
    if (m_doorOpen)
        return State::DoorOpen;
    if (m_tracks.empty()) {
        // A disc put in since: open it, and it is there, stopped.
        if (!isImage() && !m_drive.isEmpty() && const_cast<LibcdioDevice*>(this)->open(m_drive))
            return State::Stopped;
        return State::NotReady;
    }
    // An image whose files went away while it played (deleted, a stick pulled) is no disc.
    if (m_image && m_playing && !imageFilesThere(*m_image)) {
        const_cast<LibcdioDevice*>(this)->close();
        return State::NotReady;
    }
    if (m_playing && m_source && m_out.finished())
        const_cast<LibcdioDevice*>(this)->finishPlayback();
    if (m_paused)
        return State::Paused;
    if (m_playing)
        return State::Playing;
    return State::Stopped;
}
