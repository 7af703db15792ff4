// Warp tabs from hit points (existing and new scales, detection first, the
// 50-frame rule, one undo step) and unstretching (factors, lengths and
// offsets, linear and musical clips, the disabled case).

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "tessel/tests/audio/editing/audioedittesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <vector>

// Sends "Create Warp Tabs from Hitpoints" and "Unstretch Audio" by name to the audio edit methods
// and checks the clip's warp scale, the event's timing and the undo history. Tests prepare a clip
// with hit points from addHit() or with a scale from giveScale(), select events on it, call run()
// and compare the tab positions. Several tests clear the history before a second part, so that a
// later undo speaks for that part alone.
class WarpTabEdits : public AudioEditTesting::TrackEditTest
{
protected:
    void addHit(PAudioClip* clip, int32 frame)
    {
        MAudioClipAccessor writer(clip, MAccessor::kWrite, nullptr);
        EXPECT_TRUE(writer.insert(new MHitPointEvent(frame, 0.9f, 0)));
    }
    // Each pair is a source frame and its warped position. The latter is in frames for the linear
    // clips here, but in ticks for the musical one.
    static void giveScale(PAudioClip* clip, std::initializer_list<std::pair<double, double>> tabs)
    {
        auto* scale = new PAudioWarpScale(clip);
        for (const auto& [position, warped] : tabs)
            scale->addTab(position, warped);
        clip->setObjectAttribute(scale, "Warpscale");
    }
    // A missing scale and a scale without tabs both give an empty list, so tests for a removed
    // scale ask getWarpScale() instead.
    static std::vector<double> tabPositions(PAudioClip* clip)
    {
        std::vector<double> out;
        if (PAudioWarpScale* scale = clip->getAudioWarpScale())
            for (int32 i = 0; i < scale->getTabCount(); ++i)
                out.push_back(scale->getTab(i)->position);
        return out;
    }
    int32 run(const char* name, bool checkOnly = false)
    {
        auto* action = new GAction("Audio Realtime Processing", name);
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
};

TEST_F(WarpTabEdits, AnExistingScaleGetsTabsOnlyAwayFromItsTabsAsOneUndoStep)
{
    PAudioClip* clip = clickClip("existing.qraw", 44100, {});
    giveScale(clip, {{0.0, 0.0}, {10000.0, 12000.0}, {44100.0, 44100.0}});
    addHit(clip, 0);     // no tab at 0
    addHit(clip, 10030); // 30 frames after a tab
    addHit(clip, 27050);
    addHit(clip, 27070); // 20 frames after the one just placed
    unit.selected = {placeEvent(track, clip, 0.0, 1.0)};
    EXPECT_EQ(run("Create Warp Tabs from Hitpoints", true), 1);
    // Check mode answers 1 but must leave the three tabs alone.
    EXPECT_EQ(tabPositions(clip).size(), 3u);
    EXPECT_EQ(run("Create Warp Tabs from Hitpoints"), 1);
    // Of the four hit points only 27050 gets a tab: 0 is already taken, 10030 is 30 frames from
    // the tab at 10000, and 27070 is 20 frames from the tab just added. New tabs therefore count
    // for the distance rule too.
    const std::vector<double> expected = {0.0, 10000.0, 27050.0, 44100.0};
    EXPECT_EQ(tabPositions(clip), expected);
    // On the line between its neighbours: the audio plays where it did.
    PAudioWarpScale* scale = clip->getAudioWarpScale();
    // Worked out: 17050 * 32100 / 34100 = 16050, so the tab's warped position is 28050.
    EXPECT_NEAR(scale->getTab(2)->warped, 12000.0 + (27050.0 - 10000.0) * (44100.0 - 12000.0) / 34100.0,
                1e-6);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(tabPositions(clip).size(), 3u);
    EXPECT_FALSE(history->undo());
}

TEST_F(WarpTabEdits, AClipWithoutScaleGetsOneWithEdgeAndHitTabsThatOneUndoRemoves)
{
    PAudioClip* clip = clickClip("new.qraw", 44100, {});
    addHit(clip, 11025);
    addHit(clip, 33075);
    // Two events of the clip: it is handled once.
    unit.selected = {placeEvent(track, clip, 0.0, 0.5), placeEvent(track, clip, 2.0, 0.5, 0.5)};
    EXPECT_EQ(run("Create Warp Tabs from Hitpoints"), 1);
    // The tabs at 0 and 44100 are the clip's edges, added along with the two hit points.
    const std::vector<double> expected = {0.0, 11025.0, 33075.0, 44100.0};
    EXPECT_EQ(tabPositions(clip), expected);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(clip->getWarpScale(), nullptr);
}

TEST_F(WarpTabEdits, AClipWithoutHitPointsIsDetectedFirstAtTheDefaultThreshold)
{
    // The clip has clicks in its audio but no hit points, which is what makes the command run the
    // detection.
    PAudioClip* clip = clickClip("detect.qraw", 44100, {11025, 33075});
    clip->setHitpointThreshold(5.0); // outside 0..1: 0.4
    unit.selected = {placeEvent(track, clip, 0.0, 1.0)};
    EXPECT_EQ(run("Create Warp Tabs from Hitpoints"), 1);
    const std::vector<double> tabs = tabPositions(clip);
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs.front(), 0.0);
    // Detection may miss the click by up to 300 frames, about 7 ms at 44.1 kHz, while the edge
    // tabs must be exact.
    EXPECT_NEAR(tabs[1], 11025.0, 300.0);
    EXPECT_NEAR(tabs[2], 33075.0, 300.0);
    EXPECT_EQ(tabs.back(), 44100.0);

    // Nothing to detect: the operation fails and leaves no scale.
    history->clear();
    PAudioClip* silent = clickClip("silent.qraw", 44100, {});
    unit.selected = {placeEvent(track, silent, 2.0, 1.0)};
    EXPECT_EQ(run("Create Warp Tabs from Hitpoints"), -1);
    EXPECT_EQ(silent->getWarpScale(), nullptr);
    EXPECT_FALSE(history->undo());
}

TEST_F(WarpTabEdits, UnstretchingGivesTheFactorBackAndScalesLengthAndOffset)
{
    // Five seconds of audio are just enough for the event, which starts 1 s into the clip and
    // lasts 4 s.
    PAudioClip* clip = clickClip("stretched.qraw", 44100 * 5, {});
    MAudioEvent* event = placeEvent(track, clip, 3.0, 4.0, 1.0);
    event->setStretchFactor(2.0);
    unit.selected = {event};
    EXPECT_EQ(run("Unstretch Audio", true), 1);
    EXPECT_EQ(run("Unstretch Audio"), 1);
    EXPECT_EQ(event->getStretchFactor(), 1.0);
    // Length and offset are divided by the factor 2, giving 4 / 2 = 2 s and 1 / 2 = 0.5 s. The
    // start stays at 3 s.
    EXPECT_NEAR(context->getEventLength(event), 2.0, 1e-9);
    EXPECT_NEAR(context->getEventOffset(event), 0.5, 1e-9);
    EXPECT_NEAR(context->getEventStart(event), 3.0, 1e-9);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(event->getStretchFactor(), 2.0);
    EXPECT_NEAR(context->getEventLength(event), 4.0, 1e-9);

    // Factor 1 on a clip without a scale: nothing to do.
    unit.selected = {placeEvent(track, clickClip("plain.qraw", 44100, {}), 8.0, 1.0)};
    // Check mode answers -1 when there is nothing to unstretch, while the real run below still
    // returns 1, so the two answers must not be taken as equal.
    EXPECT_EQ(run("Unstretch Audio", true), -1);
    history->clear();
    EXPECT_EQ(run("Unstretch Audio"), 1) << "done, with nothing changed";
    EXPECT_FALSE(history->undo());
}

TEST_F(WarpTabEdits, UnstretchingRemovesALinearScaleAndThinsAMusicalOne)
{
    PAudioClip* linear = clickClip("linear.qraw", 44100, {});
    giveScale(linear, {{0.0, 0.0}, {20000.0, 25000.0}, {44100.0, 44100.0}});
    unit.selected = {placeEvent(track, linear, 0.0, 1.0)};
    EXPECT_EQ(run("Unstretch Audio", true), 1);
    EXPECT_EQ(run("Unstretch Audio"), 1);
    EXPECT_EQ(linear->getWarpScale(), nullptr);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(tabPositions(linear).size(), 3u);

    PAudioClip* musical = clickClip("musical.qraw", 44100, {});
    TTimeDomain tempoSync;
    tempoSync.setMusical(root->getTempoTrack(), root->getSignatureTrack());
    musical->setDomain(tempoSync);
    // Without a musical domain the clip would take the linear path above, and the scale would be
    // removed instead of thinned.
    ASSERT_TRUE(musical->isMusical());
    // At 120 BPM and 480 ticks to the quarter note, 44100 frames last 1 s, or 960 ticks. The inner
    // tabs lie off the straight line: 10000 frames would be about 218 ticks, not 200.
    giveScale(musical, {{0.0, 0.0}, {10000.0, 200.0}, {20000.0, 400.0}, {30000.0, 600.0}, {44100.0, 960.0}});
    unit.selected = {placeEvent(track, musical, 2.0, 1.0)};
    history->clear();
    EXPECT_EQ(run("Unstretch Audio"), 1);
    // Only the edge tabs remain, which keep the clip's length in ticks while the audio between
    // them runs evenly.
    const std::vector<double> kept = {0.0, 44100.0};
    EXPECT_EQ(tabPositions(musical), kept);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(tabPositions(musical).size(), 5u);
}
