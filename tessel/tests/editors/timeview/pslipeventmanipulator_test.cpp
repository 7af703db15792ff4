// Slipping the contents of events: the live offsets after every step of a
// scripted drag, each event held at its own range, the live-edit mark and
// the raised priorities during the drag, the one undoable command (one
// event, a macro of only the changed events, none at all), undo, the events
// left out, and the offset text beside the pointer.

#include "editors/timeview/pslipeventmanipulator.h"
#include "eventviewtesting.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/meditvalues.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace EventViewTesting;

namespace
{

// Tolerance for offsets compared with differences of two column times.
constexpr double kSlipTolerance = 1e-9;
constexpr int32 kSlipRow = 40;
// The priority a slipping event must show in the middle of a drag; afterwards it has its own
// again.
constexpr int32 kSlipTop = PSlipEventAssoc::kTopPriority;

// An event whose content may slide only within a range, or not at all.
class SlipTestEvent : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SlipTestEvent, ViewEvent)

    SlipTestEvent(double start, double length, double lowest, double highest, bool slips = true)
        : ViewEvent(start, length), lowest(lowest), highest(highest), slips(slips)
    {
    }
    // A copied event keeps the range and the refusal of its source.
    SlipTestEvent(const SlipTestEvent& other) = default;
    // The bounds are written even when the answer is false, so a caller has to look at the return
    // value first and not at the range.
    bool getSlipRange(MContext*, double& from, double& to) override
    {
        from = lowest;
        to = highest;
        return slips;
    }
    double lowest;
    double highest;
    bool slips;
};

// Events made through addSlipEvent() are part of the content and known to the view. Those the
// tests create with plain new and call stranger are neither, so they have no context and the test
// releases them itself.
class SlipEventTest : public EventViewTest
{
protected:
    // The default range of 1000 s either way is far wider than the drags here, so it never holds
    // an event back.
    SlipTestEvent* addSlipEvent(double start, double length, double lowest = -1000.0, double highest = 1000.0,
                                bool slips = true)
    {
        auto* event = new SlipTestEvent(start, length, lowest, highest, slips);
        insertEvent(content, event);
        eventView()->events.push_back(event);
        return event;
    }
    std::unique_ptr<PSlipEventManipulator> slipper(ViewEvent* event, double at)
    {
        // The click time lies inside the event rather than on a border, because a slip grabs the
        // contents.
        return std::make_unique<PSlipEventManipulator>(eventView(), Point(pixelOf(at), kSlipRow), event);
    }
    void select(std::initializer_list<MEvent*> events)
    {
        GSelection* selection = eventView()->getSelection();
        // Replaces the selection, so nothing chosen by an earlier pass can join the next drag.
        selection->removeAll();
        for (MEvent* event : events)
            selection->add(event);
    }
    bool liveMark() const { return (root->getFlags() & 4) != 0; }
    double timeAt(int32 x)
    {
        TTime t = seconds(0.0);
        scale()->pixelToTime(x, t);
        return t.seconds();
    }
    // The command of the last recorded action.
    MCommand* lastCommand()
    {
        // Null when nothing has been recorded, which lets the tests assert on the result.
        GAction* action = root->history->getLastAction();
        return action ? static_cast<MCommand*>(action->getObject(MCommand::kCommandKey)) : nullptr;
    }
};

TEST_F(SlipEventTest, TheOffsetFollowsThePointerLiveAndOneUndoableCommandKeepsTheResult)
{
    SlipTestEvent* event = addSlipEvent(10.0, 5.0);
    // Offset 2 and priority 7 differ from the defaults, so putting them back can be told from
    // resetting them.
    event->offset = 2.0;
    event->priority = 7;
    auto slip = slipper(event, 12.0);
    const int32 x0 = pixelOf(12.0);
    std::vector<double> offsets;
    std::vector<std::string> faults;
    // Every step is measured from the click column and not from the step before, so the way back
    // to x0 + 5 leaves no trace of the earlier moves.
    script(x0, kSlipRow, {{x0 + 10}, {x0 - 25}, {x0 + 5}},
           [&](int step)
           {
               offsets.push_back(event->offset);
               if (!liveMark()) faults.push_back("no live mark at step " + std::to_string(step));
               if (event->priority != kSlipTop)
                   faults.push_back("not on top at step " + std::to_string(step));
               // Live changes must bypass the history; the only command comes with the release.
               if (root->history->countUndo() != 0)
                   faults.push_back("recorded at step " + std::to_string(step));
           });
    EXPECT_TRUE(slip->track());
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_EQ(offsets.size(), 3u);
    // Right moves the material right: a smaller offset.
    const double t0 = timeAt(x0);
    // At about 10 columns a second, 10 to the right takes the offset from 2 to about 1, and 25 to
    // the left takes it to about 4.5.
    EXPECT_NEAR(offsets[0], 2.0 - (timeAt(x0 + 10) - t0), kSlipTolerance);
    EXPECT_NEAR(offsets[1], 2.0 - (timeAt(x0 - 25) - t0), kSlipTolerance);
    EXPECT_NEAR(offsets[2], 2.0 - (timeAt(x0 + 5) - t0), kSlipTolerance);
    EXPECT_FALSE(liveMark());
    EXPECT_EQ(event->priority, 7) << "its own priority back";
    // Unlike a size drag, a slip is complete when track() returns: no finish() is called, and the
    // new offset is already in the model.
    EXPECT_NEAR(event->offset, offsets[2], kSlipTolerance) << "the command made the result";
    EXPECT_DOUBLE_EQ(event->start, 10.0) << "the event stays where it is";
    EXPECT_DOUBLE_EQ(event->length, 5.0);

    ASSERT_EQ(root->history->countUndo(), 1);
    GAction* action = root->history->getLastAction();
    EXPECT_STREQ(action->getTitle().text8(), "Slip Event");
    MCommand* command = lastCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isA("MOffsetCommand")) << "one event: no macro";
    // One undo has to skip all the live steps and go straight to the value from before the click.
    ASSERT_TRUE(root->history->undo());
    EXPECT_DOUBLE_EQ(event->offset, 2.0) << "undo gives the offset from before the drag";
    EXPECT_EQ(event->priority, 7);
}

TEST_F(SlipEventTest, EachEventStopsAtItsOwnRangeAndTheMacroHoldsOnlyTheChangedOnes)
{
    // Offsets in seconds; dragging 4 s to the left adds 4 s to each offset.
    SlipTestEvent* free = addSlipEvent(10.0, 5.0);
    // Starts at 0 and may grow to 1.5 only, so the full drag exceeds its range.
    SlipTestEvent* near = addSlipEvent(20.0, 5.0, 0.0, 1.5);
    // Its offset of 0 is already the upper bound, so a drag to the left cannot change it at all.
    SlipTestEvent* stuck = addSlipEvent(30.0, 5.0, -3.0, 0.0);
    SlipTestEvent* far = addSlipEvent(40.0, 5.0, -1.0, 3.0);
    // From 0.5 the drag would lead to about 4.5, so it is held at 3.
    far->offset = 0.5;
    select({free, near, stuck, far});
    auto slip = slipper(free, 12.0);
    const int32 x0 = pixelOf(12.0);
    const double moved = timeAt(x0) - timeAt(x0 - 40);
    // Checks the scale the test relies on: 40 columns must be about 4 s, or the drag would not
    // pass the limits of near and far.
    ASSERT_NEAR(moved, 4.0, 0.2);
    struct Seen
    {
        double free, near, stuck, far;
    };
    std::vector<Seen> seen;
    script(x0, kSlipRow, {{x0 - 10}, {x0 - 40}},
           [&](int) {
               seen.push_back({free->offset, near->offset, stuck->offset, far->offset});
           });
    EXPECT_TRUE(slip->track());
    ASSERT_EQ(seen.size(), 2u);
    const double first = timeAt(x0) - timeAt(x0 - 10);
    EXPECT_NEAR(seen[0].free, first, kSlipTolerance);
    // The first step is about 1 s, below the bound of 1.5; the minimum keeps the check right if
    // the scale differs a little.
    EXPECT_NEAR(seen[0].near, std::min(first, 1.5), kSlipTolerance);
    EXPECT_NEAR(seen[0].far, 0.5 + first, kSlipTolerance);
    // An event stopped at its bound does not stop the others, which follow the full movement.
    EXPECT_NEAR(seen[1].free, moved, kSlipTolerance) << "goes on";
    EXPECT_NEAR(seen[1].near, 1.5, kSlipTolerance) << "stops at its own limit";
    EXPECT_NEAR(seen[1].far, 3.0, kSlipTolerance) << "stops at its own limit";
    EXPECT_DOUBLE_EQ(seen[1].stuck, 0.0) << "already at its limit";

    ASSERT_EQ(root->history->countUndo(), 1);
    MCommand* command = lastCommand();
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isA("MMacroCommand"));
    // The three are free, near and far.
    EXPECT_EQ(static_cast<MMacroCommand*>(command)->countCommands(), 3) << "the unchanged event is left out";
    for (SlipTestEvent* event : {free, near, stuck, far})
        EXPECT_EQ(event->priority, 0);
    // A single undo reverts the whole macro.
    ASSERT_TRUE(root->history->undo());
    EXPECT_DOUBLE_EQ(free->offset, 0.0);
    EXPECT_DOUBLE_EQ(near->offset, 0.0);
    EXPECT_DOUBLE_EQ(far->offset, 0.5);
}

TEST_F(SlipEventTest, ASlipThatEndsWhereItBeganMakesNoCommand)
{
    SlipTestEvent* a = addSlipEvent(10.0, 5.0);
    SlipTestEvent* b = addSlipEvent(20.0, 5.0);
    a->priority = 3;
    b->priority = 4;
    // One event, then two.
    for (bool both : {false, true})
    {
        if (both) select({a, b});
        auto slip = slipper(a, 12.0);
        const int32 x0 = pixelOf(12.0);
        double during = 0.0;
        // Keeps the offset of step 0 and ignores step 1, where the pointer is back on the click
        // column.
        script(x0, kSlipRow, {{x0 + 30}, {x0}}, [&](int step) { during = step == 0 ? a->offset : during; });
        // The drag itself succeeds; having nothing to record is not a failure.
        EXPECT_TRUE(slip->track());
        // Proves that the contents did move in between, so the missing command is not due to a
        // drag that never ran.
        EXPECT_NE(during, 0.0) << both;
        EXPECT_DOUBLE_EQ(a->offset, 0.0) << both;
        EXPECT_DOUBLE_EQ(b->offset, 0.0) << both;
        EXPECT_EQ(a->priority, 3) << both;
        EXPECT_EQ(b->priority, 4) << both;
        EXPECT_EQ(root->history->countUndo(), 0) << both;
        EXPECT_FALSE(liveMark());
    }
}

TEST_F(SlipEventTest, AClickedEventThatCannotSlipStartsNothing)
{
    struct Case
    {
        double lowest, highest;
        bool slips;
        const char* why;
    };
    // Three ways to have no room: the event refuses, both bounds are equal, or the lower bound
    // lies above the upper.
    for (const Case& c : {Case{-1.0, 1.0, false, "refused"}, Case{0.5, 0.5, true, "empty range"},
                          Case{1.0, -1.0, true, "reversed range"}})
    {
        SlipTestEvent* event = addSlipEvent(10.0, 5.0, c.lowest, c.highest, c.slips);
        event->priority = 9;
        auto slip = slipper(event, 12.0);
        bool marked = false;
        script(pixelOf(12.0), kSlipRow, {{pixelOf(12.0) + 30}}, [&](int) { marked = liveMark(); });
        // The refusal comes before the drag begins, so neither the live mark nor the raised
        // priority may ever appear.
        EXPECT_FALSE(slip->track()) << c.why;
        EXPECT_FALSE(marked) << c.why;
        EXPECT_EQ(event->priority, 9) << c.why;
        EXPECT_DOUBLE_EQ(event->offset, 0.0) << c.why;
    }
    // No context in the view.
    auto* stranger = new SlipTestEvent(10.0, 5.0, -1.0, 1.0);
    auto slip = slipper(stranger, 12.0);
    EXPECT_FALSE(slip->track());
    // The manipulator goes first, while the event it was made for still exists.
    slip.reset();
    stranger->releaseRef();
    EXPECT_EQ(root->history->countUndo(), 0);
}

TEST_F(SlipEventTest, LockedRefusingAndUnselectedEventsStayWhileTheRestSlip)
{
    SlipTestEvent* clicked = addSlipEvent(10.0, 5.0);
    SlipTestEvent* locked = addSlipEvent(20.0, 5.0);
    locked->setLockFlag(MEvent::kPositionLocked, true);
    SlipTestEvent* refusing = addSlipEvent(30.0, 5.0, -1.0, 1.0, false);
    SlipTestEvent* joined = addSlipEvent(40.0, 5.0);
    SlipTestEvent* alone = addSlipEvent(50.0, 5.0);
    auto* stranger = new SlipTestEvent(10.0, 5.0, -1.0, 1.0);
    // Everything but alone is selected, so each reason for staying put is tested beside one event,
    // joined, that does slip.
    select({clicked, locked, refusing, stranger, joined});
    auto slip = slipper(clicked, 12.0);
    const int32 x0 = pixelOf(12.0);
    // The -1 would show a callback that never ran, since the expected priority is 0.
    int32 lockedPriority = -1;
    script(x0, kSlipRow, {{x0 - 20}}, [&](int) { lockedPriority = locked->priority; });
    EXPECT_TRUE(slip->track());
    EXPECT_EQ(lockedPriority, 0) << "a locked event is not raised";
    EXPECT_NE(clicked->offset, 0.0);
    // Both begin at 0 and neither reaches its bound, so the same movement gives the same offset.
    EXPECT_DOUBLE_EQ(joined->offset, clicked->offset);
    EXPECT_DOUBLE_EQ(locked->offset, 0.0);
    EXPECT_DOUBLE_EQ(refusing->offset, 0.0);
    EXPECT_DOUBLE_EQ(stranger->offset, 0.0);
    EXPECT_DOUBLE_EQ(alone->offset, 0.0);

    // A clicked event outside the selection slips alone.
    auto single = slipper(alone, 52.0);
    script(pixelOf(52.0), kSlipRow, {{pixelOf(52.0) - 20}});
    // The value is no longer 0 after the first drag, so it has to be noted before the second.
    const double joinedBefore = joined->offset;
    EXPECT_TRUE(single->track());
    EXPECT_NE(alone->offset, 0.0);
    EXPECT_DOUBLE_EQ(joined->offset, joinedBefore);
    slip.reset();
    single.reset();
    stranger->releaseRef();
}

TEST_F(SlipEventTest, AnEventOfNoOwnRangeSlipsWithoutLimit)
{
    ViewEvent* event = addEvent(10.0, 5.0);
    double lowest = 0.0, highest = 0.0;
    EXPECT_TRUE(event->getSlipRange(context.get(), lowest, highest));
    // The base class answers with the whole range of double, so clamping to it changes nothing.
    EXPECT_EQ(lowest, std::numeric_limits<double>::lowest());
    EXPECT_EQ(highest, std::numeric_limits<double>::max());
    auto slip = slipper(event, 12.0);
    const int32 x0 = pixelOf(12.0);
    // 300 columns are about 30 s, far more than the event's length of 5 s, and the offset still
    // follows in full.
    script(x0, kSlipRow, {{x0 + 300}});
    EXPECT_TRUE(slip->track());
    EXPECT_NEAR(event->offset, -(timeAt(x0 + 300) - timeAt(x0)), kSlipTolerance) << "a negative offset too";
}

TEST_F(SlipEventTest, TheTextShowsTheOffsetInTheRulersFormat)
{
    SlipTestEvent* event = addSlipEvent(10.0, 5.0);
    event->offset = 1.5;
    PSlipStringFeedback feedback(event);
    Veltraxon::String text(u"untouched");
    UView plain(URect(0, 0, 10, 10));
    // Each refusal here has a different cause: a view without a time scale, no event at all, and
    // an event without a context.
    EXPECT_FALSE(feedback.getFeedbackString(&plain, Point(0, 0), text)) << "not a time view";
    EXPECT_STREQ(text.text8(), "untouched");
    PSlipStringFeedback none(nullptr);
    EXPECT_FALSE(none.getFeedbackString(eventView(), Point(0, 0), text));
    auto* stranger = new SlipTestEvent(10.0, 5.0, -1.0, 1.0);
    PSlipStringFeedback outside(stranger);
    EXPECT_FALSE(outside.getFeedbackString(eventView(), Point(0, 0), text)) << "no context";
    stranger->releaseRef();

    // The project's bar grid; a relative time shows nothing without one.
    TDefaultSignatureTrack signature;
    root->signature = &signature;
    ASSERT_TRUE(feedback.getFeedbackString(eventView(), Point(0, 0), text));
    // Cleared as soon as the text is made, because the root only points to this local track.
    root->signature = nullptr;
    // The offset as a plain length in the ruler's seconds.
    TTimeValue offset(TTime(TTimeDomain::secondsDomain, 1.5));
    offset.setLength(true);
    offset.setRaw(true);
    Veltraxon::String expected;
    offset.toString(expected);
    EXPECT_STREQ(text.text8(), expected.text8());
}

TEST_F(SlipEventTest, ACopyKeepsTheEventAndItsTextOutlivesTheOriginal)
{
    SlipTestEvent* event = addSlipEvent(10.0, 5.0);
    auto slip = slipper(event, 12.0);
    // The copy is held through a plain pointer and given up with releaseRef() at the end.
    auto* copy = static_cast<PSlipEventManipulator*>(slip->clone());
    EXPECT_TRUE(copy->isA("PSlipEventManipulator"));
    EXPECT_TRUE(copy->isA("GManipulator"));
    EXPECT_EQ(copy->getSlipEvent(), event);
    // The original is destroyed before the hook is used, so a text source owned by it alone would
    // be gone by now.
    slip.reset();
    // Guards getHook(0) and shows that cloning neither loses nor doubles the hook.
    ASSERT_EQ(copy->countHooks(), 1);
    auto* hook = static_cast<GStringFeedbackManipHook*>(copy->getHook(0));
    Veltraxon::String text;
    // Only the answer is checked, not the wording, since no bar grid is set on the root here.
    EXPECT_TRUE(hook->getSource()->getFeedbackString(eventView(), Point(0, 0), text));
    copy->releaseRef();
}

} // namespace
