// The engine's cost per block, rendered offline the way the mixdown drives
// the root: N channels at 48 kHz for blocks of 64, 256 and 1024 samples, on
// 1 to 8 threads. A channel here is a unit of a signal source and a gain
// stage ending in an output patcher, and every channel feeds one bus in a
// unit of its own, so each block also pays the handover to the bus and the
// barrier in front of it. N = 0 is the fixed cost of the root, the order walk
// and an empty bus, and with workers the cost of the start barrier and the
// end signal. The reference beside it does the channels' sample work and the
// bus's sum in a plain loop, without the engine, so the difference is the
// engine's own overhead. The real-time factor is the audio rendered per
// second of wall-clock time.

#include "audio/dsp/brisolde.h"
#include "platform/threads/denormals.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "base/components/fsharedlibrary.h"
#include "tessel/tests/audio/outputpatchers/outpchannel.h"
#include "tessel/tests/audio/support/qebtestdriver.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr double kRate = 48000.0;

// A source: a quiet alternating signal into its one output channel.
class BenchSource : public QebOperator
{
public:
    explicit BenchSource(const char16* name) : QebOperator(name) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        if (float* out = outputBufferAt(0, 0)) primitives.fillAlternating(blockSize, out, 0.25f);
        return true;
    }

private:
    // Taken here: the instance's first call may make it, which a block must not.
    Brisolde& primitives = Brisolde::instance();
};

// A gain stage working in place.
class BenchGain : public QebOperator
{
public:
    explicit BenchGain(const char16* name) : QebOperator(name) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        const float* in = inputBufferAt(0, 0);
        float* out = outputBufferAt(0, 0);
        if (in && out) primitives.copyScaled(blockSize, in, out, 0.5f);
        return true;
    }

private:
    Brisolde& primitives = Brisolde::instance();
};

using BenchChannel = OutpChannelOf<BenchSource, BenchGain>;

// A root rendering offline with `channels` channels into one bus, on
// `threads` threads.
class BenchEngine
{
public:
    BenchEngine(int32 channels, int32 block, int32 threads) : driver(kRate, block), bus(ASpeakerArrangement::kMono)
    {
        root.setDriverHost(&driver);
        for (int32 i = 0; i < channels; ++i)
        {
            units.push_back(new BenchChannel(u"bench channel", u"bench source", u"bench gain",
                                             ASpeakerArrangement::kMono));
            units.back()->routeTo(bus);
            root.addChild(units.back());
        }
        root.addChild(&bus);
        FProcessorInfo::setProcessorCountOverride(threads);
        if (threads > 1) root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        root.setDisabled(true);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    ~BenchEngine()
    {
        root.setMultiprocessing(false);
        root.removeAllChildren();
        for (BenchChannel* unit : units)
            unit->releaseRef();
    }

    QebTestDriver driver;
    QebProcessRoot root;
    OutpBusUnit bus;
    std::vector<BenchChannel*> units;
};

void RenderOffline(benchmark::State& state)
{
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    const auto threads = static_cast<int32>(state.range(2));
    Platform::flushDenormalsToZero();
    BenchEngine engine(channels, block, threads);
    if (engine.root.getThreadCount() != (threads > 1 ? threads : 1))
    {
        state.SkipWithError("the workers did not start");
        return;
    }
    for (auto _ : state)
        engine.root.processOffline();
    if (channels > 0 && !engine.bus.signal)
    {
        state.SkipWithError("the bus mixed nothing");
        return;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(RenderOffline)
    ->ArgNames({"channels", "block", "threads"})
    ->ArgsProduct({{0, 1, 16, 64, 256}, {64, 256, 1024}, {1, 2, 4, 8}})
    ->UseRealTime();

// The driver's callback on one thread: besides the blocks above, the process
// timer's update and the load meter's stamps around every block.
void DriverCallback(benchmark::State& state)
{
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    Platform::flushDenormalsToZero();
    BenchEngine engine(channels, block, 1);
    engine.root.setDisabled(false);
    engine.root.flushPendingResumes();
    int64 position = 0;
    int64 hostTime = 0;
    const auto blockNs = static_cast<int64>(block * 1e9 / kRate);
    for (auto _ : state)
    {
        engine.root.process(hostTime, position);
        position += block;
        hostTime += blockNs;
    }
    if (channels > 0 && !engine.bus.signal)
    {
        state.SkipWithError("the bus mixed nothing");
        return;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(DriverCallback)->ArgNames({"channels", "block"})->ArgsProduct({{0, 16}, {64, 1024}})->UseRealTime();

// The same sample work as the channels, in a plain loop on one thread.
void ChannelWorkWithoutEngine(benchmark::State& state)
{
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    Platform::flushDenormalsToZero();
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(block));
    std::vector<const float*> sums;
    for (const auto& buffer : buffers)
        sums.push_back(buffer.data());
    std::vector<float> bus(block);
    Brisolde& primitives = Brisolde::instance();
    for (auto _ : state)
    {
        for (auto& buffer : buffers)
        {
            primitives.fillAlternating(block, buffer.data(), 0.25f);
            primitives.copyScaled(block, buffer.data(), buffer.data(), 0.5f);
        }
        if (channels > 0) primitives.mixDown(block, sums.data(), bus.data(), channels, 1.0f);
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(ChannelWorkWithoutEngine)
    ->ArgNames({"channels", "block"})
    ->ArgsProduct({{0, 1, 16, 64, 256}, {64, 256, 1024}})
    ->UseRealTime();

} // namespace
