#pragma once

#include "drivereader.h"
#include "pcmfeed.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Hands a disc's audio sectors to the audio output. A reader thread keeps up to two
// seconds read ahead in a ring buffer, so a slow drive never holds up the window; the
// output takes from that buffer. The runs skip what must not be heard (data tracks); give
// one run a track, so that a track that cannot be read is passed over alone.
//
// A disc's unreadable sectors are read around: the first read of a bad run that fails
// quickly is tried again sector by sector, what stays unreadable is heard as silence, and
// the run's later failed reads are silence at once; a read that fails slowly
// (a drive retrying for seconds) is not tried again, the next two seconds are silence and
// reading goes on after them. A run of bad sectors costs at most a few seconds of drive
// time and three seconds of silence; past that the rest of its track is passed over. An
// image's read that fails ends the disc there (a file gone short).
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
    // The disc sector reached after playing this many sectors: what was handed out, in
    // order, with what was passed over left out.
    qint64 heardSector(qint64 played) const;
    // Reading has ended without a single sector read: nothing of the disc can be heard.
    bool unreadable() const;

    // The disc sector reached after playing this many sectors of the runs.
    static qint64 discSector(const std::vector<Run>& runs, qint64 played);

    static constexpr int kChunk = 8;        // sectors a read
    static constexpr int kHop = 150;        // silence after a slow failure
    static constexpr int kMaxSilence = 225; // of one bad run before its track is passed over
    static constexpr int kSlowFailMs = 500; // a failure slower than this is not retried
    static constexpr int kBadRunMs = 2000;  // drive time spent retrying one bad run

private:
    static constexpr qint64 kAhead = 2 * 75 * AudioReader::kSectorBytes;
    void run();
    void readDisc(DiscReader& disc);
    // Waits for room for count sectors; false when told to quit.
    bool waitRoom(qint64 count);
    // Into the ring: count sectors of data (null: silence) heard as disc sectors from start.
    void push(qint64 start, qint64 count, const char* data);

    std::unique_ptr<AudioReader> m_reader; // used on the reader thread only
    const std::vector<Run> m_runs;
    std::vector<char> m_ring;
    size_t m_head = 0, m_size = 0; // read place and bytes held
    std::vector<Run> m_heard;      // what went into the ring, in order
    bool m_anyRead = false;
    bool m_quit = false;
    bool m_readerDone = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
