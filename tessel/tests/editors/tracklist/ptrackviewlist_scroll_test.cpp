// Where the event area scrolls after a repeat, a duplicate and a nudge: the
// area lies wide in a narrow scroll view of the window, scrolled to its left.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gaction.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/views/uscrollview.h"
#include "model/editing/meditmethods.h"
#include "transportdevices/transportdevice.h"

using namespace TrackViewListTesting;

namespace
{

// The fixture's tracks take events back, as the program's take their kind.
class ScrollEditMethods : public MEditMethods
{
public:
    // Decides by class alone, so every kind of event passes whatever the context. The null test
    // comes first because `isA` is called through the pointer.
    bool canAccept(CmObject* object, MContext*) override { return object && object->isA("MEvent"); }
};

} // namespace

class TrackViewListScrollTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
        area->retain(); // the scroll view's
        areaScroll = new UScrollView(URect(0, 0, kVisibleWidth, 200), area);
        window->addView(areaScroll);
        // The frame is widened after the scroll view took the area in, so the scroll ranges are
        // adjusted afterwards: 20000 pixels of area behind 150 visible ones leave room to scroll
        // right.
        area->setFrameRect(URect(0, 0, 20000, 200), false);
        areaScroll->adjustScrollRanges();
        for (SyncTrack* track : tracks)
            track->methods = &methods;
        // A standing transport: no device an earlier test left.
        device = TransportDevice::getInstance();
        TransportDevice::setInstance(nullptr);
        settle();
    }
    void TearDown() override
    {
        TransportDevice::setInstance(device);
        for (SyncTrack* track : tracks)
            track->methods = nullptr;
        // The area lets go of the unit controller first. The references SetUp created on unit and
        // controller are given back last, after the base fixture is torn down.
        area->setUnitController(nullptr);
        window->removeView(areaScroll);
        areaScroll->releaseRef();
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }
    // The pixel is in the area's own coordinates, as is the rectangle of visible(), so the tests
    // can compare the two directly at any scroll position.
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        EXPECT_TRUE(area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x));
        return x;
    }
    URect visible()
    {
        URect rect;
        EXPECT_TRUE(area->getVisibleRect(rect));
        return rect;
    }
    void scrollToLeft()
    {
        areaScroll->getScrollValue(false)->setValue(0);
        settle();
        // A fatal assertion in a helper leaves only the helper: the calling test records the
        // failure and runs on.
        ASSERT_EQ(visible().left, 0);
    }
    // Replaces the selection. Pairs are track and event index from zero, so {2, 2} is the event of
    // the third track at 20 to 25 s.
    void select(std::initializer_list<std::pair<int32, int32>> which)
    {
        selection()->removeAll();
        for (auto [track, index] : which)
            selection()->add(event(track, index));
    }
    // The message gets the action with 1 as last argument and nothing is released here, so callers
    // pass a new action and do not use it afterwards.
    int32 interpret(GAction* action)
    {
        FMessage message("Interpret");
        message.setObject("Action", action, 1);
        return GCommandManager::ask(area, message);
    }

    static constexpr int32 kVisibleWidth = 150;
    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    UScrollView* areaScroll = nullptr;
    // The tracks hold plain pointers to this member, which is why TearDown sets them back to null
    // before the fixture goes.
    ScrollEditMethods methods;
    TransportDevice* device = nullptr;
};

// The pixel 20 past the last copy's end comes in view at the right edge.
TEST_F(TrackViewListScrollTest, RepeatAndDuplicateShowTwentyPixelsPastTheLastCopy)
{
    struct Case
    {
        const char* name;
        int64 count;
        std::pair<int32, int32> event;
        double lastEnd;
    };
    // The event at 20 to 25 s repeated three times ends at 25 + 3 * 5 = 40 s; the one at 10 to 15
    // s duplicated once ends at 20 s. A count of 0 leaves RepeatCount off the action.
    const Case cases[] = {
        {"Repeat", 3, {2, 2}, 25.0 + 3 * 5.0},
        {"Duplicate", 0, {1, 1}, 15.0 + 5.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scrollToLeft();
        ASSERT_GT(pixelOf(c.lastEnd) + 20, kVisibleWidth) << "the fixture must scroll";
        select({c.event});
        auto* action = new GAction("Edit", c.name);
        if (c.count) action->setInt("RepeatCount", c.count);
        ASSERT_EQ(interpret(action), 1);
        settle();
        EXPECT_EQ(visible().right, pixelOf(c.lastEnd) + 20);
        // Takes the copies away again, so the next case starts from the fixture's own events.
        ASSERT_TRUE(root->getActionHistory()->undo());
    }
}

// A nudged selection narrower than the view is brought into view; a wider
// one moves the view by the step.
TEST_F(TrackViewListScrollTest, NudgeBringsTheSelectionIntoViewOrMovesTheViewByTheStep)
{
    TTime step(TTimeDomain::secondsDomain, 0.0);
    ASSERT_TRUE(area->getSnapStep(step));
    const double stepSeconds = step.seconds();
    // With a step of zero the last check would hold without any scrolling.
    ASSERT_GT(stepSeconds, 0.0);

    scrollToLeft();
    select({{2, 2}});
    // Both conditions make this the narrow case: the nudged event ends beyond the right edge, yet
    // its 5 s fit into the view.
    ASSERT_GT(pixelOf(25.0 + stepSeconds), kVisibleWidth);
    ASSERT_LT(pixelOf(25.0) - pixelOf(20.0), kVisibleWidth);
    ASSERT_EQ(interpret(new GAction("Nudge", "Right")), 1);
    settle();
    URect bounds;
    ASSERT_TRUE(area->getSelectionRect(selection(), bounds));
    EXPECT_LE(visible().left, bounds.left);
    EXPECT_GE(visible().right, bounds.right);

    scrollToLeft();
    select({{0, 1}, {2, 2}});
    ASSERT_TRUE(area->getSelectionRect(selection(), bounds));
    // From 10 s to 25 s the two events span more than the view, so it cannot show both ends and
    // moves by the step instead.
    ASSERT_GT(bounds.getWidth(), kVisibleWidth);
    ASSERT_EQ(interpret(new GAction("Nudge", "Right")), 1);
    settle();
    EXPECT_EQ(visible().left, pixelOf(stepSeconds));
}
