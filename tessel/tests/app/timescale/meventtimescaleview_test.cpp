/*
 * Tests the hooks that show events on the time ruler and let the mouse create, move, size, delete
 * and drag them out. The fixture places a hook on the ruler of a test window, replaces the drag
 * query and the drag pack runner with its own answers, and plays mouse drags through the tracking
 * loop's idle passes. Results are read from the events, the undo history, the transport, the
 * cursor and the painted pixels. Controller, drag query and runner are shared by the whole
 * program, so what a test changes there has to be put back.
 */
#include "app/timescale/meventtimescaleview.h"

#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include "base/actions/gaction.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "model/events/mevent.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace EventViewTesting;

// Events the ruler makes: plain ones of length 0 until sized.
class RulerMethods : public ViewEditMethods
{
public:
    // The event arrives with the values 0.0 and 5.0, so the snapped start and the tiny length that
    // the creation test expects can only come from the hook's own work. Null stands for a part
    // that has no event to make.
    MEvent* createEvent(MContext*, bool) override { return creates ? new ViewEvent(0.0, 5.0) : nullptr; }
    bool creates = true;
};

// A play range of the test, with a name and its colour attributes.
class RulerRange : public ViewEvent
{
public:
    RulerRange(double start, double length, bool range) : ViewEvent(start, length), range(range) {}
    RulerRange(const RulerRange& other) = default;
    const char* className() const override { return "RulerRange"; }
    bool isA(const char* name) const override
    {
        // With range set, the event also answers to the play range's class name, without being
        // derived from that class. The null check has to precede strcmp, which must not be given
        // null.
        return (range && name && std::strcmp(name, "MPlayRangeEvent") == 0) || ViewEvent::isA(name);
    }
    CmObject* clone() const override { return new RulerRange(*this); }
    const char16* getName() const override { return u"Verse"; }
    // False makes an event that differs only in its answer to isA(), for the case in which the
    // play order view must not paint it.
    bool range;
};

class EventRulerTest : public EventViewTest
{
protected:
    void SetUp() override
    {
        EventViewTest::SetUp();
        // The drags run the tracking loop, which stops at once when an earlier
        // test of the program ended its run by asking to quit.
        UController::instance().setQuitRequested(false);
        // The part gets the address of the fixture's member, so a test can still switch creates
        // off after this set-up.
        part->methods = &rulerMethods;
        // Answers for each press that a drag follows, so the tracking loop is entered without
        // waiting for real movement. Tests of plain clicks put in an answer of false; TearDown
        // restores the query that was set before the fixture.
        previousDragQuery = GSelectTool::setDragQuery(+[] { return true; });
        // Ends a drag and drop at once with the result the test chose. The runner reads dropResult
        // when it is called, so a test may change it between drags. It captures this, so it must
        // not stay set after the fixture is gone.
        previousRunner = UDragPack::setRunner(
            [this](UDragPack& pack)
            {
                pack.setDropResult(dropResult);
                return dropResult;
            });
    }
    void TearDown() override
    {
        // The ruler lets go of the hook before the fixture gives up its reference, and the base
        // class comes last because ruler() still needs its controller. A test that installed no
        // hook has nothing to undo here.
        if (hook) ruler()->setHook(nullptr);
        if (hook) hook->releaseRef();
        GSelectTool::setDragQuery(previousDragQuery);
        UDragPack::setRunner(previousRunner);
        EventViewTest::TearDown();
    }

    // Makes a hook of the wanted class, sets it on the ruler and returns it with its own type. The
    // fixture keeps one pointer for releasing it, so a second call in the same test would lose the
    // first hook.
    template <class Hook>
    Hook* install()
    {
        auto* made = new Hook(part, new MContext(*rootContext, part));
        hook = made;
        ruler()->setHook(made);
        return made;
    }
    PTimeScaleView* ruler() { return controller->getRuler(); }
    ViewEvent* addChild(double start, double length) { return addEvent(start, length); }
    RulerRange* addRange(double start, double length, bool range = true)
    {
        auto* event = new RulerRange(start, length, range);
        insertEvent(content, event);
        return event;
    }
    int32 rulerX(double seconds)
    {
        int32 x = 0;
        // Positions come from the ruler's own scale, so the tests name seconds and do not depend
        // on the zoom of the window.
        ruler()->getTimeScale()->timeToPixel(TimeEditTesting::seconds(seconds), x);
        return x;
    }
    // Asks the installed hook, so this and the two rows derived from it can be used only after
    // install().
    URect area() { return hook->getEventArea(*ruler()); }
    // A row inside the events' rectangles, above their handles.
    int32 bodyRow() { return area().top + 1; }
    // The handles fill the lowest 8 pixels of an event's rectangle, so a row close to the bottom
    // meets them.
    int32 handleRow() { return area().bottom - 2; }
    std::vector<MEvent*> children()
    {
        std::vector<MEvent*> out;
        // The accessor is released before returning. The list holds bare pointers, which stay
        // usable only while the events exist.
        MAccessor* accessor = content->createAccessor(MAccessor::kRead);
        accessor->first();
        while (MEvent* event = accessor->next())
            out.push_back(event);
        accessor->release();
        return out;
    }
    std::string undoTitle()
    {
        GAction* action = root->history->getUndoAction();
        // Without a step to undo the title is the empty string, so a test that expects a title
        // fails instead of crashing.
        return action ? std::string(action->getTitle().text8()) : std::string();
    }
    int32 historyCount() { return root->history->countUndo(); }
    Point rulerGlobal(Point local)
    {
        // Converts its argument in place; as local is passed by value, the caller's point stays as
        // it was.
        ruler()->localToGlobal(local);
        return local;
    }
    // Presses at (x, y) of the ruler, moves through the points, releases at
    // the last; each point held for two idle passes.
    void drag(Point from, std::vector<Point> path, int32 modifiers = 0)
    {
        // The display's pointer works in global coordinates, while onMouseDown() further down
        // takes the ruler's local ones.
        const Point start = rulerGlobal(from);
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        UController::instance().setModifiers(modifiers);
        // The step below counts from pass 1, so a second drag in the same test has to start the
        // count again.
        timeline.passes = 0;
        // Must be in place before onMouseDown(), which runs the tracking loop and returns only
        // after the release. The path is captured by value.
        timeline.step = [this, path, from, modifiers](int pass)
        {
            // Passes 1 and 2 belong to point 0, passes 3 and 4 to point 1. The even passes do
            // nothing, which gives the loop a pass to act on each point. With two points, pass 5
            // has index 2, is past the end and releases the button; with an empty path pass 1
            // already releases at the press point.
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            if ((pass - 1) % 2 != 0) return;
            UController::instance().setModifiers(modifiers);
            if (index < path.size())
            {
                const Point at = rulerGlobal(path[index]);
                display.setPointer(at.x, at.y, 1);
                return;
            }
            const Point at = rulerGlobal(path.empty() ? from : path.back());
            display.setPointer(at.x, at.y, 0);
            UController::instance().setMouseButtons(0);
        };
        hook->onMouseDown(*ruler(), from);
        // The controller outlives the drag, so a modifier left set would change the next click.
        UController::instance().setModifiers(0);
    }

    RulerMethods rulerMethods;
    MEventTimeScaleView* hook = nullptr;
    GSelectTool::DragQuery previousDragQuery = nullptr;
    UDragPack::Runner previousRunner;
    int32 dropResult = 0;
};

TEST_F(EventRulerTest, AnOptionClickInEmptySpaceCreatesAnEventAtTheSnappedTimeAndItsEndFollows)
{
    install<MEventTimeScaleView>();
    // Snapping is switched on, so the new event must start on a step and not at the clicked time.
    controller->getSnapValue()->setValue(1);
    const int32 x = rulerX(12.34);
    // The expected start goes the same way as the click: 12.34 s becomes a whole pixel, the pixel
    // becomes a time again, and that time is snapped. Snapping 12.34 directly could differ by the
    // rounding to the pixel.
    TTime snapped = TimeEditTesting::seconds(0.0);
    ruler()->getTimeScale()->pixelToTime(x, snapped);
    ruler()->getTimeScale()->snapToStep(snapped, 0);
    const int32 before = historyCount();
    // The end is dragged to the left of the start: it stops just after it.
    drag(Point(x, bodyRow()), {Point(x + 30, bodyRow()), Point(x - 40, bodyRow())}, UController::kOption);
    const std::vector<MEvent*> made = children();
    // Stops here on failure, since made[0] is read next.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_DOUBLE_EQ(context->getEventStart(made[0]), snapped.seconds());
    EXPECT_NEAR(context->getEventEnd(made[0]) - context->getEventStart(made[0]), 0.0001, 1e-9)
        << "never closer than the smallest size";
    // Creating and sizing belong to one gesture and must add a single step, although the mouse
    // moved twice in between.
    EXPECT_EQ(historyCount(), before + 1);
    EXPECT_EQ(undoTitle(), "Create Event");
    root->history->undo();
    EXPECT_TRUE(children().empty()) << "one step takes it all back";

    // A plain click in empty space, or no event to make: the ruler's own.
    EXPECT_FALSE(hook->onMouseDown(*ruler(), Point(x, bodyRow())));
    // The same Option click as in the drag above, but with no event made: the hook must answer
    // false.
    rulerMethods.creates = false;
    UController::instance().setModifiers(UController::kOption);
    EXPECT_FALSE(hook->onMouseDown(*ruler(), Point(x, bodyRow())));
    EXPECT_FALSE(hook->onMouseDown(*ruler(), Point(x, area().top - 1))) << "outside the event area";
    UController::instance().setModifiers(0);
}

TEST_F(EventRulerTest, DragsStayWithinTheEventsLimitsAndRecordOneStep)
{
    install<MEventTimeScaleView>();
    ViewEvent* event = addChild(20.0, 10.0);
    struct Case
    {
        const char* what;
        int32 fromX;
        bool handle;
        int32 toX;
        // Start and length expected in seconds. The edge that is not dragged stays: from 20 to 30,
        // the left handle taken past the end gives start 29.9999 and length 0.0001, and taken
        // before 0 it gives start 0 and length 30. The body keeps its length of 10 and stops at 0.
        double start;
        double length;
        const char* title; // null: no step
    };
    // A drag that ends where it began changes nothing: the size commands
    // leave such a step out of the history.
    const Case cases[] = {
        {"the right handle past the start", rulerX(30.0) - 2, true, rulerX(5.0), 20.0, 0.0001, "Size Events"},
        {"the left handle past the end", rulerX(20.0) + 2, true, rulerX(50.0), 30.0 - 0.0001, 0.0001,
         "Size Events"},
        {"the left handle before 0", rulerX(20.0) + 2, true, -500, 0.0, 30.0, "Size Events"},
        {"the body before 0", rulerX(25.0), false, -500, 0.0, 10.0, "Move Events"},
        {"the body back where it began", rulerX(25.0), false, rulerX(25.0), 20.0, 10.0, nullptr},
        {"a handle back where it began", rulerX(20.0) + 2, true, rulerX(20.0) + 2, 20.0, 10.0, nullptr},
    };
    for (const Case& c : cases)
    {
        // Set directly and not through a command, so the reset adds nothing to the history that is
        // counted below.
        event->start = 20.0;
        event->length = 10.0;
        const int32 row = c.handle ? handleRow() : bodyRow();
        const int32 before = historyCount();
        // The drag goes by way of the middle, so the single step expected afterwards also shows
        // that moves in between are not recorded one by one.
        drag(Point(c.fromX, row), {Point((c.fromX + c.toX) / 2, row), Point(c.toX, row)});
        EXPECT_NEAR(event->start, c.start, 1e-6) << c.what;
        EXPECT_NEAR(event->length, c.length, 1e-6) << c.what;
        if (!c.title)
        {
            EXPECT_EQ(historyCount(), before) << c.what;
            continue;
        }
        EXPECT_EQ(historyCount(), before + 1) << c.what;
        EXPECT_EQ(undoTitle(), c.title) << c.what;
        // Undoing checks that the step remembered the values from before the drag, not those of
        // the middle point.
        root->history->undo();
        EXPECT_NEAR(event->start, 20.0, 1e-9) << c.what << ": undone";
        EXPECT_NEAR(event->length, 10.0, 1e-9) << c.what << ": undone";
    }
}

TEST_F(EventRulerTest, OptionDeletesOnTheBodyAndResizesOnAHandle)
{
    install<MEventTimeScaleView>();
    ViewEvent* event = addChild(20.0, 10.0);
    UController::instance().setModifiers(UController::kOption);
    // Presses count as clicks here, so no tracking loop has to be fed with moves.
    GSelectTool::setDragQuery(+[] { return false; });
    // Two pixels inside the right edge lies the right handle. It takes precedence over Option's
    // deleting, so the event must still be there afterwards.
    EXPECT_TRUE(hook->onMouseDown(*ruler(), Point(rulerX(30.0) - 2, handleRow())));
    EXPECT_EQ(children().size(), 1u) << "a handle sizes";
    EXPECT_TRUE(hook->onMouseDown(*ruler(), Point(rulerX(25.0), bodyRow())));
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(undoTitle(), "Delete");
    UController::instance().setModifiers(0);
    (void)event;
}

TEST_F(EventRulerTest, OnlyTheFirstOfOverlappingEventsIsHitAndTheCursorsTellWhatAClickDoes)
{
    install<MEventTimeScaleView>();
    ViewEvent* first = addChild(10.0, 20.0);
    addChild(15.0, 20.0);
    // The events span 10 to 30 s and 15 to 35 s. At 20 s both lie under the pointer and the one
    // added first wins; at 32 s only the second is left.
    EXPECT_EQ(hook->findEventAt(*ruler(), Point(rulerX(20.0), bodyRow())), first);
    EXPECT_NE(hook->findEventAt(*ruler(), Point(rulerX(32.0), bodyRow())), first) << "beyond the first";
    struct Case
    {
        double at;
        // 0 for the body row, 1 for the handle row.
        int32 row;
        int32 modifiers;
        bool taken;
        // Compared only when the hook takes the move, so the -1 of the last case is never looked
        // up as a cursor.
        int32 cursor;
    };
    const Case cases[] = {
        {20.0, 0, 0, true, MEventTimeScaleView::kCursorMove},
        {20.0, 0, UController::kOption, true, MEventTimeScaleView::kCursorDelete},
        {10.1, 1, 0, true, MEventTimeScaleView::kCursorSize},
        {50.0, 0, UController::kOption, true, MEventTimeScaleView::kCursorCreate},
        {50.0, 0, 0, false, -1},
    };
    for (const Case& c : cases)
    {
        UController::instance().setModifiers(c.modifiers);
        // Clears the cursor first, so that one left by the case before cannot pass for the answer
        // to this one.
        UController::instance().setCursor(nullptr, nullptr);
        const bool taken = hook->onMouseMove(*ruler(), Point(rulerX(c.at), c.row ? handleRow() : bodyRow()));
        EXPECT_EQ(taken, c.taken) << c.at;
        if (c.taken)
        {
            EXPECT_EQ(UController::instance().getCursor(), UCursor::getCursor(c.cursor)) << c.at;
        }
    }
    UController::instance().setModifiers(0);
    EXPECT_FALSE(hook->onMouseMove(*ruler(), Point(-1, -1)));
}

// What the hook draws, by the rectangles it hands to drawEvent.
// Events may be placed where the test wants them, against their times.
class RecordingRuler : public MEventTimeScaleView
{
public:
    using MEventTimeScaleView::MEventTimeScaleView;
    // Notes the left edge and paints nothing, so the list shows which events were drawn and in
    // which order.
    void drawEvent(UDrawPort&, const URect& rect, MEvent*, MContext*) override { drawn.push_back(rect.left); }
    bool getEventRect(PTimeScaleView& view, MEvent* event, URect& rect) override
    {
        if (!MEventTimeScaleView::getEventRect(view, event, rect)) return false;
        // Shifts the rectangle sideways until its left edge is at the wanted pixel and keeps its
        // width: left 300 with a place of 500 is moved by 200. Events without a place keep the
        // position of their time.
        if (auto found = placed.find(event); found != placed.end()) rect.offset(found->second - rect.left, 0);
        return true;
    }
    std::vector<int32> drawn;
    std::map<MEvent*, int32> placed;
};

TEST_F(EventRulerTest, DrawingSkipsEventsLeftOfTheViewAndStopsAtTheFirstFarBeyondIt)
{
    auto* recording = install<RecordingRuler>();
    ASSERT_TRUE(controller->setVisibleRange(TimeEditTesting::seconds(100.0), TimeEditTesting::seconds(160.0),
                                            true, false, 0));
    URect visible;
    ruler()->getVisibleRect(visible);
    addChild(10.0, 5.0);  // wholly left
    addChild(95.0, 10.0); // across the left edge
    addChild(110.0, 5.0); // inside
    // Placed 21 pixels beyond the visible right edge: the walk stops there,
    // so the next one is not drawn although it lies inside.
    ViewEvent* far = addChild(120.0, 5.0);
    recording->placed[far] = visible.right + 21;
    addChild(130.0, 5.0);
    UDrawPort port(ruler());
    recording->draw(port, *ruler());
    // The event at 95 s is drawn although its left edge lies before the visible range, because its
    // end at 105 s reaches into it. The one from 10 to 15 s is left out, but does not end the
    // walk.
    EXPECT_EQ(recording->drawn, (std::vector<int32>{rulerX(95.0), rulerX(110.0)}));
    // The list grows with each draw() and has to be emptied before the second one.
    recording->drawn.clear();
    recording->placed[far] = visible.right + 20;
    recording->draw(port, *ruler());
    EXPECT_EQ(recording->drawn,
              (std::vector<int32>{rulerX(95.0), rulerX(110.0), visible.right + 20, rulerX(130.0)}))
        << "20 pixels beyond is still drawn";
}

TEST_F(EventRulerTest, TheHooksFlagsAndGeometry)
{
    auto* plain = install<MEventTimeScaleView>();
    EXPECT_EQ(plain->getFlags(), 30u);
    // Never set on the ruler, so TearDown does not know it; the test releases it itself at the
    // end.
    auto* order = new PPlayOrderView(part, new MContext(*rootContext, part));
    // 62 is 30 plus 32: the play order view has the flags of the plain hook and one bit more.
    EXPECT_EQ(order->getFlags(), 62u);
    ViewEvent* event = addChild(20.0, 10.0);
    URect local, plainRect, orderRect, left, right;
    ruler()->getLocalRect(local);
    ASSERT_TRUE(plain->getEventRect(*ruler(), event, plainRect));
    ASSERT_TRUE(order->getEventRect(*ruler(), event, orderRect));
    // Horizontally the rectangle follows the event's times; vertically it is inset by 5 pixels,
    // and by 10 in the play order view.
    EXPECT_EQ(plainRect, URect(rulerX(20.0), local.top + 5, rulerX(30.0), local.bottom - 5));
    EXPECT_EQ(orderRect, URect(rulerX(20.0), local.top + 10, rulerX(30.0), local.bottom - 10));
    plain->getHandleRects(event, plainRect, left, right);
    // The handles are squares of 8 pixels in the two lower corners of the event's rectangle.
    EXPECT_EQ(left, URect(plainRect.left, plainRect.bottom - 8, plainRect.left + 8, plainRect.bottom));
    EXPECT_EQ(right, URect(plainRect.right - 8, plainRect.bottom - 8, plainRect.right, plainRect.bottom));
    EXPECT_TRUE(order->isA("MEventTimeScaleView"));
    // The copy comes with a reference of its own, released separately from the original.
    CmObject* copy = order->clone();
    EXPECT_TRUE(copy->isA("MEventTimeScaleView"));
    copy->releaseRef();
    order->releaseRef();
}

class PlayOrderRulerTest : public EventRulerTest
{
protected:
    void SetUp() override
    {
        EventRulerTest::SetUp();
        // A ruler high enough for the ranges' own inset.
        const URect frame = ruler()->getFrameRect();
        // With the inset of 10 pixels above and below, a height of 40 leaves 20 pixels for the
        // ranges.
        ruler()->setFrameRect(URect(frame.left, frame.top, frame.right, frame.top + 40), true);
        // Installed here for all tests of this fixture, so they must not call install() again.
        install<PPlayOrderView>();
    }
};

TEST_F(PlayOrderRulerTest, ADoubleClickHandsTheRangeToTheTransport)
{
    RulerRange* range = addRange(20.0, 10.0);
    // The press must not turn into a drag, or the range would be moved instead of being handed
    // over.
    GSelectTool::setDragQuery(+[] { return false; });
    struct Case
    {
        int32 modifiers;
        double left;
        double right;
        // Negative means that the position is not checked, as in the case that starts playback and
        // so has a moving position.
        double position;
        bool cycle;
        const char* what;
    };
    const Case cases[] = {
        {0, 20.0, 30.0, 50.0, false, "plain: the locators only"},
        {UController::kShift, 100.0, 200.0, 20.0, false, "shift: locate to the start"},
        {UController::kCommand, 20.0, 30.0, -1.0, true, "command: the locators, cycle playback"},
    };
    for (const Case& c : cases)
    {
        // Locators and position start each case at values other than the range's, so an unchanged
        // 100, 200 or 50 shows what the click left alone. The cycle state is not reset in this
        // loop, and the case that switches it on stands last.
        device->getCycleLeftValue().setTime(TimeEditTesting::seconds(100.0));
        device->getCycleRightValue().setTime(TimeEditTesting::seconds(200.0));
        device->locate(TimeEditTesting::seconds(50.0), 0);
        UController::instance().setModifiers(c.modifiers);
        // Makes the next press count as a double click. It is set back right after the press,
        // before the checks.
        UController::instance().setDoubleClickState(2);
        EXPECT_TRUE(hook->onMouseDown(*ruler(), Point(rulerX(25.0), bodyRow() + 5))) << c.what;
        UController::instance().setDoubleClickState(-1);
        UController::instance().setModifiers(0);
        EXPECT_DOUBLE_EQ(device->getCycleLeft(), c.left) << c.what;
        EXPECT_DOUBLE_EQ(device->getCycleRight(), c.right) << c.what;
        if (c.position >= 0.0)
        {
            EXPECT_NEAR(device->getPosition(), c.position, 1e-6) << c.what;
        }
        EXPECT_EQ(device->isCycleActive(), c.cycle) << c.what;
        // Playback started by one case must not run on and move the position of what follows.
        if (device->isRunning()) device->stop();
    }
    EXPECT_EQ(range->start, 20.0);
}

TEST_F(PlayOrderRulerTest, ARangeDraggedOutIsDeletedUnlessADropTookIt)
{
    RulerRange* range = addRange(20.0, 10.0);
    URect visible;
    ruler()->getVisibleRect(visible);
    const int32 below = visible.bottom + 11;
    // The taken drop has to come first, because it leaves the range in place for the second round;
    // the drop nobody took deletes it.
    for (int32 result : {1, 0})
    {
        dropResult = result;
        const int32 before = historyCount();
        // Moves the range by about 10 s inside the ruler before leaving it below. The start of 20
        // expected after a taken drop therefore shows that this move was given up again.
        drag(Point(rulerX(25.0), bodyRow() + 5),
             {Point(rulerX(35.0), bodyRow() + 5), Point(rulerX(35.0), below)});
        if (result != 0)
        {
            ASSERT_EQ(children().size(), 1u);
            EXPECT_EQ(range->start, 20.0) << "a taken drop leaves the old start";
            EXPECT_EQ(range->length, 10.0);
            EXPECT_EQ(historyCount(), before) << "no step";
        }
        else
        {
            EXPECT_TRUE(children().empty()) << "a drop nobody took deletes the range";
            EXPECT_EQ(undoTitle(), "Delete");
        }
    }
}

} // namespace

namespace
{

TEST_F(PlayOrderRulerTest, RangesArePaintedInTheirOwnColourAtSeventyPercent)
{
    // Holds because the SetUp of this fixture installs a PPlayOrderView.
    auto* order = static_cast<PPlayOrderView*>(hook);
    struct Case
    {
        bool range;
        // Wider than a colour value, so that -1 can stand for none without being taken for a
        // colour.
        int64 colour; // -1: none
        bool painted;
        uint32 expected; // over white
        const char* what;
    };
    // 70 % of the colour over 30 % white, per channel.
    auto over = [](uint32 rgb)
    {
        // Mixes one channel with white and rounds by adding 0.5. For 0x2060A0 the channels 32, 96
        // and 160 become 99, 144 and 189; black gives 77 in each.
        auto mix = [](uint32 c) { return uint32(c * 0.7 + 255 * 0.3 + 0.5); };
        // The top channel is not masked, so the colour must have no bits above its 24.
        return (mix(rgb >> 16) << 16) | (mix((rgb >> 8) & 0xFF) << 8) | mix(rgb & 0xFF);
    };
    const Case cases[] = {
        {true, 0x2060A0, true, over(0x2060A0), "its 'Colr'"},
        {true, -1, true, over(0x000000), "no colour: black"},
        {false, 0x2060A0, false, 0xFFFFFF, "no play range: not painted"},
    };
    const URect rect(20, 2, 120, 12);
    for (const Case& c : cases)
    {
        // The event lives on the stack and is never inserted into the content; drawEvent() is
        // called on it directly.
        RulerRange event(0.0, 1.0, c.range);
        // Without a colour the attribute is not set at all, which is not the same as setting
        // black.
        if (c.colour >= 0) event.setInt(MEvent::kColorId, c.colour);
        {
            // The inner block ends the port's life before the surface is flushed and read.
            UDrawPort port(ruler());
            // White is painted first, so the 30 % that shines through is known and nothing is left
            // of the case before.
            port.setBrush(UBrush(UColor::kWhite));
            port.fillRect(rect);
            order->drawEvent(port, rect, &event, context.get());
        }
        Platform::Surface* buffer = window->getBackBuffer();
        buffer->flush();
        // A point 3 pixels inside the rectangle, clear of its edges. It goes from the ruler to
        // global coordinates, and subtracting the window's origin gives the place in the window's
        // buffer.
        Veltraxon::Point p(rect.left + 3, rect.top + 3), origin(0, 0);
        ruler()->localToGlobal(p);
        window->localToGlobal(origin);
        const uint32 pixel = buffer->getStraightPixel(p.x - origin.x, p.y - origin.y) & 0xFFFFFF;
        if (c.painted)
        {
            // Each channel is compared by itself with a tolerance of 2 for rounding in the
            // blending. The casts to int32 keep the difference signed.
            for (int32 shift : {16, 8, 0})
                EXPECT_NEAR(int32((pixel >> shift) & 0xFF), int32((c.expected >> shift) & 0xFF), 2) << c.what;
        }
        else
            EXPECT_EQ(pixel, c.expected) << c.what;
    }
}

} // namespace

namespace
{

// Child events drawn over the ruler: two bars, one across the left edge of
// what is shown.
// The ruler's strip from 0 to 40 s as the window shows it.
Platform::Image rulerStrip(PTimeScaleView* ruler, UWindow* window, const Platform::Image& picture, int32 left,
                           int32 width)
{
    URect local;
    ruler->getLocalRect(local);
    // The left edge is given in the ruler's coordinates, while the picture is that of the whole
    // window; the two origins together give the offset between them.
    Veltraxon::Point corner(left, local.top), origin(0, 0);
    ruler->localToGlobal(corner);
    window->localToGlobal(origin);
    Platform::Image strip;
    strip.allocate(width, local.getHeight());
    // Copies pixel by pixel without clipping, so the strip has to lie inside the picture. Alpha is
    // set to full, so only the colours count in the comparison.
    for (int32 y = 0; y < local.getHeight(); ++y)
        for (int32 x = 0; x < width; ++x)
            strip.setPixel(x, y,
                           picture.getPixel(corner.x - origin.x + x, corner.y - origin.y + y) | 0xFF000000);
    return strip;
}

// Child events drawn over the ruler: a bar across the left edge of what is
// shown, one inside, one of a few pixels.
TEST_F(EventRulerTest, RulerEventsLookAsTheReferenceShows)
{
    install<MEventTimeScaleView>();
    // Runs from -5 to 3 s, so only its last 3 seconds fall into the strip, which begins at 0.
    addChild(-5.0, 8.0);
    addChild(12.0, 10.0);
    addChild(30.0, 0.5);
    // The whole window is marked for painting and painted at once, so the picture read next
    // already shows the new events.
    window->invalidate();
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    const Platform::Image strip =
        rulerStrip(ruler(), window, picture, rulerX(0.0), rulerX(40.0) - rulerX(0.0));
    // An empty answer means that strip and reference agree; otherwise the text appears in the
    // failure message.
    EXPECT_EQ(QuivraTesting::compareWithReference(strip, QUIVRA_APP_TEST_DATA, "ruler-events"), "");
}

// The one event the X server's drag test leaves at 20..30 s; that test
// compares its screenshot with this picture.
TEST_F(EventRulerTest, AMovedEventLooksAsTheReferenceShows)
{
    install<MEventTimeScaleView>();
    addChild(20.0, 10.0);
    window->invalidate();
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    // Cut out by the same helper and over the same 40 seconds as in the test above; only the
    // events and the name of the reference differ.
    const Platform::Image strip =
        rulerStrip(ruler(), window, picture, rulerX(0.0), rulerX(40.0) - rulerX(0.0));
    EXPECT_EQ(QuivraTesting::compareWithReference(strip, QUIVRA_APP_TEST_DATA, "ruler-event-moved"), "");
}

} // namespace
