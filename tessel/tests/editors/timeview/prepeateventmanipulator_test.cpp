// Repeating the selection by dragging right from its end: the count per
// column, the band over the copies' span, the one "Repeat" action and what
// it carries, the shared-copies text switching at once, the selection the
// repeat works on, cancelling, a selection of no width, and a copy that
// outlives its original.

#include "editors/timeview/prepeateventmanipulator.h"
#include "eventviewtesting.h"
#include "gui/windows/urubberband.h"

#include <gtest/gtest.h>

#include <string>

using namespace EventViewTesting;

namespace
{

constexpr int32 kRepeatRow = 40;

// Builds a manipulator as if the event's right end had been pressed, and reads its feedback text
// straight from the hook. The scale is 10 px a second, so an event of 10 s is 100 px wide.
class RepeatEventTest : public EventViewTest
{
protected:
    std::unique_ptr<PRepeatEventManipulator> repeater(ViewEvent* event)
    {
        // The press lies on the column of the event's end, the point from which copies are
        // counted.
        return std::make_unique<PRepeatEventManipulator>(
            eventView(), Point(pixelOf(event->start + event->length), kRepeatRow), event);
    }
    void select(std::initializer_list<MEvent*> events)
    {
        GSelection* selection = eventView()->getSelection();
        // Emptied first, so the selection holds exactly the given events, in the given order.
        selection->removeAll();
        for (MEvent* event : events)
            selection->add(event);
    }
    static std::string textOf(PRepeatEventManipulator& manipulator)
    {
        // The cast relies on the text hook being the manipulator's first one.
        auto* hook = static_cast<GStringFeedbackManipHook*>(manipulator.getHook(0));
        Veltraxon::String text;
        // Asked with no view and a fixed point, so the text has to come from the manipulator's own
        // state. A source that declines gives "(none)".
        if (!hook->getSource()->getFeedbackString(nullptr, Point(0, 0), text)) return "(none)";
        return text.text8();
    }
    GStringFeedbackManipHook* textHook(PRepeatEventManipulator& manipulator)
    {
        return static_cast<GStringFeedbackManipHook*>(manipulator.getHook(0));
    }
};

TEST(RepeatCopies, OneCopyOnceThePointerPassesTheEndAndOneMoreEverySelectionWidth)
{
    struct Case
    {
        int32 x, left, right, copies;
    };
    for (const Case& c :
         {Case{300, 200, 300, 0}, Case{301, 200, 300, 1}, Case{399, 200, 300, 1}, Case{400, 200, 300, 2},
          Case{250, 200, 300, 0}, Case{1000, 200, 300, 8}, Case{400, 300, 300, 0}, Case{400, 310, 300, 0}})
        EXPECT_EQ(PRepeatEventManipulator::countCopies(c.x, c.left, c.right), c.copies)
            << c.x << " over " << c.left << ".." << c.right;
}

TEST_F(RepeatEventTest, TheCountFollowsThePointerTheBandCoversTheCopiesAndOneActionCarriesTheCount)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const int32 left = pixelOf(20.0), right = pixelOf(30.0);
    // The expected counts below rest on this width of 100 px.
    ASSERT_EQ(right - left, 100);
    std::vector<int32> counts;
    std::vector<int32> bandRights;
    std::vector<std::string> texts;
    // The drag goes back to the end and out again, so the count has to fall as well as rise. The
    // callback takes its samples during the drag, while the band still exists.
    script(right, kRepeatRow, {{right + 1}, {right + 99}, {right}, {right + 100}},
           [&](int)
           {
               counts.push_back(repeat->getRepeatCount());
               URubberBand* band = repeat->getBand();
               bandRights.push_back(band ? band->getRect().right : -1);
               texts.push_back(textOf(*repeat));
           });
    EXPECT_TRUE(repeat->track());
    EXPECT_EQ(repeat->getBand(), nullptr) << "the band goes with the drag";
    // By the offsets 1, 99, 0 and 100: just past the end gives one copy, the end itself none, a
    // full width two.
    EXPECT_EQ(counts, (std::vector<int32>{1, 1, 0, 2}));
    // With no copies the band is still there and ends at the selection's own end, 30 s; each copy
    // adds 10 s.
    EXPECT_EQ(bandRights, (std::vector<int32>{pixelOf(40.0), pixelOf(40.0), pixelOf(30.0), pixelOf(50.0)}))
        << "the band ends where the last copy would";
    EXPECT_EQ(texts.back(), "Repeat Count: 2");
    EXPECT_EQ(event->start, 20.0) << "nothing changes while the mouse moves";
    EXPECT_EQ(event->length, 10.0);

    int64 count = -1, shared = -1;
    // The parameters are read inside the callback, while the action is being handled.
    eventView()->onAction = [&](GAction& action)
    {
        count = action.getInt("RepeatCount");
        shared = action.getInt("SharedCopies");
    };
    EXPECT_TRUE(repeat->finish());
    EXPECT_EQ(eventView()->actions, (std::vector<std::string>{"Edit/Repeat"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(shared, 0) << "no shared copies without shift";
}

TEST_F(RepeatEventTest, ADragThatNeverPassesTheEndAsksForNoCopyAndSendsNoAction)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const int32 right = pixelOf(30.0);
    // The pointer goes 40 px back into the event and then onto its end, which does not yet count
    // as passing it.
    script(right, kRepeatRow, {{right - 40}, {right}});
    EXPECT_TRUE(repeat->track());
    EXPECT_EQ(repeat->getRepeatCount(), 0);
    // finish still answers true when there is nothing to repeat; the empty action list is what
    // tells the difference.
    EXPECT_TRUE(repeat->finish());
    EXPECT_TRUE(eventView()->actions.empty());
}

// A press handled only after the button went up (a busy program): the
// repeat still reaches where the pointer was let go.
TEST_F(RepeatEventTest, APressHandledAfterTheReleaseRepeatsUpToWhereTheButtonWentUp)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const Point up = global(Point(pixelOf(30.0) + 150, kRepeatRow));
    // The display and the controller both report the button as up before track starts, so no move
    // is delivered during the drag. 150 px past the end gives 1 + 150 / 100 = 2 copies.
    display.setPointer(up.x, up.y, 0);
    UController::instance().setMouseButtons(0);
    EXPECT_TRUE(repeat->track());
    EXPECT_EQ(repeat->getRepeatCount(), 2);
    EXPECT_TRUE(repeat->finish());
    EXPECT_EQ(eventView()->actions, (std::vector<std::string>{"Edit/Repeat"}));
}

// The release read only after the pointer went on (a quick hand on to a
// menu while the program was busy): the repeat reaches where the button went
// up, not where the pointer is now; a release of an earlier press counts for
// nothing.
TEST_F(RepeatEventTest, ADragEndsWhereTheButtonWentUpThoughThePointerWentOnSince)
{
    // The three places lie at different distances so that the count tells which one was used: the
    // release at 150 px gives 2, the earlier click at 250 px would give 3, and the pointer's
    // present place at 450 px gives 5.
    struct Case
    {
        const char* what;
        bool releaseSeen;
        int32 copies;
    };
    for (const Case& c : {Case{"the release seen", true, 2}, Case{"its release not seen yet: the pointer now", false, 5}})
    {
        SCOPED_TRACE(c.what);
        ViewEvent* event = addEvent(20.0, 10.0);
        select({event});
        auto repeat = repeater(event);
        const Point pressed = global(Point(pixelOf(30.0), kRepeatRow));
        const Point up = global(Point(pixelOf(30.0) + 150, kRepeatRow));
        const Point earlier = global(Point(pixelOf(30.0) + 250, kRepeatRow));
        const Point now = global(Point(pixelOf(30.0) + 450, kRepeatRow));
        // An earlier click somewhere else, then this drag's press.
        display.seePointer(earlier.x, earlier.y, 1);
        display.seePointer(earlier.x, earlier.y, 0);
        // This press comes after the earlier release, which is how that release can be told from
        // the one ending this drag.
        display.seePointer(pressed.x, pressed.y, 1);
        if (c.releaseSeen)
        {
            display.seePointer(up.x, up.y, 0);
            display.seePointer(now.x, now.y, 0);
        }
        display.setPointer(now.x, now.y, 0);
        UController::instance().setMouseButtons(0);
        EXPECT_TRUE(repeat->track());
        EXPECT_EQ(repeat->getRepeatCount(), c.copies);
        EXPECT_TRUE(repeat->finish());
        // The view is shared by both passes, so the first one's action is cleared away.
        eventView()->actions.clear();
    }
}

// The keys the release carried decide the shared copies, not those a pass
// before it asked the server for: a Shift pressed after the button went up
// (the next shortcut, on a busy program) asks for none, one held at the
// release does though it was let go since.
TEST_F(RepeatEventTest, TheKeysOfTheReleaseDecideTheSharedCopies)
{
    // The release carries the display's key flags, while the keys held since are the controller's;
    // the two are set to disagree in both cases.
    struct Case
    {
        const char* what;
        uint32_t releaseKeys;
        int32 keysSince;
        bool shared;
    };
    using Platform::DisplayEvent;
    for (const Case& c : {Case{"Shift pressed after the release", 0, UController::kShift, false},
                          Case{"Shift held at the release, let go since", DisplayEvent::kShift, 0, true}})
    {
        SCOPED_TRACE(c.what);
        ViewEvent* event = addEvent(20.0, 10.0);
        select({event});
        auto repeat = repeater(event);
        const Point pressed = global(Point(pixelOf(30.0), kRepeatRow));
        const Point up = global(Point(pixelOf(30.0) + 150, kRepeatRow));
        display.seePointer(pressed.x, pressed.y, 1);
        display.seePointer(up.x, up.y, 0, c.releaseKeys);
        display.setPointer(up.x, up.y, 0);
        UController::instance().setMouseButtons(0);
        // Set before track, so the controller already holds the misleading state when the drag is
        // handled.
        UController::instance().setModifiers(c.keysSince);
        EXPECT_TRUE(repeat->track());
        EXPECT_EQ(repeat->getRepeatCount(), 2);
        // The count is 2 in both cases; the keys decide the sharing and leave the number of copies
        // alone.
        EXPECT_EQ(repeat->wantsSharedCopies(), c.shared);
        EXPECT_TRUE(repeat->finish());
        eventView()->actions.clear();
    }
    // The controller is a single shared instance, so a Shift left down would carry over into later
    // tests.
    UController::instance().setModifiers(0);
}

TEST_F(RepeatEventTest, ShiftSwitchesTheTextAtOnceAndAsksForSharedCopies)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const int32 right = pixelOf(30.0);
    std::vector<std::string> texts;
    std::vector<int32> widths;
    // Shift goes down while the pointer rests: the text must change anyway.
    script(right, kRepeatRow, {{right + 20}, {right + 20, 1}, {right + 30, 1}},
           [&](int)
           {
               texts.push_back(textOf(*repeat));
               widths.push_back(textHook(*repeat)->getDrawnRect().getWidth());
           });
    EXPECT_TRUE(repeat->track());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Repeat Count: 1");
    EXPECT_EQ(texts[1], "[Shared] Repeat Count: 1");
    EXPECT_GT(widths[0], 0) << "the text is shown";
    // A wider drawn rectangle shows that the hook has repainted, which comparing the text alone
    // would not.
    EXPECT_GT(widths[1], widths[0]) << "the longer text is drawn without a move";
    EXPECT_TRUE(repeat->wantsSharedCopies());
    EXPECT_TRUE(textHook(*repeat)->getDrawnRect().isEmpty()) << "gone with the drag";

    int64 shared = -1;
    eventView()->onAction = [&](GAction& action) { shared = action.getInt("SharedCopies"); };
    EXPECT_TRUE(repeat->finish());
    // The action carries the flag as 1, against 0 for a drag without Shift.
    EXPECT_EQ(shared, 1);
}

TEST_F(RepeatEventTest, TheRepeatWorksOnASelectionThatHoldsTheClickedEvent)
{
    ViewEvent* a = addEvent(10.0, 5.0);
    ViewEvent* b = addEvent(20.0, 10.0);
    ViewEvent* c = addEvent(35.0, 5.0);
    // With b alone the span is 20 to 30 s, and 42 s lies 120 px past it: 1 + 120 / 100 = 2. With b
    // and c the span is 20 to 40 s, and 42 s lies 20 px past it: 1 + 20 / 200 = 1.
    struct Case
    {
        std::vector<MEvent*> selected;
        std::vector<MEvent*> after;
        int32 expectedCount; // with the pointer at column 42 s
    };
    // A selection without the clicked event is replaced by it alone; one
    // holding it stays, and its whole span is repeated.
    for (const Case& k : {Case{{a}, {b}, 2}, Case{{}, {b}, 2}, Case{{b, c}, {b, c}, 1}})
    {
        GSelection* selection = eventView()->getSelection();
        selection->removeAll();
        for (MEvent* event : k.selected)
            selection->add(event);
        // The press is on b's end at 30 s in all three cases, even where c carries the selection's
        // end on to 40 s.
        auto repeat = repeater(b);
        script(pixelOf(30.0), kRepeatRow, {{pixelOf(42.0)}});
        EXPECT_TRUE(repeat->track());
        std::vector<MEvent*> now;
        // Compared in the selection's order, so a kept selection must also keep its order.
        for (int32 i = 0; i < selection->count(); ++i)
            now.push_back(static_cast<MEvent*>(selection->at(i)));
        EXPECT_EQ(now, k.after) << k.selected.size();
        EXPECT_EQ(repeat->getRepeatCount(), k.expectedCount) << k.selected.size();
    }
}

TEST_F(RepeatEventTest, WithoutAContextNothingStartsAndNothingIsSent)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    // An event of another node has no context in the view.
    auto* stranger = new ViewEvent(20.0, 10.0);
    auto repeat = repeater(stranger);
    script(pixelOf(30.0), kRepeatRow, {{pixelOf(45.0)}});
    // track answers false, yet finish may still be called and then sends nothing.
    EXPECT_FALSE(repeat->track());
    GSelection* selection = eventView()->getSelection();
    EXPECT_TRUE(selection->count() == 1 && selection->contains(event)) << "the selection is left alone";
    EXPECT_TRUE(repeat->finish());
    EXPECT_TRUE(eventView()->actions.empty());
    // The manipulator was given the event, so it goes first, while the event still exists.
    repeat.reset();
    stranger->releaseRef();
}

TEST_F(RepeatEventTest, CancellingAsksForNoCopy)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const int32 right = pixelOf(30.0);
    int32 before = -1;
    // The second step moves the pointer on and posts the cancel from within the running drag.
    script(right, kRepeatRow, {{right + 150}, {right + 160, 0, [this] { postCancel(); }}},
           [&](int step)
           {
               if (step == 0) before = repeat->getRepeatCount();
           });
    EXPECT_FALSE(repeat->track());
    // Two copies were already counted at 150 px, so the 0 below comes from the cancel and not from
    // a drag that went nowhere.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(repeat->getRepeatCount(), 0);
    EXPECT_EQ(repeat->getBand(), nullptr);
}

TEST_F(RepeatEventTest, BeyondTheVisibleAreaTheViewScrollsAndTheCountGoesOn)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    URect visible;
    eventView()->getVisibleRect(visible);
    const int32 right = pixelOf(30.0);
    ASSERT_EQ(scrollPosition(), 0);
    int32 scrolled = 0;
    int32 countAtEdge = 0;
    // Five pixels beyond the visible edge is enough to make the view scroll.
    script(right, kRepeatRow, {{visible.right + 5}},
           [&](int)
           {
               scrolled = scrollPosition();
               countAtEdge = repeat->getRepeatCount();
           });
    EXPECT_TRUE(repeat->track());
    EXPECT_GT(scrolled, 0) << "the pointer's box was scrolled into view";
    // A lower bound, because scrolling brings later columns under the pointer: the count is at
    // least what the pointer's column gives without any scrolling.
    EXPECT_GE(countAtEdge, PRepeatEventManipulator::countCopies(visible.right + 5, pixelOf(20.0), right));
    EXPECT_TRUE(repeat->finish());
    EXPECT_EQ(eventView()->actions, (std::vector<std::string>{"Edit/Repeat"}));
}

TEST_F(RepeatEventTest, ASelectionOfNoWidthGivesNoCopies)
{
    // Start and end share one column, so the width is zero and no distance, not even 250 px,
    // amounts to a copy.
    ViewEvent* event = addEvent(20.0, 0.0);
    select({event});
    auto repeat = repeater(event);
    const int32 right = pixelOf(20.0);
    script(right, kRepeatRow, {{right + 1}, {right + 250}});
    EXPECT_TRUE(repeat->track());
    EXPECT_EQ(repeat->getRepeatCount(), 0);
    EXPECT_TRUE(repeat->finish());
    EXPECT_TRUE(eventView()->actions.empty());
}

TEST_F(RepeatEventTest, ACopyKeepsTheFieldsAndItsTextReadsTheCopy)
{
    ViewEvent* event = addEvent(20.0, 10.0);
    select({event});
    auto repeat = repeater(event);
    const int32 right = pixelOf(30.0);
    // 150 px past the end with Shift held gives the copy two fields that differ from a fresh
    // manipulator's: a count of 2 and the shared flag.
    script(right, kRepeatRow, {{right + 150, 1}});
    EXPECT_TRUE(repeat->track());
    ASSERT_EQ(repeat->getRepeatCount(), 2);
    auto* copy = static_cast<PRepeatEventManipulator*>(repeat->clone());
    EXPECT_TRUE(copy->isA("PRepeatEventManipulator"));
    EXPECT_TRUE(copy->isA("GManipulator"));
    // Both manipulators refer to the same event; cloning does not duplicate it.
    EXPECT_EQ(copy->getRepeatEvent(), event);
    EXPECT_EQ(copy->getRepeatCount(), 2);
    EXPECT_TRUE(copy->wantsSharedCopies());
    ASSERT_EQ(copy->countHooks(), repeat->countHooks());
    // The original goes before the text is read, so the copy's hook must draw on the copy; a
    // source still pointing at the original would be left dangling.
    repeat.reset();
    EXPECT_EQ(textOf(*copy), "[Shared] Repeat Count: 2") << "the copy's text outlives the original";
    copy->releaseRef();
}

} // namespace
