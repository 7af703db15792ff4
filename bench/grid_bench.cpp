// The clip grid's conversions on a grid of 500 bars in 4/4, a tempo mark
// every seventh bar and a moved eighth in every bar: ppqToSeconds and
// secondsToPpq at bar 1 to 499, ns per call. With the bar start times cached
// the cost must not grow with the bar (the complexity fit over the bar index
// reports it). The reference beside it is the project's own tempo track
// (MTempoTrackEvent) holding the same tempo changes: the same question answered
// by the tempo map every musical conversion of the program goes through.
//
// Before measuring, both are checked to give the same seconds on every bar
// line (the grid's moved eighths lie between bar lines), and the run stops
// when they do not.

#include "audio/grid/pgriddefinition.h"
#include "model/tempo/mtempotrackevent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace
{

constexpr int32 kGridBenchBars = 500;

float gridBenchTempoOf(int32 bar)
{
    return 80.0f + static_cast<float>((bar * 13) % 80);
}

PGridDefinition* gridBenchGrid()
{
    static PGridDefinition* grid = nullptr;
    if (grid) return grid;
    grid = new PGridDefinition;
    grid->setBeats(kGridBenchBars * 4);
    for (int32 bar = 1; bar < kGridBenchBars; bar += 7)
        grid->setTempoAtBar(bar, gridBenchTempoOf(bar));
    for (int32 bar = 0; bar < kGridBenchBars; ++bar)
        grid->setVariation(int64(bar) * 8 + 3, 3, 0.1);
    return grid;
}

MTempoTrackEvent* gridBenchTrack()
{
    static MTempoTrackEvent* track = nullptr;
    if (track) return track;
    track = new MTempoTrackEvent(120.0f);
    for (int32 bar = 1; bar < kGridBenchBars; bar += 7)
        track->setTempoAt(bar * 1920.0, gridBenchTempoOf(bar), 0);
    return track;
}

// Both tempo maps agree on every bar line.
int gridBenchCheck()
{
    PGridDefinition* grid = gridBenchGrid();
    MTempoTrackEvent* track = gridBenchTrack();
    for (int32 bar = 0; bar <= kGridBenchBars; ++bar)
    {
        const double ticks = bar * 1920.0;
        const double ours = grid->ppqToSeconds(ticks);
        const double theirs = track->ppqToSeconds(ticks);
        // The tempo track keeps single-precision tempi, so the maps meet within a
        // microsecond plus 10^-8 of the time; the grid's own inverse must give
        // the bar line back.
        if (std::fabs(ours - theirs) > 1e-6 + 1e-8 * std::fabs(theirs) ||
            std::fabs(grid->secondsToPpq(ours) - ticks) > 1e-4)
        {
            std::fprintf(stderr, "grid_bench: bar %d: grid %.9f s, tempo track %.9f s\n", bar, ours, theirs);
            return 1;
        }
    }
    std::printf("grid_bench: grid and tempo track agree on all %d bar lines\n", kGridBenchBars + 1);
    return 0;
}

// Inside the bar, past its moved eighth.
double gridBenchTicks(int64 bar)
{
    return static_cast<double>(bar) * 1920.0 + 777.0;
}

void BM_GridPpqToSeconds(benchmark::State& state)
{
    PGridDefinition* grid = gridBenchGrid();
    const double ticks = gridBenchTicks(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(grid->ppqToSeconds(ticks));
    state.SetComplexityN(state.range(0));
}

void BM_TempoTrackPpqToSeconds(benchmark::State& state)
{
    MTempoTrackEvent* track = gridBenchTrack();
    const double ticks = gridBenchTicks(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(track->ppqToSeconds(ticks));
    state.SetComplexityN(state.range(0));
}

void BM_GridSecondsToPpq(benchmark::State& state)
{
    PGridDefinition* grid = gridBenchGrid();
    const double seconds = grid->ppqToSeconds(gridBenchTicks(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(grid->secondsToPpq(seconds));
    state.SetComplexityN(state.range(0));
}

void BM_TempoTrackSecondsToPpq(benchmark::State& state)
{
    MTempoTrackEvent* track = gridBenchTrack();
    const double seconds = track->ppqToSeconds(gridBenchTicks(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(track->secondsToPpq(seconds));
    state.SetComplexityN(state.range(0));
}

void gridBenchBars(benchmark::internal::Benchmark* bench)
{
    for (int64 bar : {1, 10, 50, 100, 250, 499})
        bench->Arg(bar);
    bench->Complexity();
}

BENCHMARK(BM_GridPpqToSeconds)->Apply(gridBenchBars);
BENCHMARK(BM_TempoTrackPpqToSeconds)->Apply(gridBenchBars);
BENCHMARK(BM_GridSecondsToPpq)->Apply(gridBenchBars);
BENCHMARK(BM_TempoTrackSecondsToPpq)->Apply(gridBenchBars);

} // namespace

int main(int argc, char** argv)
{
    if (gridBenchCheck() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
