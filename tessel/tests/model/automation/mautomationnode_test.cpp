// The automation node and automation track as the tracks use them: lanes that
// can be hidden, the open state of the lanes, and the shown-lane count.

#include "model/automation/mautomationnode.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mparamevent.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrack.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace ModelTesting;

namespace
{

// A lane can be hidden just when kLaneShown is set and kLaneHideLocked is not. The lock wins over
// the shown bit, as the third row shows, and a lane that is not shown gives false with or without
// the lock, since there is nothing to hide.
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

// setLanesOpen returns whether the state changed, and the node queues itself at its root for a
// change alone. A new node starts closed, so the first setLanesOpen(false) returns false and
// queues nothing.
TEST(MAutomationNode, OpeningTheLanesAnnouncesOnlyAChange)
{
    auto* root = new TestRoot;
    // With queues on, the test root keeps the announced nodes in queued, where the test can read
    // them.
    root->queues = true;
    auto* node = new MAutomationNode;
    node->setRoot(root);
    EXPECT_FALSE(node->areLanesOpen());
    EXPECT_FALSE(node->setLanesOpen(false));
    EXPECT_TRUE(root->queued.empty());
    EXPECT_TRUE(node->setLanesOpen(true));
    EXPECT_TRUE(node->areLanesOpen());
    EXPECT_EQ(root->queued, std::vector<MDataNode*>{node});
    // Emptied so that the last check sees only what the repeated setLanesOpen(true) queues, not
    // the entry of the first one.
    root->queued.clear();
    EXPECT_FALSE(node->setLanesOpen(true));
    EXPECT_TRUE(root->queued.empty());
    // The node is detached before either object is released, so it does not keep a pointer to a
    // root that goes away.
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
        // The inner scope destroys the writer before the stream is rewound, so writing is over
        // when the reader starts on the same stream.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(node, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MAutomationNode", true);
    ASSERT_NE(read, nullptr);
    // The static cast does no check at run time. It relies on the class name given to readObject
    // and on the null check before it.
    auto* back = static_cast<MAutomationNode*>(read);
    EXPECT_EQ(back->getName(), u"Automation");
    ASSERT_EQ(back->count(), 1);
    EXPECT_TRUE(back->eventAt(0)->isA("MAutomationTrackEvent"));
    read->release();

    // The copy outlives its source: node is released first and the copy is destroyed at the end of
    // the scope. A copy that borrowed children from the source would fail here.
    MAutomationNode copy(*node);
    EXPECT_EQ(copy.getDevice(), nullptr);
    node->release();
}

// A device node with a few parameters of its own.
class NodeLaneDevice : public PDeviceNode
{
public:
    // The parameter hides the member of the same name and has been moved from by the time the body
    // runs, so the loop must read this->tags; the bare name would give an emptied vector and no
    // values. The tags must differ, because a second value under one tag would replace the only
    // pointer to the first.
    NodeLaneDevice(const char8* name, std::vector<int32> tags, FNode* parent = nullptr)
        : PDeviceNode(name, nullptr, parent), tags(std::move(tags))
    {
        for (int32 tag : this->tags)
            values[tag] = new UValue;
    }
    // Gives back the one reference each value got from new in the constructor. getParameterByTag
    // hands out these pointers without adding a reference, so callers must not release them or use
    // them after the device is gone.
    ~NodeLaneDevice() override
    {
        for (auto& entry : values)
            entry.second->releaseRef();
    }
    int32 countParameters() override { return static_cast<int32>(tags.size()); }
    // at() throws for an index out of range. A negative index turns into a huge size_t in the cast
    // and so throws as well.
    int32 getParameterTag(int32 index) override { return tags.at(static_cast<size_t>(index)); }
    // An unknown tag gives null. The lookup uses find because operator[] would insert a null entry
    // for the tag, which the destructor would then call through and isAutomatable would report as
    // a parameter.
    UValue* getParameterByTag(int32 tag) override
    {
        auto it = values.find(tag);
        return it == values.end() ? nullptr : it->second;
    }
    bool isAutomatable(int32 tag) override { return values.count(tag) != 0; }
    int32 getDefaultAutomationTag() override { return defaultTag; }
    // Scripts the three answers a converted node has to handle: 11 gives 0 with the new tag 1025,
    // 13 gives -2, and other tags give -1. The new tag is -1 in the last two cases, and the
    // sub-node is this device in all three.
    int32 lookupOldTag(int32 oldTag, int32& newTag, PDeviceNode*& subNode) override
    {
        subNode = this;
        newTag = oldTag == 11 ? 1025 : -1;
        return oldTag == 11 ? 0 : (oldTag == 13 ? -2 : -1);
    }

    // A negative tag means that the device names no default; expanding a node then falls back to
    // the first parameter that has no lane.
    int32 defaultTag = -1;

    // The order matters: it is the parameter order of getParameterTag, so the first entry is what
    // an expanded node picks when nothing else decides.
    std::vector<int32> tags;
    std::map<int32, UValue*> values;
};

// A node whose first track is connected to a device with one sub-node.
struct NodeAutomated
{
    // The sub-node is tied in both directions, through the parent argument and through addChild.
    // The device goes by the same name as the node's PConnectionInfo. connectDevice comes last, so
    // that it finds the finished tree and can make a track for the sub-node too.
    NodeAutomated()
    {
        device = new NodeLaneDevice("Channel", {1025, 1026, 1027});
        sub = new NodeLaneDevice("Insert", {1, 2}, device);
        device->addChild(sub);
        node = new MAutomationNode(nullptr, PConnectionInfo("Channel"));
        node->connectDevice(device);
    }
    // The connections go first, while the device still exists, then the node, then the device. sub
    // has no release here because addChild handed it to the device.
    ~NodeAutomated()
    {
        node->resetConnections();
        node->release();
        device->release();
    }
    // A copy would hold the same raw pointers, and its destructor would release the node and the
    // device a second time.
    NodeAutomated(const NodeAutomated&) = delete;
    NodeAutomated& operator=(const NodeAutomated&) = delete;

    MAutomationNode* node;
    NodeLaneDevice* device;
    NodeLaneDevice* sub;
};

// With lastEnd, only the final point becomes an end point: for two points that is i = 1, where i +
// 1 equals the size. The points go in as given, so the callers list them by rising time. An empty
// list inserts nothing.
void nodeAddPoints(MAutomationTrackEvent* lane, const std::vector<std::pair<double, float>>& points,
                   bool lastEnd = false)
{
    for (size_t i = 0; i < points.size(); ++i)
        Tree::insert(lane->getPointList(),
                     new MParamEvent(points[i].first, points[i].second, lastEnd && i + 1 == points.size()));
}

// The stored word is a sum of bits: shown adds 0x4 and appended 0x8, while kind 0 adds 0x1, kind 2
// adds 0x2 and kind 3 adds 0x10. Kind 1 has no bit, so a shown lane of kind 3 gives 0x4 + 0x10 =
// 0x14 and a hidden lane of kind 1 gives 0.
TEST(MAutomationTrackEvent, TrackFlagsStoreTheLaneStateAndTheValueKind)
{
    const struct
    {
        bool shown;
        bool appended;
        int32 kind;
        int32 stored;
    } cases[] = {
        {false, false, 1, 0},   {true, false, 1, 0x4},   {false, true, 1, 0x8},  {false, false, 0, 0x1},
        {false, false, 2, 0x2}, {false, false, 3, 0x10}, {true, false, 3, 0x14},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        auto* lane = new MAutomationTrackEvent(nullptr, 5);
        lane->setLaneShown(c.shown);
        lane->setAppended(c.appended);
        lane->setValueKind(c.kind);
        FAttributes list;
        lane->storeAttributes(list);
        int32 stored = -1;
        // A word of 0 is left out of the list, so getInt fails for the first row. Restoring from
        // that list must still end with kind 1, a hidden lane and kLoaded set.
        EXPECT_EQ(list.getInt("TrackFlags", stored), c.stored != 0);
        if (c.stored)
        {
            EXPECT_EQ(stored, c.stored);
        }
        auto* back = new MAutomationTrackEvent;
        back->restoreAttributes(list);
        EXPECT_EQ(back->getTag(), 5);
        EXPECT_EQ(back->getKind(), c.kind);
        EXPECT_EQ(back->isShown(), c.shown && !c.appended);
        EXPECT_EQ(back->isAppended(), c.appended);
        EXPECT_TRUE(back->getTrackFlags() & MAutomationTrackEvent::kLoaded);
        back->release();
        lane->release();
    }
    // Flags without any kind bit keep the kind the lane had.
    auto* lane = new MAutomationTrackEvent(nullptr, 5);
    lane->setValueKind(MAutomationTrackEvent::kDiscrete);
    lane->applyStoredFlags(0x4);
    EXPECT_EQ(lane->getKind(), MAutomationTrackEvent::kDiscrete);
    EXPECT_TRUE(lane->isShown());
    lane->release();
}

// Five points are written and four come back. The point at 1.0005 nearly equals the one at 1.0 in
// both time and value and is merged into it, while the one at 1.0008 is just as near in time but
// has another value and stays.
TEST(MAutomationTrackEvent, ReadingMergesPointsThatLieOnTopOfEachOther)
{
    auto* lane = new MAutomationTrackEvent(nullptr, 5);
    nodeAddPoints(lane, {{1.0, 0.5f}, {1.0005, 0.500001f}, {1.0008, 0.7f}, {2.0, 0.5f}});
    auto* odd = new MParamEvent(3.0, 0.0f);
    odd->setParamValue(std::nanf(""));
    Tree::insert(lane->getPointList(), odd);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(lane, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MAutomationTrackEvent", true);
    ASSERT_NE(read, nullptr);
    auto* back = static_cast<MAutomationTrackEvent*>(read);
    EXPECT_EQ(back->getTag(), 5);
    MDataNode* points = back->getPointList();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count(), 4);
    EXPECT_EQ(points->eventAt(1)->getStart(), 1.0008);
    // Index 3 is the point at 3.0, because the merge moved the later points down by one. Its NaN
    // comes back as 1.0, so a damaged value cannot spread through the curve.
    EXPECT_EQ(static_cast<MParamEvent*>(points->eventAt(3))->getParamValue(), 1.0f);
    read->release();
    lane->release();
}

// Time 2.0 lies halfway from 1.0 to 3.0, so kind 1 gives 0.2 + 0.5 * 0.4 = 0.4, while kind 0 holds
// the 0.2 of the point before. Ahead of the first point its value counts. The end point still has
// a value at its own time 3.0 but none behind it.
TEST(MAutomationTrackEvent, TheValueAtATimeFollowsTheKindAndStopsBehindAnEndPoint)
{
    const struct
    {
        int32 kind;
        double time;
        bool has;
        float value;
    } cases[] = {
        {1, 0.5, true, 0.2f}, {1, 2.0, true, 0.4f},  {0, 2.0, true, 0.2f},
        {1, 3.0, true, 0.6f}, {1, 3.5, false, 0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        auto* lane = new MAutomationTrackEvent(nullptr, 5);
        lane->setValueKind(c.kind);
        nodeAddPoints(lane, {{1.0, 0.2f}, {3.0, 0.6f}}, true);
        // The start value lies outside the range of a parameter. At 3.5 the call returns false and
        // yet leaves 0.6 here, so the result and the value must be read separately.
        float value = -1.0f;
        EXPECT_EQ(lane->getValueAt(c.time, value), c.has);
        EXPECT_NEAR(value, c.value, 1e-6);
        lane->release();
    }
    // Behind an inner end point there is no value until the next point.
    auto* lane = new MAutomationTrackEvent(nullptr, 5);
    Tree::insert(lane->getPointList(), new MParamEvent(1.0, 0.2f, true));
    Tree::insert(lane->getPointList(), new MParamEvent(3.0, 0.6f));
    float value = 0.0f;
    EXPECT_FALSE(lane->getValueAt(2.0, value));
    EXPECT_TRUE(lane->getValueAt(1.0, value));
    lane->release();
}

// Kind 3 has no lane even when creation is asked for. Kind 0 without creation gives null while the
// node is empty; with creation it makes the lane of tag 1025, which both find methods then return.
TEST(MAutomationNode, StandardKindsFindOrCreateTheirLanes)
{
    NodeAutomated a;
    EXPECT_EQ(a.node->getStandardTrackEvent(3, true), nullptr);
    EXPECT_EQ(a.node->getStandardTrackEvent(0, false), nullptr);
    Veltraxon::IAutomationTrack* volume = a.node->getStandardTrackEvent(0, true);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(a.node->findTrackEvent(1025), a.node->findStandardTrackEvent(0, false));
    EXPECT_EQ(a.node->countTrackEvents(), 1);
    // The node answers both automation identifiers with the same side.
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(a.node->queryInterface(Veltraxon::IAutomation2::iid, &first), Veltraxon::kResultOk);
    ASSERT_EQ(a.node->queryInterface(Veltraxon::IAutomation2::baseIid, &second), Veltraxon::kResultOk);
    EXPECT_EQ(first, second);
    // Both successful queryInterface calls took a reference on the node. They are given back here,
    // and the fixture's own reference is left for its destructor.
    a.node->release();
    a.node->release();
}

// setExpanded returns whether the state changed, and an expanded node must not stay empty. The
// choice goes by rank: the hidden lane of 1026 wins although 1025 is the first parameter, then the
// default 1027, then 1025. Collapsing keeps the lane and its shown state, so the second expansion
// finds it and adds none.
TEST(MAutomationNode, ExpandingANodeThatShowsNothingShowsExactlyOneLane)
{
    // The first hidden lane, else the first parameter without a lane.
    {
        NodeAutomated a;
        MAutomationTrackEvent* pan = a.node->createTrackEvent(1026, a.device);
        ASSERT_NE(pan, nullptr);
        EXPECT_TRUE(a.node->setExpanded(true));
        EXPECT_FALSE(a.node->setExpanded(true));
        EXPECT_EQ(a.node->countShown(false), 1);
        EXPECT_TRUE(pan->isShown());
    }
    // The device's default parameter before the first one without a lane.
    {
        NodeAutomated a;
        a.device->defaultTag = 1027;
        EXPECT_TRUE(a.node->setExpanded(true));
        ASSERT_EQ(a.node->countTrackEvents(), 1);
        EXPECT_EQ(a.node->trackEventAt(0)->getTag(), 1027);
        EXPECT_TRUE(a.node->trackEventAt(0)->isShown());
    }
    {
        NodeAutomated a;
        EXPECT_TRUE(a.node->setExpanded(true));
        EXPECT_EQ(a.node->countShown(false), 1);
        ASSERT_EQ(a.node->countTrackEvents(), 1);
        EXPECT_EQ(a.node->trackEventAt(0)->getTag(), 1025);
        // Collapsing and expanding again shows nothing new.
        EXPECT_TRUE(a.node->setExpanded(false));
        EXPECT_TRUE(a.node->setExpanded(true));
        EXPECT_EQ(a.node->countTrackEvents(), 1);
    }
}

// A new track's node has no automation track: showing its lanes binds the
// node to the track's channel first (which then holds the lanes' read and
// write switches) and shows the channel's default lane;
// every change of the shown state marks the node's members changed, which
// the track lists rebuild for.
TEST(MAutomationNode, ExpandingANewTracksNodeBindsItToTheTracksDeviceAndChangesItsMembers)
{
    // The first round takes the device's default 1026. The second has no default and must fall
    // back to 1025, the first of the tags.
    for (const int32 defaultTag : {1026, -1})
    {
        auto* root = new TestRoot;
        root->queues = true;
        auto* device = new NodeLaneDevice("Channel", {1025, 1026, 1027});
        device->defaultTag = defaultTag;
        auto* data = new MTrack;
        data->setChannel(device);
        auto* events = new MListNode;
        auto* track = new MTrackEvent(events, data);
        // The track was given the list and the data in its constructor, so the creator's
        // references are dropped and both go away with the track. The same holds for the
        // automation node after setAutomationNode.
        events->releaseRef();
        data->releaseRef();
        auto* node = new MAutomationNode;
        track->setAutomationNode(node);
        node->releaseRef();
        node->setRoot(root);
        ASSERT_EQ(node->countTracks(), 0);

        EXPECT_TRUE(node->setExpanded(true));
        EXPECT_EQ(node->getTrackDevice(0), device) << defaultTag;
        ASSERT_EQ(node->countTrackEvents(), 1);
        EXPECT_EQ(node->trackEventAt(0)->getTag(), defaultTag >= 0 ? defaultTag : 1025)
            << "the default lane, else the first parameter";
        EXPECT_TRUE(node->trackEventAt(0)->isShown());
        EXPECT_TRUE(node->getFlags() & MDataNode::kChangeMembers) << "the lists hear of the new lane";
        // The channel holds the lanes' switches: its read switch reads them.
        EXPECT_TRUE(device->getNodeFlags() & PDeviceNode::kAutomationOwner);
        // The switch is flipped on the device and read on the automation track, which proves that
        // the binding made by setExpanded carries the value across in both states.
        device->getReadEnableValue()->setValue(1);
        EXPECT_TRUE(node->getTrack(0)->isRead()) << "the read switch reaches the automation track";
        device->getReadEnableValue()->setValue(0);
        EXPECT_FALSE(node->getTrack(0)->isRead());
        EXPECT_NE(std::find(root->queued.begin(), root->queued.end(), node), root->queued.end());
        // Hiding and showing the lanes again inserts nothing: the members
        // change all the same.
        for (const bool expanded : {false, true})
        {
            // Draining clears the change flags of the queued nodes. The assert below it makes sure
            // that the flag seen afterwards comes from this setExpanded and not from an earlier
            // step.
            root->drainQueue();
            ASSERT_FALSE(node->getFlags() & MDataNode::kChangeMembers);
            EXPECT_TRUE(node->setExpanded(expanded));
            EXPECT_TRUE(node->getFlags() & MDataNode::kChangeMembers) << "expanded " << expanded;
        }
        EXPECT_EQ(node->countTrackEvents(), 1);

        node->resetConnections();
        node->setRoot(nullptr);
        // The queue holds plain node pointers, so it is emptied before the track is released and
        // takes the node with it.
        root->queued.clear();
        track->release();
        device->release();
        root->release();
    }
}

TEST(MAutomationNode, SubNodesGetTracksOfTheirOwnFoundByPath)
{
    NodeAutomated a;
    // Connecting gave the node one track for the device and one for its sub-node. Lanes of tag 2
    // go to the second, and its path is just "Insert", without the name of the connected device.
    ASSERT_EQ(a.node->countTracks(), 2);
    MAutomationTrackEvent* lane = a.node->createTrackEvent(2, a.sub);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->getDeviceNode(), a.sub);
    nodeAddPoints(lane, {{1.0, 0.3f}});
    Veltraxon::String path;
    ASSERT_TRUE(lane->getPath(path));
    EXPECT_TRUE(path == "Insert");
    EXPECT_EQ(a.node->findTrackEventByPath(2, path), lane);
    // A track for a node that has one already is refused.
    EXPECT_EQ(a.node->createTrackFor(a.sub), nullptr);

    // The device goes missing: the lane keeps its points and path.
    a.node->resetConnections();
    EXPECT_EQ(lane->getDeviceNode(), nullptr);
    EXPECT_EQ(a.node->findTrackEventByPath(2, path), lane);
    EXPECT_EQ(lane->getPointList()->count(), 1);
    // A lane of a path that has none yet is made on a track of that path.
    Veltraxon::String other;
    other.assign("Other");
    // No device is connected at this point, so the path alone identifies the new track. It becomes
    // the third one, beside those of the device and of "Insert".
    MAutomationTrackEvent* made = a.node->findOrCreateTrackEventByPath(9, other);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(a.node->findTrackEventByPath(9, other), made);
    EXPECT_EQ(a.node->countTracks(), 3);
    // Connecting again finds the lane's node by its path.
    a.node->connectDevice(a.device);
    EXPECT_EQ(lane->getDeviceNode(), a.sub);
}

// Of six lanes three remain. 11 becomes 1025; 12 and 14 are unknown and empty and are dropped; 13
// is dropped although it has a point, because the device refused it with -2. 15 and 16 are unknown
// but hold points, so they stay under the placeholder tags -1 and -2, which keep them apart.
TEST(MAutomationNode, AConvertedNodeDropsEmptyUnresolvedLanesAndRenumbersTheRest)
{
    auto* device = new NodeLaneDevice("Channel", {1025});
    auto* node = new MAutomationNode(nullptr, PConnectionInfo("Channel"));
    // The flag tells connectDevice that the lanes still carry old tags. It is cleared by the
    // connection, so a later one does not translate tags that are already new.
    node->setConverted(true);
    MAutomationTrack* first = node->getTrack(0);
    // 11 resolves, 13 is refused, the others are unknown.
    const int32 oldTags[] = {11, 12, 13, 14, 15, 16};
    const bool withPoints[] = {true, false, true, false, true, true};
    for (int32 i = 0; i < 6; ++i)
    {
        auto* lane = new MAutomationTrackEvent(first, oldTags[i]);
        if (withPoints[i]) nodeAddPoints(lane, {{1.0, 0.5f}});
        Tree::insert(node, lane);
    }
    ASSERT_TRUE(node->connectDevice(device));
    EXPECT_FALSE(node->isConverted());
    ASSERT_EQ(node->countTrackEvents(), 3);
    EXPECT_EQ(node->trackEventAt(0)->getTag(), 1025);
    EXPECT_EQ(node->trackEventAt(1)->getTag(), -1);
    EXPECT_EQ(node->trackEventAt(2)->getTag(), -2);
    EXPECT_FALSE(node->connectDevice(nullptr));
    node->release();
    device->release();
}

// The points at times 0 and 2 go to the lane of tag 3 and the point at 1 to the lane of tag 4. The
// point at 3 has tag 0, which counts as no tag, so it stays in the source.
TEST(MAutomationNode, OlderPointsWithTagsSpreadOverOneLanePerTag)
{
    auto* node = new MAutomationNode(nullptr, PConnectionInfo("Channel"));
    auto* source = new MAutomationTrackEvent(nullptr, -1);
    const int64 tags[] = {3, 4, 3, 0};
    for (int32 i = 0; i < 4; ++i)
    {
        auto* point = new MParamEvent(static_cast<double>(i), 0.5f);
        point->setInt(MParamEvent::kOldTagId, tags[i]);
        Tree::insert(source->getPointList(), point);
    }
    EXPECT_TRUE(node->distributeTaggedPoints(source));
    // The new lanes carry old tags, so the node marks itself converted and the next connectDevice
    // will look them up.
    EXPECT_TRUE(node->isConverted());
    ASSERT_EQ(node->countTrackEvents(), 2);
    EXPECT_EQ(node->trackEventAt(0)->getTag(), 3);
    EXPECT_EQ(node->trackEventAt(0)->getPointList()->count(), 2);
    EXPECT_EQ(node->trackEventAt(1)->getPointList()->count(), 1);
    int64 left = 0;
    // Moving a point takes its old tag away; otherwise a later pass would treat it as not yet
    // distributed.
    EXPECT_FALSE(node->trackEventAt(0)->getPointList()->eventAt(0)->getInt(MParamEvent::kOldTagId, left));
    // The point without a tag stays where it was.
    EXPECT_EQ(source->getPointList()->count(), 1);
    source->release();
    node->release();
}

TEST(MAutomationNode, TracksAndLanesTravelThroughBothArchiveFormsAndCopies)
{
    NodeAutomated a;
    MAutomationTrackEvent* volume = a.node->createTrackEvent(1025, a.device);
    MAutomationTrackEvent* insert = a.node->createTrackEvent(2, a.sub);
    nodeAddPoints(volume, {{1.0, 0.5f}});
    nodeAddPoints(insert, {{2.0, 0.25f}});
    a.node->setExpanded(true);
    a.node->setAutomationMode(3);

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(a.node, true));
    }
    stream.rewind();
    {
        FNewArchive reader(&stream, false);
        CmObject* read = reader.readObject("MAutomationNode", true);
        ASSERT_NE(read, nullptr);
        auto* back = static_cast<MAutomationNode*>(read);
        // Expanding found two hidden lanes and showed one of them, so no third lane was made
        // before the node was written.
        ASSERT_EQ(back->countTrackEvents(), 2);
        ASSERT_EQ(back->countTracks(), 2);
        EXPECT_TRUE(back->isExpanded());
        // A lane's link to its automation track has to be rebuilt on reading: the volume lane must
        // point to the first track of the new node and the insert lane to the second, not to a
        // track of the node that was written.
        EXPECT_EQ(back->trackEventAt(0)->getAutomationTrack(), back->getTrack(0));
        EXPECT_EQ(back->trackEventAt(1)->getAutomationTrack(), back->getTrack(1));
        EXPECT_EQ(back->trackEventAt(1)->getTag(), 2);
        read->release();
    }

    MAutomationNode copy(*a.node);
    ASSERT_EQ(copy.countTracks(), 2);
    ASSERT_EQ(copy.countTrackEvents(), 2);
    EXPECT_NE(copy.getTrack(0), a.node->getTrack(0));
    EXPECT_EQ(copy.trackEventAt(0)->getAutomationTrack(), copy.getTrack(0));
    EXPECT_EQ(copy.trackEventAt(1)->getAutomationTrack(), copy.getTrack(1));
    // The state word can hold more than this bit, so the comparison masks out the rest.
    EXPECT_EQ(copy.getAutomationState() & MAutomationNode::kExpanded, MAutomationNode::kExpanded);
}

// Tag 1025 has an enabled value on the device and 4711 has none. With bit 0x40 set in the node
// flags the first lane stays usable and the second is locked; once the value is disabled, the
// first is locked as well.
TEST(MAutomationTrackEvent, ABlockingDeviceBlocksOnlyALaneWithoutAnEnabledParameter)
{
    NodeAutomated a;
    MAutomationTrackEvent* volume = a.node->createTrackEvent(1025, a.device);
    MAutomationTrackEvent* unknown = a.node->createTrackEvent(4711, a.device);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(volume->isDeviceLocked());
    a.device->setNodeFlags(a.device->getNodeFlags() | 0x40);
    EXPECT_FALSE(volume->isDeviceLocked());
    EXPECT_TRUE(unknown->isDeviceLocked());
    a.device->values[1025]->setEnabled(false);
    EXPECT_TRUE(volume->isDeviceLocked());
    a.device->setNodeFlags(a.device->getNodeFlags() & ~0x40u);
}

} // namespace
