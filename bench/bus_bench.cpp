// A bus's block: finding each source's block for the position and summing
// the sources' buffers into the bus's own, beside the same sums written as
// plain loops over the same buffers. And the channel splitter that fans a
// channel out to its sends, beside the per-sample loop it replaced.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/engine/qebprocessroot.h"
#include "tessel/tests/audio/buses/ebustestsource.h"
#include "tessel/tests/audio/dsp/splitterreference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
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

// A long offline block of many sources that are no longer in the cache, as
// "Stereo Out" reads its 256 tracks' channels after their phase: the bus's
// sum beside the plain loop, each timed after the caches were flushed.
constexpr int32 kColdFrames = 4096;
// Larger than the last-level cache of the machines at hand.
constexpr size_t kFlushBytes = size_t{64} << 20;

struct ColdSources
{
    explicit ColdSources(int32 count)
    {
        std::mt19937 random(static_cast<uint32>(count));
        std::uniform_real_distribution<float> sample(-0.01f, 0.01f);
        for (int32 i = 0; i < count * kBenchChannels; ++i)
        {
            buffers.emplace_back(static_cast<size_t>(kColdFrames));
            for (float& value : buffers.back())
                value = sample(random);
        }
        for (int32 c = 0; c < kBenchChannels; ++c)
            for (int32 i = 0; i < count; ++i)
                lists[c].push_back(buffers[static_cast<size_t>(i * kBenchChannels + c)].data());
    }
    // Writes more than the caches hold, so that every source is read from
    // memory.
    void flush()
    {
        std::fill(junk.begin(), junk.end(), static_cast<char>(++round));
        benchmark::ClobberMemory();
    }
    std::vector<std::vector<float>> buffers;
    std::vector<const float*> lists[kBenchChannels];
    std::vector<char> junk = std::vector<char>(kFlushBytes);
    int32 round = 0;
};

template <class Sum>
void timeColdSums(benchmark::State& state, Sum sum)
{
    const auto count = static_cast<int32>(state.range(0));
    ColdSources sources(count);
    std::vector<float> out(static_cast<size_t>(kColdFrames * kBenchChannels));
    for (auto _ : state)
    {
        sources.flush();
        const auto start = std::chrono::steady_clock::now();
        for (int32 c = 0; c < kBenchChannels; ++c)
            sum(sources.lists[c].data(), count, out.data() + static_cast<size_t>(c) * kColdFrames);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64>(count) * kColdFrames * kBenchChannels);
}

void BusSumsColdSources(benchmark::State& state)
{
    timeColdSums(state, [](const float* const* list, int32 count, float* target)
                 { QebOpBus::mixRange(list, count, target, 0, kColdFrames); });
}
BENCHMARK(BusSumsColdSources)->Arg(32)->Arg(256)->Iterations(64)->UseManualTime();

void PlainLoopSumsColdSources(benchmark::State& state)
{
    timeColdSums(state,
                 [](const float* const* list, int32 count, float* target)
                 {
                     std::copy(list[0], list[0] + kColdFrames, target);
                     for (int32 s = 1; s < count; ++s)
                         for (int32 i = 0; i < kColdFrames; ++i)
                             target[i] += list[s][i];
                 });
}
BENCHMARK(PlainLoopSumsColdSources)->Arg(32)->Arg(256)->Iterations(64)->UseManualTime();

using SplitterReference::referenceSplit;

// One channel split into `outputs` sends by one of the three routines (0
// plain, 1 with a thru, 2 with a thru and the peak), the gains steady or
// ramping over the first `ramp` samples. Each iteration times a run of calls
// of the splitter and then the same run of the per-sample loop on the same
// buffers, so that load on the machine falls on both; "old/new" is the
// speed-up.
void ChannelSplitterFansOut(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto outputs = static_cast<int32>(state.range(1));
    const auto routine = state.range(2);
    const auto ramp = static_cast<int32>(state.range(3));
    constexpr int kCalls = 64;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> source(static_cast<size_t>(block)), thru(static_cast<size_t>(block));
    for (float& x : source)
        x = noise(random);
    std::vector<std::vector<float>> buffers(static_cast<size_t>(outputs), std::vector<float>(source.size()));
    std::vector<float*> destinations;
    for (auto& b : buffers)
        destinations.push_back(b.data());
    std::vector<float> gains(static_cast<size_t>(outputs), 0.5f);
    std::vector<float> steps(static_cast<size_t>(outputs), ramp > 0 ? 0.001f : 0.0f);
    const float thruStep = ramp > 0 ? 0.001f : 0.0f;
    OptChannelSplitter& splitter = OptChannelSplitter::instance();

    using Clock = std::chrono::steady_clock;
    double ours = 0, old = 0;
    float peak = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int call = 0; call < kCalls; ++call)
        {
            if (routine == 0)
                splitter.splitChannels(block, ramp, source.data(), destinations.data(), gains.data(),
                                       steps.data(), outputs);
            else if (routine == 1)
                splitter.splitChannelsThru(block, ramp, source.data(), thru.data(), destinations.data(),
                                           gains.data(), steps.data(), outputs, 1.0f, thruStep);
            else
                splitter.splitChannelsThruPeak(block, ramp, source.data(), thru.data(), destinations.data(),
                                               gains.data(), steps.data(), outputs, &peak);
            benchmark::ClobberMemory();
        }
        const auto middle = Clock::now();
        for (int call = 0; call < kCalls; ++call)
        {
            if (routine == 0)
                referenceSplit(block, ramp, source.data(), destinations.data(), gains.data(), steps.data(),
                               outputs, nullptr, 0.0f, 0.0f, nullptr);
            else if (routine == 1)
                referenceSplit(block, ramp, source.data(), destinations.data(), gains.data(), steps.data(),
                               outputs, thru.data(), 1.0f, thruStep, nullptr);
            else
                referenceSplit(block, ramp, source.data(), destinations.data(), gains.data(), steps.data(),
                               outputs, thru.data(), 1.0f, 0.0f, &peak);
            benchmark::ClobberMemory();
        }
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        old += std::chrono::duration<double>(end - middle).count();
    }
    benchmark::DoNotOptimize(peak);
    const double calls = double(state.iterations()) * kCalls;
    state.counters["new_ns"] = ours / calls * 1e9;
    state.counters["old_ns"] = old / calls * 1e9;
    state.counters["old/new"] = old / ours;
    state.SetItemsProcessed(static_cast<int64>(calls) * block * outputs);
}
BENCHMARK(ChannelSplitterFansOut)
    ->ArgNames({"block", "outputs", "routine", "ramp"})
    ->ArgsProduct({{64, 256, 1024}, {2, 8}, {0, 1, 2}, {0, 16}});

} // namespace
