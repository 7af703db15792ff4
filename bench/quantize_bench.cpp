// Quantizing 100,000 note positions (spread over 200 bars of 4/4) with a
// swung, magnetic 1/16 grid and with a 16-point groove, ns per position,
// beside a plain rounding of the same positions to a multiple of 120 ticks:
// the floor any snapping pays. Both quantizers ask the signature track for
// the bar of each position, which the rounding does not.

#include "model/quantize/mquantizepattern.h"
#include "transport/time/isignaturetrack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Times two quantizers and a plain rounding over one shared list of positions, so the three
// results differ only in the work done per position. The signature track here is a stub that
// answers bar lookups by arithmetic on 1920-tick bars of 4/4 and returns fixed values elsewhere,
// which keeps the cost of a real track out of the figures. The list is built once, before any
// timed loop, and each loop sums its results into a value the compiler must keep.
class QuantizeBenchBars : public Veltraxon::ISignatureTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    // The counts are constant because the object lives on a benchmark's stack, so no release may
    // end its life.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        // The division truncates to the bar's index: position 5000 gives bar 2, with barStart 3840
        // and barEnd 5760.
        const auto bar = static_cast<int64>(position < 0.0 ? -position : position) / 1920;
        info.barStart = bar * 1920;
        info.barEnd = info.barStart + 1920;
        info.bar = bar;
        info.numerator = 4;
        info.denominator = 4;
        return true;
    }
    double barToPpq(int64 bar, int32, double) override { return double(bar * 1920); }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }
};

const std::vector<double>& quantizeBenchPositions()
{
    static const std::vector<double> positions = []
    {
        std::vector<double> made;
        made.reserve(100000);
        // The fixed seed gives every run the same positions, so times from different runs compare.
        uint32 seed = 12345;
        for (int i = 0; i < 100000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the generator's weakest low bits. The remainder, below 6,144,000,
            // divided by 16 gives positions from 0 to 383,999.9375 in steps of 1/16 tick, so most
            // lie off the grid.
            made.push_back((seed >> 8) % (200 * 1920 * 16) / 16.0);
        }
        return made;
    }();
    return positions;
}

void quantizeBenchGrid(benchmark::State& state)
{
    QuantizeBenchBars bars;
    MGridQuantize grid;
    grid.setSwing(0.6);
    grid.setMaxDiff(0.4);
    const std::vector<double>& positions = quantizeBenchPositions();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double p : positions) sum += grid.quantize(p, &bars, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64(positions.size()));
}
BENCHMARK(quantizeBenchGrid);

void quantizeBenchGroove(benchmark::State& state)
{
    QuantizeBenchBars bars;
    MQuantizePattern groove;
    // Odd points come 25 ticks late: point 1 is at 145, point 2 at 240 and point 15 at 1825.
    for (int i = 0; i < 16; ++i) groove.addPoint(i * 120.0 + (i % 2) * 25.0, 0.7, 100.0);
    MQuantizePattern::GrooveOptions options;
    options.maxMove = 480;
    options.positionAmount = 80;
    options.lengthAmount = 50;
    options.velocityAmount = 50;
    const std::vector<double>& positions = quantizeBenchPositions();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double p : positions)
        {
            // Both are passed by pointer, so they are set anew for each event; otherwise one
            // event's result could feed the next.
            double length = 90.0;
            int32 velocity = 100;
            sum += groove.quantizeEvent(p, &bars, 0.0, &length, &velocity, options) + length + velocity;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64(positions.size()));
}
BENCHMARK(quantizeBenchGroove);

// The reference: rounding to the nearest multiple of 120.
void quantizeBenchRounding(benchmark::State& state)
{
    const std::vector<double>& positions = quantizeBenchPositions();
    for (auto _ : state)
    {
        double sum = 0.0;
        // Halves round up: 180 gives floor(2.0) * 120 = 240, and 179 gives 120.
        for (double p : positions) sum += std::floor(p / 120.0 + 0.5) * 120.0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64(positions.size()));
}
BENCHMARK(quantizeBenchRounding);

} // namespace
