/*
 * Checks a display that scrolls its text past and repeats it: where the repeat stands, how fast
 * the position moves, and what starts, stops or drags it. Time is a manual clock behind an event
 * loop, and the loop is handed to the event handler so that the display's timer runs on it;
 * advance() moves the clock and lets due timers fire. A tick adds to the position, the scroll view
 * shifts its content by it, and at the repeat the position returns to zero. Changes of the text or
 * the mode take effect in controller().idle(), while mouse tracking is driven by the timeline's
 * passes.
 */
#include "gui/controls/uscrolldisplay.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "frame/tests/gui/text/glyphsheet.h"
#include "gui/text/ubitmapfont.h"
#include "gui/text/ubitmaptextdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/utimer.h"
#include "platform/display/eventloop.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Every glyph 10 pixels wide: a text of n letters measures 10 n.
UBitmapFont* tenPixelFont()
{
    UBitmap* sheet = GlyphSheet::make(26, 1, 10, 12);
    auto* font = new UBitmapFont(sheet, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, 10);
    sheet->release();
    return font;
}

// The alphabet starts over after Z, because the font has glyphs for these 26 letters only: 30
// letters end in ABCD.
std::u16string letters(int n)
{
    std::u16string text;
    for (int i = 0; i < n; ++i)
        text.push_back(char16(u'A' + i % 26));
    return text;
}

// Adds an event loop on a manual clock and a font of known width to the control window, so that
// widths and tick times can be worked out by hand.
class ScrollDisplayTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        UCarbonEventHandler::instance().setEventLoop(&loop);
        font = tenPixelFont();
        oldDelay = UController::getDragDelay();
    }
    // Undoes SetUp in reverse. The drag delay is a static setting that the drag tests put to 0,
    // and the handler must let go of the loop before this fixture, which owns it, is destroyed.
    void TearDown() override
    {
        UController::setDragDelay(oldDelay);
        font->release();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        ControlWindowTest::TearDown();
    }
    // A 100 x 20 display of `n` letters in the ten-pixel font, in the window.
    UScrollDisplay* makeDisplay(int n, UValue* mode = nullptr, int32 width = 100)
    {
        // After the release below, text is a bare pointer that is good only as long as the display
        // lives. Each call replaces it with the text of the newest display.
        text = new UStringValue(letters(n).c_str());
        auto* display = new UScrollDisplay(Rect(10, 10, 10 + width, 30), text, 0,
                                           new UBitmapScrollDisplayDef(font), mode, nullptr);
        text->release(); // the display holds it
        window->addView(display);
        return display;
    }
    // The loop's clock moves on and the timers due run.
    void advance(int64 milliseconds)
    {
        // The clock counts nanoseconds, so milliseconds are multiplied by a million.
        clock.advance(milliseconds * 1'000'000);
        loop.runOnce(0, [](const Platform::DisplayEvent&) {});
    }
    // Goes one period at a time and asks for the period again on each round, so every timer
    // interval gets its own pass of the loop.
    void tick(UScrollDisplay* display, int times)
    {
        for (int i = 0; i < times; ++i)
            advance(display->getPeriod());
    }

    Platform::ManualClock clock;
    // Declared after the clock because it takes the clock's address; members are destroyed in
    // reverse, so the loop goes before the clock it points to.
    Platform::EventLoop loop{nullptr, &clock};
    UBitmapFont* font = nullptr;
    UStringValue* text = nullptr;
    int32 oldDelay = 0;
};

TEST_F(ScrollDisplayTest, TheRepeatFollowsTheTextAtTheGapOrOneDisplayWidthOn)
{
    struct Case
    {
        int letters;
        int32 gap;
        // The repeat stands at text plus gap, but never nearer than one display width: 4 letters
        // give 40 + 10 = 50, which is raised to 100.
        int32 repeatAt;
    } cases[] = {
        {30, 10, 310},               // 300 px: text + gap
        {4, 10, 100},                // 40 px: a whole display on
        {9, 10, 100},                // 90 + 10 is exactly the width
        {10, 10, 110}, {0, 10, 100}, // no text still loops over the width
        {30, 0, 300},
    };
    for (const Case& c : cases)
    {
        UScrollDisplay* display = makeDisplay(c.letters);
        display->setGap(c.gap);
        display->layout();
        EXPECT_EQ(display->getRepeatStart(), c.repeatAt) << c.letters;
        EXPECT_EQ(display->getTextView()->getFrameRect(), Rect(0, 0, 10 * c.letters, 20)) << c.letters;
        EXPECT_EQ(display->getRepeatView()->getFrameRect().getWidth(), 10 * c.letters) << c.letters;
        // The position can run until the repeated text has passed too: 310 + 300 = 610 for 30
        // letters.
        EXPECT_EQ(display->getPositionValue()->getMax(), c.repeatAt + 10 * c.letters) << c.letters;
        // The window took over the creation reference in addView; removeView hands it back, and
        // the release destroys the display.
        window->removeView(display);
        display->release();
    }
}

TEST_F(ScrollDisplayTest, ALoopRunsOnePixelEvery150MsAndReturnsToZeroAtTheRepeat)
{
    UScrollDisplay* display = makeDisplay(30);
    ASSERT_TRUE(display->isRunning());
    ASSERT_NE(display->getTimer(), nullptr);
    EXPECT_EQ(display->getTimer()->getInterval(), 150u);
    advance(149);
    EXPECT_EQ(display->getPosition(), 0);
    advance(1);
    EXPECT_EQ(display->getPosition(), 1);
    // 308 more ticks make 309 in all, the last position before the repeat at 310.
    tick(display, 308);
    EXPECT_EQ(display->getPosition(), 309);
    // The 310th tick reaches the repeat: back where the text stood.
    tick(display, 1);
    EXPECT_EQ(display->getPosition(), 0);
    EXPECT_TRUE(display->isRunning());
    tick(display, 5);
    EXPECT_EQ(display->getPosition(), 5);
    // The scroll view moved its content by the position.
    EXPECT_EQ(display->getScrollView()->getContentView()->getFrameRect().left, -5);
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, ModeOneRunsThreeStepsATickAtATenthOfTheIntervalAndStopsAtTheStart)
{
    auto* mode = new UIntValue(0, 1);
    mode->setValue(1);
    UScrollDisplay* display = makeDisplay(30, mode);
    mode->release();
    EXPECT_EQ(display->getPeriod(), 15);
    EXPECT_EQ(display->getTimer()->getInterval(), 15u);
    // The run starts with the end of the text already in view: text 300 less the display width of
    // 100, plus the gap of 10, is 210.
    EXPECT_EQ(display->getPosition(), 300 - 100 + 10);
    advance(15);
    // One tick of three steps: 210 + 3.
    EXPECT_EQ(display->getPosition(), 213);
    tick(display, 32); // 213 + 96 = 309
    EXPECT_EQ(display->getPosition(), 309);
    tick(display, 1);
    // 309 + 3 is 312, past the repeat at 310. This mode goes to 0 and stops there; carrying the
    // excess over would have given 2.
    EXPECT_EQ(display->getPosition(), 0);
    EXPECT_FALSE(display->isRunning());
    EXPECT_EQ(display->getTimer(), nullptr);
    // -1 means that no timer is waiting on the loop.
    EXPECT_EQ(loop.getNextDeadline(), -1);

    // Back to the loop: the notice restarts it at the plain interval.
    display->setMode(0);
    // The mode sits in a value whose notice is delivered on idle; until then the display has no
    // timer.
    controller().idle();
    ASSERT_NE(display->getTimer(), nullptr);
    EXPECT_EQ(display->getTimer()->getInterval(), 150u);
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, ThePeriodIsNeverBelowOneMillisecond)
{
    auto* mode = new UIntValue(0, 1);
    mode->setValue(1);
    UScrollDisplay* display = makeDisplay(30, mode);
    mode->release();
    // In this mode the period is a tenth of the interval in whole numbers: 9 gives 0 and -20 gives
    // -2, and both are raised to 1.
    for (int32 interval : {9, 0, -20})
    {
        display->setInterval(interval);
        // A running timer keeps the interval it was made with, so the display is stopped and
        // started to get one with the new period.
        display->setRunning(false);
        display->setRunning(true);
        EXPECT_EQ(display->getPeriod(), 1) << interval;
        EXPECT_EQ(display->getTimer()->getInterval(), 1u) << interval;
    }
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, ATextChangeLaysOutAgainAndStartsFromZero)
{
    UScrollDisplay* display = makeDisplay(30);
    tick(display, 7);
    // Stopped first, so that running again below can only come from the text change.
    display->setRunning(false);
    text->setString(letters(4).c_str());
    controller().idle();
    EXPECT_EQ(display->getRepeatStart(), 100);
    EXPECT_EQ(display->getPosition(), 0);
    EXPECT_TRUE(display->isRunning());
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, AClickStopsAndASecondRestarts)
{
    UScrollDisplay* display = makeDisplay(30);
    // The display is running at first, so the first press stops it, the second starts it and the
    // third stops it again.
    for (bool expected : {false, true, false})
    {
        // Pressed and released with no motion: a click.
        controller().setMouseButtons(1);
        EXPECT_TRUE(display->onMouseDown(Point(5, 5)));
        controller().setMouseButtons(0);
        EXPECT_EQ(display->isRunning(), expected);
        EXPECT_EQ(display->getTimer() != nullptr, expected);
    }
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, DraggingMovesTheTextAndWrapsAtTheRepeat)
{
    // Not called display as elsewhere, because the fixture's platform display of that name is
    // needed for the motion event.
    UScrollDisplay* ticker = makeDisplay(30);
    ticker->getPositionValue()->setValue(10);
    UController::setDragDelay(0);
    Platform::DisplayEvent motion;
    motion.kind = Platform::DisplayEventKind::kMotion;
    motion.window = 1;
    // The press counts as a drag only with motion, so one is queued before onMouseDown; with a
    // delay of 0 the drag need not wait.
    display.postEvent(motion);
    pointerAt(ticker, Point(20, 5));
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        if (pass == 2) pointerAt(ticker, Point(50, 5)); // 30 to the right
        if (pass >= 4) controller().setMouseButtons(0);
    };
    EXPECT_TRUE(ticker->onMouseDown(Point(20, 5)));
    timeline.step = nullptr;
    // Moving right lowers the position: 10 - 30 = -20, which wraps to -20 + 310 = 290.
    EXPECT_EQ(ticker->getPosition(), 290);
    // It ran before the drag and runs again after it.
    EXPECT_TRUE(ticker->isRunning());
    EXPECT_NE(ticker->getTimer(), nullptr);
    window->removeView(ticker);
    ticker->release();
}

TEST_F(ScrollDisplayTest, ADragKeepsADisplayThatItsWindowLetGo)
{
    UScrollDisplay* ticker = makeDisplay(30);
    UController::setDragDelay(0);
    Platform::DisplayEvent motion;
    motion.kind = Platform::DisplayEventKind::kMotion;
    motion.window = 1;
    display.postEvent(motion);
    pointerAt(ticker, Point(20, 5));
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        // The window's content goes while the button is held.
        if (pass == 2)
        {
            window->removeView(ticker);
            ticker->release();
        }
        // The ticker may no longer be touched by the script from here on, so the pointer is placed
        // relative to the window.
        if (pass == 3) pointerAt(window, Point(0, 0));
        if (pass >= 5) controller().setMouseButtons(0);
    };
    // The window holds the only reference: the loop's own keeps the display
    // to the end of the drag, and then it goes with its timer.
    EXPECT_TRUE(ticker->onMouseDown(Point(20, 5)));
    timeline.step = nullptr;
    EXPECT_EQ(loop.getNextDeadline(), -1);
}

TEST_F(ScrollDisplayTest, WrappingAPositionWithoutARepeatLeavesNothingToDivide)
{
    struct Case
    {
        int64 position;
        int32 repeatStart;
        int32 wrapped;
    } cases[] = {
        {290, 310, 290}, {310, 310, 0}, {-20, 310, 290}, {-650, 310, 280},
        {700, 310, 80},  {5, 0, 0},     {-5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UScrollDisplay::wrapPosition(c.position, c.repeatStart), c.wrapped)
            << c.position << " " << c.repeatStart;

    // A display without width or text: its ticks leave the position at 0.
    UScrollDisplay* display = makeDisplay(0, nullptr, 0);
    display->setGap(0);
    display->layout();
    EXPECT_EQ(display->getRepeatStart(), 0);
    // Handed straight to notify, a Timer message acts as a tick without the clock having to move.
    FMessage timer("Timer");
    EXPECT_TRUE(display->notify(timer));
    EXPECT_EQ(display->getPosition(), 0);
    window->removeView(display);
    display->release();
}

TEST_F(ScrollDisplayTest, OnlyTimerMessagesAreHandled)
{
    UScrollDisplay* display = makeDisplay(30);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 3);
    // False tells the caller that the message was not used, and the position stays where it was.
    EXPECT_FALSE(display->notify(wheel));
    FMessage other("Idle");
    EXPECT_FALSE(display->notify(other));
    EXPECT_EQ(display->getPosition(), 0);
    FMessage timer("Timer");
    EXPECT_TRUE(display->notify(timer));
    EXPECT_EQ(display->getPosition(), 1);
    window->removeView(display);
    display->release();
    // One the class registry makes empty has nothing to move.
    UScrollDisplay empty;
    EXPECT_TRUE(empty.notify(timer));
    EXPECT_EQ(empty.getPosition(), 0);
}

TEST_F(ScrollDisplayTest, TheTimerLivesFromStartToStopOrTheDestructorAndACopyHasItsOwn)
{
    UScrollDisplay* display = makeDisplay(30);
    UTimer* first = display->getTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getReceiver(), display);

    // The copy shares the text value, but has its own views, definition and timer. A shared timer
    // would tick only one of the two, and would be gone when either stopped.
    auto* copy = static_cast<UScrollDisplay*>(display->clone());
    ASSERT_NE(copy->getTimer(), nullptr);
    EXPECT_NE(copy->getTimer(), first);
    EXPECT_EQ(copy->getTimer()->getReceiver(), copy);
    EXPECT_NE(copy->getTextView(), display->getTextView());
    EXPECT_NE(copy->getDefinition(), display->getDefinition());
    EXPECT_TRUE(copy->getDefinition()->isA("UBitmapScrollDisplayDef"));
    EXPECT_EQ(copy->getRepeatStart(), 310);
    EXPECT_EQ(copy->getValue(), display->getValue());

    copy->setRunning(false);
    EXPECT_EQ(copy->getTimer(), nullptr);
    copy->release();

    // Each start makes a new timer; the old one is gone.
    display->setRunning(true);
    // Not compared with the first timer: that one has been destroyed, and a new one may well get
    // the same address.
    EXPECT_NE(display->getTimer(), nullptr);
    window->removeView(display);
    display->release();
    // Nothing is left on the loop to tick a destroyed display.
    EXPECT_EQ(loop.getNextDeadline(), -1);
    // A timer left behind would fire now into the destroyed display.
    advance(1000);
}

TEST_F(ScrollDisplayTest, APlainDefinitionMakesFullTextDisplaysThatAnswerAsTextDisplays)
{
    // With no definition given, the display makes a plain one; it is never put into a window, so
    // the creation reference is released directly.
    auto* display = new UScrollDisplay(Rect(0, 0, 100, 20), nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(display->getDefinition()->isA("UScrollDisplayDef"));
    EXPECT_FALSE(display->getDefinition()->isA("UBitmapScrollDisplayDef"));
    ASSERT_NE(display->getTextView(), nullptr);
    EXPECT_STREQ(display->getTextView()->className(), "UTextDisplay");
    // Without a value the display binds a string value of its own.
    EXPECT_TRUE(display->getValue()->isA("UStringValue"));
    EXPECT_EQ(display->getMode(), 0);
    EXPECT_EQ(display->getTimer()->getInterval(), 150u);
    display->release();
}

TEST_F(ScrollDisplayTest, BitmapTextViewsAreMeasuredInTheDefinitionsFont)
{
    UScrollDisplayDef plain;
    UBitmapScrollDisplayDef bitmapDef(font);
    auto* value = new UStringValue(u"ABCDE");
    UView* bitmapView = bitmapDef.createTextView(Rect(0, 0, 100, 20), value);
    EXPECT_TRUE(bitmapView->isA("UBitmapTextDisplay"));
    EXPECT_EQ(bitmapDef.getTextWidth(bitmapView), 50);
    // A view of another kind measures nothing.
    UView other(Rect(0, 0, 10, 10));
    EXPECT_EQ(bitmapDef.getTextWidth(&other), 0);
    EXPECT_EQ(plain.getTextWidth(&other), 0);
    UBitmapScrollDisplayDef noFont(nullptr);
    // Without a font there is nothing to measure with, so even a bitmap text view has width 0.
    EXPECT_EQ(noFont.getTextWidth(bitmapView), 0);
    bitmapView->release();
    value->release();
}

} // namespace
