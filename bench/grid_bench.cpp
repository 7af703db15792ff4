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
// when they do not. The bounds table after the benchmarks (alone with
// --bounds_only) holds each conversion of the grid against the tempo
// track's, both over the same positions through all bars.

#include "audio/grid/pgriddefinition.h"
#include "model/tempo/mtempotrackevent.h"

#include "boundstable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

constexpr int kGridBenchRepeats = 7;

// Nanoseconds per conversion of `convert` over the positions, three passes.
template <typename Convert>
double gridBenchNs(const std::vector<double>& positions, Convert convert)
{
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 3; ++pass)
        for (double at : positions)
            sum += convert(at);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(end - start).count() / (3.0 * positions.size());
}

// Each conversion of the grid against the tempo track's over the same
// positions (a few in every bar, between its lines), timed back to back in
// each repeat; the grid has seen every position once, as a view that draws
// it again has.
void gridBenchBounds()
{
    PGridDefinition* grid = gridBenchGrid();
    MTempoTrackEvent* track = gridBenchTrack();
    std::vector<double> ticks, gridSeconds, trackSeconds;
    for (int32 bar = 1; bar < kGridBenchBars; ++bar)
        for (double within : {77.0, 777.0, 1111.0, 1801.0})
        {
            ticks.push_back(bar * 1920.0 + within);
            gridSeconds.push_back(grid->ppqToSeconds(ticks.back()));
            trackSeconds.push_back(track->ppqToSeconds(ticks.back()));
        }
    BenchSupport::BoundRows rows;
    BenchSupport::BoundRow& toSeconds = rows.add("grid ppqToSeconds", "tempo track's", true, 1.5);
    BenchSupport::BoundRow& toPpq = rows.add("grid secondsToPpq", "tempo track's", true, 4.0);
    for (int repeat = 0; repeat < kGridBenchRepeats; ++repeat)
    {
        const double ours = gridBenchNs(ticks, [&](double at) { return grid->ppqToSeconds(at); });
        const double theirs = gridBenchNs(ticks, [&](double at) { return track->ppqToSeconds(at); });
        toSeconds.samples.push_back(ours / theirs);
        const double back = gridBenchNs(gridSeconds, [&](double at) { return grid->secondsToPpq(at); });
        const double trackBack = gridBenchNs(trackSeconds, [&](double at) { return track->secondsToPpq(at); });
        toPpq.samples.push_back(back / trackBack);
    }
    std::printf("\nGrid bounds: medians of %d repeats, each ratio taken within one repeat\n", kGridBenchRepeats);
    BenchSupport::printBoundRows(rows, 20);
}

} // namespace

// The check, the benchmarks as usual, then the bounds table; --bounds_only
// runs only the check and the table.
int main(int argc, char** argv)
{
    if (gridBenchCheck() != 0) return 1;
    return BenchSupport::runWithBounds(argc, argv, gridBenchBounds);
}
