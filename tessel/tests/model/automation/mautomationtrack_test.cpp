// The automation track: connecting and disconnecting with the switches, the
// idle registration, deferred releases, parameter changes and the chase, the
// touched-state scan, the curve list the engine reads, both stored forms and
// the conversion of older binary tracks.

#include "model/automation/mautomationtrack.h"

#include "automation/mautomationtracktesting.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "gui/controller/ucontroller.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mparamevent.h"
#include "model/events/mgroupevent.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtracklist.h"
#include "support/modeltesting.h"
#include "testsupport/archivetesting.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace AutomationTesting;

namespace
{

// Time in milliseconds as the tests set it. atrClock hands it to UController, so the interval of
// the idle scan can be checked without waiting.
int64 gAtrClock = 0;
int64 atrClock()
{
    return gAtrClock;
}

// Gives each test a new track without node or owner. The recorder is shared by the whole process,
// so it is reset before and after each test to keep one test's write passes out of the next.
class AtrTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAutomationRecorder::instance().reset();
        track = new MAutomationTrack(nullptr, PConnectionInfo());
    }
    void TearDown() override
    {
        // Lanes are taken off the track's list and released while the track still exists, because
        // they refer to it. The track itself goes after them.
        for (MAutomationTrackEvent* lane : lanes)
        {
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        track->resetConnection();
        track->releaseRef();
        MAutomationRecorder::instance().reset();
    }
    // The fixture keeps the reference and drops it in TearDown, so a test must not release a lane
    // it got here. The curve may be null for a lane without curve.
    MAutomationTrackEvent* lane(int32 tag, PAutomationCurve* curve)
    {
        lanes.push_back(makeLane(track, tag, curve));
        return lanes.back();
    }
    bool isIdleClient() const { return UController::instance().isIdleClient(track); }

    MAutomationTrack* track = nullptr;
    std::vector<MAutomationTrackEvent*> lanes;
};

TEST_F(AtrTrackTest, ConnectingTheConnectedNodeChangesNothing)
{
    TestDeviceNode node("Device", 3, PDeviceNode::kAutomationOwner);
    node.untagged = 2;
    const int32 before = track->getRefCount();
    ASSERT_TRUE(track->setConnectedObject(&node));
    EXPECT_EQ(track->getConnectedNode(), &node);
    // The node stores the link as an interface pointer. The cast brings the track to the same
    // type, as the address of a base can differ from that of the object.
    EXPECT_EQ(node.getAutomationLink(), static_cast<IDeviceAutomation*>(track));
    EXPECT_EQ(track->getRefCount(), before + 1) << "the node keeps the link";
    const uint32 state = track->getState();
    // State and requested generation are noted so that the second connect can be shown to have no
    // side effects: no further reference, no changed flags, no request for another curve rebuild.
    const uint32 requested = track->getCurveListObject()->getRequestedGeneration();
    EXPECT_TRUE(track->setConnectedObject(&node));
    EXPECT_EQ(track->getRefCount(), before + 1);
    EXPECT_EQ(track->getState(), state);
    EXPECT_EQ(track->getCurveListObject()->getRequestedGeneration(), requested);
    // One entry per tagged parameter, taken at the next rebuild.
    track->getCurveList();
    // getCurveList is called above for the rebuild it triggers; its result is ignored, since the
    // read switch is off and it would be null.
    EXPECT_GE(track->getCurveListObject()->getCapacity(), 3);
    EXPECT_TRUE(track->isConnected());
    EXPECT_TRUE(track->resetConnection());
    EXPECT_FALSE(track->isConnected());
    EXPECT_EQ(node.getAutomationLink(), nullptr);
    // The reference held through the node's link was the one extra reference, so the count is back
    // at its starting value.
    EXPECT_EQ(track->getRefCount(), before);
}

TEST_F(AtrTrackTest, DisconnectingKeepsTheSwitchesForTheNextNode)
{
    TestDeviceNode first("First", 1, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&first));
    // The switches are set on the node, yet the track reports them too while connected. After the
    // reset the track still has them, and the second node takes them over from it.
    first.setReadEnable(true, false);
    first.setWriteEnable(true, false);
    EXPECT_TRUE(track->isRead());
    EXPECT_TRUE(track->isWrite());
    track->resetConnection();
    EXPECT_TRUE(track->isRead()) << "kept while disconnected";
    EXPECT_TRUE(track->isWrite());
    EXPECT_FALSE(first.isReadEnabled()) << "a node without automation switches off";

    TestDeviceNode second("Second", 1, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&second));
    EXPECT_TRUE(second.isReadEnabled());
    EXPECT_TRUE(second.isWriteEnabled());
}

TEST_F(AtrTrackTest, TheNodeFlagsDecideWhoseSwitchesWin)
{
    // Each row gives the switches before the connect and the read state of track, parent and node
    // after it. In the third row the track is off and the parent on: the parent's switch wins, so
    // all three end up on.
    const struct
    {
        uint32 nodeFlags;
        uint32 parentFlags;
        bool parentLinked;
        bool trackRead, parentRead;
        bool expectTrack, expectParent, expectNode;
    } cases[] = {
        // The node holds its own switches: it takes the track's.
        {0x8, 0, false, true, false, true, false, true},
        // The owner above holds them: the track takes the owner's.
        {0, 0x8, false, true, false, false, false, false},
        {0, 0x8, false, false, true, true, true, true},
        // An owner whose automation lives on its parent and that has no
        // automation of its own takes the track's.
        {0, 0x8 | 0x4, false, true, false, true, true, true},
        // ... but with automation of its own the track takes its switches.
        {0, 0x8 | 0x4, true, true, false, false, false, false},
        // No owner anywhere: nothing changes.
        {0, 0, false, true, false, true, false, false},
    };
    int32 row = 0;
    for (const auto& item : cases)
    {
        TestDeviceNode parent("Parent", 0, item.parentFlags);
        auto* node = new TestDeviceNode("Node", 1, item.nodeFlags, &parent);
        parent.addChild(node);
        MAutomationTrack* other = item.parentLinked ? new MAutomationTrack : nullptr;
        // Gives the parent automation of its own for the rows that ask for it. This is what
        // separates the fourth row, where the parent takes the track's switch, from the fifth,
        // where the track takes the parent's.
        if (other) parent.setAutomationLink(other);
        parent.setReadEnable(item.parentRead, false);
        // A new track per row, because the connect can change the track's switch and the next row
        // must not start from that. Both switches have to be set before the connect, which
        // compares them.
        auto* fresh = new MAutomationTrack(nullptr, PConnectionInfo());
        fresh->setRead(item.trackRead);
        ASSERT_TRUE(fresh->setConnectedObject(node)) << row;
        EXPECT_EQ(fresh->isRead(), item.expectTrack) << row;
        EXPECT_EQ(parent.isReadEnabled(), item.expectParent) << row;
        EXPECT_EQ(node->isReadEnabled(), item.expectNode) << row;
        // Taken apart in reverse order while the parent is still alive: first the connection, then
        // the parent's link, then the child. The link is cleared before the track it points to is
        // released.
        fresh->resetConnection();
        fresh->releaseRef();
        if (other)
        {
            parent.setAutomationLink(nullptr);
            other->releaseRef();
        }
        parent.removeChild(node);
        node->releaseRef();
        ++row;
    }
}

TEST_F(AtrTrackTest, ReadSwitchOffGivesNoCurvesAndNoChase)
{
    TestDeviceNode node("Device", 2, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    // The end point at 1.0 lies before the chase position 5.0, so with reading on the chase would
    // set the value. The read switch is what stops it here.
    lane(100, makeCurve(100, {{1.0, 0.5, PAutomationPoint::kEndPoint}}));
    EXPECT_EQ(track->getCurveList(), nullptr);
    track->chase(5.0);
    EXPECT_EQ(node.value(0)->getValue(), 0) << "not chased";

    track->setRead(true);
    IAutomationCurveList* list = track->getCurveList();
    ASSERT_NE(list, nullptr);
    // The list counts lanes with a curve, not parameters: the node has two, but there is a lane
    // for tag 100 only.
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->getCurve(0)->getTag(), 100u);
    EXPECT_EQ(track->getCurveListObject()->getChangeCount(), 0) << "acknowledged";
    // The same pointer comes back as long as no rebuild was requested, so fetching the list
    // repeatedly is cheap.
    EXPECT_EQ(track->getCurveList(), list) << "no rebuild without a request";

    track->setRead(false);
    EXPECT_EQ(track->getCurveList(), nullptr);
    // A null answer is not enough: the list object must have dropped its curves as well, or it
    // would go on holding them while nothing is read.
    EXPECT_EQ(track->getCurveListObject()->count(), 0) << "the rebuild emptied it";
}

TEST_F(AtrTrackTest, OnlyLanesTheRecorderLetsPlayAreInTheList)
{
    TestDeviceNode node("Device", 3, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);
    lane(100, makeCurve(100, {{0.0, 0.1, PAutomationPoint::kHold}}));
    MAutomationTrackEvent* touched = lane(101, makeCurve(101, {{0.0, 0.2, PAutomationPoint::kHold}}));
    lane(102, makeCurve(102, {{0.0, 0.3, PAutomationPoint::kHold}}));
    IAutomationCurveList* list = track->getCurveList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);

    touched->setTrackFlags(MAutomationTrackEvent::kTouched, true);
    // Setting the flag does not by itself change the list the engine gets. updatePlaybackFlags
    // takes the new flag into account, and the next getCurveList leaves the lane out; the others
    // keep their order.
    track->updatePlaybackFlags();
    list = track->getCurveList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->getCurve(0)->getTag(), 100u);
    EXPECT_EQ(list->getCurve(1)->getTag(), 102u);
    // A rebuild resets what each curve reported last.
    double value = 0.0;
    // The first question gives 0, a new value. Asking again at the same position gives 1, since
    // the value was already reported. After the requested rebuild the answer is 0 again, although
    // the curve is the same.
    EXPECT_EQ(list->getCurve(0)->getValue(1.0, 1, &value), 0);
    EXPECT_EQ(list->getCurve(0)->getValue(1.0, 1, &value), 1);
    track->requestCurveRebuild();
    list = track->getCurveList();
    EXPECT_EQ(list->getCurve(0)->getValue(1.0, 1, &value), 0);
}

TEST_F(AtrTrackTest, IsAnIdleClientExactlyWhileReadingConnectedOrHoldingDeferredObjects)
{
    TestDeviceNode node("Device", 1, PDeviceNode::kAutomationOwner);
    EXPECT_FALSE(isIdleClient());
    track->setRead(true);
    EXPECT_FALSE(isIdleClient()) << "no node";
    // Reading and being connected are both needed: the read switch alone did not register the
    // track above, and switching it off unregisters it again.
    ASSERT_TRUE(track->setConnectedObject(&node));
    EXPECT_TRUE(isIdleClient());
    EXPECT_TRUE(track->getState() & MAutomationTrack::kIdleClient);
    track->setRead(false);
    EXPECT_FALSE(isIdleClient()) << "no rebuild was reading the replaced set";

    auto* held = new CmObject;
    // Two references exist now. deferRelease takes over one of them, the other plays the part of a
    // holder elsewhere, which keeps the object pending.
    held->retain();
    track->deferRelease(held);
    EXPECT_TRUE(isIdleClient()) << "deferred releases pending";
    // Losing the node does not end the registration while objects are pending, because the idle
    // pass is what releases them.
    track->resetConnection();
    EXPECT_TRUE(isIdleClient());
    // Stands in for the engine fetching its list, so that what remains pending is held up by the
    // second reference alone.
    track->getCurveList();
    track->onIdle();
    EXPECT_TRUE(isIdleClient()) << "still held elsewhere";
    EXPECT_EQ(track->countDeferred(), 1);
    held->releaseRef();
    // The track now has the last reference. The idle pass drops it and, with nothing pending and
    // reading off, also ends the registration.
    track->onIdle();
    EXPECT_EQ(track->countDeferred(), 0);
    EXPECT_FALSE(isIdleClient());
}

TEST_F(AtrTrackTest, DeferredObjectsWaitForTheEngineAndForTheirLastOtherHolder)
{
    auto* held = new CmObject;
    held->retain();
    track->deferRelease(held);
    // releaseDeferred answers whether anything is still waiting: true while the second reference
    // exists, false once the track was the last holder and could let go.
    EXPECT_TRUE(track->releaseDeferred()) << "someone else still holds it";
    held->releaseRef();
    EXPECT_FALSE(track->releaseDeferred());
    EXPECT_EQ(track->countDeferred(), 0);

    // A replaced curve waits as long as the engine's list may hold it.
    TestDeviceNode node("Device", 1, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);
    PAutomationCurve* first = makeCurve(100, {{0.0, 0.25, PAutomationPoint::kHold}});
    MAutomationTrackEvent* only = lane(100, first);
    IAutomationCurveList* list = track->getCurveList();
    ASSERT_NE(list, nullptr);
    only->setCurve(makeCurve(100, {{0.0, 0.75, PAutomationPoint::kHold}}));
    track->onIdle();
    // Reading the count is valid here because the deferred list still holds the old curve. An idle
    // pass alone must not free it, since the engine has not yet fetched a newer list.
    EXPECT_GT(first->getRefCount(), 1) << "the engine's list and the published set still hold it";
    EXPECT_GT(track->countDeferred(), 0);
    EXPECT_EQ(list->getCurve(0), static_cast<IAutomationCurve*>(first)) << "the engine's list is untouched";
    // Fetching the list again is the signal that the engine is done with the old set. From here on
    // it sees the new value 0.75, and the next idle pass can drop both the old set and the old
    // curve.
    list = track->getCurveList();
    double value = 0.0;
    EXPECT_EQ(list->getCurve(0)->getValue(0.0, 0, &value), 0);
    EXPECT_EQ(value, 0.75);
    track->onIdle();
    EXPECT_EQ(track->countDeferred(), 0) << "the old set and the old curve went";
}

TEST_F(AtrTrackTest, ParameterChangesOfTheConnectedNodeReachItThroughTheRecorder)
{
    TestDeviceNode node("Device", 2, PDeviceNode::kAutomationOwner);
    TestDeviceNode stranger("Other", 2, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    // A change from a node other than the connected one is refused with false and not passed on,
    // so the stranger has accepted nothing.
    EXPECT_FALSE(track->parameterChanged(1.0, &stranger, stranger.value(0)));
    EXPECT_TRUE(stranger.accepted.empty());
    // Nothing is written (write switch off): the recorder passes the change on.
    EXPECT_TRUE(track->parameterChanged(2.0, &node, node.value(0)));
    ASSERT_EQ(node.accepted.size(), 1u);
    EXPECT_EQ(node.accepted[0].second, 2.0);

    // The chase sets the value; the change it causes goes straight back to the node.
    track->setRead(true);
    lane(100, makeCurve(100, {{1.0, 0.5, PAutomationPoint::kRamp}, {2.0, 0.8, PAutomationPoint::kEndPoint}}));
    // The value's own time is set to 7.5, different from the chase position 3.0, to show which of
    // the two travels with the change. The node accepts it with 7.5.
    node.value(0)->time = 7.5;
    track->chase(3.0);
    // Position 3.0 lies behind the end point at 2.0, whose 0.8 becomes 80 on the parameter's
    // scale. The change comes back through parameterChanged, giving the second accepted entry
    // beside the direct call above.
    EXPECT_EQ(node.value(0)->getValue(), 80);
    ASSERT_EQ(node.accepted.size(), 2u);
    EXPECT_EQ(node.accepted[1].first, node.value(0));
    EXPECT_EQ(node.accepted[1].second, 7.5);
    // The flag holds just for the duration of the chase. If it stayed set, later changes by the
    // user would be taken for the chase's own.
    EXPECT_FALSE(track->getState() & MAutomationTrack::kChasing);
}

TEST_F(AtrTrackTest, TheChaseSetsValuesOnlyBehindEndPoints)
{
    TestDeviceNode node("Device", 3, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);
    lane(100, makeCurve(100, {{1.0, 0.5, PAutomationPoint::kRamp}, {2.0, 0.8, PAutomationPoint::kEndPoint}}));
    lane(101, makeCurve(101, {{1.0, 0.5, PAutomationPoint::kRamp}, {2.0, 0.8, PAutomationPoint::kHold}}));
    MAutomationTrackEvent* busy = lane(
        102, makeCurve(102, {{1.0, 0.5, PAutomationPoint::kHold}, {2.0, 0.3, PAutomationPoint::kEndPoint}}));
    busy->setTrackFlags(MAutomationTrackEvent::kTouched, true);
    // 1.5 lies between the points at 1.0 and 2.0, where the curve delivers a value during
    // playback, so the chase leaves the parameter alone. Behind 2.0 lane 100 gives 80, lane 101
    // nothing because it ends in a hold point, and lane 102 nothing because it is touched.
    track->chase(1.5);
    EXPECT_EQ(node.value(0)->getValue(), 0) << "value state 0: playback sets it";
    track->chase(3.0);
    EXPECT_EQ(node.value(0)->getValue(), 80);
    EXPECT_EQ(node.value(1)->getValue(), 0) << "no end points";
    EXPECT_EQ(node.value(2)->getValue(), 0) << "the recorder does not let it read";

    // A pending chase runs at the next idle pass, at the transport's position.
    node.value(0)->setValue(10);
    // Marking just sets a flag; the work waits for onIdle, which clears it again.
    track->markChasePending();
    EXPECT_TRUE(track->getState() & MAutomationTrack::kChasePending);
    track->onIdle();
    EXPECT_FALSE(track->getState() & MAutomationTrack::kChasePending);
}

TEST_F(AtrTrackTest, TheTouchedScanRunsAtMostEveryFiftyMilliseconds)
{
    // The controller is shared by all tests, so the previous clock is kept and put back at the
    // end.
    const UController::Clock previous = UController::setClock(atrClock);
    TestDeviceNode node("Device", 1, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);
    MAutomationTrackEvent* only = lane(100, makeCurve(100, {{0.0, 0.4, PAutomationPoint::kHold}}));
    gAtrClock = 100000;
    // An edit that has begun and not ended is what counts as touched. The scan at 100000 sees it
    // and flags the lane.
    node.value(0)->beginEdit();
    track->onIdle();
    EXPECT_TRUE(only->getTrackFlags() & MAutomationTrackEvent::kTouched);
    EXPECT_TRUE(node.fromAutomation.empty()) << "a touched lane is not read out";
    node.value(0)->endEdit();
    // The edit is over, but at 100049 no scan is due, so the flag stays. At 100050 exactly 50 have
    // passed, which is enough: the scan clears the flag and the lane is read out to the parameter.
    gAtrClock += 49;
    track->onIdle();
    EXPECT_TRUE(only->getTrackFlags() & MAutomationTrackEvent::kTouched) << "too soon";
    gAtrClock += 1;
    track->onIdle();
    EXPECT_FALSE(only->getTrackFlags() & MAutomationTrackEvent::kTouched);
    ASSERT_EQ(node.fromAutomation.size(), 1u) << "read out at the transport position";
    EXPECT_EQ(node.fromAutomation[0].first, 100);
    EXPECT_FLOAT_EQ(node.fromAutomation[0].second, 0.4f);
    UController::setClock(previous);
}

TEST_F(AtrTrackTest, WriteValueWritesIntoTheLaneOfTheTag)
{
    TestDeviceNode node("Device", 2, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    // Tags of the test node start at 100, so lane 101 belongs to value(1). The lane starts without
    // a curve, which makes points written later easy to tell.
    MAutomationTrackEvent* only = lane(101, nullptr);
    node.value(1)->setValue(50);
    // An end value without a pass writes nothing.
    EXPECT_TRUE(track->writeValue(4.0, node.value(1), true));
    EXPECT_FALSE(only->hasPoints());
    // A value that starts, then one that ends: one pass, its points in the lane.
    EXPECT_TRUE(track->writeValue(4.0, node.value(1), false));
    // The write state exists from the first value that is not an end value until the end value
    // arrives, and its points are in the lane after that.
    EXPECT_NE(only->getWriteState(), nullptr);
    node.value(1)->setValue(70);
    EXPECT_TRUE(track->writeValue(5.0, node.value(1), true));
    EXPECT_EQ(only->getWriteState(), nullptr);
    EXPECT_TRUE(only->hasPoints());
    EXPECT_FALSE(track->writeValue(4.0, node.value(0), false)) << "no lane and no owner to make one";
    // Taken off and listed again, so the lane is still on the track when TearDown removes it.
    track->removeTrackOfTag(only);
    track->addTrackOfTag(only);
}

TEST_F(AtrTrackTest, ALaneThatGoesWhileListedLeavesTheTrack)
{
    const int32 before = track->countTracks();
    // Made with makeLane directly, not through the fixture, which would release it again in
    // TearDown. After releaseRef the pointer is dangling, so the check uses the track's count
    // alone.
    MAutomationTrackEvent* going = makeLane(track, 7, nullptr);
    ASSERT_TRUE(track->hasTrack(going));
    ASSERT_EQ(track->countTracks(), before + 1);
    going->releaseRef();
    EXPECT_EQ(track->countTracks(), before) << "no freed lane stays listed";
}

TEST_F(AtrTrackTest, AttributesKeepTheSwitchesExceptWhileDuplicating)
{
    track->setRead(true);
    FAttributes list;
    ASSERT_TRUE(track->storeAttributes(list));
    EXPECT_EQ(list.getInt64Value("Read"), 1);
    EXPECT_EQ(list.getInt64Value("Write"), 0);
    auto* back = new MAutomationTrack;
    ASSERT_TRUE(back->restoreAttributes(list));
    EXPECT_TRUE(back->isRead());
    EXPECT_FALSE(back->isWrite());
    back->releaseRef();

    // The mode applies to the rest of the test, so both the store and the restore below run while
    // duplicating.
    ModelTesting::ArchiveModeScope duplicating(kArchiveDuplicate);
    FAttributes copy;
    ASSERT_TRUE(track->storeAttributes(copy));
    int32 read = 0;
    // getInt answers false for a missing entry, so this proves that the switches were left out,
    // which a stored 0 would not.
    EXPECT_FALSE(copy.getInt("Read", read));
    EXPECT_FALSE(copy.getInt("Write", read));
    auto* duplicate = new MAutomationTrack;
    // Restores from the first list, which does contain Read as 1. The switch stays off because
    // restoring ignores it in this mode, not because the entry is missing.
    ASSERT_TRUE(duplicate->restoreAttributes(list));
    EXPECT_FALSE(duplicate->isRead()) << "not read while duplicating";
    duplicate->releaseRef();
}

// ---------------------------------------------------------------------------
// Binary forms

std::vector<uint8> atrWrite(CmObject* object)
{
    // The inner block destroys the archive before the bytes are fetched, so whatever it still
    // writes on closing is part of the result.
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, true));
    }
    return ArchiveTesting::contentOf(stream);
}

// Returns an object the caller must release, or null when reading fails. The stream is rewound
// because writing the bytes leaves its position at the end.
CmObject* atrRead(const std::vector<uint8>& bytes)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    return reader.readObject("MTrack", true);
}

// The record of the track written now, rewritten as an older class version
// whose entries come before the switches.
std::vector<uint8> atrOlderRecord(MAutomationTrack* track, int16 version, const std::vector<int32>& tags,
                                  int32 storedCount)
{
    std::vector<uint8> bytes = atrWrite(track);
    // sizeof counts the closing zero, so the search matches the 16 letters and the zero after
    // them. A longer class name that begins with the same letters is not found by mistake.
    static const char name[] = "MAutomationTrack";
    const auto found = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_NE(found, bytes.end());
    // Index of the first byte behind the name. There follow two bytes of version, low byte first,
    // four bytes of size, and at at + 6 the data of the record.
    const size_t at = static_cast<size_t>(found - bytes.begin()) + sizeof name;
    bytes[at] = static_cast<uint8>(version);
    bytes[at + 1] = static_cast<uint8>(version >> 8);
    int32 size = 0;
    std::memcpy(&size, &bytes[at + 2], 4);
    ArchiveTesting::ByteWriter entries;
    // The count is given separately from the tags, so that a test can store one that does not
    // match the entries that follow.
    entries.i32(storedCount);
    for (int32 tag : tags)
    {
        entries.i32(tag).i32(0x3f000000); // a float, dropped
        // An entry takes 8 bytes in version 0 and 10 in version 1. Three tags therefore add 4 + 24
        // = 28 bytes or 4 + 30 = 34 bytes to the record.
        if (version == 1) entries.i16(7);
    }
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at + 6), entries.bytes.begin(),
                 entries.bytes.end());
    // The stored size must grow by what was inserted, or the reader would take the record to end
    // too early. at is an index and lies before the inserted bytes, so it is still right after the
    // vector has grown.
    size += static_cast<int32>(entries.bytes.size());
    std::memcpy(&bytes[at + 2], &size, 4);
    return bytes;
}

TEST_F(AtrTrackTest, TheBinaryFormKeepsTheSwitches)
{
    // One switch on and the other off, so that a mix-up of the two on writing or reading would
    // show.
    track->setWrite(true);
    CmObject* back = atrRead(atrWrite(track));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isA("MAutomationTrack"));
    auto* read = static_cast<MAutomationTrack*>(back);
    EXPECT_FALSE(read->isRead());
    EXPECT_TRUE(read->isWrite());
    EXPECT_FALSE(read->hasConvertedNode());
    back->releaseRef();
}

TEST_F(AtrTrackTest, OlderBinaryTracksBecomeANodeWithOneLanePerEntry)
{
    track->setRead(true);
    for (int16 version : {0, 1})
    {
        CmObject* back = atrRead(atrOlderRecord(track, version, {1025, 1026, 4000}, 3));
        ASSERT_NE(back, nullptr) << version;
        auto* read = static_cast<MAutomationTrack*>(back);
        EXPECT_TRUE(read->isRead()) << "the stored switches";
        EXPECT_FALSE(read->isWrite());
        // The node is handed over to the caller, who releases it apart from the track. A second
        // call finds nothing left and gives null.
        MAutomationNode* node = read->takeConvertedNode();
        ASSERT_NE(node, nullptr) << version;
        EXPECT_EQ(read->takeConvertedNode(), nullptr) << "once";
        EXPECT_TRUE(node->isConverted());
        // Track and node must know each other, and each lane must name this track, because the
        // lanes are played and written through it.
        EXPECT_EQ(node->getTrack(0), read);
        EXPECT_EQ(read->getOwner(), node);
        ASSERT_EQ(node->countTrackEvents(), 3) << version;
        EXPECT_EQ(node->trackEventAt(0)->getParameterTag(), 1025);
        EXPECT_EQ(node->trackEventAt(2)->getParameterTag(), 4000);
        EXPECT_EQ(node->trackEventAt(1)->getAutomationTrack(), read);
        back->releaseRef();
        node->releaseRef();
    }
}

// Writes what automation tracks of class version 1 wrote: the entries of all
// parameters before the switches.
class AtrOlderTrackWriter : public MAutomationTrack
{
    // The test below looks for a record under the name of MAutomationTrack and sets its version,
    // so this class must not write one under its own name.
    CM_DECLARE_CLASS_NO_RECORD(AtrOlderTrackWriter, MAutomationTrack)

    explicit AtrOlderTrackWriter(std::vector<int32> tags) : tags(std::move(tags)) {}
    AtrOlderTrackWriter(const AtrOlderTrackWriter& other) = default;

    // The order matters: count and entries first, then the switches written by the base class.
    // Each entry has 10 bytes, the layout that atrOlderRecord builds for version 1.
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        stream->writeInt32(static_cast<int32>(tags.size()));
        for (int32 tag : tags)
        {
            stream->writeInt32(tag);
            stream->writeFloat(0.5f);
            stream->writeInt16u(7);
        }
        return MAutomationTrack::writeBinary(archive);
    }

    std::vector<int32> tags;
};

TEST_F(AtrTrackTest, ADeviceTrackMadeFromAnAutomationTrackHoldsPlainTrackData)
{
    // The conversion of older files: the device track's data takes the
    // device over as a plain track data object. A copy of the automation
    // track's own class would make itself the device's automation link, which
    // belongs to the converted node's lanes.
    TestDeviceNode node("Device", 3, PDeviceNode::kAutomationOwner);
    ASSERT_TRUE(track->setConnectedObject(&node));
    auto* made = new MDeviceTrackEvent(track);
    MTrack* data = made->getTrack();
    ASSERT_NE(data, nullptr);
    // The exact class name is compared, since isA would also accept a derived class such as the
    // automation track.
    EXPECT_STREQ(data->className(), "MTrack");
    EXPECT_EQ(data->getTrackEvent(), made);
    // The connection moves and is not shared: the new data has the channel, the automation track
    // has none, and the device is left without an automation link.
    EXPECT_EQ(data->getChannel(), &node);
    EXPECT_EQ(track->getChannel(), nullptr) << "taken over";
    EXPECT_EQ(node.getAutomationLink(), nullptr);
    made->releaseRef();
}

TEST_F(AtrTrackTest, AGroupOfAnOlderFileGivesTheDeviceTrackTheConvertedNode)
{
    // An older group: an automation track directly in its track list, its
    // points tagged by parameter.
    auto* group = new MGroupEvent(u"Song");
    auto* points = new MListNode(u"Automation");
    for (int32 i = 0; i < 4; ++i)
    {
        // Even points get tag 1025 and odd ones 1026, so of the four points each of the two has
        // two and 1027 has none. That is the {2, 2, 0} expected at the end.
        auto* point = new MParamEvent(i * 480.0, 0.25f * static_cast<float>(i));
        point->setInt(MParamEvent::kOldTagId, i % 2 ? 1026 : 1025);
        ASSERT_TRUE(ModelTesting::Tree::insert(points, point));
    }
    auto* older = new AtrOlderTrackWriter({1025, 1026, 1027});
    older->setRead(true);
    auto* automation = new MAutomationTrackEvent(points, older);
    // The lane keeps its own references to the list and the track, so the ones from new are
    // dropped here.
    points->releaseRef();
    older->releaseRef();
    static_cast<MTrackList*>(group->getChildNode())->insertEvent(automation);
    std::vector<uint8> bytes = atrWrite(group);
    group->releaseRef();
    static const char name[] = "MAutomationTrack";
    // The stream also holds the lane's class name, which starts with the same letters. Including
    // the closing zero in the search makes sure that the track's record is the one changed.
    const auto found = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    ASSERT_NE(found, bytes.end());
    const size_t at = static_cast<size_t>(found - bytes.begin()) + sizeof name;
    // Only the version needs changing. The entries were written as part of the record by
    // AtrOlderTrackWriter, so its size is already right, unlike in atrOlderRecord.
    bytes[at] = 1; // the class version of the record
    bytes[at + 1] = 0;

    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MGroupEvent", true);
    ASSERT_NE(read, nullptr);
    MDataNode* tracks = static_cast<MGroupEvent*>(read)->getChildNode();
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->count(), 1);
    // The lane that was stored directly in the track list comes back as a device track in the same
    // place, and the converted node hangs on it.
    ASSERT_TRUE(tracks->eventAt(0)->isA("MDeviceTrackEvent"));
    MAutomationNode* node = static_cast<MTrackEvent*>(tracks->eventAt(0))->getAutomationNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isConverted());
    ASSERT_EQ(node->countTrackEvents(), 3) << "one lane per stored entry";
    const int32 expectedPoints[] = {2, 2, 0};
    for (int32 i = 0; i < 3; ++i)
    {
        MAutomationTrackEvent* lane = node->trackEventAt(i);
        // The lanes follow the order of the stored entries, also for 1027, which gets an empty
        // point list and not a null one.
        EXPECT_EQ(lane->getParameterTag(), 1025 + i);
        ASSERT_NE(lane->getPointList(), nullptr);
        EXPECT_EQ(lane->getPointList()->count(), expectedPoints[i])
            << "the tagged points spread over the lanes";
    }
    ASSERT_NE(node->getTrack(0), nullptr);
    EXPECT_TRUE(node->getTrack(0)->isRead()) << "the stored switches";
    read->releaseRef();
}

TEST_F(AtrTrackTest, AnOlderTrackWithADamagedCountStopsAtTheEndOfItsData)
{
    // Both counts go far beyond the two entries present. With 0x7fffffff, multiplying the count by
    // the 10 bytes of an entry would overflow 32 bits, so the end of the data has to stop the
    // loop.
    for (int32 count : {1000000, 0x7fffffff})
    {
        std::vector<uint8> bytes = atrOlderRecord(track, 1, {7, 8}, count);
        CmObject* back = atrRead(bytes);
        if (!back) continue; // the rest of the record was taken for entries
        auto* read = static_cast<MAutomationTrack*>(back);
        MAutomationNode* node = read->takeConvertedNode();
        if (node)
        {
            // Two entries are real; the bytes left in the record behind them may be taken for at
            // most one more.
            EXPECT_LE(node->countTrackEvents(), 3);
            node->releaseRef();
        }
        back->releaseRef();
    }
}

} // namespace
