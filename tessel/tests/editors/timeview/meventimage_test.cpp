// The event image in an event time view: hover marking and its window
// updates, size zones of small events and of events that start left of the
// view, the choice of the sizing manipulator, new events drawn with the
// select tool's Option-click, the drawing tool and a double click between
// the locators, the take menu and the split handle.

#include "audio/events/maudioevent.h"
#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "editors/timeview/pcreationstrfeedback.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "gui/windows/upopupwindow.h"
#include "meventimagetesting.h"
#include "model/events/meventinfocontroller.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <string>

using namespace EventImageTesting;

namespace
{

// An event whose start or end may not move: its limits hold one time.
class PinnedEvent : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(PinnedEvent, ViewEvent)

    PinnedEvent(double start, double length, bool pinStart) : ViewEvent(start, length), pinStart(pinStart) {}
    PinnedEvent(const PinnedEvent& other) = default;
    // With pinStart the lowest and highest start are both the current start, so the range has no
    // width. An event at 20.0 of length 1.0 gives 20.0 to 20.0 for its start and 20.0 to 1.0e9 for
    // its end, which leaves the end as the one edge that can be dragged.
    bool getSizeLimits(MContext*, int32, double& lowStart, double& highStart, double& lowEnd,
                       double& highEnd) override
    {
        lowStart = pinStart ? start : 0.0;
        highStart = pinStart ? start : start + length;
        lowEnd = start;
        highEnd = 1.0e9;
        return true;
    }
    bool pinStart;
};

// Counts the events of its kind that are alive.
class CountedEvent : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(CountedEvent, ViewEvent)

    CountedEvent() : ViewEvent(0.0, 0.0) { ++alive; }
    // A copy counts as well, because the destructor counts down for every instance; without this a
    // copied event would pull the number below zero.
    CountedEvent(const CountedEvent& other) : ViewEvent(other) { ++alive; }
    ~CountedEvent() override { --alive; }
    // One counter for the whole program, which no test resets. It returns to 0 only when each
    // construction or copy has been matched by a destruction.
    static inline int alive = 0;
};

// Hands out counted events in place of the fixture's own, so a test can tell whether the code that
// asked for a new event also let go of it.
class CountingEditMethods : public ImageEditMethods
{
public:
    MEvent* createEvent(MContext*, bool) override
    {
        // The override does not call the base method, so it has to keep the inherited creation
        // count going itself.
        ++creations;
        return new CountedEvent;
    }
};

class EventImageDrawTest : public EventImageTest
{
protected:
    // Makes the view's selection exactly the given events: the old content goes first, so an empty
    // list leaves nothing selected. The returned selection still belongs to the view.
    GSelection* selectEvents(const std::vector<MEvent*>& events)
    {
        GSelection* selection = view()->getSelection();
        selection->removeAll();
        for (MEvent* event : events)
            selection->add(event);
        return selection;
    }
    // Gives an empty string when there is nothing to undo, so a comparison with an expected title
    // fails with a readable message instead of reaching through a null action.
    std::string undoTitle()
    {
        GAction* action = root->history->getUndoAction();
        return action ? std::string(action->getTitle().text8()) : std::string();
    }
};

TEST_F(EventImageDrawTest, HoverMovesToTheAdjacentEventInOneWindowUpdateAndLeavingEmptiesIt)
{
    // The options are static, hence shared by all event images, and the assignment replaces the
    // whole mask: hover marking is the one option switched on here.
    MEventImage::eventImageOptions = MEventImage::kHoverMarking;
    useTool();
    addEvent(10.0, 5.0);
    // Starts exactly where the first event ends, so the two rectangles share the edge at 15.0 and
    // the mouse can pass from one to the other with no empty space between.
    addEvent(15.0, 5.0);
    const URect first(pixelOf(10.0), 20, pixelOf(15.0), 60);
    const URect second(pixelOf(15.0), 20, pixelOf(20.0), 60);
    // Paints whatever is still pending from the setup. Otherwise that area could reach the screen
    // together with the hover change and blur what is counted below.
    window->invalidate();
    window->updateNow(true);

    EXPECT_TRUE(image()->updateHoverRect(Point(pixelOf(12.0), 40)));
    EXPECT_EQ(image()->getHoverRect(), first);
    // The return value tells whether the marked rectangle changed, not whether an event lies under
    // the mouse.
    EXPECT_FALSE(image()->updateHoverRect(Point(pixelOf(13.0), 40))) << "the same event again";

    // Both records are emptied just before the move, so the two redrawn areas and the single
    // presented update come from this one call.
    display.clearPresented();
    view()->redrawn.clear();
    EXPECT_TRUE(image()->updateHoverRect(Point(pixelOf(17.0), 40)));
    EXPECT_EQ(image()->getHoverRect(), second);
    ASSERT_EQ(view()->redrawn.size(), 2u);
    EXPECT_EQ(view()->redrawn[0], first) << "the old one redrawn";
    EXPECT_EQ(view()->redrawn[1], second);
    EXPECT_EQ(display.getPresented().size(), 1u) << "both reach the screen in one update";

    EXPECT_TRUE(image()->mouseExited());
    EXPECT_TRUE(image()->getHoverRect().isEmpty());
    // Both events end by 20.0, so 40.0 is empty space. The rectangle was already empty after the
    // mouse left, and going from empty to empty is no change.
    EXPECT_FALSE(image()->updateHoverRect(Point(pixelOf(40.0), 40))) << "nothing before, nothing now";
}

TEST_F(EventImageDrawTest, HoverMarkingDrawsHandlesOnlyOnTheEventUnderTheMouse)
{
    useTool();
    // Selected in two places: the event's own flag here and the view's selection in the next step.
    addEvent(10.0, 5.0)->setSelected(true);
    selectEvents({contentEvents()[0]});
    view()->setViewerFlag(PTimeView::kSelectionShown, true);
    // Two pixels inside the event's left edge and three above its bottom at 60, a spot which a
    // size handle covers when it is drawn.
    const int32 handleX = pixelOf(10.0) + 2, handleY = 57;
    UColor selection = MTimeView::getNamedColor(MTimeView::kSelectionColor);
    // Repaints the window and reads one pixel back from the screen. The point is given in view
    // coordinates, while the picture starts at the window's corner, so both are taken to global
    // coordinates and subtracted. The mask drops the top byte and leaves the 24 colour bits,
    // matching the mask on the expected colour.
    auto pixelAt = [&](int32 x, int32 y)
    {
        window->invalidate();
        window->updateNow(true);
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        Veltraxon::Point origin(0, 0);
        window->localToGlobal(origin);
        Platform::Image picture;
        if (!display.readPicture(window->getPlatformWindow(), picture)) return 0u;
        return picture.getPixel(p.x - origin.x, p.y - origin.y) & 0xFFFFFF;
    };
    EXPECT_EQ(pixelAt(handleX, handleY), selection.getRGB() & 0xFFFFFF) << "selected: its size handles show";
    // Nothing but the option changes between the two readings; the event stays selected, so the
    // missing handle is due to hover marking alone.
    MEventImage::eventImageOptions = MEventImage::kHoverMarking;
    EXPECT_NE(pixelAt(handleX, handleY), selection.getRGB() & 0xFFFFFF)
        << "hover marking: not under the mouse";
    image()->updateHoverRect(Point(pixelOf(12.0), 40));
    EXPECT_EQ(pixelAt(handleX, handleY), selection.getRGB() & 0xFFFFFF) << "under the mouse";
}

TEST_F(EventImageDrawTest, TenPixelEventsSizeByTheirBottomBands)
{
    useTool();
    MEvent* plain = addEvent(10.0, 1.0); // 10 pixels wide
    auto* pinned = new PinnedEvent(20.0, 1.0, true);
    insertEvent(content, pinned);
    URect handle;
    // Establishes the premise of the table below: at 10 pixels there is no room for handle
    // rectangles, so the zones are plain bands along the bottom of the event.
    EXPECT_FALSE(image()->getSizeHandleRect(URect(pixelOf(10.0), 20, pixelOf(11.0), 60), 1, handle))
        << "handles do not fit";
    const int32 left = pixelOf(10.0), right = pixelOf(11.0);
    struct Case
    {
        MEvent* event;
        int32 x;
        int32 y;
        uint32 zone;
        const char* what;
    };
    const int32 pinnedLeft = pixelOf(20.0);
    // The event spans y 20 to 60, so its bottom 8 pixels begin at 52: y 52 still hits and 51 does
    // not. Each band is 10 x 0.18 = 1.8, cut to 1 pixel, measured from its edge. That makes left
    // and left + 1 the start, right - 1 and right the end, and left + 2 neither. When only the end
    // can move, the zone takes the full width but keeps the same height.
    const Case cases[] = {
        {plain, left, 59, MEventImage::kZoneStart, "start band, left edge"},
        {plain, left + 1, 55, MEventImage::kZoneStart, "start band: 10 x 0.18 gives 1 pixel"},
        {plain, left + 2, 55, MEventImage::kZoneNone, "between the bands"},
        {plain, right - 1, 52, MEventImage::kZoneEnd, "end band, top of the zone"},
        {plain, right, 52, MEventImage::kZoneEnd, "end band, right edge"},
        {plain, left, 51, MEventImage::kZoneNone, "above the bottom 8 pixels"},
        {pinned, pinnedLeft, 55, MEventImage::kZoneEnd, "a start that cannot move: the end"},
        {pinned, pinnedLeft + 5, 55, MEventImage::kZoneEnd, "any point of the zone"},
        {pinned, pinnedLeft + 5, 40, MEventImage::kZoneNone, "not above it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image()->hitSizeZone(context, c.event, Point(c.x, c.y), nullptr), c.zone) << c.what;
}

TEST_F(EventImageDrawTest, LockedTracksUneditableContextsAndUnsizableEventsHaveNoZones)
{
    useTool();
    MEvent* event = addEvent(10.0, 1.0);
    const Point inBand(pixelOf(10.0), 55);
    // Proves first that the point does hit a zone, so that each kZoneNone below can only come from
    // the property changed just before it.
    ASSERT_EQ(image()->hitSizeZone(context, event, inBand, nullptr), MEventImage::kZoneStart);
    event->setSizable(false);
    EXPECT_EQ(image()->hitSizeZone(context, event, inBand, nullptr), MEventImage::kZoneNone) << "not sizable";
    // Sizable again before the lock is set, so the two refusals are tested one at a time.
    event->setSizable(true);
    event->setLockFlag(MEvent::kSizeLocked, true);
    EXPECT_EQ(image()->hitSizeZone(context, event, inBand, nullptr), MEventImage::kZoneNone) << "flag 0x40";
}

TEST_F(EventImageDrawTest, AStartLeftOfTheViewIsGrabbedAtTheViewsEdgeAndJumpsToTheTrueStart)
{
    useTool();
    MEvent* event = addEvent(0.0, 30.0);
    // The event runs from 0.0 to 30.0 and the view now begins at 10.0, so a third of the event,
    // its true start included, lies out of sight to the left.
    ASSERT_TRUE(controller->setVisibleRange(seconds(10.0), seconds(70.0), true, false, 0));
    URect visible;
    view()->getVisibleRect(visible);
    // Guards the setup: had the view not scrolled, the event's real start would be visible and the
    // checks below would test the ordinary case.
    ASSERT_GT(visible.left, pixelOf(0.0));
    const Point atEdge(visible.left + 3, 57);
    EXPECT_EQ(image()->hitSizeZone(context, event, atEdge, nullptr),
              MEventImage::kZoneMoved | MEventImage::kZoneStart);

    // The click is made at the view's edge, yet the manipulator must report the pixel of 0.0 as
    // its start point. The moved bit in the zone above marks this difference between the place
    // clicked and the edge that is sized.
    GManipulator* manipulator = image()->createSizeManipulator(tool, atEdge);
    ASSERT_NE(manipulator, nullptr);
    EXPECT_EQ(manipulator->getStartPoint().x, pixelOf(0.0)) << "the grab point is the event's true start";
    EXPECT_TRUE(static_cast<GSizeManipulator*>(manipulator)->getSizeFlags() & GSizeManipulator::kLeft);
    manipulator->releaseRef();
}

TEST_F(EventImageDrawTest, TenOrMoreCountedEventsSizeWithTheGenericManipulator)
{
    useTool();
    struct Case
    {
        int32 selected;
        double from;
        const char* type;
    };
    // Nine and ten events stand on either side of the threshold. The first case fills 2.0 to 28.0
    // (last start 2.0 + 3.0 x 8 = 26.0, length 2.0). Its events stay in the content, so the second
    // case begins at 32.0, where nothing overlaps.
    for (const Case& c : {Case{9, 2.0, "PSizeEventManipulator"}, Case{10, 32.0, "GSizeManipulator"}})
    {
        std::vector<MEvent*> events;
        for (int32 i = 0; i < c.selected; ++i)
            events.push_back(addEvent(c.from + 3.0 * i, 2.0));
        selectEvents(events);
        // Two pixels inside the end of the first event and near its bottom, so the end is the edge
        // being grabbed; the right flag below depends on this.
        const Point end(pixelOf(c.from + 2.0) - 2, 57);
        GManipulator* manipulator = image()->createSizeManipulator(tool, end);
        ASSERT_NE(manipulator, nullptr) << c.selected;
        // Compares the exact class name, as both kinds can be used as a GSizeManipulator and the
        // cast below would not tell them apart.
        EXPECT_STREQ(manipulator->className(), c.type) << c.selected << " selected";
        const uint32 flags = static_cast<GSizeManipulator*>(manipulator)->getSizeFlags();
        EXPECT_TRUE(flags & GSizeManipulator::kRight) << "end edge";
        EXPECT_TRUE(flags & GSizeManipulator::kSelection) << "0x10 always";
        manipulator->releaseRef();
        view()->getSelection()->removeAll();
    }
}

TEST_F(EventImageDrawTest, OptionClickInEmptySpaceDrawsANewEventInOneStep)
{
    useTool();
    const int32 from = pixelOf(10.0), to = pixelOf(15.0);
    UController::instance().setModifiers(UController::kOption);
    GManipulator* manipulator = image()->createManipulator(tool, Point(from, 40));
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("GSizeManipulator"));
    auto* sizing = static_cast<GSizeManipulator*>(manipulator);
    EXPECT_EQ(sizing->getSizeFlags(), MEventImage::kCreationSizeFlags);
    // The event is already made when the manipulator is, before any drag; it just has not been
    // inserted yet.
    EXPECT_EQ(methods.creations, 1);
    Veltraxon::String text;
    bool hasFeedback = false;
    // Looks through the hooks for the one that supplies the feedback text and asks it directly for
    // the text at the drag's end point, so no mouse movement is needed to see it.
    for (int32 i = 0; i < sizing->countHooks(); ++i)
        if (sizing->getHook(i)->isA("GStringFeedbackManipHook"))
        {
            auto* feedback = static_cast<GStringFeedbackManipHook*>(sizing->getHook(i));
            hasFeedback = feedback->getSource()->getFeedbackString(view(), Point(to, 40), text);
        }
    EXPECT_TRUE(hasFeedback);
    // "position (Length: length)"
    EXPECT_NE(std::string(text.text8()).find(" (Length: "), std::string::npos) << text.text8();
    EXPECT_EQ(std::string(text.text8()).back(), ')') << text.text8();
    // Dropped without ever being run, which must leave the history untouched.
    manipulator->releaseRef();
    EXPECT_EQ(historyCount(), 0) << "nothing inserted without the drag";

    // The whole road: press, drag, release through the view.
    script(from, 40, {from + 20, to});
    UController::instance().setModifiers(UController::kOption);
    // The scripted drag runs to its release inside this call, which is why the history can be
    // checked as soon as it returns.
    EXPECT_TRUE(view()->onMouseDown(Point(from, 40)));
    ASSERT_EQ(historyCount(), 1);
    EXPECT_EQ(undoTitle(), "Create Event");
    const std::vector<MEvent*> events = contentEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(context->getEventStart(events[0]), 10.0);
    // The view shows 10 pixels per second, so 0.15 allows the dragged end to be off by one and a
    // half pixels. The start has no such allowance.
    EXPECT_NEAR(context->getEventEnd(events[0]), 15.0, 0.15);
    EXPECT_TRUE(view()->getSelection()->contains(events[0])) << "the new event is the selection";
    root->history->undo();
    EXPECT_TRUE(contentEvents().empty()) << "one step undoes it";
}

TEST_F(EventImageDrawTest, ADrawingToolClickOnAnExistingStartCreatesNothing)
{
    useTool(new GDrawTool(view()));
    addEvent(10.0, 5.0);
    // The event at 10.0 is there in both passes; what changes is the kind of event the edit
    // methods would create. Neither kind may be added on top of an existing start.
    for (const bool sizable : {false, true})
    {
        const char* what = sizable ? "an event with a size" : "an event without a size";
        methods.sizable = sizable;
        const int32 before = historyCount();
        GManipulator* onStart = image()->createManipulator(tool, Point(pixelOf(10.0), 40));
        ASSERT_NE(onStart, nullptr) << what;
        EXPECT_TRUE(onStart->isA("GNullManipulator")) << what;
        // A null manipulator that does not consume lets the click go on to others, whereas one
        // that consumes ends it. The click beside the event, further down, expects the second.
        EXPECT_FALSE(static_cast<GNullManipulator*>(onStart)->isConsuming()) << what << ": passed";
        onStart->releaseRef();
        EXPECT_EQ(historyCount(), before) << what;
        EXPECT_EQ(contentEvents().size(), 1u) << what;
    }

    // Without a size there is nothing to drag, so the event goes in during the call and the
    // returned manipulator only uses up the click.
    methods.sizable = false;
    GManipulator* beside = image()->createManipulator(tool, Point(pixelOf(30.0), 40));
    ASSERT_NE(beside, nullptr);
    EXPECT_TRUE(static_cast<GNullManipulator*>(beside)->isConsuming());
    beside->releaseRef();
    EXPECT_EQ(historyCount(), 1) << "one event without a size, inserted at once";
    EXPECT_EQ(contentEvents().size(), 2u);

    methods.sizable = true;
    GManipulator* drawn = image()->createManipulator(tool, Point(pixelOf(40.0), 40));
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->isA("GSizeManipulator")) << "an event with a size is drawn by a drag";
    drawn->releaseRef();
    // Still the one step from the event without a size: the sizing manipulator was released before
    // it ran.
    EXPECT_EQ(historyCount(), 1) << "nothing inserted before the drag";
}

TEST_F(EventImageDrawTest, TheCommandKeyAsksForTheVariantAndALockedTrackPasses)
{
    useTool(new GDrawTool(view()));
    methods.sizable = false;
    UController::instance().setModifiers(UController::kCommand);
    // Calls the creation step directly, so the hit tests that come before it in a normal click
    // play no part.
    GManipulator* manipulator = image()->createEventAt(tool, Point(pixelOf(30.0), 40));
    ASSERT_NE(manipulator, nullptr);
    manipulator->releaseRef();
    EXPECT_TRUE(methods.lastVariant);
}

TEST_F(EventImageDrawTest, TheSizedEventIsReleasedAndNothingInsertedWhenTheViewLeftItsWindow)
{
    CountingEditMethods counting;
    // The owner now points at a local object, so the fixture's methods have to be put back before
    // this test returns.
    owner->methods = &counting;
    useTool();
    const int32 from = pixelOf(10.0), to = pixelOf(20.0);
    UController::instance().setModifiers(UController::kOption);
    bool left = false;
    script(from, 40, {from + 30, to});
    ScriptTimeline& scripted = timeline;
    // Keeps a copy of the script's own step, because the next assignment replaces it. The lambda
    // captures the copy by value and runs it first on each pass, so the mouse goes on moving as
    // scripted.
    auto step = scripted.step;
    scripted.step = [&, step](int pass)
    {
        step(pass);
        // The flag makes the removal happen once, in the third pass, when the drag is under way.
        // The extra reference taken here keeps the view alive while it is outside the window and
        // is given back after the frame has been added again.
        if (pass == 3 && !left)
        {
            // The editor closes its lane under the drag: the view leaves the window.
            view()->retain();
            window->removeView(frame); // hands the window's reference to the test
            left = true;
        }
    };
    view()->onMouseDown(Point(from, 40));
    ASSERT_TRUE(left);
    EXPECT_EQ(historyCount(), 0) << "nothing inserted";
    EXPECT_TRUE(contentEvents().empty());
    // Holds only if the event made for the drag was destroyed: it was never inserted, so no one
    // else would have taken it over.
    EXPECT_EQ(CountedEvent::alive, 0) << "the new event was released";
    window->addView(frame); // and back
    view()->releaseRef();
    owner->methods = &methods;
}

// Runs the same kind of tests on a different setup: the override replaces the inherited SetUp and
// builds with true.
class EventImageTrackTest : public EventImageDrawTest
{
protected:
    void SetUp() override { build(true); }
};

TEST_F(EventImageTrackTest, ADoubleClickBetweenTheLocatorsCreatesOneEventSpanningThem)
{
    useTool();
    struct Case
    {
        double left;
        double right;
        double at;
        bool doubleClick;
        bool creates;
        const char* what;
    };
    // The locators must be in order and apart, the click must be double, and its time must lie
    // between them, with the right locator itself included. The last four rows each break one of
    // these conditions.
    const Case cases[] = {
        {5.0, 15.0, 10.0, true, true, "between them"},
        {5.0, 15.0, 15.0, true, true, "on the right locator"},
        {15.0, 5.0, 10.0, true, false, "left after right"},
        {10.0, 10.0, 10.0, true, false, "both on one time"},
        {5.0, 15.0, 10.0, false, false, "a single click"},
        {5.0, 15.0, 20.0, true, false, "outside"},
    };
    for (const Case& c : cases)
    {
        // Set directly: setting the cycle would put the two in order.
        device->getCycleLeftValue().setTime(seconds(c.left));
        device->getCycleRightValue().setTime(seconds(c.right));
        const int32 before = historyCount();
        // A state of 2 stands for a double click and 0 for a single one.
        UController::instance().setDoubleClickState(c.doubleClick ? 2 : 0);
        GManipulator* manipulator = image()->createManipulator(tool, Point(pixelOf(c.at), 40));
        // Creation is read from the history and not from the manipulator, which may be null or not
        // in either case.
        const bool created = historyCount() == before + 1;
        EXPECT_EQ(created, c.creates) << c.what;
        if (manipulator) manipulator->releaseRef();
        if (!created) continue;
        EXPECT_EQ(undoTitle(), "Create Event") << c.what;
        const std::vector<MEvent*> events = contentEvents();
        ASSERT_EQ(events.size(), 1u) << c.what;
        // The click at 10.0 or 15.0 decides only whether an event is made; its start and end come
        // from the locators, 5.0 and 15.0 in both creating rows.
        EXPECT_DOUBLE_EQ(context->getEventStart(events[0]), 5.0) << c.what;
        EXPECT_DOUBLE_EQ(context->getEventEnd(events[0]), 15.0) << c.what;
        // Takes the event out again, so that the next creating case also finds exactly one event
        // in the content.
        root->history->undo();
    }
}

TEST_F(EventImageDrawTest, TheTakeMenuListsAtMost51TakesBehindTheFrontOne)
{
    useTool();
    view()->setViewerFlag(MTimeView::kSortedMode, true);
    std::vector<ViewEvent*> stack;
    for (int32 i = 0; i < 53; ++i)
    {
        ViewEvent* take = addEvent(10.0, 10.0);
        // A higher priority lies further in front, so stack.back() with 52 is the front take and
        // stack[0] the rearmost.
        take->priority = i;
        // The letters repeat after 26 takes, so names are not unique; the checks below identify a
        // take by the event stored in its menu item.
        take->setName((u"take" + std::u16string(1, char16(u'A' + i % 26))).c_str());
        stack.push_back(take);
    }
    UMenu* menu = image()->buildTakeMenu(stack[0], context, true);
    ASSERT_NE(menu, nullptr);
    // Of 53 takes, 52 lie behind the front one. The limit cuts these to 51, and the separator and
    // the Remove All item bring the count to 53.
    ASSERT_EQ(menu->getItemCount(), 51 + 2);
    for (int32 i = 0; i < 51; ++i)
        EXPECT_EQ(menu->getItem(i)->getTag(), MEventImage::kFirstTakeTag + i);
    EXPECT_TRUE(menu->getItem(51)->isSeparator());
    EXPECT_EQ(menu->getItem(52)->getTag(), MEventImage::kRemoveAllTag);
    for (int32 i = 0; i < 51; ++i)
    {
        FAttributes* attributes = menu->getItem(i)->getAttributes(false);
        ASSERT_NE(attributes, nullptr);
        EXPECT_NE(attributes->getXmlObject("event"), stack.back()) << "the front one is never listed";
    }

    // Choosing a take brings it to front in one step.
    ViewEvent* chosen = stack[3];
    // Built by hand in place of the message a real menu choice would send. It needs the item
    // itself, from whose attributes the event can be read, and not just the tag.
    FMessage select("MenuSelect");
    UCommandMenuItem* item = menu->getItem(3);
    ASSERT_EQ(item->getAttributes(false)->getXmlObject("event"), chosen);
    select.setObject("MenuItem", item, 0);
    select.setInt("Tag", item->getTag());
    // The three results checked in this test differ: 1 for a chosen take, 0 for removing all and
    // -1 for a message without an item. The 0 does not mean that nothing happened, as the undo
    // title shows.
    EXPECT_EQ(image()->interpretMenuSelect(select), 1);
    EXPECT_EQ(undoTitle(), "To Front");
    EXPECT_GT(chosen->priority, stack.back()->priority) << "in front of every other";
    EXPECT_TRUE(view()->getSelection()->contains(chosen));

    FMessage removeAll("MenuSelect");
    removeAll.setObject("MenuItem", menu->getItem(52), 0);
    removeAll.setInt("Tag", MEventImage::kRemoveAllTag);
    EXPECT_EQ(image()->interpretMenuSelect(removeAll), 0);
    EXPECT_EQ(undoTitle(), "Remove Takes");

    FMessage nothing("MenuSelect");
    EXPECT_EQ(image()->interpretMenuSelect(nothing), -1) << "no item";
    menu->releaseRef();
}

TEST_F(EventImageDrawTest, NoTakeMenuWithoutStackedTakesOrOutsideSortedMode)
{
    useTool();
    ViewEvent* lone = addEvent(10.0, 10.0);
    EXPECT_EQ(image()->buildTakeMenu(lone, context, true), nullptr) << "not sorted";
    view()->setViewerFlag(MTimeView::kSortedMode, true);
    EXPECT_EQ(image()->buildTakeMenu(lone, context, true), nullptr) << "alone";
    // Now two takes share the same time, which is the least that gives a menu.
    addEvent(10.0, 10.0)->priority = 5;
    UMenu* two = image()->buildTakeMenu(lone, context, false);
    ASSERT_NE(two, nullptr);
    // One entry and no separator: both the separator and Remove All depend on the last argument
    // being true.
    EXPECT_EQ(two->getItemCount(), 1) << "the one behind, without Remove All";
    two->releaseRef();
    // Sorted mode is still on and the two takes are still stacked, so step mode alone suppresses
    // the menu.
    view()->setViewerFlag(MTimeView::kStepMode, true);
    EXPECT_EQ(image()->buildTakeMenu(lone, context, true), nullptr) << "step mode";
}

TEST_F(EventImageDrawTest, TheSplitHandleSendsOneSplitActionToTheViewer)
{
    ImageSchemeScope scheme;
    MEventImage::eventImageOptions = MEventImage::kSplitHandle;
    useTool();
    MEvent* event = addEvent(10.0, 10.0);
    // The middle of the event's width, two pixels below its top edge at 20.
    const Point handle((pixelOf(10.0) + pixelOf(20.0)) / 2, 22);
    std::vector<CmObject*> objects;
    bool hasPoint = false;
    // Records what the action carries while it is being handled. The list may be missing, in which
    // case the loop is skipped and the count check below fails instead of the test crashing.
    view()->onAction = [&](GAction& action)
    {
        auto* list = static_cast<CmArray*>(action.getObject("Objects"));
        for (int32 i = 0; list && i < list->count(); ++i)
            objects.push_back(list->at(i));
        hasPoint = action.getObject("Point") != nullptr;
    };
    GManipulator* manipulator = image()->createManipulator(tool, handle);
    ASSERT_NE(manipulator, nullptr);
    EXPECT_TRUE(static_cast<GNullManipulator*>(manipulator)->isConsuming());
    manipulator->releaseRef();
    ASSERT_EQ(view()->actions.size(), 1u);
    EXPECT_EQ(view()->actions[0], "Edit/Split");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], event);
    EXPECT_TRUE(hasPoint);

    methods.splits = false;
    view()->actions.clear();
    GManipulator* refused = image()->createManipulator(tool, handle);
    // Whether a manipulator comes back is left open here; what matters is that no action was sent.
    if (refused) refused->releaseRef();
    EXPECT_TRUE(view()->actions.empty()) << "edit methods that cannot split";
}

TEST_F(EventImageDrawTest, TheMuteButtonIsHitOnlyOnMutableEvents)
{
    ImageSchemeScope scheme;
    MEventImage::eventImageOptions = MEventImage::kMuteButton;
    useTool();
    MEvent* event = addEvent(10.0, 10.0);
    // Three pixels in from the event's left edge and three down from its top.
    const Point button(pixelOf(10.0) + 3, 23);
    EXPECT_TRUE(image()->hitMuteButton(button, event, context));
    event->setMutable(false);
    EXPECT_FALSE(image()->hitMuteButton(button, event, context)) << "not mutable";
}

} // namespace

TEST(EventImageStartup, TheStartUpSwitchesOnEveryOptionButTheTakeHandle)
{
    FInitializer::runAll();
    // Looks at the low six bits only. The expected 0x1f has five of them set and leaves 0x20
    // clear.
    EXPECT_EQ(MEventImage::eventImageOptions & 0x3f, 0x1fu);
}

namespace
{

// A part inside the edited part, whose name the user may edit; its
// controller is the events' info controller.
class NamedTake : public ViewPart
{
    CM_DECLARE_CLASS_NO_RECORD(NamedTake, ViewPart)

    explicit NamedTake(MDataNode* node) : ViewPart(node) {}
    NamedTake(const NamedTake& other) = default;

    static void registerController()
    {
        // The static initializer runs once however often the function is called, so the class is
        // not registered twice. Without a registry the result is false and nothing is registered.
        static const bool registered = []
        {
            FComponentRegistry* registry = FComponentRegistry::instance();
            return registry && registry->registerComponent(
                                   MEvent::kControllerCategory, "NamedTake", 1,
                                   [](Veltraxon::FUnknown* unknown, FComponentDescription*) -> CmObject*
                                   {
                                       // The cast yields null for an object of another class, and
                                       // then no controller is made.
                                       auto* event = static_cast<MEvent*>(
                                           CmObject::castFromUnknown(unknown, "NamedTake"));
                                       return event ? new MEventInfoController(event) : nullptr;
                                   });
        }();
        (void)registered;
    }
};

TEST_F(EventImageDrawTest, TheNameFieldBelongsToPartsAndAudioEventsWithButtons)
{
    ImageSchemeScope scheme;
    useTool();
    auto* inner = new MListNode(u"Inner");
    auto* part = new NamedTake(inner);
    auto* locked = new NamedTake(inner);
    // Both parts are built on this one node, so the test gives up its own reference only after the
    // second has been made.
    inner->releaseRef();
    locked->setLockFlag(MEvent::kLocked, true);
    struct Case
    {
        MEvent* event;
        bool hit;
        const char* what;
    };
    const Case cases[] = {
        {part, true, "a part"},
        {new MAudioEvent, true, "an audio event"},
        {new ViewEvent, false, "an event without a name of its own"},
        {locked, false, "flag 0x4000"},
    };
    double start = 2.0;
    for (const Case& c : cases)
    {
        // 8 seconds each, side by side: 80 pixels, the field 60 x 18.
        c.event->setStart(start);
        c.event->setLength(8.0);
        insertEvent(content, c.event);
        // Centre of the event: half of its 8 seconds, and y 40 halfway between 20 and 60. The
        // field is 18 high, so it reaches from about 31 to 49, and y 25 below is still on the
        // event but above the field. The point must be computed before start moves on by 10.0.
        const Point field(pixelOf(start + 4.0), 40);
        start += 10.0;
        MEvent* found = nullptr;
        MContext* where = nullptr;
        // Besides confirming that the point lies on the intended event, this supplies the context
        // that the hit test needs.
        ASSERT_TRUE(view()->findEventAt(field, found, where)) << c.what;
        ASSERT_EQ(found, c.event) << c.what;
        EXPECT_EQ(image()->hitNameField(field, c.event, where), c.hit) << c.what;
        EXPECT_FALSE(image()->hitNameField(Point(field.x, 25), c.event, where)) << c.what << ": above it";
    }
}

TEST_F(EventImageDrawTest, ADoubleClickOnTheNameFieldOpensTheNameEditorOverIt)
{
    ImageSchemeScope scheme;
    NamedTake::registerController();
    MEventImage::eventImageOptions = MEventImage::kNameField;
    useTool();
    auto* inner = new MListNode(u"Inner");
    auto* named = new NamedTake(inner);
    inner->releaseRef();
    named->start = 10.0;
    named->length = 20.0;
    named->setName(u"Intro");
    insertEvent(content, named);
    const Point field(pixelOf(20.0), 40);
    MEvent* found = nullptr;
    MContext* where = nullptr;
    ASSERT_TRUE(view()->findEventAt(field, found, where));
    ASSERT_EQ(found, named);
    EXPECT_TRUE(image()->hitNameField(field, named, where));

    // A title another editor showed may still be up: the test wants none.
    for (UPopupWindow* open = UPopupWindow::getOpenPopup(); open; open = UPopupWindow::getOpenPopup())
        open->dispose();
    // Set explicitly, since the click state lives in the shared controller and could still hold
    // the value of an earlier click.
    UController::instance().setDoubleClickState(0);
    GManipulator* single = image()->createManipulator(tool, field);
    if (single) single->releaseRef();
    EXPECT_EQ(UPopupWindow::getOpenPopup(), nullptr) << "a single click edits nothing";

    UController::instance().setDoubleClickState(2);
    GManipulator* twice = image()->createManipulator(tool, field);
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(static_cast<GNullManipulator*>(twice)->isConsuming());
    twice->releaseRef();
    UPopupWindow* popup = UPopupWindow::getOpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->getPopupState() & UPopupWindow::kCloseOnDeactivate) << "flag 0x400";
    EXPECT_GE(popup->getFrameRect().getWidth(), 100);
    CmObject* focus = UController::instance().getFocusView();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isA("UTextEdit"));
    // What the typed text does at the end of the editing: the bound value
    // takes it and the event is renamed in one step.
    auto* edit = static_cast<UTextEdit*>(focus);
    ASSERT_NE(edit->getValue(), nullptr);
    edit->setText(Veltraxon::String(u"Verse"));
    // Taking the focus away is what ends the editing and hands the typed text to the bound value.
    UController::instance().setFocusView(nullptr); // the editing ends
    // The change is delivered later, normally when the program is idle. No idle pass runs here, so
    // without this call the event would still have its old name.
    FDependencies::instance()->flushDeferred();    // the idle pass's delivery
    EXPECT_EQ(std::u16string(named->getName()), u"Verse");
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(undoTitle(), "Rename Events");
    // Closed by the test itself, so that no open popup is left for a later test to find.
    popup->dispose();
}

} // namespace
