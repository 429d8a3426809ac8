#include "cdiodrive.h"

#include "cdtextpacks.h"

#include <QFile>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
// An Enhanced CD's data session starts this far after its audio session's lead-out.
constexpr qint64 kSessionGap = 11400;
constexpr int kSectorBytes = 2352;
// libcdio hands out at most this much CD-Text, whatever length the drive gave.
constexpr int kMaxCdText = 9216;
} // namespace

class CdioDrive::Read {
public:
    qint64 sector = 0;
    int count = 0;
    std::vector<char> data;
    bool done = false, ok = false, cancelled = false, noDisc = false;
};

std::shared_ptr<CdioDrive> CdioDrive::start(const QString& path) {
    std::shared_ptr<CdioDrive> drive(new CdioDrive(path));
    std::thread([drive] { drive->run(); }).detach();
    return drive;
}

CdioDrive::~CdioDrive() {
    if (m_cdio)
        cdio_destroy(m_cdio);
}

void CdioDrive::shut() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        for (auto& r : m_queue)
            r->cancelled = true;
    }
    m_wake.notify_all();
}

CdioDrive::Report CdioDrive::report() const {
    std::lock_guard lock(m_mutex);
    return m_report;
}

CdioDrive::Report CdioDrive::settled(int ms) const {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                    [this] { return m_report.known && !m_report.tocPending; });
    return m_report;
}

std::shared_ptr<CdioDrive::Read> CdioDrive::read(qint64 sector, int count) {
    auto r = std::make_shared<Read>();
    r->sector = sector;
    r->count = count;
    {
        std::lock_guard lock(m_mutex);
        if (m_quit) {
            r->done = r->cancelled = true;
            return r;
        }
        m_queue.push_back(r);
    }
    m_wake.notify_all();
    return r;
}

bool CdioDrive::wait(Read& r, char* out) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return r.done || r.cancelled; });
    if (r.cancelled || !r.ok)
        return false;
    std::memcpy(out, r.data.data(), r.data.size());
    return true;
}

void CdioDrive::cancel(Read& r) {
    {
        std::lock_guard lock(m_mutex);
        r.cancelled = true;
    }
    m_wake.notify_all();
}

bool CdioDrive::lost(const Read& r) const {
    std::lock_guard lock(m_mutex);
    return r.noDisc || !m_report.disc;
}

void CdioDrive::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextStatus = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // The status question comes first when due, so that steady reads never starve it.
        if (Clock::now() >= nextStatus) {
            lock.unlock();
            askStatus();
            lock.lock();
            nextStatus = Clock::now() + std::chrono::milliseconds(kStatusMs);
            continue;
        }
        if (!m_queue.empty()) {
            std::shared_ptr<Read> r = m_queue.front();
            m_queue.pop_front();
            if (r->cancelled)
                continue;
            lock.unlock();
            // Into buffers of its own: a reader that gave up may look at the request.
            std::vector<char> data;
            bool ok = false, noDisc = false;
            serve(*r, data, ok, noDisc);
            lock.lock();
            r->data = std::move(data);
            r->ok = ok;
            r->noDisc = noDisc;
            r->done = true;
            m_wake.notify_all();
            continue;
        }
        m_wake.wait_until(lock, nextStatus, [this] { return m_quit || !m_queue.empty(); });
    }
    lock.unlock();
    if (m_cdio)
        cdio_destroy(m_cdio); // on this thread too: the window's never touches the drive
    m_cdio = nullptr;
}

void CdioDrive::serve(const Read& r, std::vector<char>& data, bool& ok, bool& noDisc) {
    data.resize(size_t(r.count) * kSectorBytes);
    ok = m_cdio && cdio_read_audio_sectors(m_cdio, data.data(), lsn_t(r.sector),
                                           uint32_t(r.count)) == DRIVER_OP_SUCCESS;
    noDisc = false;
    if (!ok && m_cdio) {
        // "Not ready": no disc to read, which is not a scratch to read around.
        cdio_mmc_request_sense_t* sense = nullptr;
        if (mmc_last_cmd_sense(m_cdio, &sense) > 0 && sense)
            noDisc = sense->sense_key == 0x02;
        cdio_free(sense);
    }
}

void CdioDrive::publish() {
    m_wake.notify_all(); // settled() waits for it
}

void CdioDrive::askStatus() {
    // One open a status interval at most, and only while the drive is missing.
    if (!m_cdio) {
        m_cdio = cdio_open(QFile::encodeName(m_path).constData(), DRIVER_DEVICE);
        m_tocRead = false;
    }
    uint8_t status[2] = {};
    if (!m_cdio || mmc_get_event_status(m_cdio, status) != DRIVER_OP_SUCCESS) {
        // The drive went away: asked again through a new handle.
        if (m_cdio)
            cdio_destroy(m_cdio);
        m_cdio = nullptr;
        bool changed = false;
        {
            std::lock_guard lock(m_mutex);
            changed = !m_report.known || m_report.present;
            Report gone;
            gone.known = true;
            gone.serial = m_report.serial;
            m_report = gone;
        }
        if (changed)
            publish();
        return;
    }
    const bool trayOpen = status[1] & 0x01;
    const bool disc = !trayOpen && (status[1] & 0x02);
    const int event = status[0] & 0x0F; // 2 new media, 3 removal, 4 changed
    bool readToc = false;
    {
        std::lock_guard lock(m_mutex);
        const Report before = m_report;
        m_report.known = m_report.present = true;
        m_report.trayOpen = trayOpen;
        m_report.disc = disc;
        if (!disc) {
            m_report.tracks.reset();
            m_report.discEnd = 0;
        }
        readToc = disc && (!m_report.tracks || event == 2 || event == 4);
        m_report.tocPending = readToc;
        const bool changed = !before.known || before.trayOpen != trayOpen || before.disc != disc ||
                             before.present != m_report.present || readToc;
        if (!changed)
            return;
    }
    if (!readToc) {
        publish();
        return;
    }
    readDisc();
}

void CdioDrive::readDisc() {
    // A new handle where this one has read a table: libcdio keeps the one it read first. The
    // first disc is read through the handle the status question opened.
    if (m_tocRead || !m_cdio) {
        if (m_cdio)
            cdio_destroy(m_cdio);
        m_cdio = cdio_open(QFile::encodeName(m_path).constData(), DRIVER_DEVICE);
    }
    m_tocRead = m_cdio != nullptr;
    auto tracks = std::make_shared<std::vector<Track>>();
    qint64 discEnd = 0;
    const track_t first = m_cdio ? cdio_get_first_track_num(m_cdio) : track_t(CDIO_INVALID_TRACK);
    const track_t count = m_cdio ? cdio_get_num_tracks(m_cdio) : track_t(CDIO_INVALID_TRACK);
    // A drive still spinning up a disc just put in may not give its table yet: then none is
    // kept, and the next status question reads it again.
    const bool read = first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK;
    if (read) {
        lsn_t lastSession = 0;
        if (cdio_get_last_session(m_cdio, &lastSession) != DRIVER_OP_SUCCESS)
            lastSession = 0;
        CdText text;
        if (uint8_t* raw = cdio_get_cdtext_raw(m_cdio)) {
            // As the drive replied: a length that counts itself, two reserved bytes, packs.
            const int length = std::min(raw[0] << 8 | raw[1], kMaxCdText + 2);
            if (length > 2)
                text = parseCdText(QByteArray(reinterpret_cast<const char*>(raw) + 4, length - 2));
            cdio_free(raw);
        }
        for (int t = first; t < first + count && tracks->size() < 99; ++t) {
            const lsn_t start = cdio_get_track_lsn(m_cdio, track_t(t));
            if (start == CDIO_INVALID_LSN)
                break;
            Track track;
            track.start = start;
            track.count = cdio_get_track_sec_count(m_cdio, track_t(t));
            track.audio = cdio_get_track_format(m_cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
            track.title = text.title(t);
            track.performer = text.performer(t);
            if (track.performer.isEmpty())
                track.performer = text.discPerformer;
            tracks->push_back(track);
        }
        const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
        discEnd = leadOut == CDIO_INVALID_LSN ? 0 : leadOut;
        for (size_t i = 0; i < tracks->size(); ++i) {
            Track& t = (*tracks)[i];
            const qint64 next = i + 1 < tracks->size() ? (*tracks)[i + 1].start : discEnd;
            // The table of contents cannot be trusted to be whole: never past what follows.
            t.count = std::clamp<qint64>(t.count, 0, std::max<qint64>(0, next - t.start));
            // The last audio track before an Enhanced CD's data session does not own the gap.
            if (t.audio && i + 1 < tracks->size() && !(*tracks)[i + 1].audio && lastSession > 0 &&
                (*tracks)[i + 1].start >= lastSession && t.count > kSessionGap)
                t.count -= kSessionGap;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_report.tracks = read ? std::move(tracks) : nullptr;
        m_report.discEnd = discEnd;
        m_report.tocPending = false;
        if (read)
            ++m_report.serial;
    }
    publish();
}
