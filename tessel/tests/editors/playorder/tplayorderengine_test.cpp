// The play-order engine: how it maps running time through the active chain,
// where it schedules the stop, how it jumps, cues and locates, and what it
// does when the transport stops.

#include "playordertesting.h"

#include "transport/tempo/tdefaulttracks.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

constexpr int32 kStarts = TProjectSlice::kStartsLoop;
constexpr int32 kEnds = TProjectSlice::kEndsLoop;
constexpr int32 kPast = TProjectSlice::kPastStop;

std::vector<TProjectSlice> slicesOf(IEternalTransformer* engine, double from, double to,
                                    const TTimeDomain& domain = TTimeDomain::secondsDomain)
{
    TProjectSlices slices(0, 10);
    EXPECT_TRUE(engine->getSlices(from, to, domain, slices));
    std::vector<TProjectSlice> result;
    for (int32 i = 0; i < slices.count(); ++i)
        result.push_back(*slices.at(i));
    return result;
}

TProjectSlice slice(double start, double end, double offset, int32 flags, double rangeEnd)
{
    TProjectSlice made(start, end, offset);
    made.flags = flags;
    made.rangeEnd = rangeEnd;
    return made;
}

void expectSlices(const std::vector<TProjectSlice>& actual, const std::vector<TProjectSlice>& expected,
                  const char* label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i].projectStart, expected[i].projectStart, 1e-9) << label << " " << i;
        EXPECT_NEAR(actual[i].projectEnd, expected[i].projectEnd, 1e-9) << label << " " << i;
        EXPECT_NEAR(actual[i].offset, expected[i].offset, 1e-9) << label << " " << i;
        EXPECT_NEAR(actual[i].rangeEnd, expected[i].rangeEnd, 1e-9) << label << " " << i;
        EXPECT_EQ(actual[i].flags, expected[i].flags) << label << " " << i;
    }
}

// Range A at 0 to 4 s and B at 10 to 12 s, the chain A, B.
class PlayOrderEngineTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
    }

    // From a stop, step 0 plays again for longer than one pass of A.
    void playPastOneRepeat(TPlayOrderTrackEngine* engine)
    {
        transport->stop();
        tick();
        runIdle();
        engine->jumpToStep(0, true);
        tick();
        play();
        runIdle();
        runUntil(transport->getCursorTime() + 5.0);
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
};

} // namespace

TEST_F(PlayOrderEngineTest, MapsRunningTimeThroughTheChain)
{
    setChain({{a, 1}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    ASSERT_DOUBLE_EQ(engine->getState().origin, 0.0);

    struct MappingCase
    {
        const char* label;
        double from, to;
        double stop; // the transport's scheduled stop; -1 none
        std::vector<TProjectSlice> slices;
    };
    const MappingCase cases[] = {
        {"across both steps and back",
         3.0,
         7.0,
         -1.0,
         {slice(3, 4, 0, kEnds, 4), slice(10, 12, -6, kStarts | kEnds, 12), slice(0, 1, 6, kStarts, 4)}},
        {"from a step's end: no empty slice", 4.0, 5.0, -1.0, {slice(10, 11, -6, kStarts, 12)}},
        {"inside one step", 1.0, 2.0, -1.0, {slice(1, 2, 0, 0, 4)}},
        {"up to a step's end", 2.0, 4.0, -1.0, {slice(2, 4, 0, kEnds, 4)}},
        {"beyond the scheduled stop",
         3.0,
         7.0,
         5.0,
         {slice(3, 4, 0, kEnds, 4), slice(10, 11, -6, kStarts, 12), slice(11, 12, -6, kEnds | kPast, 12),
          slice(0, 1, 6, kStarts | kPast, 4)}},
        {"wholly after the stop", 8.0, 9.0, 5.0, {slice(2, 3, 6, kPast, 4)}},
    };
    for (const MappingCase& c : cases)
    {
        transport->setAutoStop(c.stop, false);
        expectSlices(slicesOf(engine, c.from, c.to), c.slices, c.label);
    }
    transport->setAutoStop(-1.0, false);
    EXPECT_DOUBLE_EQ(engine->toProjectTime(5.0, TTimeDomain::secondsDomain), 11.0);
    EXPECT_DOUBLE_EQ(engine->toProjectTime(6.5, TTimeDomain::secondsDomain), 0.5);

    // The time into the chain: the steps before the current one, and how far
    // into it a position lies.
    engine->boundaryReached();
    ASSERT_EQ(engine->getCurrentStep(), 1);
    struct ChainTimeCase
    {
        double position, chainTime;
    };
    const ChainTimeCase chainTimes[] = {{11.0, 5.0}, {12.0, 6.0}, {10.0, 4.0}, {3.0, 4.0}};
    for (const ChainTimeCase& c : chainTimes)
    {
        TTime time(TTimeDomain::secondsDomain, c.position);
        engine->fromProjectTime(time);
        EXPECT_DOUBLE_EQ(time.value, c.chainTime) << c.position;
    }
}

// In the rate-based linear domain range starts are rounded, ends rounded down.
TEST_F(PlayOrderEngineTest, SampleDomainRoundsStartsAndFloorsEnds)
{
    a->setStart(0.26);
    a->setLength(3.8); // 2.6 to 40.6 at ten units a second
    b->setStart(10.04);
    b->setLength(2.02); // 100.4 to 120.6
    setChain({{a, 1}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    const TTimeDomain samples(TTimeDomain::kSamples, 10.0);
    expectSlices(slicesOf(engine, 35.0, 65.0, samples),
                 {slice(35, 40, 0, kEnds, 40), slice(100, 120, -60, kStarts | kEnds, 120),
                  slice(3, 8, 57, kStarts, 40)},
                 "samples");
    EXPECT_DOUBLE_EQ(engine->toProjectTime(45.4, samples), 105.0);
}

// A Repeat Forever step repeats for as long as playback runs, whole repeats
// skipped at once.
TEST_F(PlayOrderEngineTest, RepeatForeverStepRepeatsItsRange)
{
    setChain({{a, 1, MPlayRangeListItem::kItemRepeatForever}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    expectSlices(slicesOf(engine, 3.0, 9.0),
                 {slice(3, 4, 0, kEnds, 4), slice(0, 4, 4, kStarts | kEnds, 4), slice(0, 1, 8, kStarts, 4)},
                 "repeats");
    expectSlices(slicesOf(engine, 1e6 + 1.0, 1e6 + 2.0), {slice(1, 2, 1e6, 0, 4)}, "far on");
    expectSlices(slicesOf(engine, 1e6, 1e6 + 1.0), {slice(0, 1, 1e6, kStarts, 4)}, "at a repeat's end");
}

// A chain whose items all have no repeats has no steps: treated as empty.
TEST_F(PlayOrderEngineTest, ChainOfNoRepeatsIsTreatedAsEmpty)
{
    setChain({{a, 0}, {b, 0}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->isMapping());
    expectSlices(slicesOf(engine, 3.0, 7.0), {slice(3, 7, 0, 0, 0)}, "plain");
    EXPECT_DOUBLE_EQ(engine->toProjectTime(5.0, TTimeDomain::secondsDomain), 5.0);
    EXPECT_DOUBLE_EQ(engine->getEndTime(TTimeDomain::secondsDomain), -1.0);
    EXPECT_DOUBLE_EQ(engine->getStartTime(TTimeDomain::secondsDomain), 0.0);
    EXPECT_FALSE(engine->advance());
    TTime time(TTimeDomain::secondsDomain, 3.0);
    engine->locateTo(time);
    engine->boundaryReached();
    engine->fromProjectTime(time);
    EXPECT_DOUBLE_EQ(time.value, 3.0);
    play();
    runIdle();
    EXPECT_LE(transport->getAutoStopTime(), 0.0);
}

TEST_F(PlayOrderEngineTest, LocatingIntoNoStepMovesToTheCurrentStepsStart)
{
    setChain({{a, 1}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    TTime inB(TTimeDomain::secondsDomain, 11.0);
    engine->locateTo(inB);
    EXPECT_DOUBLE_EQ(inB.value, 11.0);
    EXPECT_EQ(engine->getCurrentStep(), 1);
    TTime between(TTimeDomain::secondsDomain, 7.0);
    engine->locateTo(between);
    EXPECT_DOUBLE_EQ(between.value, 10.0);
    EXPECT_EQ(engine->getState().anchorStep, 1);
}

// A last item that pauses after its repeats stops the transport 0.001 s
// before its end; the next idle call locates to the following step, and
// after the chain's last step to its start.
TEST_F(PlayOrderEngineTest, PauseAfterRepeatsStopsAndTheNextIdleMovesOn)
{
    MPlayRangeEvent* c = addRange(u"C", 20.0, 2.0);
    setChain({{a, 1}, {b, 1, MPlayRangeListItem::kItemPauseAfterRepeats}, {c, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    play();
    runIdle();
    const double offset = transport->getCursorTime() - transport->getPositionSeconds();
    EXPECT_NEAR(transport->getAutoStopTime(), offset + 6.0 - 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(engine->getEndTime(TTimeDomain::secondsDomain), 0.0 + 6.0 - 0.001);

    runUntil(7.0);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    EXPECT_NEAR(transport->getPositionSeconds(), 12.0 - 0.001, 0.021);
    runIdle();
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 20.0);
    EXPECT_EQ(engine->getCurrentStep(), 2);

    // The chain's last item pausing: the next start is at the chain's start.
    setChain({{a, 1}, {b, 1, MPlayRangeListItem::kItemPauseAfterRepeats}});
    engine->jumpToStep(1, true);
    tick();
    play();
    runIdle();
    runUntil(transport->getAutoStopTime() + 0.1);
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kStopped);
    runIdle();
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 0.0);
    EXPECT_EQ(engine->getCurrentStep(), 0);
}

TEST_F(PlayOrderEngineTest, RepeatForeverAheadOrTheCycleScheduleNoStop)
{
    setChain({{a, 1}, {b, 1, MPlayRangeListItem::kItemRepeatForever}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    play();
    runIdle();
    EXPECT_LE(transport->getAutoStopTime(), 0.0);
    EXPECT_DOUBLE_EQ(engine->getEndTime(TTimeDomain::secondsDomain), -1.0);

    transport->stop();
    tick();
    runIdle();
    setChain({{a, 1}, {b, 1}});
    transport->setLocators(seconds(0.0), seconds(2.0));
    transport->setCycleOn(true);
    engine->jumpToStep(0, true);
    tick();
    play();
    runIdle();
    engine->reset(false);
    EXPECT_LE(transport->getAutoStopTime(), 0.0);
    EXPECT_DOUBLE_EQ(engine->getEndTime(TTimeDomain::secondsDomain), -1.0);
}

// Start pressed while a Repeat Forever step plays leaves it at the next
// switch point of the jump grid, clamped to the range's end.
TEST_F(PlayOrderEngineTest, LeavingARepeatForeverStepWaitsForTheSwitchPoint)
{
    setChain({{a, 1, MPlayRangeListItem::kItemRepeatForever}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    struct GridCase
    {
        int32 grid;
        double after; // the switch point after the position; -1: the range's end
    };
    const GridCase grids[] = {{TPlayOrderEngine::kGridNone, 0.0}, {TPlayOrderEngine::kGridEnd, -1.0}};
    for (const GridCase& g : grids)
    {
        playPastOneRepeat(engine);
        const double position = transport->getPositionSeconds();
        ASSERT_LT(position, 4.0);
        const double switchPoint = g.after < 0.0 ? 4.0 : position + transport->getStartLatency();

        engine->jumpGrid = g.grid;
        ASSERT_TRUE(engine->advance());
        const TPlayOrderEngine::State state = engine->getState();
        EXPECT_EQ(state.pendingStep, 1) << g.grid;
        EXPECT_NEAR(state.transitionEnd, switchPoint, 1e-6) << g.grid;
        const double cursor = transport->getCursorTime();
        const std::vector<TProjectSlice> ahead = slicesOf(engine, cursor, cursor + 5.0);
        ASSERT_GE(ahead.size(), 2u) << g.grid;
        EXPECT_NEAR(ahead[0].projectStart, position, 1e-6) << g.grid;
        EXPECT_NEAR(ahead[0].projectEnd, switchPoint, 1e-6) << g.grid;
        EXPECT_DOUBLE_EQ(ahead[1].projectStart, 10.0) << g.grid;

        // The tick reaches the switch point: the pending step is taken.
        runUntil(cursor + (switchPoint - position) + 0.1);
        EXPECT_EQ(engine->getCurrentStep(), 1) << g.grid;
        EXPECT_EQ(engine->getPendingStep(), -1) << g.grid;
        EXPECT_GE(transport->getPositionSeconds(), 10.0) << g.grid;
    }
    // Outside chain mode nothing is left.
    engine->cueEvent(0, true);
    EXPECT_FALSE(engine->advance());
}

// Leaving a Repeat Forever step waits for the grid's switch point; without
// a signature track there is no grid, and the jump is a plain one at once.
TEST_F(PlayOrderEngineTest, WithoutASignatureTrackLeavingTakesPlaceAtOnce)
{
    setChain({{a, 1, MPlayRangeListItem::kItemRepeatForever}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    Veltraxon::ISignatureTrack* signature = transport->getSignatureTrack();
    ASSERT_NE(signature, nullptr);
    struct JumpCase
    {
        const char* label;
        bool withSignature;
    };
    for (const JumpCase& c : {JumpCase{"grid", true}, JumpCase{"no signature track", false}})
    {
        playPastOneRepeat(engine);
        ASSERT_LT(transport->getPositionSeconds(), 4.0) << c.label;
        // Without the host's default tracks a null track stays null.
        TDefaultTracks::setAvailable(c.withSignature);
        transport->setSignatureTrack(c.withSignature ? signature : nullptr);
        if (Veltraxon::ISignatureTrack* now = transport->getSignatureTrack())
        {
            EXPECT_TRUE(c.withSignature) << "a signature track remains";
            now->release();
        }
        engine->jumpGrid = TPlayOrderEngine::kGridEnd;
        ASSERT_TRUE(engine->advance()) << c.label;
        const TPlayOrderEngine::State state = engine->getState();
        if (c.withSignature)
        {
            EXPECT_EQ(state.pendingStep, 1) << c.label;
            EXPECT_EQ(state.currentStep, 0) << c.label;
            EXPECT_NEAR(state.transitionEnd, 4.0, 1e-9) << c.label;
        }
        else
        {
            EXPECT_EQ(state.pendingStep, -1) << c.label;
            EXPECT_EQ(state.currentStep, 1) << c.label;
            tick(0.02);
            EXPECT_GE(transport->getPositionSeconds(), 10.0) << c.label;
            EXPECT_LT(transport->getPositionSeconds(), 11.0) << c.label;
        }
        TDefaultTracks::setAvailable(true);
        transport->setSignatureTrack(signature);
    }
    signature->release();
}

// "4 Bars" at bar index 5 counted from the step's start: bar 8; without an
// origin four bars on, not rounded. 120 beats a minute in 4/4: a bar is 2 s.
TEST_F(PlayOrderEngineTest, FourBarGridRoundsDownFromTheStepsStart)
{
    a->setStart(4.0);
    a->setLength(60.0);
    setChain({{a, 1}});
    track->enableEngine(true);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->jumpGrid = TPlayOrderEngine::kGrid4Bars;
    play();
    double time = 4.0 + 10.5;
    ASSERT_TRUE(engine->computeSwitchPoint(time, false));
    EXPECT_NEAR(time, 4.0 + 22.0 - 4.0, 1e-9) << "no origin: bar 7 + 4"; // 14.5 s is bar 7 from 0

    engine->jumpToStep(0, true);
    runIdle();
    tick();
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    EXPECT_DOUBLE_EQ(engine->getStartTime(TTimeDomain::secondsDomain), 4.0);
    time = 4.0 + 10.5;
    ASSERT_TRUE(engine->computeSwitchPoint(time, false));
    EXPECT_NEAR(time, 4.0 + 16.0, 1e-9);
    time = 4.0 + 59.0;
    ASSERT_TRUE(engine->computeSwitchPoint(time, true));
    EXPECT_NEAR(time, 64.0, 1e-9) << "clamped to the range's end";

    transport->stop();
    tick();
    time = 1.0;
    EXPECT_FALSE(engine->computeSwitchPoint(time, false)) << "not playing";
}

// A transport stop in range mode goes back to chain mode, and the next idle
// call jumps to the current step again.
TEST_F(PlayOrderEngineTest, StopInRangeModeReturnsToChainModeAtTheNextIdle)
{
    setChain({{a, 1}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    engine->cueEvent(1, true);
    tick();
    EXPECT_EQ(engine->getMode(), TPlayOrderEngine::kModeRange);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 10.0);
    // The cued range loops.
    play();
    runIdle();
    const double cursor = transport->getCursorTime();
    const std::vector<TProjectSlice> loop = slicesOf(engine, cursor, cursor + 5.0);
    ASSERT_GE(loop.size(), 3u);
    EXPECT_DOUBLE_EQ(loop[1].projectStart, 10.0);
    EXPECT_DOUBLE_EQ(loop[1].projectEnd, 12.0);

    transport->stop();
    tick();
    runIdle();
    runIdle();
    tick();
    EXPECT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    EXPECT_EQ(engine->getCurrentStep(), 0);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 0.0);
}
