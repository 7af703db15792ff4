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
//
// The mixer's real channels render the same way: N audio channels, each a
// stand-in source, three test inserts, the EQ with four active bands, two
// sends to a group channel and its main output to "Stereo Out". Their
// reference does the same sample work (the source, the inserts' copies, the
// biquads, the send and output sums) in a plain loop.

#include "audio/dsp/brisolde.h"
#include "audio/dsp/meqfilter.h"
#include "audio/dsp/tarnwick.h"
#include "audio/operators/qebopeq.h"
#include "platform/threads/denormals.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "base/components/fsharedlibrary.h"
#include "tessel/tests/audio/outputpatchers/outpchannel.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// N real audio channels of the mixer into a group and "Stereo Out".
class BenchMixer
{
public:
    BenchMixer(int32 channels, int32 block, int32 threads) : driver(kRate, block)
    {
        root.setDriverHost(&driver);
        rig = std::make_unique<QebTestMixerRig>(root);
        for (int32 i = 0; i < channels; ++i)
        {
            QEBAudioChannel& channel = rig->addAudioChannel();
            for (int32 insert = 0; insert < 3; ++insert)
                QebTestMixerRig::putPlugin(channel, insert, true);
            QebTestMixerRig::activateEqBands(channel, QebOpEQ::kBandCount);
            for (int32 send = 0; send < 2; ++send)
                QebTestMixerRig::sendAt(channel, send)->setTargetBus(rig->getGroupBusId());
        }
        FProcessorInfo::setProcessorCountOverride(threads);
        if (threads > 1) root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        root.setDisabled(true);
        root.prepare();
        rig->idle();
        root.resume();
    }
    ~BenchMixer()
    {
        root.setMultiprocessing(false);
        rig.reset();
        root.flushPendingResumes();
    }

    QebTestDriver driver;
    QebProcessRoot root;
    std::unique_ptr<QebTestMixerRig> rig;
};

void RenderMixerChannels(benchmark::State& state)
{
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    const auto threads = static_cast<int32>(state.range(2));
    Platform::flushDenormalsToZero();
    BenchMixer mixer(channels, block, threads);
    if (mixer.root.getThreadCount() != (threads > 1 ? threads : 1))
    {
        state.SkipWithError("the workers did not start");
        return;
    }
    for (auto _ : state)
        mixer.root.processOffline();
    if (channels > 0 && (QebTestMixerRig::takePeak(mixer.rig->getStereoOut()) <= 0.0f ||
                         QebTestMixerRig::takePeak(mixer.rig->getGroup()) <= 0.0f))
    {
        state.SkipWithError("the buses mixed nothing");
        return;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(RenderMixerChannels)
    ->ArgNames({"channels", "block", "threads"})
    ->ArgsProduct({{0, 1, 16, 64}, {64, 256, 1024}, {1, 2, 4}})
    ->UseRealTime();

// The mixer channels' sample work, stereo, in a plain loop on one thread.
void MixerChannelWorkWithoutEngine(benchmark::State& state)
{
    constexpr int32 kSides = 2;
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    Platform::flushDenormalsToZero();
    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };
    std::vector<Coefficients> bands;
    {
        QebTestDriver driver(kRate, block);
        QebProcessRoot root;
        root.setDriverHost(&driver);
        QebOpEQ eq;
        root.addChild(&eq);
        root.prepare();
        eq.resetBands();
        const float gains[] = {4.0f, -6.0f, 3.0f, 5.0f};
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            eq.setEqParameter(1.0f, QebOpEQ::kTagEnabled + b);
            eq.setEqParameter(gains[b], QebOpEQ::kTagGain + b);
        }
        eq.updateBands(-1);
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            const MEqFilter& f = *eq.getBand(b);
            bands.push_back({static_cast<float>(f.b0()), static_cast<float>(f.b1()), static_cast<float>(f.b2()),
                             static_cast<float>(f.a1()), static_cast<float>(f.a2())});
        }
        root.removeAllChildren();
    }
    const auto lanes = static_cast<size_t>(channels * kSides);
    std::vector<std::vector<float>> buffers(lanes, std::vector<float>(block));
    std::vector<std::vector<float>> states(lanes, std::vector<float>(QebOpEQ::kBandCount * 4));
    // Per side: every channel twice into the group, once into the output, which also takes the group.
    std::vector<const float*> groupSums[kSides];
    std::vector<const float*> outSums[kSides];
    std::vector<float> group[kSides];
    std::vector<float> out[kSides];
    for (int32 side = 0; side < kSides; ++side)
    {
        group[side].assign(block, 0.0f);
        out[side].assign(block, 0.0f);
        for (int32 c = 0; c < channels; ++c)
        {
            const float* lane = buffers[static_cast<size_t>(c * kSides + side)].data();
            groupSums[side].push_back(lane);
            groupSums[side].push_back(lane);
            outSums[side].push_back(lane);
        }
        outSums[side].push_back(group[side].data());
    }
    Brisolde& primitives = Brisolde::instance();
    Tarnwick& dsp = Tarnwick::instance();
    for (auto _ : state)
    {
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            float* buffer = buffers[lane].data();
            primitives.fillAlternating(block, buffer, 0.25f);
            for (int32 insert = 0; insert < 3; ++insert)
                primitives.copyScaled(block, buffer, buffer, 1.0f);
            for (size_t b = 0; b < bands.size(); ++b)
            {
                float* s = &states[lane][b * 4];
                const Coefficients& k = bands[b];
                dsp.biquad(block, buffer, buffer, k.b0, k.b1, k.b2, k.a1, k.a2, &s[0], &s[1], &s[2], &s[3]);
            }
        }
        if (channels > 0)
            for (int32 side = 0; side < kSides; ++side)
            {
                primitives.mixDown(block, groupSums[side].data(), group[side].data(),
                                   static_cast<int32>(groupSums[side].size()), 1.0f);
                primitives.mixDown(block, outSums[side].data(), out[side].data(),
                                   static_cast<int32>(outSums[side].size()), 1.0f);
            }
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(MixerChannelWorkWithoutEngine)
    ->ArgNames({"channels", "block"})
    ->ArgsProduct({{0, 1, 16, 64}, {64, 256, 1024}})
    ->UseRealTime();

} // namespace
