// Range edits of automation lanes keep the curve continuous at the borders;
// the spike clean-up and the reduction remove what adds nothing.

#include "model/automation/mautomationeditmethods.h"

#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/transfer/mtransfertrack.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ModelTesting;

namespace
{

// Serves both as input for a lane and as what is read back from it. end marks an end point and is
// false unless given.
struct EditPoint
{
    double time;
    float value;
    bool end = false;
};

// One lane in seconds under a root, with its points and a context over them.
struct EditLane
{
    explicit EditLane(const std::vector<EditPoint>& points, int32 kind = MAutomationTrackEvent::kContinuous)
        : root(new TestRoot), lane(new MAutomationTrackEvent(nullptr, 7)), rootContext(root)
    {
        lane->setValueKind(kind);
        for (const EditPoint& p : points)
            Tree::insert(lane->getPointList(), new MParamEvent(p.time, p.value, p.end));
        context = new MContext(rootContext, lane);
    }
    // Gives the references back in dependent order: the context over the lane first, then the
    // lane, then the root.
    ~EditLane()
    {
        context->releaseRef();
        lane->releaseRef();
        root->releaseRef();
    }
    // The destructor releases raw pointers, so a copied lane would release the same objects twice.
    EditLane(const EditLane&) = delete;
    EditLane& operator=(const EditLane&) = delete;

    MAutomationTrackEditMethods& methods() const { return MAutomationTrackEditMethods::getInstance(); }
    // Runs an edit through a preparer and performs it; the edit's answer.
    template <class Edit>
    bool run(Edit edit)
    {
        // An edit only puts commands into the preparer; the lane changes in performNow(). Points
        // read after run() therefore show the result, while the returned value is the answer given
        // while preparing.
        MCommandPreparer preparer(root, nullptr, false);
        const bool done = edit(&preparer);
        preparer.performNow();
        return done;
    }
    std::vector<EditPoint> points() const
    {
        std::vector<EditPoint> out;
        MDataNode* list = lane->getPointList();
        for (int32 i = 0; i < list->count(); ++i)
        {
            // The cast holds because these tests put nothing but MParamEvent objects into the
            // point list.
            auto* p = static_cast<MParamEvent*>(list->eventAt(i));
            out.push_back({p->getStart(), p->getParamValue(), p->isEndPoint()});
        }
        return out;
    }
    // Compares with a tolerance because edited times come from floating-point sums and need not
    // match a literal exactly.
    bool hasPointNear(double time, double tolerance = 1e-9) const
    {
        for (const EditPoint& p : points())
            if (std::fabs(p.time - time) <= tolerance) return true;
        return false;
    }

    TestRoot* root;
    MAutomationTrackEvent* lane;
    MContext rootContext;
    MContext* context;
};

std::vector<double> editTimesOf(const std::vector<EditPoint>& points)
{
    std::vector<double> out;
    for (const EditPoint& p : points)
        out.push_back(p.time);
    return out;
}

// A plain function so that its address can be handed to setVirginTerritoryTest().
bool editVirginOn()
{
    return true;
}

TEST(MAutomationEditMethods, InsertingTimeOnAToggleLaneOnlyMovesPoints)
{
    for (const int32 kind : {MAutomationTrackEvent::kToggle, MAutomationTrackEvent::kContinuous})
    {
        SCOPED_TRACE(kind);
        EditLane lane({{1.0, 0.0f}, {3.0, 1.0f}}, kind);
        // The range is one second long, so the point at 3.0 moves to 4.0 on either kind of lane.
        // The continuous lane also gets points at 2.0 and 3.0, the borders of the inserted second.
        const MTimeRangePair range(2.0, 3.0, lane.context);
        EXPECT_TRUE(lane.run(
            [&](MCommandPreparer* preparer)
            { return lane.methods().insertTime(preparer, lane.context, range, false, false, nullptr, 0); }));
        // A ramp holds its value across the inserted time.
        const std::vector<double> expected = kind == MAutomationTrackEvent::kToggle
                                                 ? std::vector<double>{1.0, 4.0}
                                                 : std::vector<double>{1.0, 2.0, 3.0, 4.0};
        EXPECT_EQ(editTimesOf(lane.points()), expected);
    }
}

TEST(MAutomationEditMethods, ADeleteEndingOnAPointMovesItJustAfterTheCut)
{
    EditLane lane({{1.0, 0.2f}, {3.0, 0.6f}, {5.0, 0.8f}});
    EXPECT_TRUE(lane.run(
        [&](MCommandPreparer* preparer)
        { return lane.methods().deleteTime(preparer, lane.context, 2.0, 1.0, false, false, nullptr, 0); }));
    // The cut takes out 2.0 to 3.0, which would put the point at 3.0 exactly on 2.0. It lands
    // 0.001 later instead, while the point at 5.0 moves by the full second to 4.0.
    EXPECT_TRUE(lane.hasPointNear(2.001, 1e-9));
    EXPECT_FALSE(lane.hasPointNear(3.0));
    EXPECT_TRUE(lane.hasPointNear(4.0));
}

// The border point 0.001 after a point at the start is only added when a
// point after the start was cut or moved onto the cut.
TEST(MAutomationEditMethods, ADeleteFromAPointAddsABorderOnlyWhenPointsFollowIt)
{
    // In the second case the point at 2.5 goes and 4.0 moves to 3.0. The border value is that of
    // the old curve at the end of the cut: from 0.9 at 2.5 to 0.3 at 4.0, time 3.0 lies a third of
    // the way, so 0.9 - 0.2 = 0.7.
    const struct
    {
        const char* what;
        std::vector<EditPoint> points;
        std::vector<EditPoint> left;
    } cases[] = {
        {"nothing after the point at the start", {{1.0, 0.2f}, {2.0, 0.6f}}, {{1.0, 0.2f}, {2.0, 0.6f}}},
        {"a point inside and one beyond the end",
         {{1.0, 0.2f}, {2.0, 0.6f}, {2.5, 0.9f}, {4.0, 0.3f}},
         {{1.0, 0.2f}, {2.0, 0.6f}, {2.001, 0.7f}, {3.0, 0.3f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditLane lane(c.points);
        EXPECT_TRUE(lane.run(
            [&](MCommandPreparer* preparer) {
                return lane.methods().deleteTime(preparer, lane.context, 2.0, 1.0, false, false, nullptr, 0);
            }));
        const std::vector<EditPoint> points = lane.points();
        // Stops the test on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(points.size(), c.left.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR(points[i].time, c.left[i].time, 1e-9) << i;
            EXPECT_NEAR(points[i].value, c.left[i].value, 1e-6) << i;
        }
    }
}

TEST(MAutomationEditMethods, ACutBetweenRampPointsLeavesTwoJunctions)
{
    EditLane lane({{0.0, 0.0f}, {10.0, 1.0f}});
    EXPECT_TRUE(lane.run(
        [&](MCommandPreparer* preparer)
        { return lane.methods().deleteTime(preparer, lane.context, 4.0, 2.0, false, false, nullptr, 0); }));
    const std::vector<EditPoint> points = lane.points();
    ASSERT_EQ(points.size(), 4u);
    // The ramp stands at 0.4 where the cut begins and at 0.6 where it ends. These values are set
    // 0.01 before and after the cut at 4.0, so the jump takes 0.02 seconds instead of being
    // smeared along the whole ramp.
    EXPECT_NEAR(points[1].time, 3.99, 1e-9);
    EXPECT_NEAR(points[1].value, 0.4f, 1e-6);
    EXPECT_NEAR(points[2].time, 4.01, 1e-9);
    EXPECT_NEAR(points[2].value, 0.6f, 1e-6);
    EXPECT_NEAR(points[2].time - points[1].time, 0.02, 1e-9);
    // The last point only moves back by the two seconds removed, from 10.0 to 8.0.
    EXPECT_EQ(points[3].time, 8.0);
}

TEST(MAutomationEditMethods, ErasingFillsAsTheModeSays)
{
    // Beyond 1e35 with fill mode 0: everything goes, also before the start.
    {
        // The point at 0.0 lies before the start of 4.0 and is still removed, which a merely long
        // range would not do.
        EditLane lane({{0.0, 0.2f}, {5.0, 0.4f}, {10.0, 0.8f}});
        EXPECT_TRUE(lane.run(
            [&](MCommandPreparer* preparer)
            { return lane.methods().eraseRange(preparer, lane.context, 4.0, 2e35, false, nullptr, 0); }));
        EXPECT_TRUE(lane.points().empty());
    }
    // Fill mode 2 keeps the end value from just after the start; 3 the start
    // value up to just before the end.
    const struct
    {
        // The lane rises by 0.06 a second from 0.2, so it stands at 0.32 at the start, 2.0, and at
        // 0.44 at the end, 4.0. Each fill point sits 0.0001 inside the range and carries the value
        // of the opposite border.
        int32 mode;
        double at;
        float value;
    } cases[] = {{2, 2.0001, 0.44f}, {3, 3.9999, 0.32f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EditLane lane({{0.0, 0.2f}, {3.0, 0.38f}, {10.0, 0.8f}});
        EXPECT_TRUE(lane.run(
            [&](MCommandPreparer* preparer)
            { return lane.methods().eraseRange(preparer, lane.context, 2.0, 2.0, false, nullptr, c.mode); }));
        EXPECT_FALSE(lane.hasPointNear(3.0));
        // Without this flag a missing fill point would pass unnoticed, because the value check
        // runs only when a point matches.
        bool found = false;
        for (const EditPoint& p : lane.points())
            if (std::fabs(p.time - c.at) < 1e-9)
            {
                found = true;
                EXPECT_NEAR(p.value, c.value, 1e-5);
            }
        EXPECT_TRUE(found);
    }
}

// A fill point that lands within the spike tolerance of a neighbour outside
// the range, with the same value, is cleaned up by the post command.
TEST(MAutomationEditMethods, AFilledEraseLeavesNoSpikeBesideANeighbourOutsideTheRange)
{
    const struct
    {
        // Mode 2 would fill at 1.0001, only 0.0006 after the neighbour at 0.9995 with the same
        // 0.8; mode 3 fills at 1.9999, 0.0006 before the one at 2.0005. In both cases the earlier
        // point stays and the later one goes.
        int32 mode;
        std::vector<EditPoint> points;
        std::vector<double> left;
    } cases[] = {
        {2, {{0.9995, 0.8f}, {1.5, 0.1f}, {2.0, 0.8f}}, {0.9995, 2.0}},
        {3, {{1.0, 0.8f}, {1.5, 0.1f}, {2.0005, 0.8f}}, {1.0, 1.9999}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EditLane lane(c.points);
        EXPECT_TRUE(lane.run(
            [&](MCommandPreparer* preparer)
            { return lane.methods().eraseRange(preparer, lane.context, 1.0, 1.0, false, nullptr, c.mode); }));
        const std::vector<double> times = editTimesOf(lane.points());
        ASSERT_EQ(times.size(), c.left.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.left[i], 1e-9) << i;
    }
}

TEST(MAutomationEditMethods, WithVirginTerritoriesAnErasedRangeBecomesAGap)
{
    // The hook is static and so shared by all lanes; the previous one is kept to be put back.
    const auto previous = MAutomationTrackEvent::setVirginTerritoryTest(&editVirginOn);
    EditLane lane({{0.0, 0.2f}, {3.0, 0.5f}, {10.0, 0.8f}});
    EXPECT_TRUE(
        lane.run([&](MCommandPreparer* preparer)
                 { return lane.methods().eraseRange(preparer, lane.context, 2.0, 2.0, false, nullptr, 0); }));
    // Restored before the assertions, because a failing ASSERT_EQ leaves the test at once and
    // would otherwise leave the hook in place for later tests.
    MAutomationTrackEvent::setVirginTerritoryTest(previous);
    const std::vector<EditPoint> points = lane.points();
    ASSERT_EQ(editTimesOf(points), (std::vector<double>{0.0, 2.0, 4.0, 10.0}));
    // The end point at 2.0 stops the curve there and it begins again at 4.0, so nothing is defined
    // between them.
    EXPECT_TRUE(points[1].end);
    // This is where a fill just before the end of the range would sit; a gap must not have one.
    EXPECT_FALSE(lane.hasPointNear(3.9999, 1e-6));
}

TEST(MAutomationEditMethods, ACopyWithoutInnerPointsHoldsTheBorderValues)
{
    EditLane lane({{0.0, 0.2f}, {10.0, 0.8f}});
    // Copies 2.0 to 4.0 from a ramp without points inside. Times in the copy count from the start
    // of the range, so the borders become 0.0 and 2.0 with the interpolated values 0.32 and 0.44.
    MTransferTrack* copy = lane.methods().createTransfer(lane.context, 2.0, 2.0, 0, 0, nullptr);
    ASSERT_NE(copy, nullptr);
    std::vector<EditPoint> copied;
    // The events of the copy form a linked list, so the walk starts at the first and follows
    // getNext() to null.
    for (auto* link = static_cast<CmIDLink*>(copy->getEvents().at(0)); link; link = link->getNext())
    {
        auto* p = static_cast<MParamEvent*>(link);
        copied.push_back({p->getStart(), p->getParamValue()});
    }
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].time, 0.0);
    EXPECT_NEAR(copied[0].value, 0.32f, 1e-6);
    EXPECT_EQ(copied[1].time, 2.0);
    EXPECT_NEAR(copied[1].value, 0.44f, 1e-6);
    // createTransfer() hands the track to the caller, who has to release it.
    copy->releaseRef();
}

TEST(MAutomationEditMethods, TheSpikeCleanUpRemovesWhatAddsNothingAtOneTime)
{
    const struct
    {
        // Values need not match exactly to count as the same: 0.5 and 0.502 do, 0.5 and 0.9 do
        // not.
        std::vector<EditPoint> points;
        std::vector<float> left;
    } cases[] = {
        // Two at one time with the same value: the second goes.
        {{{1.0, 0.5f}, {1.0, 0.502f}, {2.0, 0.7f}}, {0.5f, 0.7f}},
        // Different values: both stay (a step).
        {{{1.0, 0.5f}, {1.0, 0.9f}, {2.0, 0.7f}}, {0.5f, 0.9f, 0.7f}},
        // Three at one time: the middle one goes.
        {{{1.0, 0.1f}, {1.0, 0.5f}, {1.0, 0.9f}}, {0.1f, 0.9f}},
        // End points are never touched.
        {{{1.0, 0.5f, true}, {1.0, 0.5f}}, {0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        EditLane lane(c.points);
        // The command is built and performed directly, without a preparer, so that only the
        // clean-up acts on the points.
        auto* command = new MRemoveSpikesPostCommand(lane.lane->getPointList(), 0.001);
        command->doIt();
        std::vector<float> left;
        for (const EditPoint& p : lane.points())
            left.push_back(p.value);
        EXPECT_EQ(left, c.left);
        // Undo and redo replay the same removals.
        command->undoIt();
        // Only the number of points is compared: the first case goes from 3 to 2, back to 3 on
        // undo and to 2 again on redo.
        EXPECT_EQ(lane.points().size(), c.points.size());
        command->redoIt();
        EXPECT_EQ(lane.points().size(), c.left.size());
        command->releaseRef();
    }
}

TEST(MAutomationEditMethods, ARangeEditPostsOneCleanUpPerPointList)
{
    EditLane lane({{0.0, 0.2f}, {10.0, 0.8f}});
    MCommandPreparer preparer(lane.root, nullptr, false);
    MAutomationTrackEditMethods::postRemoveSpikes(&preparer, lane.lane->getPointList());
    // The second request for the same list must find the first one and add nothing, so an edit
    // made of several steps still cleans each list once.
    MAutomationTrackEditMethods::postRemoveSpikes(&preparer, lane.lane->getPointList());
    // Checked with an assertion because the next line reads through the pointer.
    ASSERT_NE(preparer.getPostMacro(false), nullptr);
    EXPECT_EQ(preparer.getPostMacro(false)->countCommands(), 1);
}

TEST(MAutomationEditMethods, AZeroLengthRangeChangesNothing)
{
    EditLane lane({{0.0, 0.2f}, {3.0, 0.5f}, {10.0, 0.8f}});
    auto& m = lane.methods();
    MCommandPreparer preparer(lane.root, nullptr, false);
    const MTimeRangePair empty(3.0, 3.0, lane.context);
    EXPECT_FALSE(m.insertTime(&preparer, lane.context, empty, false, false, nullptr, 0));
    EXPECT_FALSE(m.deleteTime(&preparer, lane.context, 3.0, 0.0, false, false, nullptr, 0));
    EXPECT_FALSE(m.eraseRange(&preparer, lane.context, 3.0, 0.0, false, nullptr, 0));
    // A negative length is refused just as a zero one is.
    EXPECT_FALSE(m.replaceRange(&preparer, lane.context, 3.0, -1.0, nullptr, false, nullptr));
    EXPECT_EQ(m.createTransfer(lane.context, 3.0, 0.0, 0, 0, nullptr), nullptr);
    // The false answers alone would not show that no command was left behind; the empty preparer
    // does.
    EXPECT_TRUE(preparer.isEmpty());
    // Test-only runs prepare nothing either.
    EXPECT_TRUE(m.eraseRange(&preparer, lane.context, 2.0, 2.0, true, nullptr, 0));
    // The range holds the point at 3.0, so the edit is possible and answers true, yet no command
    // may be queued for it.
    EXPECT_TRUE(preparer.isEmpty());
    EXPECT_EQ(lane.points().size(), 3u);
}

TEST(MAutomationReduction, LevelsAndTolerance)
{
    // The level is shared by all reductions, so it is saved here and put back at the end.
    const double before = AutomationReduction::getReductionLevel();
    const struct
    {
        double level;
        // The level is held to 0 to 1 and multiplied by 0.05: 0.5 gives 0.025, 2.0 counts as 1.0
        // and gives 0.05, and -1.0 counts as 0.0.
        double tolerance;
    } cases[] = {{0.0, 0.0}, {1.0, 0.05}, {2.0, 0.05}, {-1.0, 0.0}, {0.5, 0.025}};
    for (const auto& c : cases)
    {
        AutomationReduction::setReductionLevel(c.level);
        EXPECT_DOUBLE_EQ(AutomationReduction::getTolerance(), c.tolerance) << c.level;
    }
    AutomationReduction::setReductionLevel(before);
}

// Returns the times left after a reduction. reduceAutomation() only collects the removals in the
// macro; the points go when the macro is performed, so the times are read after doIt().
std::vector<double> editReduced(const std::vector<EditPoint>& points, int32 kind)
{
    EditLane lane(points, kind);
    auto* macro = new MMacroCommand;
    AutomationReduction::reduceAutomation(lane.lane, macro);
    macro->doIt();
    std::vector<double> left = editTimesOf(lane.points());
    macro->releaseRef();
    return left;
}

TEST(MAutomationReduction, TheExactReductionNeverRemovesAnEndPoint)
{
    // The middle point repeats its neighbours' value and goes; the last point repeats it too but
    // stays as the end of the lane.
    EXPECT_EQ(editReduced({{1.0, 0.5f}, {2.0, 0.5f}, {3.0, 0.5f}}, MAutomationTrackEvent::kToggle),
              (std::vector<double>{1.0, 3.0}));
    // The same values as before, but the flag on the middle point keeps it.
    EXPECT_EQ(editReduced({{1.0, 0.5f}, {2.0, 0.5f, true}, {3.0, 0.5f}}, MAutomationTrackEvent::kDiscrete),
              (std::vector<double>{1.0, 2.0, 3.0}));
    // Of two points at one time the first goes.
    EXPECT_EQ(
        editReduced({{1.0, 0.0f}, {2.0, 0.0f}, {2.0, 1.0f}, {3.0, 1.0f}}, MAutomationTrackEvent::kToggle),
        (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(MAutomationReduction, TheToleranceReductionKeepsCorners)
{
    const double before = AutomationReduction::getReductionLevel();
    // Gives a tolerance of 0.025, half of the largest one.
    AutomationReduction::setReductionLevel(0.5);
    // A straight ramp shrinks to its ends.
    std::vector<EditPoint> ramp;
    // Eleven points lie on one straight line, so all nine inner ones can go without changing the
    // curve.
    for (int32 i = 0; i <= 10; ++i)
        ramp.push_back({static_cast<double>(i), static_cast<float>(i) / 10.0f});
    EXPECT_EQ(editReduced(ramp, MAutomationTrackEvent::kContinuous), (std::vector<double>{0.0, 10.0}));
    // Flat, then sloped: the corner at 4 stays.
    std::vector<EditPoint> corner;
    for (int32 i = 0; i <= 4; ++i)
        corner.push_back({static_cast<double>(i), 0.2f});
    // Rises by 0.1 a second from the flat 0.2, reaching 0.6 at 8. A straight line from 0 to 8
    // would pass through 0.4 at time 4, which is 0.2 off and far beyond the tolerance, so the
    // corner is needed.
    for (int32 i = 5; i <= 8; ++i)
        corner.push_back({static_cast<double>(i), 0.2f + 0.1f * static_cast<float>(i - 4)});
    const std::vector<double> left = editReduced(corner, MAutomationTrackEvent::kContinuous);
    // The checks ask for the corner, both ends and fewer points than before; they leave open which
    // other points remain.
    EXPECT_NE(std::find(left.begin(), left.end(), 4.0), left.end());
    EXPECT_EQ(left.front(), 0.0);
    EXPECT_EQ(left.back(), 8.0);
    EXPECT_LT(left.size(), corner.size());
    // Lanes without a tag are left alone.
    EditLane untagged(ramp);
    untagged.lane->setTag(-1);
    // The points are the ramp that shrank to two above, so the refusal comes from the tag and not
    // from a lack of removable points.
    EXPECT_FALSE(AutomationReduction::reduceAutomation(untagged.lane, nullptr));
    AutomationReduction::setReductionLevel(before);
}

} // namespace
