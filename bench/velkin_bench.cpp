// velkin's figures: the layout engine, classification, listing large directories, the
// time from Load to the first sound played out, the cost of many passes on repeat, and start-up
// with and without a file to open (offscreen and in process: bench/compare.py measures what a user
// sees and hears).
#include "application.h"
#include "autosave.h"
#include "classify.h"
#include "fakes.h"
#include "fixtures.h"
#include "gstplayer.h"
#include "hostfilesystem.h"
#include "mainwindow.h"
#include "media.h"
#include "navigation.h"
#include "rreload.h"
#include "wiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString put(const QString& name, const QByteArray& data) {
    const QString p = scratch().filePath(name);
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return p;
}

void BM_RReload(benchmark::State& state) {
    Rig rig(false);
    rig.form->ViewState.Layout = double(state.range(0));
    rig.form->ViewState.MP = 1;
    for (auto _ : state) {
        RReload(*rig.form);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RReload)->Arg(0)->Arg(1)->Arg(2);

void BM_FileStateSet(benchmark::State& state) {
    HostRig rig;
    const QString paths[] = {
        put("title.mid", fixture::midiHead({{40, fixture::metaEvent(3, "A Title")}}, 2000)),
        put("tagged.mp3", fixture::mp3WithTag("Blue", "Rain", 100000)),
        put("other.wav", media::wavFile(0.2)),
    };
    const QString& path = paths[state.range(0)];
    for (auto _ : state)
        FileStateSet(rig.form, path);
    state.SetLabel(QFileInfo(path).fileName().toStdString());
}
BENCHMARK(BM_FileStateSet)->Arg(0)->Arg(1)->Arg(2);

// n empty files song000000.mid, ... (every third a .txt) in a directory of their own,
// under VELKIN_BENCH_DIR when it is set (bench/listing.sh compares with ls there).
QString manyFiles(int n) {
    const QString parent = qEnvironmentVariable("VELKIN_BENCH_DIR", scratch().path());
    const QString dir = parent + QString("/many%1").arg(n);
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        for (int i = 0; i < n; ++i) {
            QFile f(dir +
                    QString("/song%1.%2").arg(i, 6, 10, QChar('0')).arg(i % 3 ? "mid" : "txt"));
            f.open(QIODevice::WriteOnly);
        }
    }
    return dir;
}

// The file list of a directory of n files; the pattern takes all of them (0) or the two
// thirds that are MIDI files (1).
void BM_ListDirectory(benchmark::State& state) {
    const QString dir = manyFiles(int(state.range(0)));
    HostRig rig;
    rig.form.File1.setPattern(state.range(1) ? "*.mid" : "*.mid;*.mp3;*.txt");
    for (auto _ : state) {
        rig.form.File1.setPath(dir);
        browser::refreshFiles(rig.form);
        benchmark::DoNotOptimize(rig.form.File1.entries().size());
    }
    state.SetLabel(state.range(1) ? "*.mid" : "*.mid;*.mp3;*.txt");
}
BENCHMARK(BM_ListDirectory)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The lists at start (the drive, then the start directory) and on F5, 100 000 files.
void BM_ListAtStartAndRefresh(benchmark::State& state) {
    const QString dir = manyFiles(100000);
    for (auto _ : state) {
        HostRig rig;
        rig.form.File1.setPattern("*.mid");
        if (state.range(0) == 0) {
            browser::startDirectory(rig.form, dir);
        } else {
            state.PauseTiming();
            browser::startDirectory(rig.form, dir);
            state.ResumeTiming();
            browser::FileRefresh(rig.form);
        }
        benchmark::DoNotOptimize(rig.form.File1.entries().size());
    }
    state.SetLabel(state.range(0) ? "F5" : "start");
}
BENCHMARK(BM_ListAtStartAndRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadToPlaying(benchmark::State& state) {
    QString path;
    if (state.range(0) == 0) {
        path = put("bench.mid", media::midiFile(3.0));
    } else {
        path = scratch().filePath("bench.mp3");
        if (!QFile::exists(path) && !media::encode("mp3", path, 3.0)) {
            state.SkipWithError("no MP3 encoder");
            return;
        }
    }
    // Until the sink has played out sound (the position moves), not until the player
    // says it plays: that it says at once.
    GstPlayer player;
    auto sounding = [&] { return QTest::qWaitFor([&] { return player.position() > 0; }, 10000); };
    player.load(path); // the pipeline exists before timing starts
    if (!sounding()) {
        state.SkipWithError("never played");
        return;
    }
    for (auto _ : state) {
        player.stop();
        player.load(path);
        if (!sounding())
            state.SkipWithError("never played");
    }
    state.SetLabel(state.range(0) == 0 ? "MIDI" : "MP3");
}
BENCHMARK(BM_LoadToPlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

double rssKiB() {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What malloc has handed out and not had back (live), and what it holds from the system
// (live plus the free pieces it keeps), over every arena: a leak grows the first, scattered
// free memory only the second.
struct Heap {
    double liveKiB = 0, heldKiB = 0;
};
Heap heap() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd) / 1024, double(m.arena + m.hblkhd) / 1024};
#else
    return {};
#endif
}

// A 0.5 s file on repeat (MIDI, or MP3) for n passes: resident memory after the first pass and
// how much it grew from there to the end, the same for malloc's live and held bytes, the
// processor share, and how many decoders (FluidSynth, mpg123) were built.
void BM_RepeatPasses(benchmark::State& state) {
    QString path;
    if (state.range(1) == 0) {
        path = put("pass.mid", media::midiFile(0.5));
    } else {
        path = scratch().filePath("pass.mp3");
        if (!QFile::exists(path) && !media::encode("mp3", path, 0.5)) {
            state.SkipWithError("no MP3 encoder");
            return;
        }
    }
    const int passes = int(state.range(0));
    for (auto _ : state) {
        GstPlayer player;
        player.setPlayCount(0);
        player.load(path);
        if (!QTest::qWaitFor([&] { return player.passes() >= 1; }, 20000)) {
            state.SkipWithError("never played");
            return;
        }
        const double rss0 = rssKiB(), cpu0 = cpuSeconds();
        const Heap heap0 = heap();
        QElapsedTimer wall;
        wall.start();
        if (!QTest::qWaitFor([&] { return player.passes() >= passes; }, passes * 2000)) {
            state.SkipWithError("the passes did not come");
            return;
        }
        const double rss1 = rssKiB(), cpu1 = cpuSeconds();
        const Heap heap1 = heap();
        state.counters["passes"] = player.passes();
        state.counters["rss_first_MiB"] = rss0 / 1024;
        state.counters["rss_growth_KiB"] = rss1 - rss0;
        state.counters["live_growth_KiB"] = heap1.liveKiB - heap0.liveKiB;
        state.counters["held_growth_KiB"] = heap1.heldKiB - heap0.heldKiB;
        state.counters["cpu_share"] = (cpu1 - cpu0) / (wall.elapsed() / 1000.0);
        state.counters["decoders_built"] = player.decodersBuilt();
    }
    state.SetLabel(state.range(1) == 0 ? "MIDI" : "MP3");
}
BENCHMARK(BM_RepeatPasses)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_StartUp(benchmark::State& state) {
    // Over 200 bytes, so the tiny-file warning does not stop the start.
    const QString file = put("start.mid", media::midiFile(2.0, QByteArray(127, 'n')));
    for (auto _ : state) {
        QStringList args;
        if (state.range(0))
            args << file;
        VelkinApp app(args);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(&app);
    }
    state.SetLabel(state.range(0) ? "with a file" : "without a file");
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One save of the text box while running, as the auto-save writes it every couple of seconds
// during typing: encoding to code page 932 and the flushed replace of temp.tmp, on the
// window's thread. Lines of Japanese text, up to the text box's limit.
void BM_AutoSaveText(benchmark::State& state) {
    const QString line = QString::fromUtf8("日本語のテキスト、半角ｶﾅ and ASCII words\r\n");
    QString text;
    while (text.size() < state.range(0))
        text += line;
    text.truncate(state.range(0));
    HostFileSystem fs;
    const QString path = scratch().filePath("temp.tmp");
    for (auto _ : state)
        benchmark::DoNotOptimize(fs.writeAll(path, textFileBytes(text)));
    state.SetLabel(QString("%1 characters").arg(text.size()).toStdString());
}
BENCHMARK(BM_AutoSaveText)
    ->Arg(100000)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
