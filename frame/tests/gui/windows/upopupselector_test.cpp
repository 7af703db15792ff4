// Pop-up selectors on the headless display: the nested loop fed with
// platform records, the placement on the screen, the edge scroll against
// the fake clock, and the adapters.

#include "gui/windows/upopupselector.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/udesktop.h"

#include "../controls/controlwindow.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Point;

namespace
{

using Kind = Platform::DisplayEventKind;

constexpr uint32_t kReturnKey = 0xFF0D;
constexpr uint32_t kEscapeKey = 0xFF1B;

// Motion carries no button, while presses and releases are for button 1. The point is in the
// list's coordinates until feed converts it.
Platform::DisplayEvent mouse(Kind kind, int32 x, int32 y)
{
    Platform::DisplayEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    if (kind != Kind::kMotion) event.button = 1;
    return event;
}

// The server's keycodes of the two keys.
constexpr uint32_t kReturnCode = 36;
constexpr uint32_t kEscapeCode = 9;

// Meant for the two keys above: any symbol other than Return gets the keycode of Escape.
Platform::DisplayEvent key(uint32_t keysym)
{
    Platform::DisplayEvent event;
    event.kind = Kind::kKeyPress;
    event.keysym = keysym;
    event.keycode = keysym == kReturnKey ? kReturnCode : kEscapeCode;
    return event;
}

// Gives each test a fresh list that the test side owns. Selectors show it in their window while
// open and hand it back, and feed plays the user from inside a runner, where the nested loop would
// otherwise wait for records.
class PopupSelectorTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // Three rows of 16 pixels, then empty space.
        list = new UStringList(URect(0, 0, 100, 100), 0);
        list->setRowHeight(16);
        for (const char16* text : {u"zero", u"one", u"two"})
            list->addString(text);
        // The rows end at 3 * 16 = 48, so with this height a click at y = 60 is still inside the
        // list but on no row.
        ASSERT_GT(list->getHeight(), 64);
    }
    void TearDown() override
    {
        // The runner is static and its lambda refers to locals of the finished test, so it must
        // not stay installed.
        UPopupSelector::setRunner(nullptr);
        list->releaseRef();
        ControlWindowTest::TearDown();
    }
    // Hands the records (their points in the list's coordinates) to the
    // open selector's window and runs its passes until nothing is queued.
    void feed(UPopupSelectorWindow& shown, std::vector<Platform::DisplayEvent> events)
    {
        // The events were passed by value, so converting them in place leaves the caller's table
        // untouched.
        for (Platform::DisplayEvent& event : events)
        {
            Point at(event.x, event.y);
            // The list may lie anywhere in the selector's window, so the points are converted
            // through the view the window hosts.
            shown.getHostedView()->toWindowCoords(at);
            event.x = at.x;
            event.y = at.y;
            event.window = shown.getPlatformWindow();
            display.postEvent(event);
        }
        // Openness is tested first: once a record closes the window, no further pass is run on it,
        // even if records are still queued.
        while (shown.isOpen() && display.hasPendingEvents())
            shown.runPass();
    }
    UStringList* list = nullptr;
};

TEST_F(PopupSelectorTest, TheNestedLoopPicksClosesOrStaysOpenAsTheUserDoes)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<Platform::DisplayEvent>> steps; // fed one after another
        std::vector<bool> openAfter;                            // after each step
        bool result;
        // A negative row means that the row is not compared.
        int32 row;
    };
    // With rows of 16 pixels, y = 5 is row 0, y = 20 is row 1 and y = 40 is row 2. The list is 100
    // wide, so x = 150 lies outside it.
    const std::vector<Case> cases = {
        {"a click on a row picks it",
         {{mouse(Kind::kButtonPress, 10, 20), mouse(Kind::kButtonRelease, 10, 20)}},
         {false},
         true,
         1},
        {"a release on empty space with nothing highlighted",
         {{mouse(Kind::kButtonPress, 10, 60), mouse(Kind::kButtonRelease, 10, 60)}},
         {false},
         false,
         -1},
        {"a release outside keeps the window; Escape closes it",
         {{mouse(Kind::kButtonPress, 150, 20), mouse(Kind::kButtonRelease, 150, 20)}, {key(kEscapeKey)}},
         {true, false},
         false,
         -1},
        {"Return without a selection stays open; a click then picks",
         {{key(kReturnKey)}, {mouse(Kind::kButtonPress, 10, 40), mouse(Kind::kButtonRelease, 10, 40)}},
         {true, false},
         true,
         2},
        {"Escape after a highlight still answers false",
         {{mouse(Kind::kMotion, 10, 40)}, {key(kEscapeKey)}},
         {true, false},
         false,
         2},
        {"Return after a highlight takes the selection",
         {{mouse(Kind::kMotion, 10, 5)}, {key(kReturnKey)}},
         {true, false},
         true,
         0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // The cases share one list, and a selection left by the case before would change what
        // Return or a release on empty space does.
        list->deselectAll();
        std::vector<bool> open;
        int32 passes = 0;
        // Called by popup with the open window in place of the user's session. It plays the steps
        // one at a time and notes after each whether the window survived.
        UPopupSelector::setRunner(
            [&](UPopupSelector&, UPopupSelectorWindow& shown)
            {
                for (const auto& step : test.steps)
                {
                    feed(shown, step);
                    open.push_back(shown.isOpen());
                }
                passes = timeline.passes;
                // This value does not decide popup's answer: the cases that pick a row return
                // false here and still expect true.
                return false;
            });
        timeline.passes = 0;
        UMatrixPopupSelector selector(list);
        int32 column = -1, row = -1;
        const bool result = selector.popup(Point(300, 200), column, row);
        EXPECT_EQ(open, test.openAfter);
        EXPECT_EQ(result, test.result);
        if (test.row >= 0)
        {
            // Compared even when the answer is false: after a highlight on row 2, Escape cancels
            // but the row is still reported.
            EXPECT_EQ(row, test.row);
        }
        EXPECT_GT(passes, 0) << "idle runs while the selector is open";
        EXPECT_EQ(UPopupSelector::getOpenWindow(), nullptr);
        EXPECT_EQ(list->getParent(), nullptr) << "the view is handed back to its owner";
    }
}

TEST_F(PopupSelectorTest, TheWindowLiesOnTheScreenOfThePointAndASecondSelectorIsRefused)
{
    Platform::ScreenInfo left, right;
    left.bounds = {0, 0, 1920, 1080};
    right.bounds = {1920, 0, 1280, 1024};
    // The screens lie side by side: the second runs from x = 1920 to 3200 and is 1024 high, less
    // than the first.
    display.setScreens({left, right});
    UDesktop::screensChanged();
    const URect savedArea = UDesktop::getWorkArea();
    // Spans both screens, so the placement has to come from the bounds of the screen and not from
    // the work area.
    UDesktop::setWorkArea(URect(0, 0, 3200, 1080));
    URect frame;
    // Starts as true, so the false expected later can only come from the refused popup.
    bool second = true;
    UStringList* other = new UStringList(URect(0, 0, 50, 50), 0);
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow& shown)
        {
            frame = shown.getFrameRect();
            // The list is moved to the origin of its parent while it is shown.
            EXPECT_EQ(list->getFrameRect().left, 0);
            EXPECT_EQ(list->getFrameRect().top, 0);
            UMatrixPopupSelector nested(other);
            int32 a = -1, b = -1;
            // Runs inside the first selector's runner, while that selector's window is still open.
            second = nested.popup(Point(10, 10), a, b);
            return false;
        });
    UMatrixPopupSelector selector(list);
    int32 column = -1, row = -1;
    selector.popup(Point(1900, 1070), column, row);
    EXPECT_FALSE(second);
    // At x = 1900 a list 100 wide would cross the screen's right edge, so it is pushed back to end
    // 8 pixels before it, at 1812. The bottom is treated alike.
    EXPECT_EQ(frame.left, 1920 - 8 - 100);
    EXPECT_EQ(frame.top, 1080 - 8 - list->getFrameRect().getHeight());
    // On the second screen, inside its bounds.
    selector.popup(Point(3190, 5), column, row);
    // 3200 - 8 - 100 = 3092, measured from the second screen's edge. The asked y of 5 is moved
    // down to the same margin of 8.
    EXPECT_EQ(frame.left, 1920 + 1280 - 8 - 100);
    EXPECT_EQ(frame.top, 8);
    other->releaseRef();
    // The work area and the screens are shared by later tests.
    UDesktop::setWorkArea(savedArea);
    UDesktop::resetScreensForTesting();
}

TEST(PopupSelectorScroll, TheEdgeScrollWaitsLessTheFurtherTheMouseIs)
{
    // The values step down by 15 for each full 10 of distance and never go below 5: 25 gives 105 -
    // 2 * 15 = 75, 69 gives 105 - 6 * 15 = 15, and 70 would give 0 and so becomes 5.
    const std::vector<std::pair<int32, int32>> table = {{0, 105}, {5, 105}, {9, 105}, {10, 90}, {25, 75},
                                                        {69, 15}, {70, 5},  {75, 5},  {500, 5}};
    for (const auto& [distance, delay] : table)
        EXPECT_EQ(UPopupSelectorWindow::getScrollDelay(distance), delay) << distance;
}

// Records the fake time of each change of the scroll position.
class ScrollClock : public CmObject
{
public:
    void update(CmObject*, int32 message) override
    {
        // Other messages of the value are passed over, so each entry stands for one scroll step.
        if (message == UValue::kChanged) times.push_back(ControlTesting::fakeNow);
    }
    using CmObject::update;
    std::vector<int64> times;
};

TEST_F(PopupSelectorTest, HoldingTheMouseBelowTheListScrollsAtTheEdgesPace)
{
    // Brings the list to 40 rows, 640 pixels at 16 each, far more than it can show, so there is
    // room to scroll.
    for (int32 i = 3; i < 40; ++i)
        list->addString(u"more");
    // The gap is not simply the scroll delay: 10 below gives 90 for both, but 75 below has a delay
    // of 5 and steps 10 apart.
    for (const auto& [below, gap] : std::vector<std::pair<int32, int64>>{{10, 90}, {75, 10}})
    {
        SCOPED_TRACE(below);
        // The list is used for both distances, and the second run needs the full way down again.
        list->scrollTo(0, 0);
        ScrollClock clock;
        list->getScrollValue(true)->addDependent(&clock);
        UPopupSelector::setRunner(
            [&](UPopupSelector&, UPopupSelectorWindow& shown)
            {
                // The press starts the tracking; the mouse then rests below
                // the list until the button goes up after 50 passes.
                Point at(10, list->getHeight() + below);
                list->localToGlobal(at);
                timeline.passes = 0;
                timeline.step = [&](int pass)
                {
                    controller().setMousePosition(at.x, at.y);
                    if (pass >= 50) controller().setMouseButtons(0);
                };
                // Only the press is queued. The move below the list and the release come from
                // timeline.step, through the controller's mouse state.
                feed(shown, {mouse(Kind::kButtonPress, 10, 40)});
                return false;
            });
        UMatrixPopupSelector selector(list);
        int32 column = -1, row = -1;
        EXPECT_FALSE(selector.popup(Point(300, 200), column, row)) << "released outside, then nothing came";
        // The clock is a local of this loop pass and must leave the value's dependents before it
        // is destroyed.
        list->getScrollValue(true)->removeDependent(&clock);
        timeline.step = nullptr;
        // Three entries are the least that give the loop one gap to check. The gap between the
        // first two is left out of the comparison.
        ASSERT_GE(clock.times.size(), 3u);
        for (size_t i = 2; i < clock.times.size(); ++i)
            EXPECT_EQ(clock.times[i] - clock.times[i - 1], gap);
    }
}

// Deactivates the window it controls while the window is being shown.
class DeactivatingController : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // The window pointer is null until the runner sets it, so an earlier message does nothing.
        if (message.isMessage("Before Open") && window)
        {
            window->deactivate();
            // Read straight after the deactivation, while show is still under way; later the
            // window could have been closed or opened again.
            openWhileShown = window->isOpen();
        }
        return false;
    }
    UPopupSelectorWindow* window = nullptr;
    bool openWhileShown = false;
};

TEST_F(PopupSelectorTest, FinishWithoutAnEntryReportsFalseAndTheShownWindowRefusesToClose)
{
    DeactivatingController deactivating;
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow& shown)
        {
            deactivating.window = &shown;
            shown.setController(&deactivating);
            // The window is already open when the runner gets it, so it is hidden and shown again
            // to make it announce its opening to the new controller.
            shown.hide();
            shown.show();
            shown.setController(static_cast<CmObject*>(nullptr));
            EXPECT_TRUE(deactivating.openWhileShown) << "no deactivation while the window is being shown";
            EXPECT_TRUE(shown.isOpen());
            // Asks for acceptance, but no row was highlighted: the window closes and popup still
            // answers false, although the runner returns true.
            shown.finish(true);
            EXPECT_FALSE(shown.isOpen());
            return true;
        });
    UMatrixPopupSelector selector(list);
    int32 column = -1, row = -1;
    EXPECT_FALSE(selector.popup(Point(10, 10), column, row)) << "both indices negative";
}

TEST_F(PopupSelectorTest, TheMatrixRunnerPlaysTheUserOfTheOlderCallers)
{
    UMatrixPopupSelector selector(list, URect(5, 6, 105, 86));
    // No runner is installed and no input is queued, so run ends by itself with -1, the answer for
    // no choice.
    EXPECT_EQ(selector.run(), -1) << "nothing comes: cancelled";
    URect seen;
    // This hook belongs to the matrix selector and returns the runner it replaces. TearDown resets
    // the one of UPopupSelector, so the test puts this one back itself.
    auto previous = UMatrixPopupSelector::setRunner(
        [&](UMatrixPopupSelector& shown)
        {
            seen = shown.getFrame();
            shown.select(2);
            return true;
        });
    EXPECT_EQ(selector.run(), 2);
    EXPECT_EQ(seen.left, 5);
    // A runner that answers false cancels the selection, so the 2 chosen in the run before must
    // not come through.
    UMatrixPopupSelector::setRunner([](UMatrixPopupSelector&) { return false; });
    EXPECT_EQ(selector.run(), -1);
    UMatrixPopupSelector::setRunner(previous);
}

// A tree of five items with an expander at the left edge of each row.
class FakeTree : public ITreePopupView
{
public:
    // Rows are 10 high, so y = 15 is item 1. The negative test comes first because -5 / 10 is 0 in
    // C++ and would name the first item.
    int32 getItemAt(const Point& where) override { return where.y >= 0 && where.y < 50 ? where.y / 10 : -1; }
    // Switching off is logged as -1 - item, which keeps item 0 distinct: on is 0, off is -1.
    void setItemHighlight(int32 item, bool on) override { log.push_back(on ? item : -1 - item); }
    int32 getCurrentItem() override { return current; }
    bool handleTreeClick(const Point& where) override
    {
        // Clicks from x = 8 onwards are declined, which leaves them to the selector as a choice of
        // the row.
        if (where.x >= 8) return false;
        ++expanded;
        return true;
    }
    std::vector<int32> log;
    int32 current = 3;
    int32 expanded = 0;
};

TEST_F(PopupSelectorTest, TheTreeAdapterLetsTheExpandersTakeTheirClicks)
{
    auto* tree = new UView(URect(0, 0, 100, 50));
    auto* scroll = new UScrollView(URect(0, 0, 100, 50), tree);
    FakeTree fake;
    GTreeViewPopupSelector selector(scroll, tree, &fake);
    int32 first = -1, second = -1;
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow& shown)
        {
            // popup writes the current item into its output before the loop starts, replacing the
            // -1 it was given.
            EXPECT_EQ(first, 3) << "the tree's current item to start with";
            EXPECT_EQ(shown.getScrollView(), scroll);
            // x = 2 is on the expander of item 1: the tree uses the click up, and the item is not
            // chosen.
            feed(shown, {mouse(Kind::kButtonPress, 2, 15), mouse(Kind::kButtonRelease, 2, 15)});
            EXPECT_TRUE(shown.isOpen()) << "the expander took the click";
            feed(shown, {mouse(Kind::kButtonPress, 30, 15), mouse(Kind::kButtonRelease, 30, 15)});
            return false;
        });
    EXPECT_TRUE(selector.popup(Point(100, 100), first, second));
    EXPECT_EQ(fake.expanded, 1);
    EXPECT_EQ(first, 1);
    // Item 3 loses its highlight (-1 - 3 = -4), then item 1 gets it. The expander click left no
    // entry.
    EXPECT_EQ(fake.log, (std::vector<int32>{-4, 1}));
    scroll->releaseRef();
}

} // namespace
