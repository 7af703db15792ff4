/*
 * Checks the scroll value (steps, visible extent, snapping, auto-scroll rate) and the bar that
 * shows and moves it. Input reaches a bar as a direct part click, a wheel message or a mouse
 * press; a press stays in a tracking loop until the button is released or the window goes. Each
 * pass of that loop calls an IdleScript, where the tests move the fake clock and post the next
 * events. Bars made by addBar notify at once, so a change is visible as soon as the value is set.
 */
#include "gui/views/uscrollbar.h"

#include "base/values/uvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"

#include "scrolltesting.h"

using Platform::DisplayEventKind;
using ScrollTesting::fakeNow;
using ScrollTesting::IdleScript;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Counts the notices a value sends.
class Notices : public CmObject
{
public:
    // Joins the value's dependents here and leaves them in the destructor, so the value must
    // outlive this object. Declaring it after the value ensures that.
    explicit Notices(UValue* value) : value(value) { value->addDependent(this); }
    ~Notices() override { value->removeDependent(this); }
    void update(CmObject*, int32 message) override
    {
        if (message == UValue::kChanged) ++count;
    }
    UValue* value;
    int count = 0;
};

// Rows of ten units.
class TenSnapper : public IScrollSnapper
{
public:
    int32 snap(int32 value, int32 direction) override
    {
        // Integer division cuts toward zero, so this is the start of the row for values from 0 up:
        // 34 gives 30. Without a direction the nearer row wins, and a tie such as 35 goes up to
        // 40.
        const int32 below = value / 10 * 10;
        if (direction == kBackward) return below;
        if (direction == kForward) return below + 10;
        return value - below >= 5 ? below + 10 : below;
    }
};

// Steps of 0 or less are stored as 1, so an arrow or page click still moves. The visible extent
// starts at -1, which tells an extent not yet set from an empty one.
TEST(ScrollValue, StepsAreAtLeastOneAndTheSameExtentIsNotTold)
{
    UScrollValue value;
    EXPECT_EQ(value.getVisible(), -1);
    const struct
    {
        int32 given, stored;
    } steps[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}};
    for (const auto& s : steps)
    {
        value.setLineStep(s.given);
        value.setPageStep(s.given);
        EXPECT_EQ(value.getLineStep(), s.stored) << s.given;
        EXPECT_EQ(value.getPageStep(), s.stored) << s.given;
    }

    value.setImmediateNotify(true);
    Notices notices(&value);
    value.setVisible(20);
    EXPECT_EQ(notices.count, 1);
    value.setVisible(20);
    EXPECT_EQ(notices.count, 1);
    value.setVisible(21);
    EXPECT_EQ(notices.count, 2);
}

TEST(ScrollValue, ASnapperRoundsNewPositionsAndSizesTheLineStep)
{
    TenSnapper snapper;
    UScrollValue value;
    value.setMax(100);
    value.setSnapper(&snapper);
    // No direction is given, so the snapper rounds to the nearest row: 34 falls to 30 and 36 rises
    // to 40. The line step then equals the row height, 10.
    value.setValue(34);
    EXPECT_EQ(value.getValue(), 30);
    value.setValue(36);
    EXPECT_EQ(value.getValue(), 40);
    EXPECT_EQ(value.getLineStep(), 10);
    // The copy shares the snapper.
    UScrollValue copy(value);
    EXPECT_EQ(copy.getSnapper(), &snapper);
}

// The wait is 500 - 450 x ratio milliseconds, with the ratio held between 0 and 1: 0.5 gives 275,
// 0.999 gives 50.45, cut to 50, and 3.0 counts as 1.
TEST(ScrollValue, TheRateGateWaitsLongerNearerTheEdge)
{
    // The clock is shared by the whole controller, so the previous one is kept and put back at the
    // end.
    const UController::Clock before = UController::setClock([] { return fakeNow; });
    const struct
    {
        double ratio;
        int64 interval;
    } cases[] = {{0.0, 500}, {0.5, 275}, {1.0, 50}, {3.0, 50}, {-2.0, 500}, {0.999, 50}};
    for (const auto& c : cases)
    {
        UScrollValue value;
        fakeNow = 100000;
        ASSERT_TRUE(value.allowAutoScrollStep(c.ratio)) << c.ratio;
        // Closed until the granted interval has passed, whatever is asked meanwhile.
        fakeNow += c.interval;
        // Asking with ratio 1.0, whose own wait is 50, doesn't shorten a wait already granted. The
        // gate is also still shut at the exact interval and opens one millisecond later.
        EXPECT_FALSE(value.allowAutoScrollStep(1.0)) << c.ratio;
        fakeNow += 1;
        EXPECT_TRUE(value.allowAutoScrollStep(c.ratio)) << c.ratio;
    }
    UController::setClock(before);
}

class ScrollBarTest : public ScrollTesting::ScrollFixture
{
protected:
    // A vertical bar in the window at (0, 0), `length` long, over 0..max.
    UScrollBar* addBar(int32 length, int32 max, bool vertical = true)
    {
        auto* value = new UScrollValue;
        value->setMax(max);
        value->setLineStep(1);
        value->setPageStep(10);
        value->setVisible(10);
        value->setImmediateNotify(true);
        auto* bar = new UScrollBar(vertical ? Rect(0, 0, 40, length) : Rect(0, 0, length, 40),
                                   vertical ? UScrollBar::kVertical : UScrollBar::kHorizontal, value);
        // The bar holds its own reference to the value, so the one from new is given up here and
        // the value lives as long as the bar needs it.
        value->releaseRef();
        window->addView(bar);
        // Attaching is what gives the bar its native control; before it, and after removed, there
        // is none.
        bar->attached(window);
        return bar;
    }
};

TEST_F(ScrollBarTest, TheThicknessIsTheSchemesAndTheSmallSizeBelowTheThemeWidth)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 width = scheme->getMetric(UScheme::kScrollBarWidth);
    // The frame asks for a width of 55, but the bar keeps the left edge and takes the scheme's
    // width. The horizontal bar does the same with its height. Passing no value makes the bar
    // create a UScrollValue of its own.
    UScrollBar vertical(Rect(5, 5, 60, 105), UScrollBar::kVertical, nullptr);
    EXPECT_EQ(vertical.getFrameRect(), URect(5, 5, 5 + width, 105));
    UScrollBar horizontal(Rect(5, 5, 105, 60), UScrollBar::kHorizontal, nullptr);
    EXPECT_EQ(horizontal.getFrameRect(), URect(5, 5, 105, 5 + width));
    EXPECT_TRUE(horizontal.getValue()->isA("UScrollValue"));
    EXPECT_FALSE(horizontal.hasNativeControl());

    EXPECT_EQ(UScrollBar::getSmallThreshold(), 15);
    const struct
    {
        int32 thickness;
        bool small;
    } cases[] = {{14, true}, {15, false}, {16, false}};
    for (const auto& c : cases)
    {
        // The metric is read when the bar is made, so it must be set before the constructor runs.
        // It belongs to the default scheme and is put back after the loop for bars made later.
        scheme->setMetric(UScheme::kScrollBarWidth, c.thickness);
        auto* bar = new UScrollBar(Rect(0, 0, 10, 100), UScrollBar::kVertical, nullptr);
        window->addView(bar);
        EXPECT_TRUE(bar->attached(window));
        EXPECT_TRUE(bar->hasNativeControl());
        EXPECT_EQ(bar->isSmall(), c.small) << c.thickness;
        window->removeView(bar);
        bar->removed(window);
        EXPECT_FALSE(bar->hasNativeControl());
        bar->releaseRef();
    }
    scheme->setMetric(UScheme::kScrollBarWidth, width);
}

// If drawing the bar invalidated part of the window, each draw would call for another. The second
// round checks this for a bar that has already been drawn once.
TEST_F(ScrollBarTest, DrawingTheBarLeavesNothingToRedraw)
{
    addBar(215, 90);
    window->drawNow(true);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    window->drawNow(true);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
}

// A plain UIntValue has no steps or extent to offer, so the bar falls back to a page of 5 and a
// line of 1. The clicks run on from each other: 50, 55, 56, 55, 50.
TEST_F(ScrollBarTest, APlainValueMovesByFiveAPageAndOneAnArrow)
{
    auto* value = new UIntValue(0, 100);
    value->setValue(50);
    UScrollBar bar(Rect(0, 0, 15, 200), UScrollBar::kVertical, value);
    EXPECT_EQ(bar.getPageStep(), 5);
    EXPECT_EQ(bar.getLineStep(), 1);
    EXPECT_EQ(bar.getThumbProportion(), 1);
    const struct
    {
        int32 part, after;
    } clicks[] = {{UScrollBar::kPartPageDown, 55},
                  {UScrollBar::kPartDown, 56},
                  {UScrollBar::kPartUp, 55},
                  {UScrollBar::kPartPageUp, 50}};
    for (const auto& c : clicks)
    {
        bar.applyPart(c.part);
        EXPECT_EQ(value->getValue(), c.after) << c.part;
    }
    value->releaseRef();
}

// One notch moves 1 for a range of 100 and 10 for a range of 1000, so -100 notches from 50 would
// reach -950 and stop at 0. A positive distance lowers a vertical value and raises a horizontal
// one. The message counts as handled even when the axis doesn't match.
TEST_F(ScrollBarTest, TheWheelFollowsTheAxisTheKindAndTheRange)
{
    struct Case
    {
        const char* name;
        bool vertical;
        int32 kind; // 0: numeric
        int32 max;
        int64 axis, distance;
        int32 after; // from 50
    };
    const Case cases[] = {
        {"vertical bar ignores the horizontal axis", true, 0, 100, 2, 1, 50},
        {"horizontal bar ignores the vertical axis", false, 0, 100, 1, 1, 50},
        {"a notch away scrolls up one increment", true, 0, 100, 1, 1, 49},
        {"a notch toward scrolls down", true, 0, 100, 1, -1, 51},
        {"reversed values turn round", true, UValue::kReversed, 100, 1, 1, 51},
        {"horizontal: a notch is one increment", false, 0, 100, 2, 1, 51},
        {"a wide range moves one percent", true, 0, 1000, 1, -1, 60},
        {"a wide range clamps", false, 0, 1000, 2, -100, 0},
    };
    for (const Case& c : cases)
    {
        auto* value = new UIntValue(0, c.max);
        if (c.kind) value->setKind(c.kind);
        value->setValue(50);
        UScrollBar bar(Rect(0, 0, 100, 100), c.vertical ? UScrollBar::kVertical : UScrollBar::kHorizontal,
                       value);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", c.axis);
        wheel.setInt("Distance", c.distance);
        EXPECT_TRUE(bar.notify(wheel)) << c.name;
        EXPECT_EQ(value->getValue(), c.after) << c.name;
        value->releaseRef();
    }
    // An on/off value never moves.
    auto* plain = new UValue;
    UScrollBar bar(Rect(0, 0, 15, 100), UScrollBar::kVertical, plain);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    // This direction would raise a numeric value, so staying at 0 shows that the wheel was ignored
    // and not stopped by the lower end.
    wheel.setInt("Distance", -1);
    EXPECT_TRUE(bar.notify(wheel));
    EXPECT_EQ(plain->getValue(), 0);
    plain->releaseRef();
}

// The arrows take 15 pixels at each end, which leaves the track from 15 to 200. At the maximum the
// thumb's 18 pixels end at 200, so it starts at 182 and the track before it becomes the page-up
// part.
TEST_F(ScrollBarTest, PartsLieAlongTheBarAndTheThumbShowsTheValue)
{
    UScrollBar* bar = addBar(215, 90); // track 185, thumb 185 x 10 / 100 = 18
    EXPECT_EQ(bar->getPartRect(UScrollBar::kPartUp), URect(0, 0, 15, 15));
    EXPECT_EQ(bar->getPartRect(UScrollBar::kPartDown), URect(0, 200, 15, 215));
    EXPECT_EQ(bar->getPartRect(UScrollBar::kPartThumb), URect(0, 15, 15, 33));
    EXPECT_TRUE(bar->getPartRect(UScrollBar::kPartPageUp).isEmpty());
    bar->getValue()->setValue(90);
    EXPECT_EQ(bar->getPartRect(UScrollBar::kPartThumb), URect(0, 182, 15, 200));
    EXPECT_EQ(bar->partAt(Point(5, 100)), UScrollBar::kPartPageUp);
    EXPECT_EQ(bar->partAt(Point(5, 190)), UScrollBar::kPartThumb);
    EXPECT_EQ(bar->partAt(Point(5, 205)), UScrollBar::kPartDown);
    // Nothing to scroll: no thumb.
    bar->getValue()->setMax(0);
    EXPECT_TRUE(bar->getPartRect(UScrollBar::kPartThumb).isEmpty());
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsWithIdleRunningAndStopsOnRelease)
{
    UScrollBar* bar = addBar(215, 90);
    UValue* value = bar->getValue();
    std::vector<int32> seen;
    int idleSteps = 0;
    const int32 usesBefore = UCarbonEventHandler::instance().getTimerUseCount();
    int32 usesDuring = -1;
    // The press below doesn't return until tracking ends, so the release has to come from inside
    // the loop. Pass 11 is the twelfth pass, when the clock has moved 12 x 50 = 600 ms.
    IdleScript script(
        [&](int pass)
        {
            ++idleSteps;
            usesDuring = UCarbonEventHandler::instance().getTimerUseCount();
            seen.push_back(value->getValue());
            fakeNow += 50;
            // 300 ms to the first repeat, then every 50 ms: held for 600 ms.
            if (pass == 11) post(DisplayEventKind::kButtonRelease, 5, 207);
        });
    press(5, 207); // the down arrow, in window coordinates
    EXPECT_EQ(log, (std::vector<std::string>{"VerticalScroll", "ScrollDone"}));
    EXPECT_GE(idleSteps, 12);
    // Tracking takes one use of the timer so that idle work goes on while the button is held, and
    // gives it back at the end. A use left over would keep the count raised.
    EXPECT_EQ(usesDuring, usesBefore + 1);
    EXPECT_EQ(UCarbonEventHandler::instance().getTimerUseCount(), usesBefore);
    // One step at the press, then repeats at 300, 350, ... 600 ms.
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(value->getValue(), 1 + 7);
    const int32 after = value->getValue();
    // Long past the repeat interval, an idle call must change nothing, or the arrow would go on
    // scrolling after its release.
    fakeNow += 1000;
    UController::instance().onIdle(1);
    EXPECT_EQ(value->getValue(), after);
    EXPECT_EQ(bar->getPressedPart(), UScrollBar::kPartNone);
}

// The press at 20 takes hold of the thumb, which lies from 15 to 33. A move of 83 pixels gives 83
// x 90 / 167 = 44.7, rounded to 45. The second move, 334 pixels, goes past the track and stops at
// 90.
TEST_F(ScrollBarTest, TheThumbFollowsTheMouseLive)
{
    UScrollBar* bar = addBar(215, 90);
    UValue* value = bar->getValue();
    std::vector<int32> seen;
    IdleScript script(
        [&](int pass)
        {
            seen.push_back(value->getValue());
            // The thumb moves in 185 - 18 = 167 pixels for 90 units.
            if (pass == 0) post(DisplayEventKind::kMotion, 5, 20 + 167 / 2);
            if (pass == 1) post(DisplayEventKind::kMotion, 5, 20 + 167 * 2);
            if (pass == 3) post(DisplayEventKind::kButtonRelease, 5, 20 + 167 * 2);
        });
    press(5, 20);
    // Each motion is applied after the pass that read it.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 45);
    EXPECT_EQ(seen[3], 90);
    EXPECT_EQ(value->getValue(), 90);
}

TEST_F(ScrollBarTest, AWindowClosedWhileTrackingEndsTheLoop)
{
    UScrollBar* bar = addBar(215, 90);
    // Disposing of the window from inside the loop could free both objects; the extra references
    // keep them valid for the checks after the press.
    bar->retain();
    window->retain();
    IdleScript script(
        [&](int pass)
        {
            if (pass == 1) window->dispose();
        });
    press(5, 207);
    EXPECT_TRUE(window->isDisposed());
    // The scroll was announced, but no ScrollDone follows, since the window it would go to has
    // gone.
    EXPECT_EQ(log, (std::vector<std::string>{"VerticalScroll"}));
    bar->releaseRef();
}

} // namespace
