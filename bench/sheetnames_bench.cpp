// Opening a rip of 99 WAV files in a folder of 2000 others: the sheet's names spelled as
// the files are, and written on Windows in another letter case, so that every name is
// found by reading the folder.
#include "discimage.h"
#include "imagelayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString rip(const QString& sheetTrackFile) {
    static QTemporaryDir dir;
    const QString folder = dir.path() + "/" + sheetTrackFile.left(5);
    QDir().mkpath(folder);
    for (int i = 0; i < 2000; ++i)
        if (std::FILE* f =
                std::fopen(QFile::encodeName(folder + QString("/other %1.txt").arg(i)), "wb"))
            std::fclose(f);
    discimage::Options o;
    o.wavePerTrack = true;
    o.trackFile = "track%1.wav";
    o.sheetTrackFile = sheetTrackFile;
    return discimage::writeImage(folder, "disc", std::vector<discimage::Track>(99, {2}), o);
}

void openRip(benchmark::State& state, const QString& sheetTrackFile) {
    const std::string cue = QFile::encodeName(rip(sheetTrackFile)).toStdString();
    for (auto _ : state)
        if (openImage(cue).tracks.size() != 99)
            state.SkipWithError("the rip did not open with 99 tracks");
}

void BM_OpenRipNamedExactly(benchmark::State& state) {
    openRip(state, "track%1.wav");
}
BENCHMARK(BM_OpenRipNamedExactly)->Unit(benchmark::kMillisecond);

void BM_OpenRipNamedInAnotherCase(benchmark::State& state) {
    openRip(state, "Track%1.WAV");
}
BENCHMARK(BM_OpenRipNamedInAnotherCase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
