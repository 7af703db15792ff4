/*
 * Follows the one shared tooltip collection as the mouse moves over three views: two with a text
 * and one that claims a tip without having any. A test tells the collection where the mouse is,
 * moves the clock and runs an idle pass, and it is in that pass that a waiting tip can appear. The
 * tip needs more than 600 ms of rest on one view, and a view gets one turn for each visit of the
 * mouse. Because the collection outlives each test, the fixture hides the tip and resets the mouse
 * before it takes the window away.
 */
#include "gui/windows/utooltipcollection.h"

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utooltipdisplay.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Controller time in milliseconds; the rest of the mouse is measured against it.
int64 tipNow = 0;
int64 tipClock()
{
    return tipNow;
}

// A view that claims a tip but has no text for it.
class SilentTip : public UView
{
public:
    using UView::UView;
    // Saying yes here while getToolTip() yields an empty text lets the view become a candidate, so
    // that the missing text is noticed only later.
    bool hasToolTip() override { return true; }
    void getToolTip(Veltraxon::String& out, const Point&) override { out.assign(u""); }
};

class ToolTipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        previousClock = UController::setClock(tipClock);
        tipNow = 1000;
        UController::instance().setMouseButtons(0);
        // The window starts at (100, 100), and the views lie side by side in it with gaps between
        // them: x 10 to 60, 100 to 150 and 200 to 250.
        window = new UWindow(Rect(100, 100, 400, 300), u"tips");
        alpha = new UView(Rect(10, 10, 60, 60));
        alpha->setToolTip(u"Alpha");
        beta = new UView(Rect(100, 10, 150, 60));
        beta->setToolTip(u"Beta");
        silent = new SilentTip(Rect(200, 10, 250, 60));
        window->addView(alpha);
        window->addView(beta);
        window->addView(silent);
        window->show();
        UDesktop::addWindow(window);
    }
    void TearDown() override
    {
        // The tip goes first, while its view, the display and the test clock still exist.
        tips().hide();
        UController::instance().setMouseButtons(0);
        UController::instance().setMousePosition(0, 0);
        UDesktop::removeWindow(window);
        UController::setClock(previousClock);
        UPlatformDisplay::set(nullptr);
    }
    static UToolTipCollection& tips() { return UToolTipCollection::instance(); }
    // The mouse to a point of the window, told to the controller.
    void moveTo(int32 x, int32 y)
    {
        // The controller takes screen coordinates and the collection takes window coordinates, so
        // the window's origin of 100 is added for the first. Both must name the same spot.
        UController::instance().setMousePosition(100 + x, 100 + y);
        tips().mouseMoved(window, Point(x, y));
    }
    void waitFor(int64 milliseconds)
    {
        // The time has to move before the idle pass, because the pass compares the new time with
        // the start of the rest.
        tipNow += milliseconds;
        UController::instance().idle();
    }
    bool tipShows() const
    {
        // The collection may have no tip window at all, so the pointer is checked before its
        // visibility.
        UWindow* tip = tips().getTipWindow();
        return tip && tip->isVisible();
    }

    Platform::HeadlessDisplay display;
    UController::Clock previousClock = nullptr;
    UWindow* window = nullptr;
    UView* alpha = nullptr;
    UView* beta = nullptr;
    UView* silent = nullptr;
};

} // namespace

TEST_F(ToolTipTest, ATipShowsOnlyAfterMoreThanTheDelayOfRest)
{
    moveTo(20, 20);
    EXPECT_EQ(tips().getState(), UToolTipCollection::kWaiting);
    waitFor(600);
    EXPECT_FALSE(tipShows()) << "600 ms is not more than the delay";
    // Moving on the same view restarts the rest.
    moveTo(25, 20);
    waitFor(300);
    EXPECT_FALSE(tipShows());
    // The move to x = 25 came at 1600 and began a new rest. At 1900 only 300 ms are over, and at
    // 2201 it is 601, the first value above the delay.
    waitFor(301);
    EXPECT_TRUE(tipShows());
    EXPECT_EQ(tips().getShownView(), alpha);
    // Once the tip shows there is nothing left to wait for, so the collection has taken itself off
    // the idle list.
    EXPECT_FALSE(UController::instance().isIdleClient(&tips()));
}

TEST_F(ToolTipTest, AnotherTippedViewHidesTheTipAndRestartsTheWait)
{
    moveTo(20, 20);
    waitFor(700);
    ASSERT_TRUE(tipShows());
    moveTo(120, 20);
    EXPECT_FALSE(tipShows());
    EXPECT_EQ(tips().getCandidate(), beta);
    waitFor(600);
    EXPECT_FALSE(tipShows());
    waitFor(1);
    EXPECT_TRUE(tipShows());
    EXPECT_EQ(tips().getShownView(), beta);
}

TEST_F(ToolTipTest, AHeldButtonShowsNoTipUntilTheMouseLeftAndCameBack)
{
    UController::instance().setMouseButtons(1);
    moveTo(20, 20);
    waitFor(700);
    EXPECT_FALSE(tipShows());
    // The state moves on to kShowing although no window appeared: the held button used up the
    // turn. Hence letting the button go and moving within the same view brings no tip; passing
    // over beta gives alpha a fresh turn.
    EXPECT_EQ(tips().getState(), UToolTipCollection::kShowing);
    UController::instance().setMouseButtons(0);
    moveTo(30, 30);
    waitFor(700);
    EXPECT_FALSE(tipShows()) << "the view had its turn";
    moveTo(120, 20);
    moveTo(20, 20);
    waitFor(700);
    EXPECT_TRUE(tipShows());
}

TEST_F(ToolTipTest, NoTipForEmptyTextOrAViewThatWasHidden)
{
    moveTo(220, 20);
    waitFor(700);
    EXPECT_FALSE(tipShows());
    moveTo(20, 20);
    // Hidden during the wait, so the view has to be checked again when the delay is over. It is
    // then dropped as candidate too.
    alpha->hide();
    waitFor(700);
    EXPECT_FALSE(tipShows());
    EXPECT_EQ(tips().getCandidate(), nullptr);
}

TEST_F(ToolTipTest, DestroyingTheShownViewHidesTheTip)
{
    moveTo(20, 20);
    waitFor(700);
    ASSERT_TRUE(tipShows());
    window->removeView(alpha);
    // Destroys the view while its tip is on screen. The collection must drop each pointer to it,
    // or the next mouse move would use a dead view.
    alpha->releaseRef();
    EXPECT_EQ(tips().getTipWindow(), nullptr);
    EXPECT_EQ(tips().getShownView(), nullptr);
    EXPECT_EQ(tips().getCandidate(), nullptr);
}

TEST_F(ToolTipTest, TheDisplayFollowsTipsOfItsWindowAndEmptiesWhenTheViewDies)
{
    auto* other = new UWindow(Rect(500, 100, 700, 300), u"other");
    auto* elsewhere = new UView(Rect(10, 10, 60, 60));
    elsewhere->setToolTip(u"Elsewhere");
    other->addView(elsewhere);

    auto* display = new UToolTipDisplay(window);
    // The value is not released here; it is read only while the display object still exists.
    UStringValue* value = static_cast<UStringValue*>(display->getValue("tipValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(display->getValue("other"), nullptr);

    // Both windows have a tipped view at (20, 20), so only the window passed in tells the two
    // moves apart.
    tips().mouseMoved(other, Point(20, 20));
    EXPECT_TRUE(value->getString().isEmpty()) << "a tip of another window";
    moveTo(20, 20);
    // The text is there without any waiting: the display follows the candidate under the mouse,
    // not the tip window that opens after the delay.
    EXPECT_TRUE(value->getString() == u"Alpha");
    EXPECT_EQ(display->getView(), alpha);

    window->removeView(alpha);
    alpha->releaseRef();
    EXPECT_TRUE(value->getString().isEmpty());
    EXPECT_EQ(display->getView(), nullptr);
    display->release();
    other->releaseRef();
}

TEST_F(ToolTipTest, DeactivatingTheApplicationHidesTheTip)
{
    moveTo(20, 20);
    waitFor(700);
    ASSERT_TRUE(tipShows());
    // The start-up installs this hider; a test of the bridge may have put in
    // its own since.
    UCarbonEventHandler::setToolTipHider(&UToolTipCollection::hideTip);
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_EQ(tips().getTipWindow(), nullptr);
    EXPECT_EQ(tips().getState(), UToolTipCollection::kIdle);
    // The activation state is shared, so the application is made active again for the tests that
    // follow.
    UCarbonEventHandler::applicationActivated(true);
}

TEST_F(ToolTipTest, TheTipIsDrawnOnItsPaleBackground)
{
    moveTo(20, 20);
    waitFor(601);
    ASSERT_TRUE(tipShows());
    UWindow* tip = tips().getTipWindow();
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(tip->getPlatformWindow(), picture));
    ASSERT_GT(picture.getWidth(), 2);
    // The corner lies outside the text: the pale yellow, not black.
    EXPECT_EQ(picture.getPixel(1, 1) & 0xFFFFFFu, 0xFFFFE1u);
    EXPECT_EQ(picture.getPixel(picture.getWidth() - 2, picture.getHeight() - 2) & 0xFFFFFFu, 0xFFFFE1u);
}
