#pragma once

#include "audioreader.h"
#include "pcmfeed.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Hands a disc's audio sectors to the audio output. A reader thread keeps up to two
// seconds read ahead in a ring buffer, so a slow drive never holds up the window; the
// output takes from that buffer. The runs skip what must not be heard (data tracks).
class SectorSource : public PcmFeed {
public:
    struct Run {
        qint64 start = 0, count = 0; // disc sectors
    };
    SectorSource(std::unique_ptr<AudioReader> reader, std::vector<Run> runs);
    ~SectorSource() override;
    // Waits a little for the first sectors, so the output does not start on nothing.
    void prefill();
    qint64 take(char* out, qint64 max, int waitMs) override;
    // Everything read has been handed out, and there is nothing more to read.
    bool exhausted() const override;

    // The disc sector reached after playing this many sectors of the runs.
    static qint64 discSector(const std::vector<Run>& runs, qint64 played);

private:
    static constexpr int kChunk = 8; // sectors a read
    static constexpr qint64 kAhead = 2 * 75 * AudioReader::kSectorBytes;
    void run();

    std::unique_ptr<AudioReader> m_reader; // used on the reader thread only
    const std::vector<Run> m_runs;
    std::vector<char> m_ring;
    size_t m_head = 0, m_size = 0; // read place and bytes held
    bool m_quit = false;
    bool m_readerDone = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
