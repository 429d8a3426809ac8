// The rips users have, played through the device to the test run's null sink: each track
// is heard as its own tone, told by its pitch in what the sink's monitor records.
#include "discimage.h"
#include "libcdiodevice.h"
#include "rips.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kDeadline = 20000;
constexpr int kWindow = 4410; // a tenth of a second of samples

// The left channel of what reaches the sink, and the pitch of its last tenth of a second.
class PitchRecorder {
public:
    PitchRecorder() {
        m_rec.start("parec", {"-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--rate=44100",
                              "--channels=2", "--latency-msec=20"});
    }
    ~PitchRecorder() {
        m_rec.kill();
        m_rec.waitForFinished(5000);
    }
    bool started() { return m_rec.waitForStarted(10000); }
    // Hz, from the zero crossings of the last window; 0 while it is not all loud.
    double pitch() {
        const QByteArray more = m_rec.readAllStandardOutput();
        m_pending += more;
        for (qsizetype i = 0; i + 4 <= m_pending.size(); i += 4)
            m_left.push_back(qint16(quint8(m_pending[i]) | quint8(m_pending[i + 1]) << 8));
        m_pending.remove(0, m_pending.size() & ~qsizetype(3));
        if (m_left.size() > 4 * kWindow)
            m_left.erase(m_left.begin(), m_left.end() - kWindow);
        if (m_left.size() < kWindow)
            return 0;
        int crossings = 0, peak = 0;
        for (size_t i = m_left.size() - kWindow; i < m_left.size(); ++i) {
            peak = std::max(peak, std::abs(int(m_left[i])));
            if (i > 0 && (m_left[i - 1] < 0) != (m_left[i] < 0))
                ++crossings;
        }
        return peak > discimage::kTone / 2 ? crossings / 2.0 * 44100 / kWindow : 0;
    }
    bool hears(double hz, int ms) {
        return QTest::qWaitFor(
            [&] {
                const double p = pitch();
                m_last = p > 0 ? p : m_last;
                return std::abs(p - hz) < hz * 0.05;
            },
            ms);
    }
    double lastPitch() const { return m_last; }

private:
    QProcess m_rec;
    QByteArray m_pending;
    std::vector<qint16> m_left;
    double m_last = 0;
};

TEST(Heard, RipsAsUsersHaveThemPlayTheirOwnTracks) {
    QTemporaryDir tmp;
    LibcdioDevice dev;
    PitchRecorder rec;
    ASSERT_TRUE(rec.started());
    int n = 0;
    for (const Rip& rip : ripsAsUsersHaveThem()) {
        if (!rip.heard)
            continue;
        SCOPED_TRACE(rip.name);
        const QString folder = tmp.path() + "/" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString cue = rip.make(folder);
        ASSERT_TRUE(dev.open(cue));
        ASSERT_EQ(dev.tracks(), 3);
        for (int t : {2, 3, 1}) {
            dev.play(t);
            EXPECT_EQ(dev.position().track, t);
            EXPECT_TRUE(rec.hears(discimage::frequency(t), kDeadline))
                << "track " << t << " heard at " << rec.lastPitch() << " Hz";
        }
        dev.stop();
    }
}

} // namespace
