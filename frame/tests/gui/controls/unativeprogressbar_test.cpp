/*
 * Checks the progress bar from its static rules up to its pixels: how a height gives the bar's
 * size and offset, how a value becomes 0 to 10000, and what is drawn from both. A value change
 * travels as a deferred notice, so the tests set the value, flush the notices and then read the
 * bar or draw it. Attaching the view makes the bar and, in the indeterminate style, its timer;
 * removing the view drops both. The busy pattern is stepped by hand with a message, so the tests
 * need not wait for a real timer.
 */
#include "gui/controls/unativeprogressbar.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/windows/utimer.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <limits>

namespace ProgressBarTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

class ProgressBarTest : public ControlTesting::ControlWindowTest
{
protected:
    // The bar is handed back as its base class, because the tests work through that interface.
    // Since it is already in the window on return, getBar() can be read at once.
    UNativeProgressBar* addBar(UValue* value, int32 style, Rect frame = Rect(10, 10, 210, 28))
    {
        auto* bar = new UProgressBar(frame, value, style);
        window->addView(bar);
        return bar;
    }
    // The "Timer" message the event loop sends, carrying the bar's timer.
    bool fire(UNativeProgressBar* bar)
    {
        FMessage message("Timer");
        message.setObject("Timer", bar->getBusyTimer(), 0);
        return bar->notify(message);
    }
    // Without this flush a changed value has not reached the bar yet, and a test would read the
    // old position.
    static void deliver() { FDependencies::instance()->flushDeferred(); }
};

TEST(ProgressBarGeometry, TheBarIsTheLargeOneWhenItFitsAndIsCentredByTheOffsetRule)
{
    struct Case
    {
        int32 height, thickness;
        bool large;
        int32 offset;
    };
    // The expected offsets follow (height - thickness) / 2 - 1, with the half truncated: 18 gives
    // (18 - 16) / 2 - 1 = 0, and 10 gives (10 - 14) / 2 - 1 = -3. Height 16 is the first that
    // takes the large bar; 15 still takes the one of 14.
    for (const Case& c : {Case{18, 16, true, 0}, Case{10, 14, false, -3}, Case{16, 16, true, -1},
                          Case{15, 14, false, -1}, Case{30, 16, true, 6}, Case{0, 14, false, -8}})
    {
        int32 thickness = 0;
        bool large = false;
        EXPECT_EQ(UNativeProgressBar::barOffset(c.height, thickness, large), c.offset) << c.height;
        EXPECT_EQ(thickness, c.thickness) << c.height;
        EXPECT_EQ(large, c.large) << c.height;
    }
}

TEST(ProgressBarValue, NormalizedTimesTheRangeTruncatedAndEmptyOrBrokenRangesHeld)
{
    struct Case
    {
        int32 minimum, maximum, value, shown;
    };
    // One third of 10000 is 3333.3 and shows as 3333, two thirds show as 6666. A negative minimum
    // shifts the range, so 0 in -10..10 is the middle, 5000. The range 5..5 has no width to divide
    // by and counts as full.
    for (const Case& c : {Case{0, 3, 1, 3333}, Case{0, 3, 2, 6666}, Case{0, 3, 3, 10000}, Case{0, 3, 0, 0},
                          Case{-10, 10, 0, 5000}, Case{5, 5, 5, 10000}})
    {
        auto* value = new UIntValue(c.minimum, c.maximum);
        value->setValue(c.value);
        EXPECT_EQ(UNativeProgressBar::barValueOf(value), c.shown)
            << c.minimum << ".." << c.maximum << " at " << c.value;
        value->releaseRef();
    }
    EXPECT_EQ(UNativeProgressBar::barValueOf(nullptr), 0);
    // A float value whose range collapsed or whose value is not a number.
    auto* floating = new UFloatValue(0.0f, 0.0f);
    // The collapsed float range gives the same full bar as the integer range 5..5 above.
    EXPECT_EQ(UNativeProgressBar::barValueOf(floating), 10000);
    floating->releaseRef();
    auto* broken = new UFloatValue(0.0f, 1.0f);
    broken->setFloatValue(std::numeric_limits<float>::quiet_NaN(), false);
    // For a value that is not a number just the bounds are fixed: the result must stay within 0 to
    // 10000, whichever position it is.
    EXPECT_GE(UNativeProgressBar::barValueOf(broken), 0);
    EXPECT_LE(UNativeProgressBar::barValueOf(broken), 10000);
    broken->releaseRef();
}

TEST_F(ProgressBarTest, TheAttachedBarFollowsTheValueAndDetachedChangesReachNothing)
{
    auto* value = new UIntValue(0, 3);
    auto* bar = new UProgressBar(Rect(10, 10, 210, 28), value, 0);
    EXPECT_EQ(bar->getBar(), nullptr);
    value->setValue(2);
    deliver(); // detached: nothing to reach, nothing fails
    EXPECT_EQ(bar->getBar(), nullptr);

    window->addView(bar);
    ASSERT_NE(bar->getBar(), nullptr);
    EXPECT_EQ(bar->getBar()->minimum, 0);
    EXPECT_EQ(bar->getBar()->maximum, 10000);
    EXPECT_EQ(bar->getBar()->value, 6666) << "it shows the value from the start";
    EXPECT_TRUE(bar->getBar()->large);
    EXPECT_EQ(bar->getBar()->top, 0);
    // The bar's rectangle is two pixels higher than its thickness: offset 0 plus 16 plus 2 is 18,
    // exactly the view's height.
    EXPECT_EQ(bar->getBar()->bottom, 18);
    value->setValue(1);
    deliver();
    EXPECT_EQ(bar->getBar()->value, 3333) << "truncated, not rounded";
    value->setValue(3);
    deliver();
    EXPECT_EQ(bar->getBar()->value, 10000);

    // Disabling empties the range; enabling brings it back; the value keeps its state.
    bar->setEnabled(false);
    // A maximum of 0 equal to the minimum leaves nothing to fill. The bar itself stays, so
    // enabling just has to restore the range.
    EXPECT_EQ(bar->getBar()->maximum, 0);
    EXPECT_TRUE(value->isEnabled());
    bar->setEnabled(true);
    EXPECT_EQ(bar->getBar()->maximum, 10000);

    window->removeView(bar);
    EXPECT_EQ(bar->getBar(), nullptr);
    // This change happens while no bar exists. It shows up again below, where the new bar must
    // start at 0 and not at the 10000 it had when it was removed.
    value->setValue(0);
    deliver();
    EXPECT_EQ(bar->getBar(), nullptr);
    // Attached again, the bar is made anew with the value as it is now.
    window->addView(bar);
    ASSERT_NE(bar->getBar(), nullptr);
    EXPECT_EQ(bar->getBar()->value, 0);
    value->releaseRef();
}

TEST_F(ProgressBarTest, ALowViewGetsTheNormalBarStandingOutOfIt)
{
    // The view is 10 high, so the bar of 14 is chosen at offset -3. Its bottom is -3 + 14 + 2 =
    // 13, which puts three pixels above the view and three below it.
    UNativeProgressBar* bar = addBar(nullptr, 0, Rect(0, 40, 100, 50));
    ASSERT_NE(bar->getBar(), nullptr);
    EXPECT_FALSE(bar->getBar()->large);
    EXPECT_EQ(bar->getBar()->top, -3);
    EXPECT_EQ(bar->getBar()->bottom, 13);
}

TEST_F(ProgressBarTest, TheBarIsTheSchemesProgressElementSplitAtTheValue)
{
    auto* value = new UIntValue(0, 4);
    UNativeProgressBar* bar = addBar(value, 0, Rect(0, 0, 200, 18));
    // The flush has to come between the change and the drawing, as the drawing shows the position
    // the bar last received.
    const auto shown = [&](int32 v)
    {
        value->setValue(v);
        deliver();
        drawOnPaper(bar);
    };
    shown(4);
    const uint32 full = pixelOf(bar, Point(100, 9));
    shown(0);
    const uint32 empty = pixelOf(bar, Point(100, 9));
    // The two reference colours must differ, otherwise the comparisons below would hold wherever
    // the split lies.
    ASSERT_NE(full, empty);
    shown(1); // split at 50
    EXPECT_EQ(pixelOf(bar, Point(49, 9)), full);
    // 1 of 4 is 2500 of 10000, and that share of 200 pixels is 50. Pixel 49 is the last one done
    // and pixel 50 the first one open.
    EXPECT_EQ(pixelOf(bar, Point(50, 9)), empty);
    EXPECT_EQ(pixelOf(bar, Point(199, 9)), empty);
    bar->setEnabled(false);
    drawOnPaper(bar);
    // Pixel 10 lies in the done part while the bar is enabled, since the value is still 1 of 4.
    EXPECT_EQ(pixelOf(bar, Point(10, 9)), empty) << "a disabled bar shows nothing done";
    value->releaseRef();
}

TEST_F(ProgressBarTest, AnIndeterminateBarMovesItsBusyPatternOnlyWhileAttached)
{
    // The style set before attaching decides when the bar is made.
    auto* bar = new UProgressBar(Rect(0, 0, 200, 18), 0);
    bar->setStyle(UNativeProgressBar::kIndeterminate);
    EXPECT_EQ(bar->getBusyTimer(), nullptr) << "no pattern while detached";
    window->addView(bar);
    ASSERT_NE(bar->getBar(), nullptr);
    EXPECT_TRUE(bar->getBar()->indeterminate);
    ASSERT_NE(bar->getBusyTimer(), nullptr);
    EXPECT_EQ(bar->getBusyTimer()->getInterval(), 50u);

    // Draws afresh on each call and reads the middle line of the view across its full width.
    const auto row = [&]
    {
        drawOnPaper(bar);
        std::vector<uint32> pixels;
        for (int32 x = 0; x < 200; ++x)
            pixels.push_back(pixelOf(bar, Point(x, 9)));
        return pixels;
    };
    const std::vector<uint32> before = row();
    EXPECT_EQ(row(), before) << "drawing again without a step changes nothing";
    EXPECT_TRUE(fire(bar));
    EXPECT_EQ(bar->getBar()->busyStep, 1);
    // The loop below compares each pixel with the one two to its left in the earlier row. It
    // starts at 2 because the first two pixels have no such neighbour.
    const std::vector<uint32> after = row();
    EXPECT_NE(after, before) << "one step moves the pattern";
    // The pattern moves right by two pixels a step.
    for (int32 x = 2; x < 200; ++x)
        ASSERT_EQ(after[size_t(x)], before[size_t(x - 2)]) << x;

    // Back to determinate: the timer goes.
    bar->removeStyle(UNativeProgressBar::kIndeterminate);
    EXPECT_EQ(bar->getBusyTimer(), nullptr);
    EXPECT_FALSE(bar->getBar()->indeterminate);
    bar->addStyle(UNativeProgressBar::kIndeterminate | 0x1);
    // The style was 0 after the removal above, so 0x5 is the indeterminate bit 0x4 together with
    // the added 0x1.
    EXPECT_EQ(bar->getStyle(), 0x5) << "other bits are kept";
    EXPECT_NE(bar->getBusyTimer(), nullptr);
    window->removeView(bar);
    EXPECT_EQ(bar->getBusyTimer(), nullptr) << "removal stops the pattern";
    EXPECT_EQ(bar->getStyle(), 0x5) << "the style survives detaching";
    // The view is out of the window, so the test gives up the reference it holds from creating it.
    bar->releaseRef();
}

TEST_F(ProgressBarTest, CopiesTakeValueStyleAndTextButNoBar)
{
    auto* value = new UIntValue(0, 10);
    UNativeProgressBar* bar = addBar(value, 0x5);
    bar->setText(u"Loading");
    // The source is attached and indeterminate, so it has a bar and a timer at this point. The
    // copy belongs to no window and must start without either, while it shares the same value
    // object.
    auto* copy = static_cast<UNativeProgressBar*>(bar->clone());
    EXPECT_TRUE(copy->isA("UProgressBar"));
    EXPECT_TRUE(copy->isA("UNativeProgressBar"));
    EXPECT_TRUE(copy->isA("UControl"));
    EXPECT_EQ(copy->getValue(), value);
    EXPECT_EQ(copy->getStyle(), 0x5);
    EXPECT_EQ(ControlTesting::utf8(copy->getText()), "Loading");
    EXPECT_EQ(copy->getBar(), nullptr);
    EXPECT_EQ(copy->getBusyTimer(), nullptr);
    copy->releaseRef();
    // A null text is accepted and clears the text.
    bar->setText(nullptr);
    EXPECT_TRUE(bar->getText().isEmpty());

    // A bar of its own value: 0..1.
    auto* own = new UNativeProgressBar(Rect(0, 0, 50, 16), 0);
    EXPECT_EQ(own->getValue()->getMin(), 0);
    EXPECT_EQ(own->getValue()->getMax(), 1);
    EXPECT_FALSE(own->isA("UProgressBar"));
    own->releaseRef();
    value->releaseRef();
}

} // namespace ProgressBarTesting
