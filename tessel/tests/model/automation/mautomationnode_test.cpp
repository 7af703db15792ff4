// The automation node and automation track as the tracks use them: lanes that
// can be hidden, the open state of the lanes, and the shown-lane count.

#include "model/automation/mautomationnode.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

TEST(MAutomationTrackEvent, ALaneCanBeHiddenWhenShownAndNotHeld)
{
    const struct
    {
        uint32 flags;
        bool canHide;
    } cases[] = {
        {0, false},
        {MAutomationTrackEvent::kLaneShown, true},
        {MAutomationTrackEvent::kLaneShown | MAutomationTrackEvent::kLaneHideLocked, false},
        {MAutomationTrackEvent::kLaneHideLocked, false},
    };
    for (const auto& item : cases)
    {
        auto* track = new MAutomationTrackEvent;
        track->setTrackFlags(item.flags, true);
        EXPECT_EQ(track->canHide(), item.canHide) << item.flags;
        track->release();
    }
}

TEST(MAutomationTrackEvent, IsAnAutomationTrackWithoutALockValue)
{
    auto* track = new MAutomationTrackEvent;
    EXPECT_TRUE(track->isAutomationTrack());
    EXPECT_TRUE(track->getTrackFlags() & MTrackEvent::kTrackNoLockEdit);
    track->setLaneShown(true);
    EXPECT_TRUE(track->isLaneShown());
    track->setLaneShown(false);
    EXPECT_FALSE(track->isLaneShown());
    track->release();
}

TEST(MAutomationNode, OpeningTheLanesAnnouncesOnlyAChange)
{
    auto* root = new TestRoot;
    root->queues = true;
    auto* node = new MAutomationNode;
    node->setRoot(root);
    EXPECT_FALSE(node->areLanesOpen());
    EXPECT_FALSE(node->setLanesOpen(false));
    EXPECT_TRUE(root->queued.empty());
    EXPECT_TRUE(node->setLanesOpen(true));
    EXPECT_TRUE(node->areLanesOpen());
    EXPECT_EQ(root->queued, std::vector<MDataNode*>{node});
    root->queued.clear();
    EXPECT_FALSE(node->setLanesOpen(true));
    EXPECT_TRUE(root->queued.empty());
    node->setRoot(nullptr);
    node->release();
    root->release();
}

TEST(MAutomationNode, CountsTheShownLanesOfItsAutomationTracks)
{
    auto* node = new MAutomationNode;
    for (const bool shown : {true, false, true})
    {
        auto* track = new MAutomationTrackEvent;
        track->setLaneShown(shown);
        Tree::insert(node, track);
    }
    // Other tracks in the node are no lanes.
    auto* plain = new MTrackEvent;
    Tree::insert(node, plain);
    EXPECT_EQ(node->countShownLanes(), 2);
    node->release();
}

TEST(MAutomationNode, KeepsItsTracksThroughTheBinaryFormAndForgetsItsDevice)
{
    auto* node = new MAutomationNode(u"Automation");
    auto* track = new MAutomationTrackEvent(nullptr, nullptr);
    track->setLaneShown(true);
    Tree::insert(node, track);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(node, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MAutomationNode", true);
    ASSERT_NE(read, nullptr);
    auto* back = static_cast<MAutomationNode*>(read);
    EXPECT_EQ(back->getName(), u"Automation");
    ASSERT_EQ(back->count(), 1);
    EXPECT_TRUE(back->eventAt(0)->isA("MAutomationTrackEvent"));
    read->release();

    MAutomationNode copy(*node);
    EXPECT_EQ(copy.getDevice(), nullptr);
    node->release();
}

} // namespace
