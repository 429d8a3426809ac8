/*
 * Reads a disc's sectors on a background thread into a ring buffer, from which the audio output
 * takes bytes at its own pace. Reading goes run by run: room is waited for first, then sectors are
 * read and pushed, or silence is pushed where a disc cannot be read. One mutex and one condition
 * variable guard the ring and its flags, and every change wakes both sides. Beside the bytes, a
 * list of the disc sectors pushed is kept, from which the count of played sectors is turned back
 * into a place on the disc.
 */
#include "sectorsource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kSectorBytes = size_t(AudioReader::kSectorBytes);

qint64 msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
} // namespace

SectorSource::SectorSource(std::unique_ptr<AudioReader> reader, std::vector<Run> runs)
    : m_reader(std::move(reader)), m_runs(std::move(runs)), m_ring(size_t(kAhead)) {
    // Started in the body, once the ring, the mutex and the flags it uses are all built.
    m_thread = std::thread([this] { run(); });
}

SectorSource::~SectorSource() {
    {
        // Set under the lock, so a reader about to sleep in waitRoom() cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // A drive's read may be queued behind a command that takes seconds: not waited for.
    if (auto* disc = dynamic_cast<DiscReader*>(m_reader.get()))
        disc->cancel();
    m_thread.join();
}

void SectorSource::prefill() {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(500),
                    [this] { return m_readerDone || m_size >= size_t(kChunk) * kSectorBytes; });
}

bool SectorSource::exhausted() const {
    std::lock_guard lock(m_mutex);
    // An empty ring alone only means the reader is behind; both conditions together mean the end.
    return m_readerDone && m_size == 0;
}

bool SectorSource::unreadable() const {
    std::lock_guard lock(m_mutex);
    return m_readerDone && !m_anyRead;
}

qint64 SectorSource::take(char* out, qint64 max, int waitMs) {
    std::unique_lock lock(m_mutex);
    // Once the reader is done this returns at once, with what is left or with 0.
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [this] { return m_size > 0 || m_readerDone; });
    const size_t n = std::min(size_t(std::max<qint64>(max, 0)), m_size);
    // Two copies where the bytes wrap: with the read place at sector 149 of the 150 the ring
    // holds, two sectors come one from its end and one from its start.
    const size_t first = std::min(n, m_ring.size() - m_head);
    std::memcpy(out, m_ring.data() + m_head, first);
    std::memcpy(out + first, m_ring.data(), n - first);
    m_head = (m_head + n) % m_ring.size();
    m_size -= n;
    m_wake.notify_all();
    return qint64(n);
}

// With runs {0, 100} and {300, 50}, 120 played gives 320: the first run uses up 100, and 20
// remain. From 150 on it is 350, the end of the last run.
qint64 SectorSource::discSector(const std::vector<Run>& runs, qint64 played) {
    for (const Run& r : runs) {
        if (played < r.count)
            return r.start + played;
        played -= r.count;
    }
    return runs.empty() ? 0 : runs.back().start + runs.back().count;
}

qint64 SectorSource::heardSector(qint64 played) const {
    std::lock_guard lock(m_mutex);
    if (m_heard.empty())
        return m_runs.empty() ? 0 : m_runs.front().start;
    return discSector(m_heard, played);
}

// Room found here lasts until push(), since only the reader thread fills the ring.
bool SectorSource::waitRoom(qint64 count) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock,
                [&] { return m_quit || m_ring.size() - m_size >= size_t(count) * kSectorBytes; });
    return !m_quit;
}

// The caller must have had waitRoom() agree to at least this many sectors; nothing here checks for
// overflow.
void SectorSource::push(qint64 start, qint64 count, const char* data) {
    const size_t bytes = size_t(count) * kSectorBytes;
    std::lock_guard lock(m_mutex);
    const size_t tail = (m_head + m_size) % m_ring.size();
    const size_t first = std::min(bytes, m_ring.size() - tail);
    if (data) {
        std::memcpy(m_ring.data() + tail, data, first);
        std::memcpy(m_ring.data(), data + first, bytes - first);
        m_anyRead = true;
    } else {
        std::memset(m_ring.data() + tail, 0, first);
        std::memset(m_ring.data(), 0, bytes - first);
    }
    m_size += bytes;
    // Adjoining pushes grow one entry, so the list gains one only where sectors were passed over.
    if (!m_heard.empty() && m_heard.back().start + m_heard.back().count == start)
        m_heard.back().count += count;
    else
        m_heard.push_back({start, count});
    m_wake.notify_all();
}

void SectorSource::run() {
    std::vector<char> chunk(size_t(kChunk) * kSectorBytes);
    if (auto* disc = dynamic_cast<DiscReader*>(m_reader.get())) {
        readDisc(*disc);
    } else {
        // A lambda, so that a return leaves both loops and still reaches m_readerDone below.
        [&] {
            for (const Run& r : m_runs) {
                for (qint64 at = r.start; at < r.start + r.count;) {
                    const int n = int(std::min<qint64>(r.start + r.count - at, kChunk));
                    if (!waitRoom(n))
                        return;
                    if (!m_reader->read(at, n, chunk.data()))
                        return; // a file gone short ends the disc here
                    push(at, n, chunk.data());
                    at += n;
                }
            }
        }();
    }
    std::lock_guard lock(m_mutex);
    m_readerDone = true;
    m_wake.notify_all();
}

void SectorSource::readDisc(DiscReader& disc) {
    std::vector<char> chunk(size_t(kChunk) * kSectorBytes);
    for (const Run& r : m_runs) {
        const qint64 end = r.start + r.count;
        qint64 silence = 0;  // of the bad run going on; 0 when the last read went well
        qint64 spentMs = 0;  // drive time the bad run has cost
        bool around = false; // its first failed read was tried sector by sector
        for (qint64 at = r.start; at < end;) {
            const int n = int(std::min<qint64>(end - at, kChunk));
            if (!waitRoom(n))
                return;
            // Taken after the wait for room, so a full ring does not count as drive time.
            const Clock::time_point t0 = Clock::now();
            if (disc.read(at, n, chunk.data())) {
                push(at, n, chunk.data());
                at += n;
                silence = spentMs = 0;
                around = false;
                continue;
            }
            if (disc.gone())
                return;
            const qint64 took = msSince(t0);
            spentMs += took;
            if (around && took < kSlowFailMs) {
                // Inside the damage, read around once already: silence, and on.
                push(at, n, nullptr);
                at += n;
                silence += n;
            } else if (took < kSlowFailMs && spentMs < kBadRunMs) {
                around = true;
                // Around the damage: each sector on its own, silence where it stays bad.
                for (int i = 0; i < n; ++i) {
                    const Clock::time_point t1 = Clock::now();
                    // Once the budget is spent, the chunk's remaining sectors become silence
                    // without asking the drive.
                    const bool ok = spentMs < kBadRunMs && disc.read(at + i, 1, chunk.data());
                    if (disc.gone())
                        return;
                    spentMs += msSince(t1);
                    push(at + i, 1, ok ? chunk.data() : nullptr);
                    silence = ok ? 0 : silence + 1;
                }
                at += n;
            } else {
                const qint64 hop = std::min<qint64>(end - at, kHop);
                // A full hop of 150 sectors is the whole ring, so this waits until the output has
                // emptied it; a longer hop would never fit.
                if (!waitRoom(hop))
                    return;
                push(at, hop, nullptr);
                at += hop;
                silence += hop;
            }
            // One full hop leaves 150, under the limit of 225, so reading is tried again; a second
            // makes 300 and ends the run.
            if (silence >= kMaxSilence)
                break; // a track that cannot be read: on to the next
        }
    }
}
