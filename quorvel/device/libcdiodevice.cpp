#include "libcdiodevice.h"

#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>

#include <cdio/cdio.h>

#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kSectorBytes = CDIO_CD_FRAMESIZE_RAW; // 2352: 588 stereo 16-bit samples
constexpr int kSectorsPerSecond = 75;

void quietLog(cdio_log_level_t, const char*) {}

} // namespace

// Hands the disc's audio sectors to the sink. A reader thread keeps up to two seconds
// read ahead, so a slow drive never holds up the window; the sink takes from that buffer.
class SectorSource : public QIODevice {
public:
    SectorSource(CdIo_t* cdio, qint64 from, qint64 end) : m_cdio(cdio), m_next(from), m_end(end) {
        m_reader = std::thread([this] { run(); });
    }
    ~SectorSource() override {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_reader.join();
    }
    // Waits a little for the first sectors, so the sink does not start on an empty buffer.
    void prefill() {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::seconds(2),
                        [this] { return m_readerDone || m_buffer.size() >= kPrefill; });
    }
    bool finished() const {
        std::lock_guard lock(m_mutex);
        return m_readerDone && m_buffer.isEmpty();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        std::lock_guard lock(m_mutex);
        const qint64 take = std::min<qint64>(maxlen, m_buffer.size());
        memcpy(data, m_buffer.constData(), size_t(take));
        m_buffer.remove(0, take);
        m_wake.notify_all();
        return take;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kAhead = 2 * kSectorsPerSecond * kSectorBytes;
    static constexpr qint64 kPrefill = kSectorsPerSecond / 4 * kSectorBytes;

    void run() {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || m_buffer.size() < kAhead; });
                if (m_quit || m_next >= m_end)
                    break;
            }
            const qint64 n = std::min<qint64>(m_end - m_next, 8);
            QByteArray chunk(int(n * kSectorBytes), '\0');
            const bool ok = cdio_read_audio_sectors(m_cdio, chunk.data(), lsn_t(m_next),
                                                    uint32_t(n)) == DRIVER_OP_SUCCESS;
            std::lock_guard lock(m_mutex);
            if (!ok) {
                m_next = m_end; // a damaged or short image ends the disc here
                break;
            }
            m_next += n;
            m_buffer.append(chunk);
            m_wake.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_readerDone = true;
        m_wake.notify_all();
    }

    CdIo_t* m_cdio;
    qint64 m_next, m_end;
    QByteArray m_buffer;
    bool m_quit = false;
    bool m_readerDone = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_reader;
};

LibcdioDevice::LibcdioDevice(QObject* parent) : QObject(parent) {
    cdio_log_set_handler(quietLog);
    m_format.setSampleRate(44100);
    m_format.setChannelCount(2);
    m_format.setSampleFormat(QAudioFormat::Int16);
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
    return s.endsWith(".cue") || s.endsWith(".bin") || s.endsWith(".toc") || s.endsWith(".nrg");
}

bool LibcdioDevice::open(const QString& drive) {
    close();
    m_drive = drive;
    if (drive.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(drive);
    if (isImage()) {
        if (!QFileInfo(drive).isFile())
            return false;
        m_cdio = drive.toLower().endsWith(".cue") ? cdio_open_cue(name.constData())
                                                  : cdio_open(name.constData(), DRIVER_UNKNOWN);
    } else {
        m_cdio = cdio_open(name.constData(), DRIVER_DEVICE);
    }
    if (!m_cdio)
        return false;
    m_doorOpen = false;
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    bool anyAudio = false;
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK) {
        for (int t = first; t < first + count; ++t) {
            const lsn_t start = cdio_get_track_lsn(m_cdio, track_t(t));
            const unsigned sectors = cdio_get_track_sec_count(m_cdio, track_t(t));
            if (start == CDIO_INVALID_LSN)
                break;
            anyAudio = anyAudio || cdio_get_track_format(m_cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
            m_tracks.push_back({start, sectors});
            m_discEnd = start + sectors;
        }
    }
    if (!anyAudio) {
        // A data disc or an unreadable sheet: nothing for an audio player.
        close();
        m_drive = drive;
        return false;
    }
    return true;
}

void LibcdioDevice::close() {
    stop();
    m_heldSector = 0;
    m_tracks.clear();
    m_discEnd = 0;
    if (m_cdio) {
        cdio_destroy(m_cdio);
        m_cdio = nullptr;
    }
}

CdDevice::Msf LibcdioDevice::trackLength(int n) const {
    if (n < 1 || n > tracks())
        return {};
    const qint64 s = m_tracks[size_t(n - 1)].count;
    return {n, int(s / (60 * kSectorsPerSecond)), int(s / kSectorsPerSecond % 60),
            int(s % kSectorsPerSecond)};
}

void LibcdioDevice::startAt(qint64 sector) {
    m_sink.reset();
    m_source.reset();
    m_playing = false;
    m_paused = false;
    if (!m_cdio || sector >= m_discEnd)
        return;
    m_startSector = sector;
    m_heldSector = sector;
    m_source = std::make_unique<SectorSource>(m_cdio, sector, m_discEnd);
    m_source->open(QIODevice::ReadOnly);
    m_source->prefill();
    m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), m_format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) {
        if (s == QAudio::IdleState && m_source && m_source->finished())
            finishPlayback();
    });
    m_sink->start(m_source.get());
    m_playing = m_sink->state() != QAudio::StoppedState || m_sink->error() == QAudio::NoError;
}

void LibcdioDevice::finishPlayback() {
    m_heldSector = m_discEnd;
    if (m_sink)
        m_sink->stop();
    m_playing = false;
    m_paused = false;
}

void LibcdioDevice::play(int fromTrack) {
    if (fromTrack < 1 || fromTrack > tracks())
        return;
    startAt(m_tracks[size_t(fromTrack - 1)].start);
}

void LibcdioDevice::resume() {
    if (m_paused && m_sink) {
        m_sink->resume();
        m_paused = false;
        return;
    }
    if (!m_playing)
        startAt(m_heldSector >= m_discEnd ? (m_tracks.empty() ? 0 : m_tracks.front().start)
                                          : m_heldSector);
}

void LibcdioDevice::pause() {
    if (m_playing && !m_paused && m_sink) {
        m_sink->suspend();
        m_paused = true;
    }
}

void LibcdioDevice::stop() {
    if (m_sink) {
        m_heldSector = playedSector();
        m_sink->stop();
    }
    m_sink.reset();
    m_source.reset();
    m_playing = false;
    m_paused = false;
}

qint64 LibcdioDevice::playedSector() const {
    if (!m_sink)
        return m_heldSector;
    const qint64 sectors = m_sink->processedUSecs() * kSectorsPerSecond / 1000000;
    return std::min(m_startSector + sectors, m_discEnd);
}

CdDevice::Msf LibcdioDevice::position() const {
    if (m_tracks.empty())
        return {1, 0, 0, 0};
    const qint64 at = playedSector();
    int t = 1;
    for (int i = 0; i < tracks(); ++i)
        if (at >= m_tracks[size_t(i)].start)
            t = i + 1;
    const qint64 in = std::max<qint64>(0, at - m_tracks[size_t(t - 1)].start);
    return {t, int(in / (60 * kSectorsPerSecond)), int(in / kSectorsPerSecond % 60),
            int(in % kSectorsPerSecond)};
}

void LibcdioDevice::pollDrive() const {
    // Images have no tray; a real drive tells whether its door is open.
    if (isImage() || m_drive.isEmpty())
        return;
    CdIo_t* probe =
        m_cdio ? m_cdio : cdio_open(QFile::encodeName(m_drive).constData(), DRIVER_DEVICE);
    if (!probe)
        return;
    m_doorOpen = mmc_get_tray_status(probe) == 1;
    if (probe != m_cdio)
        cdio_destroy(probe);
}

CdDevice::State LibcdioDevice::state() const {
    pollDrive();
    if (m_doorOpen)
        return State::DoorOpen;
    if (!m_cdio) {
        // A disc put in since: open it, and it is there, stopped.
        if (!isImage() && !m_drive.isEmpty() && const_cast<LibcdioDevice*>(this)->open(m_drive))
            return State::Stopped;
        return State::NotReady;
    }
    if (m_playing && m_source && m_source->finished() && m_sink &&
        m_sink->state() == QAudio::IdleState)
        const_cast<LibcdioDevice*>(this)->finishPlayback();
    if (m_paused)
        return State::Paused;
    if (m_playing)
        return State::Playing;
    return State::Stopped;
}
