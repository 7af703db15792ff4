// Hit-point operations: removing them as one undo step, thinning them
// against the clip's grid (the best per line, the upbeat disabled, the
// threshold rule), weighing them against the bars, and the marks made from a
// fresh detection or from the stored hit points.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "tessel/tests/audio/editing/audioedittesting.h"

#include <gtest/gtest.h>

#include <vector>

class HitPointOperations : public AudioEditTesting::TrackEditTest
{
protected:
    MHitPointEvent* addHit(PAudioClip* clip, double seconds, float weight)
    {
        auto* hit = new MHitPointEvent(static_cast<int32>(seconds * 44100.0), weight, 0);
        MAudioClipAccessor writer(clip, MAccessor::kWrite, nullptr);
        EXPECT_TRUE(writer.insert(hit));
        return hit;
    }
    int32 run(const char* category, const char* name, bool checkOnly = false)
    {
        auto* action = new GAction(category, name);
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    static int32 hitCount(PAudioClip* clip)
    {
        int32 count = 0;
        MAudioClipAccessor reader(clip, MAccessor::kRead, nullptr);
        while (MEvent* event = reader.next())
            if (event->isA("MHitPointEvent")) ++count;
        return count;
    }
};

TEST_F(HitPointOperations, RemovingIsDisabledWithoutHitPointsAndOneUndoStepWithThem)
{
    PAudioClip* bare = clickClip("bare.qraw", 44100, {});
    PAudioClip* hits = clickClip("hits.qraw", 44100, {});
    MAudioEvent* plain = placeEvent(track, bare, 0.0, 1.0);
    unit.selected = {plain};
    EXPECT_EQ(run("Hitpoints", "Remove Hitpoints", true), -1);

    addHit(hits, 0.2, 0.8f);
    addHit(hits, 0.6, 0.8f);
    MAudioEvent* struck = placeEvent(track, hits, 2.0, 1.0);
    unit.selected = {plain, struck};
    EXPECT_EQ(run("Hitpoints", "Remove Hitpoints", true), 1);
    EXPECT_EQ(hitCount(hits), 2) << "check mode changes nothing";
    EXPECT_EQ(run("Hitpoints", "Remove Hitpoints"), 1);
    EXPECT_EQ(hitCount(hits), 0);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(hitCount(hits), 2);
    EXPECT_FALSE(history->undo());
}

TEST_F(HitPointOperations, ThinningKeepsTheBestPerGridLineAndDisablesTheUpbeat)
{
    PAudioClip* clip = clickClip("thin.qraw", 44100 * 3, {});
    auto* grid = new PGridDefinition;
    grid->setBeats(64);
    grid->setOffset(0.25);         // the first downbeat at 0.25 s; quarter notes every 0.5 s
    clip->setGridDefinition(grid); // takes the reference
    // Taken as 0.4, not as 1.5: only the 0.3 hit point is below it.
    clip->setHitpointThreshold(1.5);

    MHitPointEvent* upbeat = addHit(clip, 0.10, 0.9f);
    MHitPointEvent* close = addHit(clip, 0.76, 0.6f); // 10 ticks off: the better score
    MHitPointEvent* loud = addHit(clip, 0.80, 0.9f);  // 48 ticks off
    MHitPointEvent* early = addHit(clip, 1.26, 0.5f);
    MHitPointEvent* strong = addHit(clip, 1.27, 0.95f); // scores higher than early
    MHitPointEvent* weak = addHit(clip, 1.80, 0.3f);
    weak->setMuted(true);

    struct Case
    {
        MHitPointEvent* hit;
        bool off;
    };
    for (int32 mode = 1; mode <= 4; ++mode)
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, mode));
        EXPECT_TRUE(upbeat->isMuted()) << "before the grid offset";
        // Below the threshold: enabled again and left alone.
        EXPECT_FALSE(weak->isMuted());
    }
    // Quarter-note lines (mode 1): one winner per line.
    ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 1));
    const Case quarters[] = {{close, false}, {loud, true}, {early, true}, {strong, false}};
    for (const Case& c : quarters)
        EXPECT_EQ(c.hit->isMuted(), c.off) << c.hit->getStart();

    // Mode 5: the bar lines weigh in; the upbeat stays disabled.
    ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 5));
    EXPECT_TRUE(upbeat->isMuted());
    MHitPointEvent* onBar = addHit(clip, 2.25, 0.5f);     // bar 2's downbeat
    MHitPointEvent* offBeat = addHit(clip, 2.3125, 0.5f); // a 1/16 note later
    ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 5));
    EXPECT_GT(onBar->getLevelOffset(), 0.0f);
    EXPECT_LT(offBeat->getLevelOffset(), onBar->getLevelOffset());

    // Mode 0 enables all, without adjustments.
    ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 0));
    for (MHitPointEvent* hit : {upbeat, close, loud, early, strong, weak, onBar, offBeat})
    {
        EXPECT_FALSE(hit->isMuted());
        EXPECT_EQ(hit->getLevelOffset(), 0.0f);
    }
    EXPECT_FALSE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 6));
    PAudioClip* gridless = clickClip("gridless.qraw", 44100, {});
    EXPECT_FALSE(MAudioEditInterpreter::thinHitPoints(&unit, gridless, 1));
}

TEST_F(HitPointOperations, ThinningScoresDistancesInQuartersOf480Ticks)
{
    // Two hit points on one quarter line: 0.5 at 10 ticks off and 0.8 at 60.
    // With the distance in quarter notes of 480 ticks the nearer one wins; in
    // units of a whole note (1920) the stronger one would.
    PAudioClip* clip = clickClip("ticks.qraw", 44100 * 2, {});
    auto* grid = new PGridDefinition;
    grid->setBeats(16);
    clip->setGridDefinition(grid); // takes the reference
    const double tick = 0.5 / 480.0;
    MHitPointEvent* nearer = addHit(clip, 0.5 + 10 * tick, 0.5f);
    MHitPointEvent* stronger = addHit(clip, 0.5 + 60 * tick, 0.8f);
    ASSERT_TRUE(MAudioEditInterpreter::thinHitPoints(&unit, clip, 1));
    EXPECT_FALSE(nearer->isMuted());
    EXPECT_TRUE(stronger->isMuted());
}

TEST_F(HitPointOperations, DetectedMarksGetEdgeMarksOnlyWhereTheAudioLeavesRoom)
{
    struct Case
    {
        const char* name;
        int64 click;
        bool firstMark;
    };
    const Case cases[] = {
        {"a hit 400 frames after the loop start", 400, false},
        {"a hit 5000 frames after the loop start", 5000, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = clickClip(std::string("detect") + std::to_string(c.click) + ".qraw", 44100,
                                     {c.click, c.click + 22050});
        MAudioEditInterpreter::HitPointMarks marks;
        ASSERT_TRUE(MAudioEditInterpreter::detectHitPointMarks(context, clip, marks));
        ASSERT_GE(marks.size(), 3u);
        EXPECT_EQ(marks.positions.size(), marks.gridPositions.size());
        EXPECT_EQ(marks.positions.size(), marks.weights.size());
        EXPECT_EQ(marks.positions.size(), marks.lengths.size());
        if (c.firstMark)
        {
            EXPECT_EQ(marks.positions.front(), 0);
            EXPECT_EQ(marks.weights.front(), 0.5);
        }
        else
            EXPECT_NEAR(marks.positions.front(), c.click, 300);
        EXPECT_EQ(marks.positions.back(), 44100) << "the loop's end";
        EXPECT_EQ(marks.weights.back(), 0.5);
    }
}

TEST_F(HitPointOperations, StoredMarksKeepTheirListsInStep)
{
    PAudioClip* clip = clickClip("stored.qraw", 44100, {});
    MAudioEditInterpreter::HitPointMarks none;
    EXPECT_FALSE(MAudioEditInterpreter::collectHitPointMarks(clip, true, none));
    addHit(clip, 0.25, 0.9f);
    addHit(clip, 0.5, 0.9f);
    addHit(clip, 0.6, 0.1f); // below the clip's threshold
    clip->setHitpointThreshold(0.5);
    MAudioEditInterpreter::HitPointMarks marks;
    EXPECT_TRUE(MAudioEditInterpreter::collectHitPointMarks(clip, true, marks));
    EXPECT_EQ(marks.size(), 0u) << "check mode makes no marks";
    ASSERT_TRUE(MAudioEditInterpreter::collectHitPointMarks(clip, false, marks));
    const std::vector<int32> positions = {0, 11025, 22050, 44100};
    EXPECT_EQ(marks.positions, positions);
    EXPECT_EQ(marks.gridPositions.size(), positions.size());
    EXPECT_EQ(marks.weights.size(), positions.size());
    EXPECT_EQ(marks.lengths.size(), positions.size());
}

TEST_F(HitPointOperations, FittingTheGridMovesLinesOntoDetectedHitsAsOneCommand)
{
    // Quarter lines every 0.5 s; the played beats come 20 ms late.
    PAudioClip* clip = clickClip("fit.qraw", 44100 * 2, {22050 + 882, 44100 + 882, 66150 + 882});
    auto* grid = new PGridDefinition;
    grid->setBeats(4);             // the clip's two seconds at 120
    clip->setGridDefinition(grid); // takes the reference
    MCommand* command = MAudioEditInterpreter::fitGridToHitPoints(clip, &unit, 2);
    ASSERT_NE(command, nullptr);
    double before = 0.0;
    ASSERT_TRUE(grid->positionToTime(1, 2, before));
    EXPECT_NEAR(before, 0.5, 1e-9) << "the command changes nothing until it runs";
    MCommand::perform(command);
    double after = 0.0;
    ASSERT_TRUE(grid->positionToTime(1, 2, after));
    EXPECT_NEAR(after, 0.52, 0.01);
    MCommand::performUndo(command);
    ASSERT_TRUE(grid->positionToTime(1, 2, after));
    EXPECT_NEAR(after, 0.5, 1e-6);
    command->releaseRef();

    PAudioClip* silent = clickClip("fitsilent.qraw", 44100, {});
    EXPECT_EQ(MAudioEditInterpreter::fitGridToHitPoints(silent, &unit, 2), nullptr) << "nothing detected";
}
