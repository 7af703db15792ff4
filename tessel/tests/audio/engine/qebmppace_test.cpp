// The pace that decides whether the driver's thread runs a block alone or
// shares it with the workers: its choice from timed windows, the guard that
// hands a heavy block back to the workers, the stretches it holds, and, on a
// real mixer, that every way renders the same samples.
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmppace.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/timeconstraint.h"

#include "enodetestunit.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr int64 kPacePeriod = 1000000;
// A measure: a settled window the way it runs, then one the other way.
constexpr int32 kPaceMeasure = 2 * (QebMpPace::kSettleBlocks + QebMpPace::kWindowBlocks);
// The first measure after a reset, whose shared window waits out the warm-up.
constexpr int32 kPaceFirstMeasure = kPaceMeasure + QebMpPace::kWarmUpBlocks - QebMpPace::kSettleBlocks;

// The clock of blocks run back to back: it only moves on, as the engine's.
int64 gPaceClock = 0;

// Runs `blocks` blocks on `pace`, back to back on `clock`, each costing
// what `cost` says for the way the pace chose (and its index among the
// blocks run). Returns the blocks run alone.
int32 paceRun(QebMpPace& pace, int32 blocks, const std::function<int64(bool shared, int32 index)>& cost,
              int64* clock = &gPaceClock)
{
    int64& now = *clock;
    int32 alone = 0;
    for (int32 i = 0; i < blocks; ++i)
    {
        const bool shared = pace.sharing();
        if (!shared) ++alone;
        const int64 ns = cost(shared, i);
        now += ns;
        if (pace.timing())
            pace.record(ns, now);
        else
            pace.count();
    }
    return alone;
}

std::function<int64(bool, int32)> paceCosts(int64 shared, int64 alone)
{
    return [shared, alone](bool sharing, int32) { return sharing ? shared : alone; };
}

} // namespace

TEST(QebMpPace, KeepsTheFasterWayAndTriesAloneOnlyWhereItCannotOverrun)
{
    struct Case
    {
        const char* name;
        int64 period;
        int32 threads;
        int64 sharedNs;
        int64 aloneNs;
        bool alone;
        bool triedAlone;
    };
    // Alone is tried when the shared block times the threads stays under a
    // quarter of the period (250000 ns here).
    const Case cases[] = {
        {"alone faster", kPacePeriod, 4, 20000, 10000, true, true},
        {"shared faster", kPacePeriod, 4, 10000, 20000, false, true},
        // Helpers that gain nothing, or less than an eighth, are parked.
        {"a tie parks the helpers", kPacePeriod, 4, 10000, 10000, true, true},
        {"a small gain parks them", kPacePeriod, 4, 9000, 10000, true, true},
        {"a clear gain keeps them", kPacePeriod, 4, 8800, 10000, false, true},
        {"just fits", kPacePeriod, 4, 62499, 1000, true, true},
        {"alone could overrun", kPacePeriod, 4, 62500, 1000, false, false},
        {"more threads, less room", kPacePeriod, 8, 40000, 1000, false, false},
        {"one thread", kPacePeriod, 1, 20000, 10, false, false},
        {"no period", 0, 4, 20000, 10, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QebMpPace pace;
        pace.reset(c.period, c.threads);
        EXPECT_TRUE(pace.sharing());
        paceRun(pace, kPaceFirstMeasure + 10, paceCosts(c.sharedNs, c.aloneNs));
        EXPECT_EQ(!pace.sharing(), c.alone);
        EXPECT_EQ(pace.getAloneNs() > 0, c.triedAlone);
        if (c.triedAlone)
        {
            EXPECT_EQ(pace.getSharedNs(), c.sharedNs);
            EXPECT_EQ(pace.getAloneNs(), c.aloneNs);
        }
        // Holding a shared stretch costs no clock reading.
        if (pace.sharing())
        {
            EXPECT_FALSE(pace.timing());
        }
    }
}

TEST(QebMpPace, SettlingBlocksDoNotDecideButStallsInTheWindowDo)
{
    // The first blocks after each switch pay for the lines moving: they are
    // not timed. Alone costs 10000, but its settling blocks cost 200000
    // (still under the guard); sharing costs 12000 a block.
    {
        QebMpPace pace;
        pace.reset(kPacePeriod, 4);
        int32 sinceSwitch = 0;
        bool last = true;
        paceRun(pace, kPaceFirstMeasure + 10,
                [&](bool shared, int32)
                {
                    sinceSwitch = shared == last ? sinceSwitch + 1 : 0;
                    last = shared;
                    if (shared) return int64{12000};
                    return sinceSwitch < QebMpPace::kSettleBlocks ? int64{200000} : int64{10000};
                });
        EXPECT_FALSE(pace.sharing());
        EXPECT_EQ(pace.getAloneNs(), 10000);
    }
    // On a busy machine a helper loses its processor now and then, and the
    // block waits for it: one shared block in eight stalls for 100000. Its
    // median would still say 5000, but the mean counts what the render pays.
    {
        QebMpPace pace;
        pace.reset(kPacePeriod, 4);
        int32 sharedBlocks = 0;
        paceRun(pace, kPaceFirstMeasure + 10,
                [&](bool shared, int32)
                {
                    if (!shared) return int64{10000};
                    return ++sharedBlocks % 8 == 0 ? int64{100000} : int64{5000};
                });
        EXPECT_FALSE(pace.sharing());
        EXPECT_GT(pace.getSharedNs(), 10000);
    }
    // Stalls that make the shared mean, times the threads, exceed a quarter
    // of the period do not keep alone from being tried: whether it fits goes
    // by the quickest shared block (5000 a block on 8 threads, one block in
    // four stalls for 200000).
    {
        QebMpPace pace;
        pace.reset(kPacePeriod, 8);
        int32 sharedBlocks = 0;
        paceRun(pace, kPaceFirstMeasure + 10,
                [&](bool shared, int32)
                {
                    if (!shared) return int64{10000};
                    return ++sharedBlocks % 4 == 0 ? int64{200000} : int64{5000};
                });
        EXPECT_GT(pace.getSharedNs() * 8, kPacePeriod / 4);
        EXPECT_EQ(pace.getAloneNs(), 10000);
        EXPECT_FALSE(pace.sharing());
    }
}

TEST(QebMpPace, SmallBlocksADriverPacesRunAloneEvenWhereSharingIsFaster)
{
    // Sharing halves the block, but alone it takes 1/100 of the period: one
    // period apart, as a driver asks for them, the workers' wake-ups and
    // polls would save the period nothing; back to back, the gain counts.
    struct Case
    {
        const char* name;
        int64 aloneNs;
        bool paced;
        bool alone;
    };
    const Case cases[] = {
        {"paced, small", kPacePeriod / 100, true, true},
        {"back to back, small", kPacePeriod / 100, false, false},
        {"paced, a larger share", kPacePeriod / 16, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QebMpPace pace;
        pace.reset(kPacePeriod, 4);
        int64 clock = 0;
        for (int32 i = 0; i < kPaceFirstMeasure + 10; ++i)
        {
            const int64 ns = pace.sharing() ? c.aloneNs / 2 : c.aloneNs;
            const int64 begin = c.paced ? (clock / kPacePeriod + 1) * kPacePeriod : clock;
            clock = begin + ns;
            if (pace.timing())
                pace.record(ns, clock);
            else
                pace.count();
        }
        EXPECT_EQ(!pace.sharing(), c.alone);
    }
}

TEST(QebMpPace, TheLadderHalvesTheThreadsDownToTwo)
{
    struct Case
    {
        int32 threads;
        std::vector<int32> counts;
    };
    const Case cases[] = {
        {0, {1}}, {1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}, {8, {1, 2, 4, 8}}, {15, {1, 2, 4, 8, 15}},
        {32, {1, 2, 4, 8, 16, 32}},
    };
    for (const Case& c : cases)
    {
        int32 counts[QebMpPace::kMostRungs];
        const int32 rungs = QebMpPace::ladder(c.threads, counts);
        EXPECT_EQ(std::vector<int32>(counts, counts + rungs), c.counts) << c.threads << " threads";
    }
}

TEST(QebMpPace, ParksTheHelpersThatGainNothingAndTakesThemBackWhenTheyDo)
{
    // Eight threads; the work gains from a second and a third thread but no
    // more (as on a machine with two free cores): 4 and 8 threads cost what
    // 2 cost, alone costs twice that.
    std::function<int64(int32)> costOf = [](int32 threads) { return threads == 1 ? int64{40000} : int64{20000}; };
    QebMpPace pace;
    pace.reset(10 * kPacePeriod, 8);
    const auto run = [&](int32 blocks)
    {
        int64& now = gPaceClock;
        for (int32 i = 0; i < blocks; ++i)
        {
            const int64 ns = costOf(pace.getThreadsUsed());
            now += ns;
            if (pace.timing())
                pace.record(ns, now);
            else
                pace.count();
        }
    };
    // The first measure: all threads beat alone.
    run(kPaceFirstMeasure);
    EXPECT_EQ(pace.getThreadsUsed(), 8);
    // Each later measure steps one rung down while the helpers gain nothing.
    run(pace.getHoldBlocks() + kPaceMeasure);
    EXPECT_EQ(pace.getThreadsUsed(), 4);
    run(pace.getHoldBlocks() + kPaceMeasure);
    EXPECT_EQ(pace.getThreadsUsed(), 2);
    // Alone is slower: two threads stay, whichever way the measures try.
    for (int32 i = 0; i < 4; ++i)
    {
        run(pace.getHoldBlocks() + kPaceMeasure);
        EXPECT_EQ(pace.getThreadsUsed(), 2);
    }
    EXPECT_EQ(pace.getAloneNs(), 40000);
    // The cores come free: four threads now gain, and the measure that tries
    // them keeps them.
    costOf = [](int32 threads) { return threads == 1 ? int64{40000} : int64{40000 / std::min(threads, 4)}; };
    int32 most = 0;
    for (int32 i = 0; i < 4; ++i)
    {
        run(pace.getHoldBlocks() + kPaceMeasure);
        most = std::max(most, pace.getThreadsUsed());
    }
    EXPECT_EQ(most, 4);
    EXPECT_EQ(pace.getThreadsUsed(), 4);
}

TEST(QebMpPace, ANewGraphWarmsUpBeforeTheFirstMeasure)
{
    // A new graph's first blocks touch cold buffers and wake sleeping
    // workers: shared they cost five times a settled block, which would make
    // alone look faster. Timed after the warm-up, sharing stays.
    constexpr int64 kCold = 100000;
    constexpr int64 kShared = 20000;
    constexpr int64 kAlone = 30000;
    QebMpPace pace;
    pace.reset(kPacePeriod, 2);
    int32 run = 0;
    const int32 alone = paceRun(pace, kPaceFirstMeasure + 10,
                                [&](bool shared, int32)
                                {
                                    ++run;
                                    if (!shared) return kAlone;
                                    return run <= QebMpPace::kWarmUpBlocks ? kCold : kShared;
                                });
    EXPECT_TRUE(pace.sharing());
    EXPECT_EQ(pace.getSharedNs(), kShared);
    EXPECT_EQ(pace.getAloneNs(), kAlone);
    // Alone was tried for its window only.
    EXPECT_EQ(alone, QebMpPace::kSettleBlocks + QebMpPace::kWindowBlocks);

    // A reset warms up again: no window is timed within it.
    pace.reset(kPacePeriod, 2);
    paceRun(pace, QebMpPace::kWarmUpBlocks, paceCosts(kShared, kAlone));
    EXPECT_EQ(pace.getSharedNs(), 0);
    EXPECT_TRUE(pace.sharing());
}

TEST(QebMpPace, TimesTheDriverAloneOnlyOnceTheWorkersHaveStoppedPolling)
{
    // The workers poll for 50000 ns after a shared block, and a driver may
    // have them nap for a period first: while they poll, a block alone costs
    // three times what it costs once they sleep, and more than sharing.
    constexpr int64 kPoll = 50000;
    constexpr int64 kShared = 20000;
    constexpr int64 kAlone = 10000;
    QebMpPace pace;
    pace.reset(kPacePeriod, 4, QebMpPace::Mode::kMeasured, kPoll);
    int64& clock = gPaceClock;
    int64 lastShared = clock;
    int32 aloneWhilePolled = 0;
    const auto cost = [&](bool shared, int32)
    {
        if (shared) return kShared;
        if (clock - lastShared >= kPoll + kPacePeriod) return kAlone;
        ++aloneWhilePolled;
        return 3 * kAlone;
    };
    const auto run = [&](int32 blocks)
    {
        for (int32 i = 0; i < blocks; ++i)
        {
            const bool shared = pace.sharing();
            paceRun(pace, 1, cost);
            if (shared) lastShared = clock;
        }
    };
    run(kPaceFirstMeasure + 200);
    EXPECT_FALSE(pace.sharing());
    EXPECT_EQ(pace.getAloneNs(), kAlone);
    // The blocks while they polled were run alone, just not timed.
    EXPECT_GT(aloneWhilePolled, QebMpPace::kSettleBlocks);
}

TEST(QebMpPace, HeavyBlocksInARowAloneHandTheNextBackToTheWorkers)
{
    QebMpPace pace;
    pace.reset(kPacePeriod, 4);
    paceRun(pace, kPaceFirstMeasure + 10, paceCosts(20000, 10000));
    ASSERT_FALSE(pace.sharing());
    // Every block alone is timed, to catch the graph growing heavy.
    EXPECT_TRUE(pace.timing());
    for (int32 i = 0; i < 2 * QebMpPace::kHeavyBlocks; ++i)
        pace.record(kPacePeriod / 4, 0); // a quarter of the period is still allowed
    EXPECT_FALSE(pace.sharing());
    // A heavy block now and then is the driver losing its processor, which
    // more threads do not help.
    for (int32 i = 0; i < 4 * QebMpPace::kHeavyBlocks; ++i)
        pace.record(i % QebMpPace::kHeavyBlocks == 0 ? kPacePeriod / 4 + 1 : 10000, 0);
    EXPECT_FALSE(pace.sharing());
    // Several in a row: the graph grew heavy.
    for (int32 i = 0; i < QebMpPace::kHeavyBlocks - 1; ++i)
        pace.record(kPacePeriod / 4 + 1, 0);
    EXPECT_FALSE(pace.sharing());
    pace.record(kPacePeriod / 4 + 1, 0);
    EXPECT_TRUE(pace.sharing());
    // It measures again from there: shared is now the heavy one, so alone
    // is not tried.
    paceRun(pace, kPaceMeasure, paceCosts(90000, 10000));
    EXPECT_TRUE(pace.sharing());
    EXPECT_EQ(pace.getSharedNs(), 90000);
}

TEST(QebMpPace, StretchesDoubleWhileTheMeasuresAgreeAndRestartOnAChange)
{
    QebMpPace pace;
    pace.reset(kPacePeriod, 4);
    // The first measure confirms nothing held before it but sharing.
    paceRun(pace, kPaceFirstMeasure, paceCosts(20000, 10000));
    ASSERT_FALSE(pace.sharing());
    EXPECT_EQ(pace.getHoldBlocks(), QebMpPace::kHoldBlocks);
    std::vector<int32> holds;
    std::vector<int32> aloneInStretch;
    for (int32 i = 0; i < 6; ++i)
    {
        const int32 stretch = pace.getHoldBlocks();
        // The stretch alone, then a measure that starts alone and tries
        // sharing.
        aloneInStretch.push_back(paceRun(pace, stretch + kPaceMeasure, paceCosts(20000, 10000)));
        holds.push_back(pace.getHoldBlocks());
    }
    EXPECT_EQ(holds, (std::vector<int32>{4096, 8192, 16384, 32768, 65536, 65536}));
    // Within a stretch and its measure only the shared window is not alone.
    EXPECT_EQ(aloneInStretch[0], QebMpPace::kHoldBlocks + kPaceMeasure / 2);

    // Sharing becomes the faster way: the next measure finds it and the
    // stretch starts short again.
    paceRun(pace, pace.getHoldBlocks() + kPaceMeasure, paceCosts(5000, 10000));
    EXPECT_TRUE(pace.sharing());
    EXPECT_EQ(pace.getHoldBlocks(), QebMpPace::kHoldBlocks);
}

TEST(QebMpPace, FixedWaysNeverSwitch)
{
    for (QebMpPace::Mode mode : {QebMpPace::Mode::kShared, QebMpPace::Mode::kAlone})
    {
        QebMpPace pace;
        pace.reset(kPacePeriod, 4, mode);
        const bool shared = mode == QebMpPace::Mode::kShared;
        // The other way would be ten times faster.
        const int32 alone = paceRun(pace, 5000, paceCosts(shared ? 100000 : 10000, shared ? 10000 : 100000));
        EXPECT_EQ(alone, shared ? 0 : 5000);
        EXPECT_FALSE(pace.timing());
    }
}

namespace
{

// A small mixer of real channels with different tones, two of them with
// EQ, one sending to the group; rendered offline on `processors` (1: no
// workers) in the way `mode` says. Returns "Stereo Out"'s and the group's
// mix of every block, one after the other. With `workerBlocks` it gives the
// blocks the workers joined; `awaitWorkers` renders on past `blocks` (not
// returned) until a worker joined one: a worker joins a block only when it
// comes before the block's thread has done every unit, which a loaded
// machine may not let it do for a while.
std::vector<float> paceRender(int32 processors, QebMpPace::Mode mode, int32 blocks,
                              int64* workerBlocks = nullptr, bool awaitWorkers = false)
{
    constexpr int32 kFrames = 64;
    QebTestDriver driver{48000.0, kFrames};
    QebProcessRoot root;
    root.setDriverHost(&driver);
    std::vector<float> mixed;
    {
        QebTestMixerRig rig(root);
        for (int32 i = 0; i < 6; ++i)
        {
            root.suspend();
            auto* channel = new QEBAudioChannel(u"Audio", nullptr);
            rig.addChannel(channel).level = 0.05f + 0.0371f * static_cast<float>(i);
            if (i % 3 == 1) QebTestMixerRig::activateEqBands(*channel, QebOpEQ::kBandCount);
            if (i == 4)
            {
                QebTestMixerRig::sendAt(*channel, 0)->setTargetBus(rig.getGroupBusId());
                QebTestMixerRig::sendAt(*channel, 0)->switchOn(true);
            }
            root.resumeLater();
        }
        FProcessorInfo::setProcessorCountOverride(processors);
        root.setPacing(mode);
        if (processors > 1) root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        root.setDisabled(true);
        root.prepare();
        rig.idle();
        root.resume();
        EXPECT_EQ(root.isMultiprocessing(), processors > 1);
        for (int32 b = 0; b < blocks; ++b)
        {
            root.processOffline();
            for (QebOpBus* bus : {rig.getStereoOutBus(), rig.getGroupBus()})
                for (int32 c = 0; c < 2; ++c)
                {
                    const float* out = bus->outputBufferAt(0, c);
                    EXPECT_NE(out, nullptr);
                    if (out) mixed.insert(mixed.end(), out, out + kFrames);
                }
        }
        const auto joined = [&]
        {
            int64 count = 0;
            if (QebMpWorkers* workers = root.getWorkers())
                for (int32 w = 0; w < workers->getWorkerCount(); ++w)
                    count += workers->getWorker(w)->getBlockCount();
            return count;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (awaitWorkers && joined() == 0 && std::chrono::steady_clock::now() < deadline)
            root.processOffline();
        if (workerBlocks) *workerBlocks = joined();
        root.setMultiprocessing(false);
        rig.idle();
    }
    root.flushPendingResumes();
    return mixed;
}

} // namespace

namespace
{

// The root of the running test, for the unit that asks how its block runs.
std::atomic<const QebProcessRoot*> gPaceRoot{nullptr};

// Spins 3 ms in a block the driver's thread runs alone and 6 ms in a shared
// one: far longer than the root's own work between blocks, and sharing
// plainly slower.
void spinLongerWhenShared(EnodeChainUnit&) QUIVRA_NONBLOCKING
{
    const QebProcessRoot* root = gPaceRoot.load();
    const int64 spin = root && root->getBlockSchedule() ? 6000000 : 3000000;
    const int64 until = Platform::monotonicNanoseconds() + spin;
    while (Platform::monotonicNanoseconds() < until)
        Platform::cpuRelax();
}

} // namespace

TEST(QebMpPace, TheRootTimesItsSharedBlocksSoThatWorkersThatOnlyCostAreParked)
{
    // On the root, not on a pace fed by hand: the root times the blocks of
    // both windows of the first measure, all threads and then alone, and the
    // slower shared blocks park the worker. Blocks it did not time would
    // count as 0 ns, faster than any block alone, and keep the worker. The
    // test's thread runs the blocks at the workers' policy, as an audio
    // driver's thread does: below them, on a busy machine, its blocks alone
    // lose its processor to others and time slower than the worker's.
    struct DriverPolicy
    {
        DriverPolicy() { Platform::applyTimeConstraint(2000000, 1000000, 2000000); }
        ~DriverPolicy() { Platform::releaseTimeConstraint(); }
    } driverPolicy;
    QebTestDriver driver{48000.0, 8192};
    QebProcessRoot root;
    root.setDriverHost(&driver);
    EnodeChainUnit unit;
    unit.onThread = &spinLongerWhenShared;
    root.addChild(&unit);
    gPaceRoot.store(&root);
    qebTestStartOffline(root, 2);
    ASSERT_TRUE(root.isMultiprocessing());
    ASSERT_NE(root.getWorkers(), nullptr);
    ASSERT_TRUE(root.getPace().sharing()) << "a new graph starts on all threads";
    // Until the window alone was timed: it begins once the parked worker
    // stopped polling, a period after the last shared block.
    const QebMpPace& pace = root.getPace();
    int32 blocks = 0;
    for (; blocks < 2000 && pace.getAloneNs() == 0; ++blocks)
        root.processOffline();
    EXPECT_GE(pace.getSharedNs(), 6000000) << "the shared window was timed";
    EXPECT_GE(pace.getAloneNs(), 3000000) << "the window alone was timed";
    EXPECT_FALSE(pace.sharing()) << "shared " << pace.getSharedNs() << " ns, alone " << pace.getAloneNs();
    // The blocks held alone are handed to no worker.
    QebMpWorkers* workers = root.getWorkers();
    const int64 handed = workers->getWorker(0)->getBlockCount();
    for (int32 b = 0; b < 20; ++b)
        root.processOffline();
    EXPECT_EQ(workers->getWorker(0)->getBlockCount(), handed);
    EXPECT_EQ(unit.blocks.load(), blocks + 20);
    gPaceRoot.store(nullptr);
    root.setMultiprocessing(false);
    root.flushPendingResumes();
    root.removeAllChildren();
}

TEST(QebMpPace, EveryWayRendersTheSameSamples)
{
    // Long enough for the measured pace to time both ways and hold one.
    constexpr int32 kBlocks = kPaceFirstMeasure + 2 * kPaceMeasure;
    const std::vector<float> reference = paceRender(1, QebMpPace::Mode::kMeasured, kBlocks);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kBlocks) * 4 * 64);
    float loudest = 0.0f;
    for (float sample : reference)
        loudest = std::max(loudest, std::abs(sample));
    ASSERT_GT(loudest, 0.0f);
    struct Case
    {
        QebMpPace::Mode mode;
        const char* name;
        bool workersRun;
    };
    const Case cases[] = {{QebMpPace::Mode::kShared, "shared", true},
                          {QebMpPace::Mode::kAlone, "alone", false},
                          {QebMpPace::Mode::kMeasured, "measured", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int64 workerBlocks = -1;
        const std::vector<float> mixed = paceRender(3, c.mode, kBlocks, &workerBlocks, c.workersRun);
        ASSERT_EQ(mixed.size(), reference.size());
        EXPECT_EQ(std::memcmp(mixed.data(), reference.data(), mixed.size() * sizeof(float)), 0);
        // Alone, no worker is handed a block; shared and measured (which
        // shares its first window) hand them blocks.
        EXPECT_EQ(workerBlocks > 0, c.workersRun) << workerBlocks;
    }
}
