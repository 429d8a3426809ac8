#pragma once

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Records what reaches the test run's null sink, from its monitor, and keeps the loudest
// sample heard.
class SinkRecorder {
public:
    // server: the sound server's address, when not the one this process plays to. latencyMs:
    // the sink renders ahead of its clock by about that much, which a timing wants small.
    explicit SinkRecorder(const QString& server = {}, int latencyMs = 20) {
        if (!server.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PULSE_SERVER", server);
            m_rec.setProcessEnvironment(env);
        }
        m_rec.start("parec", {"-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--rate=44100",
                              "--channels=2", "--latency-msec=" + QString::number(latencyMs)});
    }
    ~SinkRecorder() {
        m_rec.kill();
        m_rec.waitForFinished(5000);
    }
    // Waits for the recording to run.
    bool started() {
        return m_rec.waitForStarted(10000) &&
               QTest::qWaitFor([this] { return (take(), m_bytes > 0); }, 10000);
    }
    // Forgets what was heard so far.
    void reset() {
        take();
        m_peak = 0;
        m_firstAudible = -1;
    }
    // Stereo frames recorded so far.
    qint64 samples() {
        take();
        return m_bytes / 4;
    }
    // The frame at which something above silence was first heard since the last reset,
    // waiting for it up to ms; -1 when nothing was.
    qint64 firstSampleAbove(int level, int ms) {
        m_level = level;
        (void)QTest::qWaitFor([&] { return (take(), m_firstAudible >= 0); }, ms);
        return m_firstAudible;
    }
    int peak() {
        take();
        return m_peak;
    }
    // The largest change between neighbouring samples of one channel within frames frames
    // from frame from on: a tone rises by little from one sample to the next, a click at once.
    int largestStep(qint64 from, qint64 frames) {
        take();
        int largest = 0;
        const qint64 end = std::min<qint64>(from + frames, qint64(m_kept.size()) / 2);
        for (qint64 i = std::max<qint64>(from, 1) * 2; i < end * 2; ++i)
            largest = std::max(largest, std::abs(int(m_kept[size_t(i)]) - m_kept[size_t(i - 2)]));
        return largest;
    }
    // The left sample of a frame kept (0 for one not recorded).
    int left(qint64 frame) {
        take();
        return frame >= 0 && frame * 2 < qint64(m_kept.size()) ? m_kept[size_t(frame * 2)] : 0;
    }
    // Keeps every sample from now on, for largestStep and left.
    void keep() {
        take();
        m_keeping = true;
        m_kept.assign(size_t(m_bytes / 2), 0);
    }
    bool waitForPeakAbove(int level, int ms) {
        return QTest::qWaitFor([&] { return peak() > level; }, ms);
    }

private:
    void take() {
        m_pending += m_rec.readAllStandardOutput();
        const qsizetype whole = m_pending.size() & ~qsizetype(1);
        for (qsizetype i = 0; i < whole; i += 2) {
            const int v = qint16(quint8(m_pending[i]) | quint8(m_pending[i + 1]) << 8);
            m_peak = std::max(m_peak, std::abs(v));
            if (m_keeping)
                m_kept.push_back(qint16(v));
            if (m_firstAudible < 0 && std::abs(v) > m_level)
                m_firstAudible = (m_bytes + i) / 4;
        }
        m_bytes += whole;
        m_pending.remove(0, whole);
    }
    QProcess m_rec;
    QByteArray m_pending;
    qint64 m_bytes = 0;
    int m_peak = 0;
    int m_level = 100;
    qint64 m_firstAudible = -1;
    bool m_keeping = false;
    std::vector<qint16> m_kept; // from the recording's start, silence before keep()
};
