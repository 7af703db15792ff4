// Quantize audio: snap points onto the grid (and the next grid position
// when the clip would start before 0), hit points onto grid positions within
// the stretch limits, shared clips separated first, a clip's own scale
// changed through commands, and a failed detection taking everything back.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/quantize/mgridquantize.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "tessel/tests/audio/editing/audioedittesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

MGridQuantize* gAudioQuantizeGrid = nullptr;

MGridQuantize* audioQuantizeGrid()
{
    return gAudioQuantizeGrid;
}

// 120 BPM at 44.1 kHz.
constexpr double kFramesPerTick = 44100.0 * 0.5 / 480.0;
constexpr double kSecondsPerTick = 0.5 / 480.0;

} // namespace

class QuantizeAudioEdit : public AudioEditTesting::TrackEditTest
{
protected:
    void SetUp() override
    {
        TrackEditTest::SetUp();
        gAudioQuantizeGrid = new MGridQuantize;
        gAudioQuantizeGrid->setGrid(2); // quarter notes
        previousSource = MGridQuantize::setCurrentSource(&audioQuantizeGrid);
    }
    void TearDown() override
    {
        MGridQuantize::setCurrentSource(previousSource);
        gAudioQuantizeGrid->releaseRef();
        gAudioQuantizeGrid = nullptr;
        TrackEditTest::TearDown();
    }
    PAudioClip* silentClip(const std::string& name, int64 frames)
    {
        PAudioClip* clip = floatClipOf(name, std::vector<float>(static_cast<size_t>(frames), 0.0f), 1);
        place(clip);
        return clip;
    }
    static void addHitAtTick(PAudioClip* clip, double ticks)
    {
        MAudioClipAccessor writer(clip, MAccessor::kWrite, nullptr);
        EXPECT_TRUE(writer.insert(new MHitPointEvent(static_cast<int32>(ticks * kFramesPerTick), 0.9f, 0)));
    }
    int32 run(bool checkOnly = false)
    {
        auto* action = new GAction("Audio Realtime Processing", "Quantize Audio");
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    // The tabs of the clip's scale: source frames and warped ticks.
    static std::vector<std::pair<double, double>> tabsInTicks(PAudioClip* clip)
    {
        std::vector<std::pair<double, double>> out;
        if (PAudioWarpScale* scale = clip->getAudioWarpScale())
            for (int32 i = 0; i < scale->getTabCount(); ++i)
                out.emplace_back(scale->getTab(i)->position / kFramesPerTick,
                                 scale->getTab(i)->warped / kFramesPerTick);
        return out;
    }

    MGridQuantize::CurrentSource previousSource = nullptr;
};

TEST_F(QuantizeAudioEdit, ASnapPointAfterAGridLineMovesBackUnlessTheClipWouldStartBeforeZero)
{
    PAudioClip* clip = silentClip("snap.qraw", 44100 * 2);
    addHitAtTick(clip, 480.0);
    MAudioEvent* late = placeEvent(track, clip, 2.0 + 10 * kSecondsPerTick, 1.0);
    unit.selected = {late};
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(run(), 1);
    EXPECT_NEAR(context->getEventStart(late), 2.0, 1e-6) << "10 ticks back";
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(context->getEventStart(late), 2.0 + 10 * kSecondsPerTick, 1e-9);
    EXPECT_FALSE(history->undo()) << "one step";

    // The clip starts 0.2 s before its event: moving back would put it
    // before 0, so the event goes on to the next quarter note.
    PAudioClip* early = silentClip("early.qraw", 44100 * 2);
    addHitAtTick(early, 960.0);
    MAudioEvent* first = placeEvent(track, early, 10 * kSecondsPerTick, 1.0, 0.2);
    unit.selected = {first};
    EXPECT_EQ(run(), 1);
    EXPECT_NEAR(context->getEventStart(first), 0.5, 1e-6);
}

TEST_F(QuantizeAudioEdit, HitPointsMoveOntoTheGridWithinTheStretchLimits)
{
    PAudioClip* clip = silentClip("limits.qraw", 44100 * 2);
    // 40 ticks after the clip start: onto 0 it would squeeze the first
    // segment to nothing, so it stays and loses its tab.
    addHitAtTick(clip, 40.0);
    // 20 ticks late: moves onto the second quarter note.
    addHitAtTick(clip, 500.0);
    // Two hit points for the fourth quarter note: the nearer one moves.
    addHitAtTick(clip, 1410.0);
    addHitAtTick(clip, 1450.0);
    unit.selected = {placeEvent(track, clip, 1.0, 2.0)};
    EXPECT_EQ(run(), 1);
    const auto tabs = tabsInTicks(clip);
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_NEAR(tabs[1].first, 500.0, 0.05);
    EXPECT_NEAR(tabs[1].second, 480.0, 0.05);
    EXPECT_NEAR(tabs[2].first, 1450.0, 0.05);
    EXPECT_NEAR(tabs[2].second, 1440.0, 0.05);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(clip->getWarpScale(), nullptr);
}

TEST_F(QuantizeAudioEdit, AClipsOwnScaleKeepsItsObjectAndItsTabsMoveThroughCommands)
{
    PAudioClip* clip = silentClip("own.qraw", 44100 * 2);
    auto* scale = new PAudioWarpScale(clip);
    scale->addTab(0.0, 0.0);
    scale->addTab(500.0 * kFramesPerTick, 500.0 * kFramesPerTick);
    scale->addTab(88200.0, 88200.0);
    clip->setObjectAttribute(scale, "Warpscale");
    addHitAtTick(clip, 500.0);
    unit.selected = {placeEvent(track, clip, 1.0, 2.0)};
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(clip->getAudioWarpScale(), scale);
    auto tabs = tabsInTicks(clip);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_NEAR(tabs[1].second, 480.0, 0.05);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(clip->getAudioWarpScale(), scale);
    tabs = tabsInTicks(clip);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_NEAR(tabs[1].second, 500.0, 0.05);
}

TEST_F(QuantizeAudioEdit, EventsOfOneClipAtDifferentTempiGetClipsOfTheirOwnFirst)
{
    // From 8 s on the project runs at 60 BPM.
    MAccessor* writer = root->getTempoTrackEvent()->getTempoNode()->createAccessor(MAccessor::kUnlocked);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->insert(new MTempoEvent(16.0 * 480.0, 60.0f, 0)));
    writer->releaseRef();

    PAudioClip* clip = silentClip("tempi.qraw", 44100 * 2);
    addHitAtTick(clip, 480.0);
    MAudioEvent* before = placeEvent(track, clip, 2.0, 1.0);
    MAudioEvent* after = placeEvent(track, clip, 10.0, 1.0);
    unit.selected = {before, after};
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(before->getAudioClip(), clip);
    EXPECT_NE(after->getAudioClip(), clip);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(after->getAudioClip(), clip);
}

TEST_F(QuantizeAudioEdit, AFailedDetectionTakesEverythingBack)
{
    PAudioClip* struck = silentClip("struck.qraw", 44100 * 2);
    addHitAtTick(struck, 480.0);
    PAudioClip* silent = silentClip("nothing.qraw", 44100 * 2);
    MAudioEvent* moved = placeEvent(track, struck, 2.0 + 30 * kSecondsPerTick, 1.0);
    MAudioEvent* failing = placeEvent(track, silent, 6.0, 1.0);
    unit.selected = {moved, failing};
    EXPECT_EQ(run(), -1);
    EXPECT_NEAR(context->getEventStart(moved), 2.0 + 30 * kSecondsPerTick, 1e-9);
    EXPECT_EQ(struck->getWarpScale(), nullptr);
    EXPECT_FALSE(history->undo()) << "no step left behind";

    unit.selected.clear();
    EXPECT_EQ(run(true), -1) << "nothing selected";
    MGridQuantize::setCurrentSource(nullptr);
    unit.selected = {moved};
    EXPECT_EQ(run(), -1) << "no grid";
}
