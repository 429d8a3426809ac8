#include "sectorsource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

SectorSource::SectorSource(std::unique_ptr<AudioReader> reader, std::vector<Run> runs)
    : m_reader(std::move(reader)), m_runs(std::move(runs)), m_ring(size_t(kAhead)) {
    m_thread = std::thread([this] { run(); });
}

SectorSource::~SectorSource() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SectorSource::prefill() {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] {
        return m_readerDone || m_size >= size_t(kChunk) * AudioReader::kSectorBytes;
    });
}

bool SectorSource::exhausted() const {
    std::lock_guard lock(m_mutex);
    return m_readerDone && m_size == 0;
}

qint64 SectorSource::take(char* out, qint64 max, int waitMs) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [this] { return m_size > 0 || m_readerDone; });
    const size_t n = std::min(size_t(std::max<qint64>(max, 0)), m_size);
    const size_t first = std::min(n, m_ring.size() - m_head);
    std::memcpy(out, m_ring.data() + m_head, first);
    std::memcpy(out + first, m_ring.data(), n - first);
    m_head = (m_head + n) % m_ring.size();
    m_size -= n;
    m_wake.notify_all();
    return qint64(n);
}

qint64 SectorSource::discSector(const std::vector<Run>& runs, qint64 played) {
    for (const Run& r : runs) {
        if (played < r.count)
            return r.start + played;
        played -= r.count;
    }
    return runs.empty() ? 0 : runs.back().start + runs.back().count;
}

void SectorSource::run() {
    constexpr size_t kChunkBytes = size_t(kChunk) * AudioReader::kSectorBytes;
    std::vector<char> chunk(kChunkBytes);
    auto pump = [&] {
        for (const Run& r : m_runs) {
            for (qint64 at = r.start; at < r.start + r.count;) {
                {
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock,
                                [&] { return m_quit || m_ring.size() - m_size >= kChunkBytes; });
                    if (m_quit)
                        return;
                }
                const int n = int(std::min<qint64>(r.start + r.count - at, kChunk));
                if (!m_reader->read(at, n, chunk.data()))
                    return; // a damaged disc or a file gone short ends the disc here
                at += n;
                const size_t bytes = size_t(n) * AudioReader::kSectorBytes;
                std::lock_guard lock(m_mutex);
                const size_t tail = (m_head + m_size) % m_ring.size();
                const size_t first = std::min(bytes, m_ring.size() - tail);
                std::memcpy(m_ring.data() + tail, chunk.data(), first);
                std::memcpy(m_ring.data(), chunk.data() + first, bytes - first);
                m_size += bytes;
                m_wake.notify_all();
            }
        }
    };
    pump();
    std::lock_guard lock(m_mutex);
    m_readerDone = true;
    m_wake.notify_all();
}
