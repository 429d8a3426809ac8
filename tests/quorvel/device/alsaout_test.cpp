// quorvel's output with no sound server: the samples go to ALSA's default device, here a file
// device whose file fills with exactly what was played. In a process of its own (a death
// test), as ALSA reads its configuration once.
#include "alsaconfig.h"
#include "gstaudioout.h"
#include "pipewireserver.h"
#include "sinkrecorder.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Seconds of a 440 Hz tone, stereo, 16-bit.
class ToneFeed : public PcmFeed {
public:
    explicit ToneFeed(int seconds = 1) : m_pcm(qsizetype(seconds) * 44100 * 4, '\0') {
        auto* s = reinterpret_cast<qint16*>(m_pcm.data());
        for (int i = 0; i < seconds * 44100; ++i)
            s[2 * i] = s[2 * i + 1] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    }
    qint64 take(char* out, qint64 max, int) override {
        std::lock_guard lock(m_mutex);
        const qint64 n = std::min<qint64>(max, m_pcm.size() - m_at);
        std::memcpy(out, m_pcm.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    bool exhausted() const override {
        std::lock_guard lock(m_mutex);
        return m_at >= m_pcm.size();
    }

private:
    QByteArray m_pcm;
    mutable std::mutex m_mutex;
    qint64 m_at = 0;
};

void playToAlsa(const QString& config) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/quorvel-test/native");
    qputenv("ALSA_CONFIG_PATH", config.toUtf8());
    ToneFeed feed;
    {
        GstAudioOut out;
        out.start(&feed);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!out.finished() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!out.finished())
            std::exit(4);
        out.stop();
    } // the device closed: its file written
    std::exit(0);
}

TEST(AlsaOut, WithoutASoundServerADiscsSamplesReachAlsasDefaultDevice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AlsaConfig device("QUORVEL_TEST_ALSA");
    ASSERT_TRUE(device.writeFileDevice());
    EXPECT_EXIT(playToAlsa(device.config()), ::testing::ExitedWithCode(0), "");
    QFile played(device.played());
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const QByteArray pcm = played.readAll();
    // The whole second, and the tone in it (what leads it in is silence).
    EXPECT_GE(pcm.size(), 44100 * 4);
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    int peak = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    EXPECT_GT(peak, 7000);
}

// Under PipeWire (with pipewire-pulse), stalled and continued, and killed and started again:
// the disc plays on by itself from where it was heard.
TEST(OutputOnPipeWire, PlayGoesOnByItselfAfterTheServerStallsOrRestarts) {
    PipeWireServer server;
    if (!server.start())
        GTEST_SKIP() << "no PipeWire";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed and started again" : "stalled and continued");
        ToneFeed feed(30);
        GstAudioOut out;
        out.start(&feed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.playedFrames() > 44100; }, 20000));
        if (killed) {
            ASSERT_TRUE(server.restart());
        } else {
            server.stop();
            QTest::qWait(5000);
            server.resume();
        }
        const qint64 at = out.playedFrames();
        SinkRecorder heard;
        ASSERT_TRUE(heard.started());
        heard.reset();
        EXPECT_TRUE(heard.waitForPeakAbove(1000, 20000)) << "peak " << heard.peak();
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.playedFrames() > at + 44100; }, 20000))
            << "frames heard stand at " << out.playedFrames();
        out.stop();
    }
}

} // namespace
