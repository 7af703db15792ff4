// Reduction of recorded automation: 10^3, 10^4 and 10^5 points of a slow,
// slightly noisy movement (the kind a fader ride records), reduced within the
// default tolerance. The window's deviation from its chord is kept as running
// sums, so each pass is linear in the points; the reported complexity should
// come out as O(N). The comparison is the exact reduction of the same points,
// a single linear walk.

#include "model/access/maccessor.h"
#include "model/automation/mautomationeditmethods.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

MAutomationTrackEvent* recordedLane(int points, int32 kind)
{
    auto* lane = new MAutomationTrackEvent(nullptr, 1);
    lane->setValueKind(kind);
    std::mt19937 random(points);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kUnlocked);
    for (int i = 0; i < points; ++i)
    {
        const double time = i * 0.01;
        const float value = 0.5f + 0.4f * static_cast<float>(std::sin(time * 0.3)) + noise(random);
        auto* point = new MParamEvent(time, value, false);
        if (!accessor->insert(point)) point->releaseRef();
    }
    accessor->releaseRef();
    return lane;
}

void reduce(benchmark::State& state, int32 kind)
{
    const int points = static_cast<int>(state.range(0));
    MAutomationTrackEvent* lane = recordedLane(points, kind);
    int64_t removed = 0;
    for (auto _ : state)
    {
        auto* macro = new MMacroCommand;
        AutomationReduction::reduceAutomation(lane, macro);
        removed = macro->countCommands();
        benchmark::DoNotOptimize(removed);
        macro->releaseRef();
    }
    state.counters["removed"] = static_cast<double>(removed);
    state.SetComplexityN(points);
    lane->release();
}

void ToleranceReduction(benchmark::State& state)
{
    reduce(state, MAutomationTrackEvent::kContinuous);
}

void ExactReduction(benchmark::State& state)
{
    reduce(state, MAutomationTrackEvent::kDiscrete);
}

} // namespace

BENCHMARK(ToleranceReduction)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExactReduction)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
