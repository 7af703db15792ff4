// Gap fill behind end points, removal of automation as one undo step, and
// showing a parameter group.

#include "model/automation/mautomationtools.h"

#include "base/actions/gactionprocessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/pdevicenode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace ModelTesting;

namespace
{

// Plain copy of a lane's point, so a test can compare times and values without holding pointers
// into the point list. Because end defaults to false, {2.0, 0.5f} describes an ordinary point and
// {4.0, 0.4f, true} an end point.
struct GapPoint
{
    double time;
    float value;
    bool end = false;
};

// The lane stands alone, without a node or track around it. The caller owns it and releases it at
// the end of the test.
MAutomationTrackEvent* gapLaneWith(const std::vector<GapPoint>& points)
{
    auto* lane = new MAutomationTrackEvent(nullptr, 7);
    for (const GapPoint& p : points)
        Tree::insert(lane->getPointList(), new MParamEvent(p.time, p.value, p.end));
    return lane;
}

// Copies the points in list order, so front() and back() of the result are the first and last
// points of the lane. The unchecked cast relies on the list holding nothing but MParamEvent
// objects.
std::vector<GapPoint> gapPointsOf(MAutomationTrackEvent* lane)
{
    std::vector<GapPoint> out;
    MDataNode* list = lane->getPointList();
    for (int32 i = 0; i < list->count(); ++i)
    {
        auto* p = static_cast<MParamEvent*>(list->eventAt(i));
        out.push_back({p->getStart(), p->getParamValue(), p->isEndPoint()});
    }
    return out;
}

// Runs the fill (when there is something to do) and answers the points.
std::vector<GapPoint> gapFilled(MAutomationTrackEvent* lane, float value, int32 mode,
                                int32* commands = nullptr)
{
    // fillGaps changes no points itself: it returns a macro that takes effect in doIt. Null means
    // there was nothing to do, and is reported as 0 commands.
    MMacroCommand* macro = MAutomationTools::fillGaps(lane, value, mode);
    if (commands) *commands = macro ? macro->countCommands() : 0;
    if (macro)
    {
        macro->doIt();
        macro->releaseRef();
    }
    return gapPointsOf(lane);
}

// With no points to tidy up, the macro holds the insertion alone, hence one command. The new point
// sits at time 0 and carries the fill value.
TEST(MAutomationGapFill, ALaneWithoutPointsGetsOnePointAndNoCleanUp)
{
    MAutomationTrackEvent* lane = gapLaneWith({});
    int32 commands = 0;
    const std::vector<GapPoint> points = gapFilled(lane, 0.6f, MAutomationTools::kFillWithValue, &commands);
    EXPECT_EQ(commands, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].time, 0.0);
    EXPECT_EQ(points[0].value, 0.6f);
    lane->release();
}

TEST(MAutomationGapFill, AnEndPointAtZeroGoesAndTheLastEndPointStays)
{
    MAutomationTrackEvent* lane =
        gapLaneWith({{0.0, 0.3f, true}, {2.0, 0.5f}, {4.0, 0.4f, true}, {6.0, 0.2f}, {8.0, 0.1f, true}});
    const std::vector<GapPoint> points = gapFilled(lane, 0.7f, MAutomationTools::kFillWithValue);
    ASSERT_FALSE(points.empty());
    EXPECT_NE(points.front().time, 0.0);
    // The gap from the end point at 0 to the point at 2.0 is filled with 0.7 up to 0.001 before
    // the next point. Time 1.999 is a computed value, hence the tolerance.
    EXPECT_NEAR(points.front().time, 1.999, 1e-9);
    EXPECT_EQ(points.front().value, 0.7f);
    // The inner end point is gapFilled up to just before the next point.
    bool inner = false;
    for (const GapPoint& p : points)
    {
        if (p.time == 4.0)
        {
            // If a point is still at 4.0, it must have lost its end flag, or the curve would stop
            // there and the fill up to 5.999 would have no effect.
            EXPECT_FALSE(p.end);
        }
        if (std::fabs(p.time - 5.999) < 1e-9) inner = true;
    }
    EXPECT_TRUE(inner);
    // No point follows the one at 8.0, so it opens no gap and keeps its flag.
    EXPECT_EQ(points.back().time, 8.0);
    EXPECT_TRUE(points.back().end);
    lane->release();

    // Only a last end point: nothing to do.
    MAutomationTrackEvent* open = gapLaneWith({{1.0, 0.2f}, {3.0, 0.4f, true}});
    // The stretch before the first point at 1.0 does not count as a gap in this mode, and nothing
    // follows the end point at 3.0. The answer is null, not an empty macro.
    EXPECT_EQ(MAutomationTools::fillGaps(open, 0.5f, MAutomationTools::kFillFromEndPoint), nullptr);
    open->release();
}

TEST(MAutomationGapFill, ModeOneStartsTheGapWithTheValueOnlyWhenItDiffers)
{
    const struct
    {
        float value;
        bool pointAfterEnd;
    } cases[] = {{0.5f, false}, {0.8f, true}};
    // The end point at 2.0 has the value 0.5 and the next point is at 4.0. Filling with 0.5 needs
    // just the closing point at 3.999; filling with 0.8 also needs one at 2.001, so that the jump
    // happens right behind the old end.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        MAutomationTrackEvent* lane = gapLaneWith({{1.0, 0.2f}, {2.0, 0.5f, true}, {4.0, 0.6f}});
        bool after = false;
        bool before = false;
        for (const GapPoint& p : gapFilled(lane, c.value, MAutomationTools::kFillWithValueAfterEnd))
        {
            if (std::fabs(p.time - 2.001) < 1e-9) after = true;
            if (std::fabs(p.time - 3.999) < 1e-9)
            {
                before = true;
                EXPECT_EQ(p.value, c.value);
            }
            if (p.time == 2.0)
            {
                EXPECT_FALSE(p.end);
            }
        }
        EXPECT_EQ(after, c.pointAfterEnd);
        EXPECT_TRUE(before);
        lane->release();
    }
}

// A device node with parameters of its own, holding its own switches, so
// that the channel categories apply.
class GapGroupDevice : public PDeviceNode
{
public:
    // The parameter hides the member of the same name and has been moved from by the time the body
    // runs. The loop must therefore go through this->tags; plain tags would name the emptied
    // parameter.
    explicit GapGroupDevice(std::vector<int32> tags) : PDeviceNode("Channel"), tags(std::move(tags))
    {
        setNodeFlags(kAutomationOwner);
        for (int32 tag : this->tags)
            values[tag] = new UValue;
    }
    ~GapGroupDevice() override
    {
        for (auto& entry : values)
            entry.second->releaseRef();
    }
    int32 countParameters() override { return static_cast<int32>(tags.size()); }
    int32 getParameterTag(int32 index) override { return tags.at(static_cast<size_t>(index)); }
    // An unknown tag gives null. The pointer is lent: the device keeps the reference and drops it
    // in its destructor.
    UValue* getParameterByTag(int32 tag) override
    {
        auto it = values.find(tag);
        return it == values.end() ? nullptr : it->second;
    }

    // The vector fixes the order by index, the map finds a value by tag. Tags have to be distinct,
    // since the map has room for one value per tag.
    std::vector<int32> tags;
    std::map<int32, UValue*> values;
};

// A node under a root, on a device, with a lane per tag and a point in each.
struct GapGrouped
{
    // The device gets a copy of tags because the loop below still needs them. Each lane starts
    // with exactly one point, so a count of 0 later proves a removal and 1 proves that the lane
    // was left alone.
    explicit GapGrouped(std::vector<int32> tags) : device(new GapGroupDevice(tags))
    {
        node = new MAutomationNode(nullptr, PConnectionInfo("Channel"));
        node->setRoot(root);
        node->connectDevice(device);
        for (int32 tag : tags)
        {
            MAutomationTrackEvent* lane = node->createTrackEvent(tag, device);
            Tree::insert(lane->getPointList(), new MParamEvent(1.0, 0.5f));
        }
    }
    ~GapGrouped()
    {
        // The undo history is cleared first, while the node and lanes its commands worked on still
        // exist. The node then lets go of device and root before the references are dropped.
        root->getActionHistory()->clear();
        node->resetConnections();
        node->setRoot(nullptr);
        node->release();
        device->release();
        root->release();
    }
    // The destructor releases three raw pointers, so a copy would release them a second time.
    GapGrouped(const GapGrouped&) = delete;
    GapGrouped& operator=(const GapGrouped&) = delete;

    // The result of the lookup is used unchecked, so the tag must be one of those given to the
    // constructor.
    int32 pointsOfTag(int32 tag) const { return node->findTrackEvent(tag)->getPointList()->count(); }

    TestRoot* root = new TestRoot;
    GapGroupDevice* device;
    MAutomationNode* node;
};

TEST(MAutomationRemoval, RemovingIsOneUndoStepOrJoinsTheOuterMacro)
{
    {
        GapGrouped g({1025, 1026});
        // Without an outer macro the removal runs at once and enters the root's history as a step
        // of its own.
        MAutomationTools::removeAutomation(g.node->findTrackEvent(1025), nullptr);
        EXPECT_EQ(g.pointsOfTag(1025), 0);
        EXPECT_EQ(g.pointsOfTag(1026), 1);
        EXPECT_EQ(g.root->getActionHistory()->countUndo(), 1);
        ASSERT_TRUE(g.root->getActionHistory()->undo());
        EXPECT_EQ(g.pointsOfTag(1025), 1);
    }
    {
        GapGrouped g({1025, 1026, 1027});
        MAutomationTools::removeAutomationOfGroup(g.node, "pan", nullptr);
        // Of the three tags 1026 belongs to "pan", while 1025 does not and keeps its point.
        EXPECT_EQ(g.pointsOfTag(1026), 0);
        EXPECT_EQ(g.pointsOfTag(1025), 1);
        EXPECT_EQ(g.root->getActionHistory()->countUndo(), 1);
        // Without a group: every lane, still one step.
        MAutomationTools::removeAutomationOfGroup(g.node, nullptr, nullptr);
        EXPECT_EQ(g.pointsOfTag(1025), 0);
        EXPECT_EQ(g.pointsOfTag(1027), 0);
        EXPECT_EQ(g.root->getActionHistory()->countUndo(), 2);
    }
    {
        GapGrouped g({1025, 1026});
        auto* outer = new MMacroCommand;
        // With an outer macro the commands are merely collected: the points stay and the history
        // remains empty until someone runs the macro. Here it is released without being run.
        MAutomationTools::removeAutomationOfGroup(g.node, nullptr, outer);
        MAutomationTools::removeAutomation(g.node->findTrackEvent(1025), outer);
        EXPECT_EQ(g.root->getActionHistory()->countUndo(), 0);
        EXPECT_EQ(g.pointsOfTag(1025), 1);
        EXPECT_FALSE(outer->isEmpty());
        outer->releaseRef();
    }
}

TEST(MAutomationGroups, ShowingAGroupAgainCyclesThroughItsParameters)
{
    GapGrouped g({1025, 1026, 1032});
    auto* track = new MTrackEvent;
    std::vector<int32> shown;
    for (int32 round = 0; round < 3; ++round)
    {
        // Each round uses a new task, so the place in the cycle cannot be kept in the task. It has
        // to come from what the earlier rounds left behind in the node or track.
        MShowParameterGroupTask task("pan", false);
        task.showOn(track, g.node);
        EXPECT_EQ(g.node->countShown(false), 1);
        for (int32 i = 0; i < g.node->countTrackEvents(); ++i)
            if (g.node->trackEventAt(i)->isShown()) shown.push_back(g.node->trackEventAt(i)->getTag());
    }
    // 1025 is not part of "pan", so the cycle has two members: 1026, then 1032, then 1026 again. A
    // single lane is shown after each round.
    EXPECT_EQ(shown, (std::vector<int32>{1026, 1032, 1026}));
    EXPECT_TRUE(g.node->isExpanded());
    // Used only: the lanes of the group that have points.
    MAutomationTools::removeAutomation(g.node->findTrackEvent(1032), nullptr);
    MShowParameterGroupTask used("pan", true);
    used.showOn(track, g.node);
    // Lane 1032 has just lost its point, so with the second argument true it stays hidden, while
    // 1026 still has one.
    EXPECT_TRUE(g.node->findTrackEvent(1026)->isShown());
    EXPECT_FALSE(g.node->findTrackEvent(1032)->isShown());
    // A group nothing belongs to collapses the node.
    MShowParameterGroupTask none("sends", false);
    none.showOn(track, g.node);
    EXPECT_EQ(g.node->countShown(false), 0);
    EXPECT_FALSE(g.node->isExpanded());
    track->release();
}

} // namespace
