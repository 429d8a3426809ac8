// quorvel's figures: DiscLoad on a 99-track image, and the processor time used while
// a disc image plays.
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "systemrandom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <ctime>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
