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
// biquads, the meter's peak, the send and output sums) in a plain loop.
//
// What a user feels (`MixerBlocks`, `EmptyGraphBlock`): every block is timed
// on its own, back to back as the mixdown runs them, and each case reports
// the mean block as a fraction of the period ("load"), the slowest 1 % of
// blocks as a fraction of the period ("p99"), the ratio to its plain loop
// ("vs_plain"), the speed-up over one thread and the rate in times real time.
// The default chain is an audio channel as the mixer makes it (tone source,
// EQ off, no inserts or sends) into "Stereo Out"; the EQ chain is the same
// with four active EQ bands. Their plain loops do the tone, the EQ's biquads,
// the meter's peak and the channel's gain into the output sum. `LiveBlocks`
// times the default chain's blocks one period apart, as a driver calls for
// them, with the measuring thread asleep in between: what the threads pay to
// be ready for a block after a gap shows only there. The empty graph stands
// beside a bare spinning hand-over of the same thread count: the least any
// hand-over of a block between threads can cost on this machine; it alone
// shares every block, where every other case runs as the engine paces it
// (the driver's thread alone whenever that measured faster; "alone" says
// which way it held at the end, "pace_shared_ns" and "pace_alone_ns" what it
// measured last). "cores" is the number
// of processors the benchmark may use: with fewer than the threads, the
// engine hands its blocks to no more threads than there are cores, so the
// figure shows what so many threads asked for cost there.
//
// After the runs, a table gives each bound the engine must hold as the median
// of a few repeats, every ratio taken between a case and its reference
// measured back to back (a case on more threads against the mean of the
// one-thread cases just before and after it, a live case in turn with its
// one-thread case, block by block; `--bounds_only` prints only the
// table; a filter only the benchmarks). More threads must never be slower than
// one: 2, 4 and 8 threads at 64, 256 and 4096 samples, back to back and live,
// quiet and with every core busy (the table holds one busy thread on each
// processor beside the case and its references).

#include "audio/dsp/brisolde.h"
#include "audio/dsp/dspmath.h"
#include "audio/dsp/meqfilter.h"
#include "audio/dsp/tarnwick.h"
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/operators/qebopeq.h"
#include "platform/threads/denormals.h"
#include "tessel/tests/audio/outputpatchers/outpchannel.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include "boundstable.h"
#include "busycores.h"

#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/timeconstraint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <pthread.h>
#include <sched.h>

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
    BenchEngine(int32 channels, int32 block, int32 threads,
                QebMpPace::Mode pacing = QebMpPace::Mode::kMeasured)
        : driver(kRate, block), bus(ASpeakerArrangement::kMono)
    {
        root.setDriverHost(&driver);
        root.setPacing(pacing);
        for (int32 i = 0; i < channels; ++i)
        {
            units.push_back(new BenchChannel(u"bench channel", u"bench source", u"bench gain",
                                             ASpeakerArrangement::kMono));
            units.back()->routeTo(bus);
            root.addChild(units.back());
        }
        root.addChild(&bus);
        qebTestStartOffline(root, threads);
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
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                                    benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(RenderOffline)
    ->ArgNames({"channels", "block", "threads"})
    ->ArgsProduct({{0, 16, 256}, {64, 1024}, {1, 2, 4, 8}})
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
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                                    benchmark::Counter::kIsRate);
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
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                                    benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(ChannelWorkWithoutEngine)
    ->ArgNames({"channels", "block"})
    ->ArgsProduct({{0, 16, 256}, {64, 1024}})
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
            {
                // A new channel's sends start switched off.
                QebTestMixerRig::sendAt(channel, send)->setTargetBus(rig->getGroupBusId());
                QebTestMixerRig::sendAt(channel, send)->switchOn(true);
            }
        }
        qebTestStartOffline(root, threads);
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
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                                    benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(RenderMixerChannels)
    ->ArgNames({"channels", "block", "threads"})
    ->ArgsProduct({{16}, {64, 1024}, {1, 4}})
    ->UseRealTime();

// The coefficients of the four EQ bands as the engine designs them, so that
// the plain loops filter as the channels do.
struct BenchBand
{
    float b0, b1, b2, a1, a2;
};

std::vector<BenchBand> benchEqBands(int32 block)
{
    std::vector<BenchBand> bands;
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
    return bands;
}

// The mixer channels' sample work, stereo, in a plain loop on one thread.
void MixerChannelWorkWithoutEngine(benchmark::State& state)
{
    constexpr int32 kSides = 2;
    const auto channels = static_cast<int32>(state.range(0));
    const auto block = static_cast<int32>(state.range(1));
    Platform::flushDenormalsToZero();
    const std::vector<BenchBand> bands = benchEqBands(block);
    const auto lanes = static_cast<size_t>(channels * kSides);
    std::vector<std::vector<float>> buffers(lanes, std::vector<float>(block));
    std::vector<std::vector<float>> states(lanes, std::vector<float>(QebOpEQ::kBandCount * 4));
    std::vector<float> peaks(lanes, 0.0f);
    benchmark::DoNotOptimize(peaks.data());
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
                const BenchBand& k = bands[b];
                dsp.biquad(block, buffer, buffer, k.b0, k.b1, k.b2, k.a1, k.a2, &s[0], &s[1], &s[2], &s[3]);
            }
            peaks[lane] = runningPeak(buffer, block, peaks[lane]);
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
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                                    benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(MixerChannelWorkWithoutEngine)
    ->ArgNames({"channels", "block"})
    ->ArgsProduct({{16}, {64, 1024}})
    ->UseRealTime();

// The measuring thread stands for the driver's callback thread, which runs
// at real-time priority as the workers do (where the system grants it):
// otherwise any other work on the machine preempts it while the workers wait.
class DriverPriority
{
public:
    DriverPriority()
    {
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        Platform::applyTimeConstraint(2000000, 1000000, 2000000);
    }
    ~DriverPriority() { pthread_setschedparam(pthread_self(), policy, &parameters); }
    DriverPriority(const DriverPriority&) = delete;
    DriverPriority& operator=(const DriverPriority&) = delete;

private:
    int policy = SCHED_OTHER;
    sched_param parameters{};
};

// The measuring thread times every case on one and the same processor, the
// one it ran on when it first measured: the processors of a shared host can
// run at different speeds, and the kernel may move the thread among them
// while workers start and stop beside it, which would compare processors and
// cold caches rather than cases. The engine's workers, started before, keep
// every processor.
class OneProcessor
{
public:
    // `hold` false leaves the thread where it is.
    explicit OneProcessor(bool hold)
    {
        static const int chosen = sched_getcpu();
        CPU_ZERO(&saved);
        if (!hold || chosen < 0 || pthread_getaffinity_np(pthread_self(), sizeof saved, &saved) != 0 ||
            !CPU_ISSET(chosen, &saved))
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(chosen, &one);
        pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (pinned) pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t saved;
    bool pinned = false;
};

// Per-block figures of a case.
struct BlockFigures
{
    double meanNs = 0.0;
    double p99Ns = 0.0;
    int64 blocks = 0;
    // What the engine's pace measured last (0 when it did not measure) and
    // whether it ran the blocks alone at the end.
    double paceSharedNs = 0.0;
    double paceAloneNs = 0.0;
    bool alone = false;
};

// The mean and the slowest 1 % of blocks that took `times` (sorted here).
BlockFigures figuresOf(std::vector<int64>& times)
{
    BlockFigures figures;
    figures.blocks = static_cast<int64>(times.size());
    if (times.empty()) return figures;
    double sum = 0.0;
    for (int64 t : times)
        sum += static_cast<double>(t);
    figures.meanNs = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    const auto slowest = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(times.size()))) - 1;
    figures.p99Ns = static_cast<double>(times[slowest]);
    return figures;
}

// Sleeps until `due` on the monotonic clock.
void sleepUntil(int64 due)
{
    const timespec until{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

// Paced blocks of a long period: fewer, or a case would take minutes.
size_t leastPacedBlocks(int64 periodNs)
{
    return static_cast<size_t>(std::clamp<int64>(300 * 1333333 / periodNs, 24, 300));
}

// Times blocks one by one after a warm-up: at least 300, for about a quarter
// of a second. Back to back as the mixdown runs them, or with `periodNs`
// one period apart as a driver calls for them, the thread asleep in between.
// On one processor (above) unless `anywhere`: threads that spin without
// bound at the same priority could hold that processor and never let the
// measuring thread back on it.
template <class Block>
BlockFigures measureBlocks(Block block, int64 periodNs = 0, bool anywhere = false)
{
    const DriverPriority priority;
    const OneProcessor processor(!anywhere);
    for (int i = 0; i < 20; ++i)
        block();
    std::vector<int64> times;
    times.reserve(20000);
    const int64 begun = Platform::monotonicNanoseconds();
    int64 due = begun;
    for (;;)
    {
        if (periodNs > 0)
        {
            due += periodNs;
            sleepUntil(due);
        }
        const int64 from = Platform::monotonicNanoseconds();
        block();
        const int64 to = Platform::monotonicNanoseconds();
        times.push_back(to - from);
        const size_t least = periodNs > 0 ? leastPacedBlocks(periodNs) : 300;
        const bool enough = times.size() >= least && to - begun >= 250000000;
        if (enough || times.size() >= 20000) break;
    }
    return figuresOf(times);
}

void reportBlocks(benchmark::State& state, const BlockFigures& figures, int32 block)
{
    const double periodNs = block * 1e9 / kRate;
    state.SetIterationTime(figures.meanNs * 1e-9);
    state.counters["load"] = figures.meanNs / periodNs;
    state.counters["p99"] = figures.p99Ns / periodNs;
    state.counters["x_realtime"] = periodNs / figures.meanNs;
    state.counters["blocks"] = static_cast<double>(figures.blocks);
    state.counters["cores"] = Platform::usableProcessorCount();
}

// The least a hand-over can cost: the driver's thread starts a block, every
// worker passes it at once, the last one to finish tells the driver's thread;
// everybody spins without bound, the workers at real-time priority like the
// engine's. With more threads than cores this starves (as spinning in the
// engine must not): the figure is then only a warning. Mean nanoseconds per
// block.
double measureSpinningHandOver(int32 threads)
{
    if (threads > Platform::usableProcessorCount()) return 0.0;
    alignas(64) std::atomic<uint32> startWord{0};
    alignas(64) std::atomic<int32> remaining{0};
    alignas(64) std::atomic<uint32> endWord{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> workers;
    for (int32 w = 1; w < threads; ++w)
        workers.emplace_back(
            [&]
            {
                Platform::applyTimeConstraint(2000000, 1000000, 2000000);
                uint32 seen = 0;
                for (;;)
                {
                    uint32 now;
                    while ((now = startWord.load(std::memory_order_acquire)) == seen)
                        Platform::cpuRelax();
                    seen = now;
                    if (leave.load()) return;
                    if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
                        endWord.store(now, std::memory_order_release);
                }
            });
    uint32 round = 0;
    const BlockFigures figures = measureBlocks(
        [&]
        {
            remaining.store(threads - 1, std::memory_order_relaxed);
            startWord.store(++round, std::memory_order_release);
            while (endWord.load(std::memory_order_acquire) != round)
                Platform::cpuRelax();
        },
        0, true);
    leave.store(true);
    startWord.fetch_add(1);
    for (auto& worker : workers)
        worker.join();
    return figures.meanNs;
}

double spinningHandOver(int32 threads)
{
    static std::map<int32, double> measured;
    if (auto found = measured.find(threads); found != measured.end()) return found->second;
    return measured[threads] = measureSpinningHandOver(threads);
}

void SpinningHandOver(benchmark::State& state)
{
    const auto threads = static_cast<int32>(state.range(0));
    double ns = 0.0;
    for (auto _ : state)
        ns = spinningHandOver(threads);
    if (ns <= 0.0)
    {
        state.SkipWithError("more threads than cores: spinning would starve");
        return;
    }
    state.SetIterationTime(ns * 1e-9);
    state.counters["cores"] = Platform::usableProcessorCount();
}
BENCHMARK(SpinningHandOver)->ArgNames({"threads"})->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime();

// An empty graph's blocks of 64 samples on the engine; no blocks when the
// workers did not start.
BlockFigures measureEmptyGraph(int32 threads)
{
    Platform::flushDenormalsToZero();
    // Shared in every block: the pace would run an empty graph on the
    // driver's thread alone, and this measures the hand-over.
    BenchEngine engine(0, 64, threads, QebMpPace::Mode::kShared);
    if (engine.root.getThreadCount() != threads) return {};
    // Anywhere, like the bare hand-over it is held against.
    return measureBlocks([&] { engine.root.processOffline(); }, 0, true);
}

// An empty graph's block on the engine, per block, against the bare hand-over.
void EmptyGraphBlock(benchmark::State& state)
{
    const auto threads = static_cast<int32>(state.range(0));
    BlockFigures figures;
    for (auto _ : state)
        figures = measureEmptyGraph(threads);
    if (figures.blocks == 0)
    {
        state.SkipWithError("the workers did not start");
        return;
    }
    reportBlocks(state, figures, 64);
    if (const double bare = threads > 1 ? spinningHandOver(threads) : 0.0; bare > 0.0)
        state.counters["vs_spinning_handover"] = figures.meanNs / bare;
}
BENCHMARK(EmptyGraphBlock)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime();

enum class BenchChain
{
    kDefault,
    kEq
};

// The coefficients the channel EQ takes for the bands the rig switches on.

// The chain's sample work in a plain loop, stereo: the tone, the EQ's
// biquads (EQ chain), the meter's running peak (the mixer's channel meters
// after its fader), the channel's gain and the sum into the output.
double measurePlainChain(BenchChain chain, int32 channels, int32 block)
{
    constexpr int32 kSides = 2;
    const std::vector<BenchBand> bands =
        chain == BenchChain::kEq ? benchEqBands(block) : std::vector<BenchBand>();
    const auto lanes = static_cast<size_t>(channels * kSides);
    std::vector<std::vector<float>> buffers(lanes, std::vector<float>(block));
    std::vector<std::vector<float>> states(lanes, std::vector<float>(QebOpEQ::kBandCount * 4));
    std::vector<float> peaks(lanes, 0.0f);
    benchmark::DoNotOptimize(peaks.data());
    std::vector<const float*> sums[kSides];
    std::vector<float> out[kSides];
    for (int32 side = 0; side < kSides; ++side)
    {
        out[side].assign(block, 0.0f);
        for (int32 c = 0; c < channels; ++c)
            sums[side].push_back(buffers[static_cast<size_t>(c * kSides + side)].data());
    }
    Brisolde& primitives = Brisolde::instance();
    Tarnwick& dsp = Tarnwick::instance();
    const BlockFigures figures = measureBlocks(
        [&]
        {
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                float* buffer = buffers[lane].data();
                primitives.fillAlternating(block, buffer, 0.25f);
                for (size_t b = 0; b < bands.size(); ++b)
                {
                    float* st = &states[lane][b * 4];
                    const BenchBand& k = bands[b];
                    dsp.biquad(block, buffer, buffer, k.b0, k.b1, k.b2, k.a1, k.a2, &st[0], &st[1], &st[2],
                               &st[3]);
                }
                peaks[lane] = runningPeak(buffer, block, peaks[lane]);
                primitives.copyScaled(block, buffer, buffer, 0.7071f);
            }
            for (int32 side = 0; side < kSides; ++side)
                primitives.mixDown(block, sums[side].data(), out[side].data(), channels, 1.0f);
            benchmark::ClobberMemory();
        });
    return figures.meanNs;
}

double plainChainBlock(BenchChain chain, int32 channels, int32 block)
{
    static std::map<std::tuple<int, int32, int32>, double> measured;
    const auto key = std::make_tuple(static_cast<int>(chain), channels, block);
    if (auto found = measured.find(key); found != measured.end()) return found->second;
    return measured[key] = measurePlainChain(chain, channels, block);
}

// N channels of one chain into "Stereo Out", rendered by the root. The
// blocks are the root's offline ones; `live` blocks, which stand for a
// driver's, leave out what only an export on one thread does (the channels'
// blocks handed to the bus as each is done, see
// `QebProcessRoot::setHandOver`): a driver's root never hands over, and
// live blocks with it would compare the threads against an export.
class ChainMixer
{
public:
    ChainMixer(BenchChain chain, int32 channels, int32 block, int32 threads, bool live = false)
        : driver(kRate, block)
    {
        root.setDriverHost(&driver);
        if (live) root.setHandOver(false);
        rig = std::make_unique<QebTestMixerRig>(root);
        for (int32 i = 0; i < channels; ++i)
        {
            QEBAudioChannel& channel = rig->addAudioChannel();
            if (chain == BenchChain::kEq) QebTestMixerRig::activateEqBands(channel, QebOpEQ::kBandCount);
        }
        qebTestStartOffline(root, threads);
    }
    ~ChainMixer()
    {
        root.setMultiprocessing(false);
        rig.reset();
        root.flushPendingResumes();
    }

    QebTestDriver driver;
    QebProcessRoot root;
    std::unique_ptr<QebTestMixerRig> rig;
};

// What went wrong with a mixer on `threads` threads whose blocks were timed;
// null when nothing did.
const char* mixerFault(ChainMixer& mixer, int32 threads)
{
    // The blocks were timed on one processor: an order rebuilt then would
    // have been planned for one thread.
    const QebMpSchedule* schedule = mixer.root.getSchedule();
    if (threads > 1 &&
        (!schedule || schedule->getThreadCount() != std::min(threads, Platform::usableProcessorCount())))
        return "the order was rebuilt for fewer threads while the blocks were timed";
    if (QebTestMixerRig::takePeak(mixer.rig->getStereoOut()) <= 0.0f) return "the output mixed nothing";
    return nullptr;
}

// The blocks of N channels of a chain on the engine, back to back or
// (`live`) one period apart; with `failure` set and no blocks when the
// workers did not start or the output stayed silent.
BlockFigures measureChain(BenchChain chain, int32 channels, int32 block, int32 threads,
                          const char** failure = nullptr, bool live = false)
{
    Platform::flushDenormalsToZero();
    ChainMixer mixer(chain, channels, block, threads, live);
    if (mixer.root.getThreadCount() != threads)
    {
        if (failure) *failure = "the workers did not start";
        return {};
    }
    const auto periodNs = static_cast<int64>(block * 1e9 / kRate);
    BlockFigures figures = measureBlocks([&] { mixer.root.processOffline(); }, live ? periodNs : 0);
    const QebMpPace& pace = mixer.root.getPace();
    figures.paceSharedNs = static_cast<double>(pace.getSharedNs());
    figures.paceAloneNs = static_cast<double>(pace.getAloneNs());
    figures.alone = !pace.sharing();
    if (const char* fault = mixerFault(mixer, threads))
    {
        if (failure) *failure = fault;
        return {};
    }
    return figures;
}

// Live blocks of one case on one thread and on `threads`, two mixers in
// turn half a period apart: each gets its blocks one period apart as a
// driver calls for them, the threads asleep in between, and both meet the
// same moments of the host. This host's speed moves within a second: one
// live case against itself, timed one case after the other, gave ratios of
// 0.66 to 1.16, which no bound of 0.95 can tell from a fault. Which mixer
// goes first changes every period. No blocks when a case could not run.
struct LivePair
{
    BlockFigures one;
    BlockFigures more;
};

LivePair measureLivePair(BenchChain chain, int32 channels, int32 block, int32 threads)
{
    Platform::flushDenormalsToZero();
    ChainMixer one(chain, channels, block, 1, true);
    ChainMixer more(chain, channels, block, threads, true);
    if (more.root.getThreadCount() != threads) return {};
    const auto periodNs = static_cast<int64>(block * 1e9 / kRate);
    std::vector<int64> times[2];
    {
        const DriverPriority priority;
        const OneProcessor processor(true);
        ChainMixer* mixers[2] = {&one, &more};
        const size_t least = leastPacedBlocks(periodNs);
        for (std::vector<int64>& side : times)
            side.reserve(least * 2);
        // The warm-up paced too: blocks back to back would hand the
        // workers their share and leave the graph's lines in their caches,
        // which a driver's blocks never do.
        constexpr size_t kWarmUp = 20;
        int64 due = Platform::monotonicNanoseconds();
        int64 begun = due;
        for (size_t n = 0;; ++n)
        {
            if (n == kWarmUp) begun = due;
            for (size_t i = 0; i < 2; ++i)
            {
                const size_t side = (n + i) % 2;
                due += periodNs / 2;
                sleepUntil(due);
                const int64 from = Platform::monotonicNanoseconds();
                mixers[side]->root.processOffline();
                if (n >= kWarmUp) times[side].push_back(Platform::monotonicNanoseconds() - from);
            }
            const size_t timed = n + 1 > kWarmUp ? n + 1 - kWarmUp : 0;
            if ((timed >= least && due - begun >= 250000000) || timed >= 20000) break;
        }
    }
    if (mixerFault(one, 1) || mixerFault(more, threads)) return {};
    return {figuresOf(times[0]), figuresOf(times[1])};
}

// One case of a chain's blocks, back to back or `live`: its figures and its
// speed-up over the same case on one thread (measured first); false, with
// the case skipped, when it could not run.
bool reportChainCase(benchmark::State& state, BenchChain chain, int32 channels, int32 block, int32 threads,
                     bool live, BlockFigures& figures)
{
    const char* failure = nullptr;
    for (auto _ : state)
        figures = measureChain(chain, channels, block, threads, &failure, live);
    if (failure)
    {
        state.SkipWithError(failure);
        return false;
    }
    reportBlocks(state, figures, block);
    if (threads > 1)
    {
        state.counters["pace_shared_ns"] = figures.paceSharedNs;
        state.counters["pace_alone_ns"] = figures.paceAloneNs;
        state.counters["alone"] = figures.alone ? 1.0 : 0.0;
    }
    static std::map<std::tuple<bool, int, int32, int32>, double> oneThread;
    const auto key = std::make_tuple(live, static_cast<int>(chain), channels, block);
    if (threads == 1) oneThread[key] = figures.meanNs;
    if (auto found = oneThread.find(key); found != oneThread.end())
        state.counters["speedup"] = found->second / figures.meanNs;
    return true;
}

void MixerBlocks(benchmark::State& state)
{
    const auto chain = static_cast<BenchChain>(state.range(0));
    const auto channels = static_cast<int32>(state.range(1));
    const auto block = static_cast<int32>(state.range(2));
    const double plain = plainChainBlock(chain, channels, block);
    BlockFigures figures;
    if (!reportChainCase(state, chain, channels, block, static_cast<int32>(state.range(3)), false, figures))
        return;
    state.counters["vs_plain"] = figures.meanNs / plain;
    state.counters["plain_x_realtime"] = (block * 1e9 / kRate) / plain;
}
BENCHMARK(MixerBlocks)
    ->ArgNames({"eq", "channels", "block", "threads"})
    ->ArgsProduct({{0, 1}, {32, 128}, {64, 256, 1024}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseManualTime();

// The default chain's blocks as a driver asks for them, one period apart:
// between two blocks the threads have nothing to do, and what it costs them
// to be there when the next one comes shows only here.
void LiveBlocks(benchmark::State& state)
{
    BlockFigures figures;
    reportChainCase(state, BenchChain::kDefault, static_cast<int32>(state.range(0)),
                    static_cast<int32>(state.range(1)), static_cast<int32>(state.range(2)), true, figures);
}
BENCHMARK(LiveBlocks)
    ->ArgNames({"channels", "block", "threads"})
    ->ArgsProduct({{32, 128}, {64, 256}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseManualTime();

// ---------------------------------------------------------------------------
// The bounds the engine must hold, after the runs above. Each repeat measures
// every case and its reference back to back in this process and takes their
// ratio; the table prints the median ratio of the repeats, so a burst of
// other work on the machine moves one repeat, not the verdict.

constexpr int32 kBoundRepeats = 9;

using BenchSupport::BoundRow;
using BenchSupport::medianOf;

void printBounds()
{
    const int32 cores = Platform::usableProcessorCount();
    BenchSupport::BoundRows rows;
    const auto row = [&rows](auto&&... fields) -> BoundRow& { return rows.add(fields...); };
    const int32 handOverThreads[] = {2, 4, 8};
    BoundRow* empty[3];
    for (int32 i = 0; i < 3; ++i)
        empty[i] =
            &row("empty graph, " + std::to_string(handOverThreads[i]) + " threads", "bare spinning hand-over",
                 true, 3.0, handOverThreads[i] > cores ? "more threads than cores" : "");
    // More threads must never be slower than one thread: N threads' rate
    // (the inverse of their load) at least 0.95 of one thread's, back to
    // back and live, quiet and with every core busy (busy threads of the
    // table's own).
    const int32 loadThreads[] = {2, 4, 8};
    const int32 loadBlocks[] = {64, 256, 4096};
    BoundRow* rate[2][2][3][3];
    for (int32 live = 0; live < 2; ++live)
        for (int32 busy = 0; busy < 2; ++busy)
            for (int32 b = 0; b < 3; ++b)
                for (int32 t = 0; t < 3; ++t)
                    rate[live][busy][b][t] = &row(
                        "32 default channels at " + std::to_string(loadBlocks[b]) + (live ? ", live" : "") +
                            (busy ? ", busy" : "") + ", " + std::to_string(loadThreads[t]) + " threads: rate",
                        live ? "live rate on 1 thread" : "rate on 1 thread", false, 0.95,
                        loadThreads[t] > cores ? "more threads than cores" : "");
    const int32 slowThreads[] = {1, 2, 4, 8};
    BoundRow* slowest[4];
    for (int32 i = 0; i < 4; ++i)
        slowest[i] = &row("32 default channels at 64, slowest 1 %, " + std::to_string(slowThreads[i]) +
                              (slowThreads[i] == 1 ? " thread" : " threads"),
                          "the period", true, 0.5);
    BoundRow* liveSlowest[4];
    for (int32 i = 0; i < 4; ++i)
        liveSlowest[i] =
            &row("32 default channels at 64, live, slowest 1 %, " + std::to_string(slowThreads[i]) +
                     (slowThreads[i] == 1 ? " thread" : " threads"),
                 "the period", true, 0.5);
    BoundRow& eqSpeedUp = row("128 EQ channels at 64, 8 threads: speed-up", "1 thread", false, 4.5,
                              cores < 8 ? "fewer than 8 cores" : "");
    BoundRow& plain64 = row("default chain, 1 thread, 64 samples", "plain loop", true, 2.0);
    BoundRow& plain1024 = row("default chain, 1 thread, 1024 samples", "plain loop", true, 1.5);
    BoundRow& rate64 = row("offline rate, 32 channels, 1 thread, 64", "plain loop's rate", false, 0.65);
    BoundRow& rate1024 = row("offline rate, 32 channels, 1 thread, 1024", "plain loop's rate", false, 0.7);

    const double periodNs = 64 * 1e9 / kRate;
    for (int32 repeat = 0; repeat < kBoundRepeats; ++repeat)
    {
        for (int32 i = 0; i < 3; ++i)
        {
            const int32 threads = handOverThreads[i];
            const double bare = measureSpinningHandOver(threads);
            const BlockFigures graph = measureEmptyGraph(threads);
            if (bare > 0.0 && graph.blocks > 0) empty[i]->samples.push_back(graph.meanNs / bare);
        }
        const BlockFigures one = measureChain(BenchChain::kDefault, 32, 64, 1);
        // Right after its case: this host's cores change speed within
        // seconds, and a reference taken later in the repeat would compare
        // two speeds.
        const double plainSmall = measurePlainChain(BenchChain::kDefault, 32, 64);
        if (one.blocks > 0)
        {
            plain64.samples.push_back(one.meanNs / plainSmall);
            rate64.samples.push_back(plainSmall / one.meanNs);
        }
        // Each case on more threads back to back lies between two on one
        // thread, and is compared with their mean, so a drift of the host's
        // speed during the repeat cancels; live, the two run in turn.
        for (int32 live = 0; live < 2; ++live)
            for (int32 busy = 0; busy < 2; ++busy)
            {
                const BenchSupport::BusyCores load(busy != 0);
                for (int32 b = 0; b < 3; ++b)
                {
                    // Quiet at 64 samples, the slowest blocks too.
                    const bool slowRows = busy == 0 && loadBlocks[b] == 64;
                    if (live)
                    {
                        // The two mixers in turn (`measureLivePair`), the
                        // thread counts in another order each repeat; the
                        // one thread's slowest blocks once a repeat.
                        bool oneSlowest = false;
                        for (int32 i = 0; i < 3; ++i)
                        {
                            const int32 t = (i + repeat) % 3;
                            const LivePair pair =
                                measureLivePair(BenchChain::kDefault, 32, loadBlocks[b], loadThreads[t]);
                            if (pair.one.blocks == 0 || pair.more.blocks == 0) continue;
                            rate[live][busy][b][t]->samples.push_back(pair.one.meanNs / pair.more.meanNs);
                            if (!slowRows) continue;
                            if (!oneSlowest) liveSlowest[0]->samples.push_back(pair.one.p99Ns / periodNs);
                            oneSlowest = true;
                            liveSlowest[t + 1]->samples.push_back(pair.more.p99Ns / periodNs);
                        }
                        continue;
                    }
                    BlockFigures before = measureChain(BenchChain::kDefault, 32, loadBlocks[b], 1);
                    if (slowRows && before.blocks > 0) slowest[0]->samples.push_back(before.p99Ns / periodNs);
                    // The thread counts in another order each repeat, so
                    // that none always comes first after a change of block.
                    for (int32 i = 0; i < 3; ++i)
                    {
                        const int32 t = (i + repeat) % 3;
                        const BlockFigures more =
                            measureChain(BenchChain::kDefault, 32, loadBlocks[b], loadThreads[t]);
                        const BlockFigures after = measureChain(BenchChain::kDefault, 32, loadBlocks[b], 1);
                        if (more.blocks > 0 && before.blocks > 0 && after.blocks > 0)
                            rate[live][busy][b][t]->samples.push_back((before.meanNs + after.meanNs) / 2.0 /
                                                                      more.meanNs);
                        if (slowRows && more.blocks > 0)
                            slowest[t + 1]->samples.push_back(more.p99Ns / periodNs);
                        before = after;
                    }
                }
            }
        const BlockFigures eqOne = measureChain(BenchChain::kEq, 128, 64, 1);
        const BlockFigures eqEight = measureChain(BenchChain::kEq, 128, 64, 8);
        if (eqOne.blocks > 0 && eqEight.blocks > 0)
            eqSpeedUp.samples.push_back(eqOne.meanNs / eqEight.meanNs);
        const BlockFigures large = measureChain(BenchChain::kDefault, 32, 1024, 1);
        const double plainLarge = measurePlainChain(BenchChain::kDefault, 32, 1024);
        if (large.blocks > 0)
        {
            plain1024.samples.push_back(large.meanNs / plainLarge);
            rate1024.samples.push_back(plainLarge / large.meanNs);
        }
    }

    std::printf(
        "\nengine bounds: medians of %d repeats, each ratio taken within one repeat; %d usable cores\n",
        static_cast<int>(kBoundRepeats), static_cast<int>(cores));
    BenchSupport::printBoundRows(rows, 56);
}

} // namespace

// The benchmarks as usual, then the bounds table. A filter or a listing runs
// only the benchmarks asked for; --bounds_only runs only the table.
int main(int argc, char** argv)
{
    bool ownSelection = false;
    bool boundsOnly = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--bounds_only") == 0)
        {
            boundsOnly = true;
            continue;
        }
        ownSelection = ownSelection || std::strncmp(argv[i], "--benchmark_filter", 18) == 0 ||
                       std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0;
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (!boundsOnly)
    {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (boundsOnly || !ownSelection) printBounds();
    return 0;
}
