// The pace that decides whether the driver's thread runs a block alone or
// shares it with the workers: its choice from timed windows, the guard that
// hands a heavy block back to the workers, the stretches it holds, and, on a
// real mixer, that every way renders the same samples.
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmppace.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"

#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        {"a tie shares", kPacePeriod, 4, 10000, 10000, false, true},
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

TEST(QebMpPace, SettlingBlocksAndSpikesDoNotDecide)
{
    // The first blocks after each switch pay for the lines moving, and a
    // few blocks of a window hit a busy core: the median of the settled
    // window decides. Alone costs 10000, but its settling blocks and 15 of
    // its 32 timed blocks cost 200000 (still under the guard).
    QebMpPace pace;
    pace.reset(kPacePeriod, 4);
    int32 sinceSwitch = 0;
    bool last = true;
    paceRun(pace, kPaceFirstMeasure + 10,
            [&](bool shared, int32)
            {
                sinceSwitch = shared == last ? sinceSwitch + 1 : 0;
                last = shared;
                if (shared) return int64{20000};
                const bool settling = sinceSwitch < QebMpPace::kSettleBlocks;
                const int32 timed = sinceSwitch - QebMpPace::kSettleBlocks;
                const bool spike = timed % 2 == 1 && timed < 31;
                return settling || spike ? int64{200000} : int64{10000};
            });
    EXPECT_FALSE(pace.sharing());
    EXPECT_EQ(pace.getAloneNs(), 10000);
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

TEST(QebMpPace, AHeavyBlockAloneHandsTheNextBackToTheWorkers)
{
    QebMpPace pace;
    pace.reset(kPacePeriod, 4);
    paceRun(pace, kPaceFirstMeasure + 10, paceCosts(20000, 10000));
    ASSERT_FALSE(pace.sharing());
    // Every block alone is timed, to catch the graph growing heavy.
    EXPECT_TRUE(pace.timing());
    pace.record(kPacePeriod / 4, 0); // a quarter of the period is still allowed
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
// mix of every block, one after the other.
std::vector<float> paceRender(int32 processors, QebMpPace::Mode mode, int32 blocks,
                              int64* workerBlocks = nullptr)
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
        if (workerBlocks)
        {
            *workerBlocks = 0;
            if (QebMpWorkers* workers = root.getWorkers())
                for (int32 w = 0; w < workers->getWorkerCount(); ++w)
                    *workerBlocks += workers->getWorker(w)->getBlockCount();
        }
        root.setMultiprocessing(false);
        rig.idle();
    }
    root.flushPendingResumes();
    return mixed;
}

} // namespace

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
        const std::vector<float> mixed = paceRender(3, c.mode, kBlocks, &workerBlocks);
        ASSERT_EQ(mixed.size(), reference.size());
        EXPECT_EQ(std::memcmp(mixed.data(), reference.data(), mixed.size() * sizeof(float)), 0);
        // Alone, no worker is handed a block; shared and measured (which
        // shares its first window) hand them blocks.
        EXPECT_EQ(workerBlocks > 0, c.workersRun) << workerBlocks;
    }
}
