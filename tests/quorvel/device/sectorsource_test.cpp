// The read-ahead ring over a disc with damage: what is heard, sector by sector.
#include "sectorsource.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

constexpr int kBytes = AudioReader::kSectorBytes;

// Sector s reads as bytes of (s % 251) + 1, never zero; the bad ones fail, slowly if asked.
class FakeDisc : public DiscReader {
public:
    std::set<qint64> bad;
    int failMs = 0;
    std::atomic<int> reads = 0, failures = 0;
    std::atomic<bool> lost = false;
    bool read(qint64 sector, int count, char* out) override {
        ++reads;
        for (qint64 s = sector; s < sector + count; ++s)
            if (bad.count(s) || lost) {
                ++failures;
                std::this_thread::sleep_for(std::chrono::milliseconds(failMs));
                return false;
            }
        for (int i = 0; i < count; ++i)
            std::memset(out + i * kBytes, int((sector + i) % 251) + 1, kBytes);
        return true;
    }
    void cancel() override {}
    bool gone() const override { return lost; }
};

// What the output hears: per sector, the disc sector it came from, or -1 for silence.
std::vector<qint64> heard(SectorSource& source) {
    std::vector<qint64> out;
    std::vector<char> buf(kBytes);
    qint64 got = 0;
    while (!source.exhausted()) {
        const qint64 n = source.take(buf.data() + got, kBytes - got, 50);
        got += n;
        if (got < kBytes)
            continue;
        got = 0;
        const int v = quint8(buf[0]);
        out.push_back(v == 0 ? -1 : v);
    }
    return out;
}

std::vector<qint64> expected(const std::vector<std::pair<qint64, qint64>>& spans) {
    std::vector<qint64> out;
    for (const auto& [from, to] : spans)
        for (qint64 s = from; s < to; ++s)
            out.push_back(s < 0 ? -1 : s % 251 + 1);
    return out;
}

// Each scratch is read around sector by sector, however many a track has: only its own
// sectors are silence.
TEST(SectorSource, QuickFailuresAreReadAroundSectorBySector) {
    const struct {
        const char* what;
        std::set<qint64> bad;
        std::vector<SectorSource::Run> runs;
    } cases[] = {
        {"one scratch", {300, 301, 302}, {{0, 400}}},
        {"two scratches on one track", {100, 101, 300}, {{0, 400}}},
        {"three, one a read apart", {50, 70, 71, 330}, {{0, 400}}},
        {"a scratch on each of two tracks", {100, 350}, {{0, 200}, {200, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto disc = std::make_unique<FakeDisc>();
        disc->bad = c.bad;
        SectorSource source(std::move(disc), c.runs);
        std::vector<qint64> want;
        for (const auto& r : c.runs)
            for (qint64 s = r.start; s < r.start + r.count; ++s)
                want.push_back(c.bad.count(s) ? -1 : s % 251 + 1);
        EXPECT_EQ(heard(source), want);
        EXPECT_EQ(source.heardSector(310), 310);
        EXPECT_FALSE(source.unreadable());
    }
}

TEST(SectorSource, ASlowFailureIsNotRetriedAndTwoSecondsAreSilence) {
    auto disc = std::make_unique<FakeDisc>();
    disc->bad = {100, 101};
    disc->failMs = SectorSource::kSlowFailMs + 100;
    FakeDisc* d = disc.get();
    SectorSource source(std::move(disc), {{0, 400}});
    std::vector<qint64> want = expected({{0, 96}});
    want.insert(want.end(), SectorSource::kHop, -1);
    const std::vector<qint64> rest = expected({{96 + SectorSource::kHop, 400}});
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(heard(source), want);
    EXPECT_EQ(d->failures, 1);
}

TEST(SectorSource, ATrackThatCannotBeReadIsPassedOver) {
    auto disc = std::make_unique<FakeDisc>();
    for (qint64 s = 500; s < 1500; ++s)
        disc->bad.insert(s);
    FakeDisc* d = disc.get();
    SectorSource source(std::move(disc), {{0, 100}, {500, 1000}, {1500, 100}});
    const std::vector<qint64> got = heard(source);
    // Silence up to the bound, in whole reads.
    constexpr int kChunk = SectorSource::kChunk;
    const int silence = (SectorSource::kMaxSilence + kChunk - 1) / kChunk * kChunk;
    std::vector<qint64> want = expected({{0, 100}});
    want.insert(want.end(), silence, -1);
    const std::vector<qint64> last = expected({{1500, 1600}});
    want.insert(want.end(), last.begin(), last.end());
    EXPECT_EQ(got, want);
    // The positions heard skip the rest of the bad track.
    EXPECT_EQ(source.heardSector(100 + silence - 1), 500 + silence - 1);
    EXPECT_EQ(source.heardSector(100 + silence), 1500);
    // Read around once at the start of the damage, then a read a chunk.
    EXPECT_LE(d->reads, 100 / 8 + 1 + 1 + 8 + SectorSource::kMaxSilence / 8 + 100 / 8 + 2);
}

TEST(SectorSource, NothingReadableAndADiscGone) {
    auto all = std::make_unique<FakeDisc>();
    for (qint64 s = 0; s < 600; ++s)
        all->bad.insert(s);
    SectorSource unreadable(std::move(all), {{0, 300}, {300, 300}});
    heard(unreadable);
    EXPECT_TRUE(unreadable.unreadable());

    auto gone = std::make_unique<FakeDisc>();
    gone->lost = true;
    SectorSource lost(std::move(gone), {{0, 300}});
    EXPECT_TRUE(heard(lost).empty()); // no silence made up for a disc that is not there
}

} // namespace
