// A bus's block: finding each source's block for the position and summing
// the sources' buffers into the bus's own, beside the same sums written as
// plain loops over the same buffers.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocessroot.h"
#include "tessel/tests/audio/buses/ebustestsource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int32 kBenchFrames = 512;
constexpr int32 kBenchChannels = 2;

// A source with one stereo block always ready for position 0.
std::unique_ptr<EbusScriptedSource> benchBusSource()
{
    auto source = std::make_unique<EbusScriptedSource>(kBenchChannels, kBenchFrames);
    source->record(0, 0, 0.25f);
    return source;
}

void BusMixesSources(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    QebProcessRoot root;
    root.prepare();
    auto* bus = new QebOpBus(u"bench bus");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    bus->setArrangement(stereo, stereo);
    root.addChild(bus);
    std::vector<std::unique_ptr<EbusScriptedSource>> sources;
    for (size_t i = 0; i < count; ++i)
    {
        sources.push_back(benchBusSource());
        bus->addSource(sources.back().get());
    }
    ABufferPool pool;
    pool.beginAssignment(root.getBlockSize());
    bus->connectBuffers(&pool);
    pool.settle();
    bus->connectBuffers(&pool);
    for (auto _ : state)
    {
        bus->process();
        benchmark::DoNotOptimize(bus->outputBufferAt(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64>(count) * root.getBlockSize() * kBenchChannels);
    root.removeAllChildren();
    bus->releaseRef();
}
BENCHMARK(BusMixesSources)->Arg(1)->Arg(8)->Arg(32);

// The reference: the same sums by hand, with nothing to look up.
void PlainLoopsSumTheSameBuffers(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const int32 frames = QebProcessRoot::kDefaultBlockSize;
    std::vector<std::unique_ptr<EbusScriptedSource>> sources;
    for (size_t i = 0; i < count; ++i)
        sources.push_back(benchBusSource());
    std::vector<std::vector<float>> out(kBenchChannels, std::vector<float>(kBenchFrames, 0.0f));
    for (auto _ : state)
    {
        for (int32 c = 0; c < kBenchChannels; ++c)
        {
            float* target = out[static_cast<size_t>(c)].data();
            const float* first = sources[0]->data[0][static_cast<size_t>(c)].data();
            for (int32 i = 0; i < frames; ++i)
                target[i] = first[i];
            for (size_t s = 1; s < count; ++s)
            {
                const float* more = sources[s]->data[0][static_cast<size_t>(c)].data();
                for (int32 i = 0; i < frames; ++i)
                    target[i] += more[i];
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64>(count) * frames * kBenchChannels);
}
BENCHMARK(PlainLoopsSumTheSameBuffers)->Arg(1)->Arg(8)->Arg(32);

} // namespace
