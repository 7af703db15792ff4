// A chain of Track FX, Quantizer and Density on a MIDI channel, fed a slice
// stream of 10^5 notes: each slice hands its 100 events to the channel's
// input and plays the slice through the chain. Beside it, in the same run,
// the bare pass-through channel (an insert that hands every event straight
// on), the least this path costs. Events per second, and the p99 time of one
// slice.

#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midibenchsupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int kEffectNotes = 100000;
constexpr int kEffectPerSlice = 100;

void runSlices(benchmark::State& state, PMidiChannel* channel)
{
    MidiBench::Counter counter;
    auto* sink = new PMidiInput(nullptr, "Sink", 0, &counter, 0);
    channel->getOutputPort()->connect(sink);
    std::vector<PMidiEvent*> events;
    for (int i = 0; i < kEffectNotes; ++i)
    {
        auto* event = new PMidiEvent(i % 2 ? 0x80 : 0x90, uint8(36 + (i / 2) % 48), 100);
        event->setTime(i * 12.0 + 3.0);
        event->setLength(i % 2 ? 0.0 : 10.0);
        events.push_back(event);
    }
    std::vector<double> slices;
    slices.reserve(kEffectNotes / kEffectPerSlice);
    for (auto _ : state)
    {
        slices.clear();
        MidiBench::playSliceStream(*channel, events, kEffectPerSlice, 12.0, slices);
    }
    MidiBench::reportSlices(state, slices, kEffectNotes);
    benchmark::DoNotOptimize(counter.count);
    for (PMidiEvent* event : events)
        event->release();
    channel->getOutputPort()->disconnectAll();
    sink->release();
}

void PassThroughChannel(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(0, new MidiBench::PassEffect);
    runSlices(state, channel);
    channel->release();
}

void TrackFxQuantizerDensityChain(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    auto* trackFx = new TrackParaEffect;
    auto* quantizer = new ReGroover;
    auto* density = new DensityProcessor;
    channel->setInsert(0, trackFx);
    channel->setInsert(1, quantizer);
    channel->setInsert(2, density);
    trackFx->getParameterByTag(TrackParaEffect::kTranspose)->setValue(2);
    trackFx->getParameterByTag(TrackParaEffect::kScale)->setValue(0);
    runSlices(state, channel);
    channel->release();
}

} // namespace

BENCHMARK(PassThroughChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(TrackFxQuantizerDensityChain)->Unit(benchmark::kMillisecond);
