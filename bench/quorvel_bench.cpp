// quorvel's figures: DiscLoad on a 99-track image, the processor time used while a disc
// image plays, and, side by side with paplay of the same samples, the time from starting
// the program to its first sound on the sink and its processor share while playing.
// Needs a PulseAudio server (the test command's null sink will do) and parec, paplay; the
// figures of a sound server lost and back run servers of their own.
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "privatepulse.h"
#include "sinkrecorder.h"
#include "systemrandom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <unistd.h>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void BM_DiscLoad99(benchmark::State& state) {
    static const QString cue =
        discimage::write(scratch().path(), "ninety-nine", std::vector<int>(99, 75));
    LibcdioDevice device;
    SystemRandom random;
    FormF form(device, random);
    form.Drive1.entries = {cue};
    form.Form_Load();
    if (form.M.tracks() != 99)
        state.SkipWithError("the image did not open with 99 tracks");
    for (auto _ : state)
        form.DiscLoad();
}
BENCHMARK(BM_DiscLoad99)->Unit(benchmark::kMillisecond);

// CPU seconds per second of play, reported as a counter; wall time is the play time.
void BM_PlayingCpu(benchmark::State& state) {
    static const QString cue = discimage::write(scratch().path(), "long", {75 * 30});
    LibcdioDevice device;
    if (!device.open(cue)) {
        state.SkipWithError("no image");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        device.play(1);
        const std::clock_t c0 = std::clock();
        QElapsedTimer t;
        t.start();
        QTest::qWait(3000);
        cpu += double(std::clock() - c0) / CLOCKS_PER_SEC;
        wall += t.elapsed() / 1000.0;
        device.stop();
    }
    state.counters["cpu_share"] = cpu / wall;
}
BENCHMARK(BM_PlayingCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

// User and system time of a process so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    // Fields after the command's closing parenthesis: utime and stime are 12th and 13th.
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Starts a program that plays 30 s of the tracks' tone and measures, per run, the time
// from its start to the first sample above silence on the sink, and then its processor
// share over four seconds of steady play.
void firstSoundAndCpu(benchmark::State& state, const QString& program, const QStringList& args,
                      const QProcessEnvironment& env) {
    SinkRecorder rec;
    if (!rec.started()) {
        state.SkipWithError("no sound server to record from (parec)");
        return;
    }
    double firstMs = 0, share = 0;
    int runs = 0;
    for (auto _ : state) {
        rec.reset();
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProgram(program);
        p.setArguments(args);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        const qint64 startSample = rec.samples();
        QElapsedTimer wall;
        wall.start();
        p.start();
        if (!p.waitForStarted(5000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 heard = rec.firstSampleAbove(100, 10000);
        if (heard < 0) {
            state.SkipWithError("no sound reached the sink");
            return;
        }
        const double ms = double(heard - startSample) * 1000.0 / 44100.0;
        state.SetIterationTime(ms / 1000.0);
        firstMs += ms;
        // Past start-up (the window is shown after the first sound), then steady play.
        QTest::qWait(1000);
        const double c0 = cpuSeconds(p.processId());
        QElapsedTimer t;
        t.start();
        QTest::qWait(4000);
        share += (cpuSeconds(p.processId()) - c0) / (double(t.elapsed()) / 1000.0);
        ++runs;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    state.counters["first_sound_ms"] = firstMs / runs;
    state.counters["cpu_share"] = share / runs;
}

QString samples30s() {
    static const QString cue = discimage::write(scratch().path(), "tone", {75 * 30});
    return cue;
}

QString samplesWav();

void BM_StartToSound_quorvel(benchmark::State& state) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEL_DRIVES", samples30s());
    if (!env.contains("DISPLAY") && !env.contains("WAYLAND_DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    firstSoundAndCpu(state, QCoreApplication::applicationDirPath() + "/quorvel", {}, env);
}
BENCHMARK(BM_StartToSound_quorvel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToSound_paplay(benchmark::State& state) {
    firstSoundAndCpu(state, "paplay", {samplesWav()}, QProcessEnvironment::systemEnvironment());
}
BENCHMARK(BM_StartToSound_paplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A line of xdotool's commands at a time, each run the moment it is written: the click is
// one X request, with no program start of its own in the figure.
class Pointer {
public:
    Pointer() {
        m_tool.setStandardOutputFile(QProcess::nullDevice());
        m_tool.start("xdotool", {"-"});
    }
    ~Pointer() {
        m_tool.closeWriteChannel();
        if (!m_tool.waitForFinished(3000))
            m_tool.kill();
    }
    bool started() { return m_tool.waitForStarted(5000); }
    void say(const QByteArray& line) {
        m_tool.write(line + "\n");
        m_tool.waitForBytesWritten(1000);
    }

private:
    QProcess m_tool;
};

// The first visible window of a process, by xdotool; empty when none came.
QByteArray windowOf(qint64 pid) {
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid)});
    if (!search.waitForFinished(20000))
        search.kill();
    return search.readAllStandardOutput().split('\n').value(0).trimmed();
}

// Whether the sink falls silent for ms within 5 s.
bool quietFor(SinkRecorder& rec, int ms) {
    for (int i = 0; i < 5000 / ms; ++i) {
        rec.reset();
        QTest::qWait(ms);
        if (rec.peak() <= 100)
            return true;
    }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString samplesWav() {
    // The same samples as a WAV file: the image's bin behind a WAV header.
    const QString wav = scratch().path() + "/tone.wav";
    if (!QFile::exists(wav)) {
        QFile bin(QString(samples30s()).replace(".cue", ".bin"));
        bin.open(QIODevice::ReadOnly);
        const QByteArray pcm = bin.readAll();
        QByteArray h("RIFF\0\0\0\0WAVEfmt "
                     "\x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0",
                     44);
        qToLittleEndian<quint32>(quint32(36 + pcm.size()), h.data() + 4);
        qToLittleEndian<quint32>(quint32(pcm.size()), h.data() + 40);
        QFile out(wav);
        out.open(QIODevice::WriteOnly);
        out.write(h + pcm);
    }
    return wav;
}

// The frames recorded, read the moment more of them come: the recording arrives in blocks
// of up to 20 ms, and a count read between two lags the sink by up to that much.
qint64 onBlock(SinkRecorder& rec) {
    const qint64 before = rec.samples();
    QElapsedTimer t;
    t.start();
    qint64 now = before;
    while (now == before && t.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        now = rec.samples();
    }
    return now;
}

// Milliseconds from the sample count `from` to the first sound after it; -1 for none.
double soundAfter(SinkRecorder& rec, qint64 from) {
    const qint64 heard = rec.firstSampleAbove(100, 10000);
    return heard < 0 ? -1 : double(heard - from) * 1000.0 / 44100.0;
}

// One run, interleaved round by round: quorvel's start to its first sound; a click on its
// first track button, with quorvel running, stopped and silent, to that track's first sound;
// and paplay of the same samples, from its start. Each is timed from the moment a block of
// the recording comes to the first sample above silence. Needs an X display and xdotool;
// the figures are medians, in counters (each round on standard error), and the iteration
// time is quorvel's click.
void BM_FirstSound_interleaved(benchmark::State& state) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty()) {
        state.SkipWithError("needs an X display and xdotool");
        return;
    }
    env.insert("QUORVEL_DRIVES", samples30s());
    // A monitor of 1 ms: the null sink renders that little ahead of its clock, and what a
    // new stream brings is heard at once, as on a sound card that rewinds for it.
    SinkRecorder rec({}, 1);
    if (!rec.started()) {
        state.SkipWithError("no sound server to record from (parec)");
        return;
    }
    const QString wav = samplesWav();
    std::vector<double> start, click, paplay;
    for (auto _ : state) {
        // quorvel from its start: it plays the disc's first track by itself.
        QProcess q;
        q.setProcessEnvironment(env);
        q.setStandardOutputFile(QProcess::nullDevice());
        q.setStandardErrorFile(QProcess::nullDevice());
        if (!quietFor(rec, 300)) {
            state.SkipWithError("the sink is not silent");
            return;
        }
        qint64 from = onBlock(rec);
        q.start(QCoreApplication::applicationDirPath() + "/quorvel", QStringList());
        const double started = soundAfter(rec, from);
        const QByteArray win = windowOf(q.processId());
        Pointer pointer;
        if (started < 0 || win.isEmpty() || !pointer.started()) {
            state.SkipWithError("quorvel did not start, show its window or sound");
            return;
        }
        start.push_back(started);
        // Stop (the device bar's fifth button), then the track list (the toolbar's second).
        pointer.say("mousemove --window " + win + " 130 42 click 1");
        pointer.say("mousemove --window " + win + " 37 13 click 1");
        QTest::qWait(500);
        // Over the first track button, still; the click is the last thing before the sound.
        pointer.say("mousemove --window " + win + " 40 69");
        if (!quietFor(rec, 500)) {
            state.SkipWithError("quorvel did not stop");
            return;
        }
        from = onBlock(rec);
        pointer.say("click 1");
        const double clicked = soundAfter(rec, from);
        q.terminate();
        if (!q.waitForFinished(5000)) {
            q.kill();
            q.waitForFinished(5000);
        }
        if (clicked < 0) {
            state.SkipWithError("no sound after the click");
            return;
        }
        click.push_back(clicked);
        state.SetIterationTime(clicked / 1000.0);

        // paplay of the same samples.
        if (!quietFor(rec, 300)) {
            state.SkipWithError("the sink is not silent");
            return;
        }
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        from = onBlock(rec);
        p.start("paplay", {wav});
        const double played = soundAfter(rec, from);
        p.kill();
        p.waitForFinished(5000);
        if (played < 0) {
            state.SkipWithError("paplay was not heard");
            return;
        }
        paplay.push_back(played);
        std::fprintf(stderr, "round %zu: quorvel start %.1f ms, click %.1f ms; paplay %.1f ms\n",
                     paplay.size(), started, clicked, played);
    }
    state.counters["quorvel_start_ms"] = median(start);
    state.counters["quorvel_click_ms"] = median(click);
    state.counters["paplay_ms"] = median(paplay);
    state.counters["click_over_paplay"] = median(click) / std::max(median(paplay), 0.001);
    state.counters["start_over_paplay"] = median(start) / std::max(median(paplay), 0.001);
}
BENCHMARK(BM_FirstSound_interleaved)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// quorvel plays while its sound server is killed and, after away ms, started again (away
// -1: no server when quorvel starts, one away ms later): the time from the server being
// there to quorvel's sound on its sink. The server is one of the bench's own.
void soundBack(benchmark::State& state, bool killed, int away) {
    double ms = 0;
    int runs = 0;
    for (auto _ : state) {
        PrivatePulse pulse;
        QProcessEnvironment env = pulse.environment();
        env.insert("QUORVEL_DRIVES", samples30s());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (killed && !pulse.start()) {
            state.SkipWithError("no sound server (pulseaudio)");
            return;
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QCoreApplication::applicationDirPath() + "/quorvel", QStringList());
        if (!p.waitForStarted(5000)) {
            state.SkipWithError("quorvel did not start");
            return;
        }
        if (killed) {
            SinkRecorder first(pulse.monitorServer());
            if (!first.started() || first.firstSampleAbove(100, 20000) < 0) {
                state.SkipWithError("no sound before the kill");
                return;
            }
            pulse.kill();
        }
        QTest::qWait(away);
        if (!pulse.start(false)) {
            state.SkipWithError("the sound server did not start again");
            return;
        }
        SinkRecorder rec(pulse.monitorServer());
        (void)rec.started();
        const qint64 found = rec.samples();
        (void)pulse.open();
        const qint64 heard = rec.firstSampleAbove(100, 20000);
        p.kill();
        p.waitForFinished(5000);
        if (heard < 0) {
            state.SkipWithError("no sound after the server came back");
            return;
        }
        const double t = double(heard - found) * 1000.0 / 44100.0;
        state.SetIterationTime(t / 1000.0);
        ms += t;
        ++runs;
    }
    state.counters["sound_back_ms"] = ms / std::max(runs, 1);
}

void BM_SoundBack_killedFor8s(benchmark::State& state) {
    soundBack(state, true, 8000);
}
BENCHMARK(BM_SoundBack_killedFor8s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoundBack_serverStarted5sLate(benchmark::State& state) {
    soundBack(state, false, 5000);
}
BENCHMARK(BM_SoundBack_serverStarted5sLate)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
