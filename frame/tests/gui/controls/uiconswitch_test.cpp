/*
 * Checks the blink, icon and custom switches by driving them through their values and the mouse,
 * then reading pixels or callback arguments back. The fixture puts a switch into a window, keeps
 * it and its values for release in TearDown, and lets a test set the fake clock and run an idle
 * pass by hand. Film strips encode the frame number in the red channel, so one pixel read tells
 * which frame was drawn.
 */
#include "gui/controls/uiconswitch.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udibitmap.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ControlTesting::fakeNow;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace iconswitchtest
{

// A film strip whose frame i is a solid colour of red 20 * (i + 1), so that
// a pixel read names the frame drawn.
UDIBitmap* makeStrip(int32 width, int32 frameHeight, int32 frames)
{
    // The frames are stacked from top to bottom, so with frames 10 rows high frame 2 covers rows
    // 20 to 29.
    auto* strip = new UDIBitmap(UPoint(width, frameHeight * frames), 24);
    for (int32 i = 0; i < frames; ++i)
        for (int32 y = 0; y < frameHeight; ++y)
            for (int32 x = 0; x < width; ++x)
            {
                // The bytes run alpha, red, green, blue. Red has to fit one byte, which limits a
                // readable strip to 12 frames: a thirteenth would need 20 * 13 = 260 and wrap to
                // 4.
                uint8* p = strip->getPixel(x, frameHeight * i + y);
                p[0] = 255;
                p[1] = uint8(20 * (i + 1));
                p[2] = 0;
                p[3] = 0;
            }
    // The pixels were written through raw pointers, so the bitmap has to be told that they
    // changed.
    strip->pixelsModified();
    return strip;
}

class IconSwitchTest : public ControlTesting::ControlWindowTest
{
protected:
    void TearDown() override
    {
        // The views go first, while the values they were built on still exist. The base class
        // comes last because the views are taken out of its window here.
        for (UView* view : made)
        {
            if (view->getParent()) view->getParent()->removeView(view);
            view->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        ControlWindowTest::TearDown();
    }
    // Makes a 0..1 value that notifies at once, so a test can check the switch right after
    // setValue. TearDown releases it; a test that destroys a value itself must not get it from
    // here.
    UIntValue* newValue()
    {
        auto* v = new UIntValue(0, 1);
        v->setImmediateNotify(true);
        values.push_back(v);
        return v;
    }
    template <typename View>
    View* add(View* view)
    {
        window->addView(view);
        made.push_back(view);
        return view;
    }
    // Undoes the coding of makeStrip: red 80 gives 80 / 20 - 1 = 3. A pixel without red gives -1
    // and so cannot pass for a frame.
    int32 frameShownAt(UView* view, Point p) { return int32((pixelOf(view, p) >> 16) & 0xFF) / 20 - 1; }
    // The frame a blink switch shows at a time of the fake clock.
    int32 frameAt(UBlinkSwitch* sw, int64 now)
    {
        // The time must be set before the idle pass, in which a blinking switch gets its chance to
        // change phase. The buffer is wiped before drawing so that the pixel read cannot stem from
        // an earlier draw.
        fakeNow = now;
        controller().idle();
        window->getBackBuffer()->fill(ControlTesting::kPaper);
        sw->draw(Rect(0, 0, sw->getWidth(), sw->getHeight()));
        return frameShownAt(sw, Point(2, 2));
    }
    std::vector<UView*> made;
    std::vector<UValue*> values;
};

// ----------------------------------------------------------------- blink

TEST_F(IconSwitchTest, ABlinkSwitchAlternatesItsOnFramesEveryHalfPeriodWhileWaiting)
{
    controller().removeIdleClient(&timeline); // the clock is set by hand here
    UDIBitmap* strip = makeStrip(20, 10, 4);
    UIntValue* v = newValue();
    UIntValue* blink = newValue();
    auto* sw = add(new UBlinkSwitch(Rect(10, 10, 30, 20), strip, v, blink));
    strip->releaseRef();
    EXPECT_EQ(sw->getStyle(), 0x101);
    EXPECT_FALSE(sw->isBlinking()); // off
    v->setValue(1);
    EXPECT_TRUE(sw->isBlinking());
    EXPECT_TRUE(controller().isIdleClient(sw));
    struct Phase
    {
        int64 now;
        int32 frame; // 2 on-normal, 3 on-pressed
    };
    // The expected frames follow the remainder of the time by 500: up to 250 the normal look,
    // above it the pressed one. 2250 leaves 250 and still shows frame 2, 2251 leaves 251 and shows
    // frame 3, and 2500 starts over.
    for (const Phase& p :
         {Phase{2000, 2}, Phase{2250, 2}, Phase{2251, 3}, Phase{2499, 3}, Phase{2500, 2}, Phase{2751, 3}})
    {
        SCOPED_TRACE(p.now);
        EXPECT_EQ(frameAt(sw, p.now), p.frame);
    }

    // Raising the blink value stops it on the on-normal frame.
    blink->setValue(1);
    EXPECT_FALSE(sw->isBlinking());
    EXPECT_FALSE(controller().isIdleClient(sw));
    // 2900 leaves 400, which would be the pressed phase of a running blink, so frame 2 shows that
    // it really stopped.
    EXPECT_EQ(frameAt(sw, 2900), 2);
    blink->setValue(0);
    EXPECT_TRUE(sw->isBlinking());

    // Switching off in the pressed phase stops it and clears the look.
    EXPECT_EQ(frameAt(sw, 3300), 3);
    v->setValue(0);
    EXPECT_FALSE(sw->isBlinking());
    EXPECT_FALSE(sw->isPressed());
    // 3400 lies in the second half of a period as well, so a blink still running would not show
    // frame 0 here.
    EXPECT_EQ(frameAt(sw, 3400), 0);
    controller().addIdleClient(&timeline);
}

TEST_F(IconSwitchTest, DestroyingTheBlinkValueStopsTheBlinkingAndForgetsIt)
{
    UDIBitmap* strip = makeStrip(20, 10, 4);
    UIntValue* v = newValue();
    // Made by hand rather than with newValue, since TearDown would otherwise release it a second
    // time.
    auto* blink = new UIntValue(0, 1);
    blink->setImmediateNotify(true);
    auto* sw = add(new UBlinkSwitch(Rect(10, 10, 30, 20), strip, v, blink));
    strip->releaseRef();
    v->setValue(1);
    ASSERT_TRUE(sw->isBlinking());
    blink->releaseRef(); // the switch keeps no reference: this is the last
    EXPECT_EQ(sw->getBlinkValue(), nullptr);
    EXPECT_FALSE(sw->isBlinking());
    EXPECT_FALSE(controller().isIdleClient(sw));
    // Changes afterwards must not reach the value that went (the sanitizer
    // would see it).
    v->setValue(0);
    // Going from off to on is what started the blinking before, so it is the change that would
    // start it again.
    v->setValue(1);
    EXPECT_FALSE(sw->isBlinking());
}

TEST_F(IconSwitchTest, WithoutABlinkValueItIsAPlainOnOffSwitch)
{
    UDIBitmap* strip = makeStrip(20, 10, 4);
    UIntValue* v = newValue();
    auto* sw = add(new UBlinkSwitch(Rect(10, 10, 30, 20), strip, v, nullptr));
    strip->releaseRef();
    sw->onMouseDown(Point(2, 2)); // "immediate": acts on the press
    EXPECT_EQ(v->getValue(), 1);
    EXPECT_FALSE(sw->isBlinking());
    sw->onMouseDown(Point(2, 2));
    EXPECT_EQ(v->getValue(), 0);
}

TEST_F(IconSwitchTest, ACopiedBlinkSwitchBlinksOnItsOwnAndLetsGoOfTheBlinkValue)
{
    UDIBitmap* strip = makeStrip(20, 10, 4);
    UIntValue* v = newValue();
    UIntValue* blink = newValue();
    auto* sw = add(new UBlinkSwitch(Rect(10, 10, 30, 20), strip, v, blink));
    strip->releaseRef();
    v->setValue(1);
    // The copy takes over the running state: it blinks at once, without a new change of either
    // value.
    auto* copy = static_cast<UBlinkSwitch*>(sw->clone());
    EXPECT_TRUE(copy->isBlinking());
    EXPECT_EQ(copy->getBlinkValue(), blink);
    // This destroys the copy. It must take only itself off the values and the idle list, or the
    // original would stop blinking or miss the change below.
    copy->releaseRef();
    EXPECT_TRUE(sw->isBlinking());
    blink->setValue(1); // reaches only the original now
    EXPECT_FALSE(sw->isBlinking());
}

// ------------------------------------------------------------------ icon

TEST_F(IconSwitchTest, AnIconSwitchDrawsItsFrameNormallyAndTheIconDimmedWhenDisabled)
{
    UDIBitmap* strip = makeStrip(40, 20, 2);
    auto* icon = new UDIBitmap(UPoint(10, 6), 24);
    icon->fill(UColor(uint32(0x0000FF)));
    UIntValue* v = newValue();
    auto* sw = add(new UIconSwitch(Rect(10, 10, 50, 30), strip, icon, 0, v));
    // The icon covers (15, 7) to (24, 12), and (18, 8) to (27, 13) once it is offset. The first
    // spot lies inside both areas and the second outside both, so they serve for the whole test.
    const Point iconCentre(20, 10), frameSpot(2, 2);
    drawOnPaper(sw);
    EXPECT_EQ(frameShownAt(sw, frameSpot), 0);
    EXPECT_EQ(pixelOf(sw, iconCentre), 0xFF0000FFu);
    // Centred: (40 - 10) / 2 = 15, (20 - 6) / 2 = 7.
    EXPECT_EQ(pixelOf(sw, Point(15, 7)), 0xFF0000FFu);
    EXPECT_NE(pixelOf(sw, Point(14, 7)), 0xFF0000FFu);

    sw->setIconOffset(Point(3, 1));
    drawOnPaper(sw);
    EXPECT_EQ(pixelOf(sw, Point(18, 8)), 0xFF0000FFu);
    EXPECT_NE(pixelOf(sw, Point(17, 8)), 0xFF0000FFu);

    v->setEnabled(false);
    drawOnPaper(sw);
    EXPECT_EQ(pixelOf(sw, frameSpot), 0xFF140000u);  // frame 0 as it stands, not dimmed
    EXPECT_NE(pixelOf(sw, iconCentre), 0xFF0000FFu); // the icon dimmed
    // Neither full blue nor bare frame 0: the icon is still drawn, only weaker.
    EXPECT_NE(pixelOf(sw, iconCentre), 0xFF140000u);

    sw->setIcon(nullptr);
    v->setEnabled(true);
    drawOnPaper(sw);
    EXPECT_EQ(frameShownAt(sw, iconCentre), 0); // frame only
    strip->releaseRef();
    icon->releaseRef();
}

TEST_F(IconSwitchTest, ACopiedIconSwitchHoldsItsOwnIconReference)
{
    auto* icon = new UDIBitmap(UPoint(4, 4), 24);
    auto* sw = add(new UIconSwitch(Rect(10, 10, 30, 30), nullptr, icon, 1));
    // The count already includes the test's own reference and that of the first switch, so only
    // the difference made by the copy is checked.
    const int32 before = icon->getRefCount();
    auto* copy = static_cast<UIconSwitch*>(sw->clone());
    EXPECT_EQ(icon->getRefCount(), before + 1);
    EXPECT_EQ(copy->getIcon(), icon);
    copy->releaseRef();
    EXPECT_EQ(icon->getRefCount(), before);
    icon->releaseRef();
}

// ---------------------------------------------------------------- custom

std::vector<bool>* pressedLog = nullptr;

// Has no parameter for test data, hence the log behind a global pointer, which must be set before
// a switch draws. The rectangle is in the switch's own coordinates: 10..40 by 10..30 arrives as 0,
// 0, 30, 20.
void logPressed(UDrawPort&, const URect& rect, bool pressed, UValue*)
{
    EXPECT_EQ(rect, URect(0, 0, 30, 20));
    pressedLog->push_back(pressed);
}

TEST_F(IconSwitchTest, ACustomSwitchIsToldPressedWhileHeldOrLitButNotWhileOnlyHovered)
{
    std::vector<bool> seen;
    pressedLog = &seen;
    struct Case
    {
        const char* what;
        int32 style;
        int32 number;
        bool held, hovered;
        bool pressed;
    };
    // The values run from 0 to 1, so the number 1 is both the maximum the toggle needs and above
    // the minimum for style 3.
    const std::vector<Case> cases = {
        {"idle", 0, 0, false, false, false},
        {"held", 0, 0, true, false, true},
        {"lit: toggle at its maximum", USwitchBase::kToggle, 1, false, false, true},
        {"lit: off above its minimum", 3, 1, false, false, true},
        {"only hovered", USwitchBase::kRollover, 0, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        seen.clear();
        UIntValue* v = newValue();
        auto* sw = add(new UCustomSwitch(Rect(10, 10, 40, 30), v, logPressed, c.style, nullptr));
        v->setValue(c.number);
        sw->setHilite(c.held);
        sw->setHighlight(c.hovered);
        sw->draw(Rect(0, 0, 30, 20));
        // Comparing the whole log also demands that the function was called exactly once since the
        // clear.
        EXPECT_EQ(seen, std::vector<bool>{c.pressed});
        sw->setHilite(false);
    }

    // Held by the mouse inside, through the switch's own tracking.
    seen.clear();
    UIntValue* v = newValue();
    auto* sw = add(new UCustomSwitch(Rect(10, 10, 40, 30), v, logPressed, 0, nullptr));
    sw->setFrameRect(Rect(10, 10, 40, 30), false);
    press(sw, 2);
    sw->onMouseDown(Point(2, 2));
    window->updateNow(true);
    // How often the switch redraws during tracking is left open; one pressed draw is enough.
    EXPECT_NE(std::find(seen.begin(), seen.end(), true), seen.end());
    // The log is a local of this test, so the global pointer must not outlive it.
    pressedLog = nullptr;
}

TEST_F(IconSwitchTest, ACustomSwitchWithoutFunctionOrBitmapDrawsNothing)
{
    auto* sw = add(new UCustomSwitch(Rect(10, 10, 40, 30), nullptr, 0, nullptr));
    sw->setFrameRect(Rect(10, 10, 40, 30), false);
    drawOnPaper(sw);
    EXPECT_TRUE(ink(sw).isEmpty());
}

} // namespace iconswitchtest
