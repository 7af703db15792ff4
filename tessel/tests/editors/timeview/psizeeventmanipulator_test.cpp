// Sizing events live by their borders: what the model holds after every step
// of a scripted drag and after the release, what the one "Size" action
// carries, the live-edit mark, cancelling, "Common Position", priorities
// under "Delete Overlaps", limits, scrolling and pinning, and the feedback
// text beside the pointer.

#include "editors/timeview/psizeeventmanipulator.h"
#include "eventviewtesting.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <string>

using namespace EventViewTesting;

namespace
{

// Tolerance for live values compared with a time recomputed from a pixel column; values that are
// put back or stay untouched are mostly compared with EXPECT_DOUBLE_EQ instead.
constexpr double kSizeTestTolerance = 1e-9;
// Row 40 lies inside the rows 30 to 50 of the rectangle that sizer() hands over, so the click
// point is on the event.
constexpr int32 kSizeRow = 40;

// Each drag here is scripted first and played by track(), whose step callback reads the model
// while the edit is live. What a test reads after track() is the state after release or cancel, so
// live values have to be copied out inside the callback.
class SizeEventTest : public EventViewTest
{
protected:
    // A manipulator for one border of `event` (flag kLeft or kRight).
    std::unique_ptr<PSizeEventManipulator> sizer(ViewEvent* event, uint32 flags, bool contentsStay = true,
                                                 const URect& limit = URect())
    {
        // Both columns come from the event's times at the moment of this call, so changes to the
        // event or the scale have to be made before sizer() runs.
        const int32 left = pixelOf(event->start), right = pixelOf(event->start + event->length);
        // The click lands on the dragged border itself, so the border's expected time is the time
        // under the pointer, with no grab distance to subtract. For an event from 5 to 10 s,
        // kRight clicks at pixelOf(10.0).
        const int32 x = (flags & GSizeManipulator::kLeft) ? left : right;
        return std::make_unique<PSizeEventManipulator>(eventView(), Point(x, kSizeRow), flags,
                                                       URect(left, 30, right, 50), limit, event, contentsStay,
                                                       nullptr);
    }
    // Masks one bit, so other flags set on the root do not affect the answer.
    bool liveMark() const { return (root->getFlags() & 4) != 0; }
    // The global time at a column, as the manipulator reads it.
    double timeAt(int32 x)
    {
        // pixelOf() returns whole columns, so the time at a column need not equal the time it was
        // computed from. Expected values therefore go through this function rather than through
        // seconds added by hand.
        TTime t = seconds(0.0);
        scale()->pixelToTime(x, t);
        return t.seconds();
    }
};

// The live limit is 20 sized events, as the copy test further down reads from getLiveLimit(), so
// 21 is the smallest count that goes past it.
TEST_F(SizeEventTest, BeyondTwentyEventsOnlyTheFirstChangesLiveAndTheOneActionCarriesAll)
{
    std::vector<ViewEvent*> events;
    // Starts run 1, 3, 5 up to 41 s, each event 1 s long, so no two of them touch.
    for (int32 i = 0; i < 21; ++i)
        events.push_back(addEvent(1.0 + 2.0 * i, 1.0));
    auto size = sizer(events[0], GSizeManipulator::kRight);
    // Begins at 1 because the constructor already took events[0]; the count of 21 below includes
    // it.
    for (int32 i = 1; i < 21; ++i)
        size->addEvent(events[static_cast<size_t>(i)]);
    ASSERT_EQ(size->countSizedEvents(), 21);
    // Event 5 runs from 11 to 12 s and the main event ends at 2 s, hence a distance of 10.
    EXPECT_DOUBLE_EQ(size->getSizedEvent(5).delta, 10.0) << "border distances from the main event's end";

    const int32 x0 = pixelOf(2.0);
    std::vector<std::string> faults;
    std::vector<double> mainLengths;
    script(x0, kSizeRow, {{x0 + 30}, {x0 + 55}},
           [&](int step)
           {
               // Faults are collected as text during the drag and checked once after track(),
               // where the first one is shown.
               if (!liveMark()) faults.push_back("no live mark at step " + std::to_string(step));
               mainLengths.push_back(events[0]->length);
               for (int32 i = 1; i < 21; ++i)
                   if (events[static_cast<size_t>(i)]->length != 1.0)
                       faults.push_back("event " + std::to_string(i) + " changed at step " + std::to_string(step));
           });
    EXPECT_TRUE(size->track());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // One length per scripted step; the assertion guards the two index accesses below.
    ASSERT_EQ(mainLengths.size(), 2u);
    // The main event starts at 1 s, so its length is the border's time less 1.
    EXPECT_NEAR(mainLengths[0], timeAt(x0 + 30) - 1.0, kSizeTestTolerance);
    EXPECT_NEAR(mainLengths[1], timeAt(x0 + 55) - 1.0, kSizeTestTolerance);
    EXPECT_FALSE(liveMark()) << "cleared on release";
    // track() leaves the model as it was before the drag, the main event included. The new size
    // lives on in the manipulator until finish() sends it as an action.
    for (int32 i = 0; i < 21; ++i)
    {
        EXPECT_DOUBLE_EQ(events[static_cast<size_t>(i)]->start, 1.0 + 2.0 * i);
        EXPECT_DOUBLE_EQ(events[static_cast<size_t>(i)]->length, 1.0) << "event " << i << " back after the drag";
    }
    URect sized;
    size->getNewRect(sized);
    // The rectangle keeps the column of the last step although the event itself already has its
    // old length again.
    EXPECT_EQ(sized.right, x0 + 55);
    EXPECT_TRUE(size->finish());
    ASSERT_EQ(eventView()->actions, (std::vector<std::string>{"Edit/Size"}));
    // The main event is not counted among the additional ones: 21 sized events give 20.
    EXPECT_EQ(eventView()->additionalCounts[0], 20);
}

TEST_F(SizeEventTest, ADragThatNeverLeavesTheClickColumnChangesNothingAndSendsNoAction)
{
    ViewEvent* event = addEvent(4.0, 2.0);
    auto size = sizer(event, GSizeManipulator::kRight);
    const int32 x0 = pixelOf(6.0);
    // Both steps name the click column, so the pointer reports moves of no distance.
    script(x0, kSizeRow, {{x0}, {x0}});
    EXPECT_TRUE(size->track());
    EXPECT_DOUBLE_EQ(event->length, 2.0);
    EXPECT_FALSE(liveMark());
    // finish() still answers true when there is nothing to send; the empty action list is what
    // shows that no change was made.
    EXPECT_TRUE(size->finish());
    EXPECT_TRUE(eventView()->actions.empty());
}

TEST_F(SizeEventTest, CancellingRestoresEveryEventAndRecordsNothing)
{
    ViewEvent* a = addEvent(4.0, 2.0);
    ViewEvent* b = addEvent(10.0, 3.0);
    // The contents move with the start here, so the offset has to read 0 throughout.
    auto size = sizer(a, GSizeManipulator::kLeft, false);
    size->addEvent(b);
    const int32 x0 = pixelOf(4.0);
    bool liveBeforeCancel = false;
    double movedStart = 0.0;
    // The second step carries a function that posts the cancel while tracking is still running,
    // after the first step has already changed the model.
    script(x0, kSizeRow, {{x0 - 20}, {x0 - 25, 0, [this] { postCancel(); }}},
           [&](int step)
           {
               // Only step 0 is recorded, so the values stem from before the cancel even if the
               // callback runs again for the cancelling step.
               if (step == 0)
               {
                   liveBeforeCancel = liveMark();
                   movedStart = a->start;
               }
           });
    // False tells the cancel apart from a normal release, and finish() is not called after it.
    EXPECT_FALSE(size->track());
    EXPECT_TRUE(liveBeforeCancel);
    EXPECT_LT(movedStart, 4.0) << "the start followed the pointer before the cancel";
    EXPECT_FALSE(liveMark()) << "cleared on cancel";
    EXPECT_DOUBLE_EQ(a->start, 4.0);
    EXPECT_DOUBLE_EQ(a->length, 2.0);
    EXPECT_DOUBLE_EQ(a->offset, 0.0);
    EXPECT_DOUBLE_EQ(b->start, 10.0);
    EXPECT_DOUBLE_EQ(b->length, 3.0);
    EXPECT_TRUE(eventView()->actions.empty());
    // The view's list of actions and the undo history are separate records, so both are checked.
    EXPECT_EQ(root->history->countUndo(), 0);
}

// The start border: with the contents staying the offset follows the start;
// with them moving, only the start and the length change.
TEST_F(SizeEventTest, TheStartBorderKeepsOrMovesTheContents)
{
    struct Case
    {
        bool contentsStay;
        bool offsetChanges;
    };
    // Each pass adds a fresh event at the same place. The one from the earlier pass stays in the
    // view but is not sized, since the selection flag is not given.
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        ViewEvent* event = addEvent(20.0, 4.0);
        // A start value other than 0 shows whether the offset was kept or was reset.
        event->offset = 1.0;
        auto size = sizer(event, GSizeManipulator::kLeft, c.contentsStay);
        const int32 x0 = pixelOf(20.0);
        double start = 0.0, length = 0.0, offset = 0.0;
        script(x0, kSizeRow, {{x0 + 20}},
               [&](int)
               {
                   start = event->start;
                   length = event->length;
                   offset = event->offset;
               });
        EXPECT_TRUE(size->track());
        // The signed shift of the start; the end stays at 24 s. A shift of 2 s would give start
        // 22, length 2, and offset 3 with the contents staying or 1 with them moving.
        const double moved = timeAt(x0 + 20) - 20.0;
        EXPECT_NEAR(start, 20.0 + moved, kSizeTestTolerance) << c.contentsStay;
        EXPECT_NEAR(length, 4.0 - moved, kSizeTestTolerance) << c.contentsStay;
        EXPECT_NEAR(offset, c.offsetChanges ? 1.0 + moved : 1.0, kSizeTestTolerance) << c.contentsStay;
        // Start and offset are both back after the release, as finish() has not been called.
        EXPECT_DOUBLE_EQ(event->start, 20.0);
        EXPECT_DOUBLE_EQ(event->offset, 1.0);
    }
}

TEST_F(SizeEventTest, CommonPositionPutsEveryBorderOnOneTimeAndReleasingItRestoresTheDistances)
{
    // The key state 2 in the second step below stands for the held modifier; 0 in the third step
    // releases it.
    registerSizeModifiers();
    ViewEvent* a = addEvent(5.0, 5.0);  // ends at 10
    ViewEvent* b = addEvent(12.0, 3.0); // ends at 15
    ViewEvent* c = addEvent(16.0, 6.0); // ends at 22
    auto size = sizer(a, GSizeManipulator::kRight);
    size->addEvent(b);
    size->addEvent(c);
    // Three columns past 12 s, so the target time is none of the old ends 10, 15 and 22.
    const int32 x0 = pixelOf(10.0), x1 = pixelOf(12.0) + 3;
    std::vector<std::vector<double>> ends;
    // All three steps stay on the same column. What differs between them is the key alone, so any
    // change in the ends after the first step comes from pressing or releasing it.
    script(x0, kSizeRow, {{x1}, {x1, 2}, {x1, 0}},
           [&](int)
           {
               ends.push_back({a->start + a->length, b->start + b->length, c->start + c->length});
           });
    EXPECT_TRUE(size->track());
    ASSERT_EQ(ends.size(), 3u);
    const double t = timeAt(x1);
    // Without the key the borders keep their distances from the end of a: 15 - 10 = 5 for b and 22
    // - 10 = 12 for c. Step 2 has to give the same values as step 0, so the distances survive the
    // common position.
    for (int32 i : {0, 2})
    {
        EXPECT_NEAR(ends[static_cast<size_t>(i)][0], t, kSizeTestTolerance) << "step " << i;
        EXPECT_NEAR(ends[static_cast<size_t>(i)][1], t + 5.0, kSizeTestTolerance) << "step " << i;
        EXPECT_NEAR(ends[static_cast<size_t>(i)][2], t + 12.0, kSizeTestTolerance) << "step " << i;
    }
    // The check is on start plus length. For c, which starts at 16 s, the common time lies before
    // its start.
    for (double end : ends[1])
        EXPECT_NEAR(end, t, kSizeTestTolerance) << "held: one time for all, without a move";
    EXPECT_DOUBLE_EQ(c->length, 6.0);
}

// 120 beats a minute up to 2 s, 60 after: a quarter is 0.5 s, then 1 s.
TEST_F(SizeEventTest, AMusicalScaleKeepsTheDistancesInQuarterNotesALinearOneInSeconds)
{
    // The first tab runs at 0.5 s a quarter up to 2 s, which makes 4 quarters or 1920 ticks, so a
    // quarter is 480 ticks. The second tab's position has to agree with that sum.
    auto* tempo = new TLocalTempoTrack;
    tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
    tempo->addTab(new TTempoTab(1.0f, 2.0, 1920.0, TTempoTab::kJump));
    auto* signature = new TDefaultSignatureTrack;
    root->tempo = tempo;
    root->signature = signature;
    // Both helpers work the tempo map out by hand: 960 ticks a second before the jump, 480 after
    // it. They meet at 2 s and 1920 ticks, and 2.5 s gives 2160 ticks.
    auto ticksOf = [](double s) { return s < 2.0 ? s * 960.0 : 1920.0 + (s - 2.0) * 480.0; };
    auto secondsOf = [](double ticks) { return ticks < 1920.0 ? ticks / 960.0 : 2.0 + (ticks - 1920.0) / 480.0; };
    struct Case
    {
        const char* name;
        bool musical;
    };
    for (const Case& c : {Case{"linear", false}, Case{"musical", true}})
    {
        scale()->setTracks(tempo, signature);
        scale()->setDisplayFormat(c.musical ? TTimeDomain::kMusical : TTimeDomain::kSeconds);
        // Stops the test if the format did not take effect, since the musical case would otherwise
        // run on a linear scale.
        ASSERT_EQ(scale()->getDomain().isMusical(), c.musical);
        ViewEvent* a = addEvent(0.5, 0.5); // ends at 1.0 s
        ViewEvent* b = addEvent(1.0, 0.5); // ends at 1.5 s, a quarter later
        auto size = sizer(a, GSizeManipulator::kRight);
        size->addEvent(b);
        const int32 x0 = pixelOf(1.0);
        double aEnd = 0.0, bEnd = 0.0;
        // The drag carries the end of a across the tempo jump while b starts out only a quarter
        // behind it.
        script(x0, kSizeRow, {{pixelOf(2.5)}},
               [&](int)
               {
                   aEnd = a->start + a->length;
                   bEnd = b->start + b->length;
               });
        EXPECT_TRUE(size->track()) << c.name;
        // The two rules differ only when the quarter after a's end reaches past the jump. With a's
        // end at 1.5 s or earlier, both would put b's end 0.5 s later and the test would prove
        // nothing.
        ASSERT_GT(aEnd, 2.0) << c.name;
        // With a's end at 2.5 s the linear rule gives 3.0 s. The musical one gives 2160 + 480 =
        // 2640 ticks, which is 2 + 720 / 480 = 3.5 s.
        const double expected = c.musical ? secondsOf(ticksOf(aEnd) + 480.0) : aEnd + 0.5;
        EXPECT_NEAR(bEnd, expected, 1e-6) << c.name;
    }
    scale()->setDisplayFormat(TTimeDomain::kSeconds);
    // The root holds plain pointers set by this test, so they are cleared before the test gives up
    // its references to the tracks.
    root->tempo = nullptr;
    root->signature = nullptr;
    tempo->release();
    signature->release();
}

TEST_F(SizeEventTest, ShiftTogglesTheDraggedEventsBetweenTheirPrioritiesAndTheTopUnderDeleteOverlaps)
{
    methods.deletes = true;
    ViewEvent* a = addEvent(5.0, 5.0);
    ViewEvent* b = addEvent(12.0, 3.0);
    // Two different priorities, 3 and 7, show that each event gets its own value back and not the
    // main event's.
    a->priority = 3;
    b->priority = 7;
    auto size = sizer(a, GSizeManipulator::kRight);
    size->addEvent(b);
    const int32 x0 = pixelOf(10.0);
    std::vector<std::pair<int32, int32>> seen;
    // Key state 1 in the second step is Shift held, and 0 in the third releases it. The pointer
    // moves on in every step.
    script(x0, kSizeRow, {{x0 + 10}, {x0 + 12, 1}, {x0 + 14, 0}},
           [&](int) { seen.emplace_back(a->priority, b->priority); });
    EXPECT_TRUE(size->track());
    constexpr int32 top = PSizeEventManipulator::kTopPriority;
    // Raised without the key, own priorities while Shift is held, raised again after it is
    // released.
    EXPECT_EQ(seen, (std::vector<std::pair<int32, int32>>{{top, top}, {3, 7}, {top, top}}));
    EXPECT_EQ(a->priority, 3);
    EXPECT_EQ(b->priority, 7);

    methods.deletes = false;
    // This manipulator is made after the preference is switched off, and it sizes only a, so the
    // value that tells is the 3 of a; b merely keeps its 7.
    auto plain = sizer(a, GSizeManipulator::kRight);
    // The vector is compared as a whole, so the pairs of the first drag have to go.
    seen.clear();
    script(x0, kSizeRow, {{x0 + 10}}, [&](int) { seen.emplace_back(a->priority, b->priority); });
    EXPECT_TRUE(plain->track());
    EXPECT_EQ(seen, (std::vector<std::pair<int32, int32>>{{3, 7}})) << "without the preference nothing is raised";
}

TEST_F(SizeEventTest, LimitsOfAllZerosLimitNothingAndOfZeroWidthFreezeTheEvents)
{
    struct Case
    {
        const char* name;
        URect limit;
        int32 toX;
        double expectedEnd; // < 0: the time under the pointer
    };
    const int32 x0 = pixelOf(10.0);
    // An all-zero rectangle means no limit, while one at real coordinates with no width or no
    // height leaves no room, so the end stays at 10 s. In the bounded case the pointer goes to x0
    // + 40 but the border stops on the right edge, x0 + 20, which it may still reach.
    const Case cases[] = {
        {"no limit", URect(), x0 + 40, -1.0},
        {"zero width", URect(x0, 0, x0, 100), x0 + 40, 10.0},
        {"zero height", URect(x0 - 50, 20, x0 + 100, 20), x0 + 40, 10.0},
        {"bounded", URect(x0 - 50, 0, x0 + 20, 100), x0 + 40, timeAt(x0 + 20)},
    };
    for (const Case& c : cases)
    {
        ViewEvent* event = addEvent(5.0, 5.0);
        auto size = sizer(event, GSizeManipulator::kRight, true, c.limit);
        double end = 0.0;
        script(x0, kSizeRow, {{c.toX}}, [&](int) { end = event->start + event->length; });
        EXPECT_TRUE(size->track()) << c.name;
        // A negative expectedEnd is replaced by the time at the target column.
        EXPECT_NEAR(end, c.expectedEnd < 0.0 ? timeAt(c.toX) : c.expectedEnd, kSizeTestTolerance) << c.name;
    }
}

TEST_F(SizeEventTest, PastTheVisibleAreaTheViewScrolls)
{
    ViewEvent* event = addEvent(50.0, 5.0);
    auto size = sizer(event, GSizeManipulator::kRight);
    URect visible;
    eventView()->getVisibleRect(visible);
    // Read before the drag, as the position after it means nothing without this one.
    const int32 before = scrollPosition();
    const int32 x0 = pixelOf(55.0);
    // Both steps hold the pointer 30 columns beyond the right edge of the visible area.
    script(x0, kSizeRow, {{visible.right + 30}, {visible.right + 30}});
    EXPECT_TRUE(size->track());
    EXPECT_GT(scrollPosition(), before);
    // Scrolling stays, but the event has its old length again.
    EXPECT_DOUBLE_EQ(event->length, 5.0);
}

TEST_F(SizeEventTest, AtTheEndsOfTheRangeTheBorderStopsAtTheFirstOrLastTime)
{
    // The whole range in view: nothing is left to scroll to.
    ASSERT_TRUE(controller->setVisibleRange(scale()->getOrigin(), scale()->getEnd(), true, false, 0));
    ViewEvent* event = addEvent(600.0, 300.0);
    URect visible;
    eventView()->getVisibleRect(visible);
    {
        auto size = sizer(event, GSizeManipulator::kRight);
        double end = 0.0;
        // The pointer goes 40 columns past the edge, yet the end must be exactly the last time of
        // the scale, not a time extrapolated from the column.
        script(pixelOf(900.0), kSizeRow, {{visible.right + 40}}, [&](int) { end = event->start + event->length; });
        EXPECT_TRUE(size->track());
        EXPECT_NEAR(end, scale()->getEnd().seconds(), kSizeTestTolerance);
    }
    {
        // The first manipulator is gone by now and its drag left the event at 600 to 900 s, so
        // this one starts from the same state.
        auto size = sizer(event, GSizeManipulator::kLeft);
        // A start of -1 keeps a callback that never ran from passing as a border stopped at time
        // 0.
        double start = -1.0;
        script(pixelOf(600.0), kSizeRow, {{visible.left - 40}}, [&](int) { start = event->start; });
        EXPECT_TRUE(size->track());
        EXPECT_NEAR(start, scale()->getOrigin().seconds(), kSizeTestTolerance);
    }
    EXPECT_DOUBLE_EQ(event->start, 600.0);
    EXPECT_DOUBLE_EQ(event->length, 300.0);
}

TEST_F(SizeEventTest, TheSelectionJoinsWhenAskedExceptWhatCannotBeSized)
{
    ViewEvent* a = addEvent(5.0, 5.0);
    ViewEvent* b = addEvent(12.0, 3.0);
    ViewEvent* locked = addEvent(20.0, 2.0);
    // Selected like the others, but it refuses sizing, so it must neither move nor be counted.
    locked->setSizable(false);
    GSelection* selection = eventView()->getSelection();
    ASSERT_NE(selection, nullptr);
    for (MEvent* event : {static_cast<MEvent*>(a), static_cast<MEvent*>(b), static_cast<MEvent*>(locked)})
        selection->add(event);
    // No addEvent() call here: b joins through the kSelection flag alone.
    auto size = sizer(a, GSizeManipulator::kRight | GSizeManipulator::kSelection);
    const int32 x0 = pixelOf(10.0);
    double bEnd = 0.0, lockedEnd = 0.0;
    script(x0, kSizeRow, {{x0 + 20}},
           [&](int)
           {
               bEnd = b->start + b->length;
               lockedEnd = locked->start + locked->length;
           });
    EXPECT_TRUE(size->track());
    // The end of b keeps its distance of 15 - 10 = 5 s from the dragged border.
    EXPECT_NEAR(bEnd, timeAt(x0 + 20) + 5.0, kSizeTestTolerance);
    EXPECT_DOUBLE_EQ(lockedEnd, 22.0);
    // The events a and b; the one that cannot be sized is left out although it is selected.
    EXPECT_EQ(size->countSizedEvents(), 2);
    EXPECT_DOUBLE_EQ(b->length, 3.0);
}

TEST_F(SizeEventTest, MakingPreparesTheEdgeSnapAndACopyKeepsItsOwnEventList)
{
    ViewEvent* a = addEvent(5.0, 5.0);
    ViewEvent* b = addEvent(12.0, 3.0);
    ViewEvent* follower = addEvent(30.0, 1.0);
    auto size = sizer(a, GSizeManipulator::kRight);
    // Making the manipulator is enough to prepare the snap; no drag has been started.
    ASSERT_EQ(eventView()->edgeSnaps.size(), 1u);
    EXPECT_EQ(eventView()->edgeSnaps[0].event, a);
    EXPECT_EQ(eventView()->edgeSnaps[0].y, kSizeRow);
    // The border number is 2 for the end and 1 for the start, as the second manipulator below
    // shows. The reference time follows the same choice: 10 s for the end, 5 s for the start.
    EXPECT_EQ(eventView()->edgeSnaps[0].border, 2);
    EXPECT_DOUBLE_EQ(size->getReferenceTime(), 10.0);
    auto start = sizer(a, GSizeManipulator::kLeft);
    EXPECT_EQ(eventView()->edgeSnaps.back().border, 1);
    EXPECT_DOUBLE_EQ(start->getReferenceTime(), 5.0);

    // Of these four calls only the first counts: a repeated follower, an event that is already
    // being sized and null are ignored.
    size->addFollower(follower);
    size->addFollower(follower);
    size->addFollower(a);
    size->addFollower(nullptr);
    EXPECT_EQ(size->countFollowers(), 1);
    std::unique_ptr<PSizeEventManipulator> copy(static_cast<PSizeEventManipulator*>(size->clone()));
    // Added after the copy was made, so a shared list would show as 2 events in the copy.
    size->addEvent(b);
    EXPECT_EQ(copy->countSizedEvents(), 1);
    EXPECT_EQ(size->countSizedEvents(), 2);
    EXPECT_EQ(copy->getLiveLimit(), 20);
    EXPECT_EQ(copy->countFollowers(), 1);
    EXPECT_DOUBLE_EQ(copy->getReferenceTime(), 10.0);
    EXPECT_TRUE(copy->isA("GSizeManipulator"));
    EXPECT_STREQ(copy->className(), "PSizeEventManipulator");
    EXPECT_TRUE(size->containsEvent(b));
    EXPECT_FALSE(copy->containsEvent(b));
}

TEST_F(SizeEventTest, WithoutAContextTheDragDoesNotStart)
{
    ViewEvent* event = addEvent(5.0, 5.0);
    // Taken away before the manipulator is made, so neither construction nor track() finds a
    // context in the view.
    eventView()->context = nullptr;
    PSizeEventManipulator size(eventView(), Point(pixelOf(10.0), kSizeRow), GSizeManipulator::kRight,
                               URect(pixelOf(5.0), 30, pixelOf(10.0), 50), URect(), event, true, nullptr);
    script(pixelOf(10.0), kSizeRow, {{pixelOf(12.0)}});
    // A step is scripted, but tracking refuses before it can touch the event or set the live mark.
    EXPECT_FALSE(size.track());
    EXPECT_DOUBLE_EQ(event->length, 5.0);
    EXPECT_FALSE(liveMark());
}

TEST_F(SizeEventTest, TheFeedbackTextFollowsTheLiveEventOrThePointer)
{
    ViewEvent* event = addEvent(5.0, 5.0);
    PSizingStringFeedback feedback(event, false);
    // A known text shows that a refused call leaves the caller's string as it was.
    Veltraxon::String text(u"untouched");

    // Not an event view of this event: no text.
    PSizingStringFeedback lost(nullptr, false);
    EXPECT_FALSE(lost.getFeedbackString(eventView(), Point(10, 10), text));
    eventView()->context = nullptr;
    EXPECT_FALSE(feedback.getFeedbackString(eventView(), Point(10, 10), text));
    EXPECT_EQ(std::u16string(text.text16()), u"untouched");
    // The context has to be back before the calls below, which expect a text.
    eventView()->context = context.get();

    auto textOf = [](Veltraxon::String& s) { return std::u16string(s.text16()); };
    // Builds the expected text in the scale's own domain, so the test does not depend on how a
    // time is written out.
    auto valueText = [this](double value)
    {
        Veltraxon::String out;
        TTimeValue(TTime(scale()->getDomain(), seconds(value))).toString(out);
        return std::u16string(out.text16());
    };
    // Outside a live drag: the time under the pointer and the length to it.
    const int32 x = pixelOf(12.0);
    ASSERT_TRUE(feedback.getFeedbackString(eventView(), Point(x, 10), text));
    // The event ends at 10 s, but outside a drag the pointer counts: at about 12 s the text shows
    // that time and a length of about 7 s from the start at 5.
    EXPECT_EQ(textOf(text), valueText(timeAt(x)) + u" (Length: " + valueText(timeAt(x) - 5.0) + u")");

    // During the drag: the event's live end and length, whatever the point
    // says (the length counted from the event's start needs the bar grid).
    TDefaultSignatureTrack signature;
    root->signature = &signature;
    auto lengthText = [this](double value)
    {
        Veltraxon::String out;
        TTimeValue length(TTime(scale()->getDomain(), seconds(value)));
        length.setLength(true);
        length.toString(out);
        return std::u16string(out.text16());
    };
    auto size = sizer(event, GSizeManipulator::kRight);
    std::u16string during;
    const int32 x0 = pixelOf(10.0);
    script(x0, kSizeRow, {{x0 + 30}},
           [&](int)
           {
               Veltraxon::String live;
               // The point is at column 0, far from the dragged border, so a text with the right
               // end can only come from the live event.
               if (feedback.getFeedbackString(eventView(), Point(0, 10), live)) during = textOf(live);
           });
    EXPECT_TRUE(size->track());
    root->signature = nullptr;
    const double end = timeAt(x0 + 30);
    // The end is written as a position and the length as a length value, which is why two helpers
    // are needed.
    EXPECT_EQ(during, valueText(end) + u" (Length: " + lengthText(end - 5.0) + u")");
}

} // namespace
