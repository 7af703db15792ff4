// The constraint check of audio commands: after a command changed a clip's
// audio, the events that play it, its own events, its loop markers and its
// warp tabs follow within the same action.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/paudiocommand.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "cliptesting.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/markers/mmarkerevent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr double kRate = 44100.0;

class ClipConstraintTest : public ClipTesting::ClipProjectTest
{
protected:
    void SetUp() override
    {
        ClipTesting::ClipProjectTest::SetUp();
        clip = rawClip("a.qraw", std::vector<int16>(44100, 5));
        place(clip);
    }

    void TearDown() override
    {
        if (action) action->releaseRef();
        ClipTesting::ClipProjectTest::TearDown();
    }

    // Runs a replacement of `remove` frames at `start` by `insert` silent
    // frames as an action, then lets the clip check its constraints.
    void runReplace(int32 start, int32 remove, int32 insert, bool stretched = false)
    {
        auto* command = new PAudioReplaceCommand(clip, start, remove, insert, nullptr);
        action = new GAction(MCommand::kActionCategory, MCommand::kActionName);
        MCommand::attachToAction(command, action, u"Edit", nullptr);
        command->releaseRef();
        if (stretched) action->setInt("Time Stretched", 1);
        action->execute();
        FMessage message("TestConstraints");
        message.setObject("Action", action, 0);
        EXPECT_TRUE(clip->notify(message));
    }

    // The commands the check added after the audio command.
    int32 followUps() const
    {
        CmObject* held = action->getObject(MCommand::kCommandKey);
        if (!held || !held->isA("MMacroCommand")) return 0;
        return static_cast<MMacroCommand*>(held)->countCommands() - 1;
    }

    void addOwn(MEvent* event)
    {
        MAudioClipAccessor writer(clip, MAccessor::kUnlocked, nullptr);
        EXPECT_TRUE(writer.insert(event));
    }

    MMarkerEvent* marker(int32 type, double position)
    {
        auto* made = new MMarkerEvent;
        made->setID(type);
        made->setStart(position);
        addOwn(made);
        return made;
    }

    std::vector<MEvent*> own()
    {
        std::vector<MEvent*> out;
        MAudioClipAccessor reader(clip, MAccessor::kUnlocked, nullptr);
        while (MEvent* event = reader.next())
            out.push_back(event);
        return out;
    }

    PAudioClip* clip = nullptr;
    GAction* action = nullptr;
};

TEST_F(ClipConstraintTest, EventsEndingBehindARemovalShortenAndOnesInsideGo)
{
    PlayerTesting::PlayerTestTrack* track = addTrack();
    // Plays the clip from its start, past the removed frames 20000 to 21000.
    MAudioEvent* across = placeEvent(track, clip, 1.0, 1.0);
    // Starts and ends inside the removed frames.
    MAudioEvent* inside = placeEvent(track, clip, 5.0, 500 / kRate, 20100 / kRate);
    // Ends before the removal.
    MAudioEvent* before = placeEvent(track, clip, 8.0, 1000 / kRate);
    runReplace(20000, 1000, 0);
    EXPECT_EQ(followUps(), 2);
    MContext* context = MContext::createContext(track->getChildNode());
    ASSERT_NE(context, nullptr);
    EXPECT_NEAR(context->getEventLength(across), 1.0 - 1000 / kRate, 1e-9);
    EXPECT_NEAR(context->getEventLength(before), 1000 / kRate, 1e-12);
    context->releaseRef();
    EXPECT_EQ(inside->getParentNode(), nullptr);
    EXPECT_EQ(across->getParentNode(), track->getChildNode());
}

TEST_F(ClipConstraintTest, TheProjectAsksTheClipOnceItExecutedTheCommand)
{
    addOwn(new MHitPointEvent(30000, 0.5f, 100));
    // An open project gathers the nodes that changed, and asks them.
    root->markActivated();
    auto* command = new PAudioReplaceCommand(clip, 20000, 1000, 0, nullptr);
    ASSERT_TRUE(MCommand::execute(command, u"Cut", root));
    EXPECT_EQ(own().front()->getStart(), 29000.0);
    // One step takes back the audio and what followed it.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(own().front()->getStart(), 30000.0);
    EXPECT_EQ(clip->getFrameCount(), 44100);
    command->releaseRef();
}

TEST_F(ClipConstraintTest, ATimeStretchLeavesTheEventsAlone)
{
    PlayerTesting::PlayerTestTrack* track = addTrack();
    MAudioEvent* across = placeEvent(track, clip, 1.0, 1.0);
    runReplace(20000, 1000, 0, true);
    EXPECT_EQ(followUps(), 0);
    EXPECT_DOUBLE_EQ(across->getLength(), 1.0);
}

TEST_F(ClipConstraintTest, HitPointsInsideARemovalGoAndLaterOnesMove)
{
    addOwn(new MHitPointEvent(5000, 0.5f, 100));
    addOwn(new MHitPointEvent(20500, 0.5f, 100));
    addOwn(new MHitPointEvent(30000, 0.5f, 100));
    MMarkerEvent* snap = marker(PAudioClip::kSnapMarker, 20200.0);
    runReplace(20000, 1000, 0);
    std::vector<MEvent*> events = own();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->getStart(), 5000.0);
    // The snap point inside the removal moves to its start, not away.
    EXPECT_EQ(events[1], snap);
    EXPECT_EQ(snap->getStart(), 20000.0);
    EXPECT_EQ(events[2]->getStart(), 29000.0);
    EXPECT_EQ(events[2]->getLength(), 100.0);
}

TEST_F(ClipConstraintTest, ACommandThatChangesNoLengthAddsNothing)
{
    addOwn(new MHitPointEvent(100, 0.5f, 100));
    PlayerTesting::PlayerTestTrack* track = addTrack();
    placeEvent(track, clip, 1.0, 1.0);
    runReplace(50, 0, 0);
    EXPECT_EQ(followUps(), 0);
    EXPECT_FALSE(action->getObject(MCommand::kCommandKey)->isA("MMacroCommand"));
}

TEST_F(ClipConstraintTest, ARemovalOverTheWholeLoopMovesBothEndsToItsStart)
{
    ASSERT_TRUE(clip->setLoopRange(1000, 5000));
    MMarkerEvent* loopStart = marker(PAudioClip::kLoopStartMarker, 1000.0);
    MMarkerEvent* loopEnd = marker(PAudioClip::kLoopEndMarker, 5000.0);
    runReplace(500, 6000, 0);
    EXPECT_EQ(loopStart->getStart(), 500.0);
    EXPECT_EQ(loopEnd->getStart(), 500.0);
}

TEST_F(ClipConstraintTest, ARemovalInsideTheLoopMovesOnlyItsEnd)
{
    ASSERT_TRUE(clip->setLoopRange(1000, 5000));
    MMarkerEvent* loopStart = marker(PAudioClip::kLoopStartMarker, 1000.0);
    MMarkerEvent* loopEnd = marker(PAudioClip::kLoopEndMarker, 5000.0);
    runReplace(2000, 1000, 0);
    EXPECT_EQ(loopStart->getStart(), 1000.0);
    EXPECT_EQ(loopEnd->getStart(), 4000.0);
}

struct TabCase
{
    const char* name;
    std::vector<double> tabs;
    int32 remove;
    int32 insert;
    std::vector<double> after;
};

TEST_F(ClipConstraintTest, EachWarpBorderEndsWithOneTab)
{
    // The clip's removal is at 20000; musical positions are the samples / 10.
    const TabCase cases[] = {
        {"a tab inside and one at the end",
         {0, 10000, 20500, 21000, 30000, 44100},
         1000,
         0,
         {0, 10000, 20000, 29000, 43100}},
        {"no tab at either border", {0, 10000, 30000, 44100}, 1000, 0, {0, 10000, 20000, 29000, 43100}},
        {"a tab at the start", {0, 20000, 30000, 44100}, 1000, 0, {0, 20000, 29000, 43100}},
        {"shorter, not empty",
         {0, 10000, 20700, 30000, 44100},
         1000,
         400,
         {0, 10000, 20000, 20400, 29400, 43500}},
        {"longer", {0, 10000, 20700, 30000, 44100}, 1000, 1500, {0, 10000, 20000, 21500, 30500, 44600}},
    };
    for (const TabCase& item : cases)
    {
        auto* scale = new PAudioWarpScale;
        for (double position : item.tabs)
            scale->addTab(position, position / 10.0);
        clip->setObjectAttribute(scale, "Warpscale");
        if (action)
        {
            action->releaseRef();
            action = nullptr;
        }
        runReplace(20000, item.remove, item.insert);
        std::vector<double> positions;
        for (int32 i = 0; i < scale->getTabCount(); ++i)
            positions.push_back(scale->getTab(i)->position);
        EXPECT_EQ(positions, item.after) << item.name;
        // Later tabs keep their distance from the audio they mark.
        const int32 last = scale->getTabCount() - 1;
        EXPECT_DOUBLE_EQ(scale->getTab(last)->warped, 4410.0 + (item.insert - item.remove) / 10.0)
            << item.name;
        // Put the audio back for the next case.
        MCommand::performUndo(static_cast<MCommand*>(action->getObject(MCommand::kCommandKey)));
    }
}

} // namespace
