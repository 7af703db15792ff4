/*
 * Checks that a slider drawn from a film strip shows the frame its value calls for, and that it
 * still measures, jumps, draws its overlay and copies like a slider. The fixture puts sliders into
 * a window on a headless display; results are read from the back buffer, a recording port or the
 * bound value. Presses run on a fake clock, with a timeline whose idle passes release the button,
 * so its step must be set before onMouseDown is called.
 */
#include "gui/controls/uribbonslider.h"

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"
#include "controltracking.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace ribbon_slider_test
{

using namespace BitmapControlTesting;
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

class RibbonSliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"ribbons");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        USlider::setSliderMode(0);
        source = indexedStrip(100, 20, 11);
        strip = new UFilmStrip(source, 11, 0, 100, 0);
    }
    // The window goes first with the sliders still in it; the values, overlays and strip they were
    // built on follow. The display is a member of the fixture, so the global pointer to it is
    // cleared before it is destroyed.
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        USlider::setSliderMode(0);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        for (CmObject* o : objects)
            o->releaseRef();
        strip->releaseRef();
        source->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }
    // The value belongs to objects and is released in TearDown, so a caller must not release it.
    // Immediate notification lets the slider hear of a change inside setValue, without an idle
    // pass.
    UIntDefValue* newValue(int32 start)
    {
        auto* v = new UIntDefValue(0, 100, 0);
        objects.push_back(v);
        v->setImmediateNotify(true);
        v->setValue(start);
        return v;
    }
    uint32 pixelOf(UView* view, Point p)
    {
        view->toWindowCoords(p);
        return window->getBackBuffer()->getPixel(p.x, p.y);
    }
    void click(UView* view, Point at)
    {
        Point g = view->localToGlobal(at);
        controller().setMousePosition(g.x, g.y);
        controller().setMouseButtons(1);
        timeline.passes = 0;
        // onMouseDown tracks the press until the button is up, so the release has to come from
        // inside its loop, here on the second pass.
        timeline.step = [](int pass)
        {
            if (pass >= 2) controller().setMouseButtons(0);
        };
        view->onMouseDown(at);
        controller().setMouseButtons(0);
        timeline.step = nullptr;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UDIBitmap* source = nullptr;
    UFilmStrip* strip = nullptr;
    std::vector<CmObject*> objects;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

TEST_F(RibbonSliderTest, TheValuePicksTheFrameRepeatingOverTheRange)
{
    struct Case
    {
        int32 repeat, value, frame;
    };
    // The frame is the fraction of value times repeat, spread over frames 0 to 10: 0.3 times 4 is
    // 1.2, and 0.2 times 10 is frame 2. A full value thus falls back to frame 0. With a repeat of
    // 0 or less the value is used as it is, so 100 reaches the last frame.
    const std::vector<Case> cases = {
        {4, 30, 2},  // 1.2 -> 0.2
        {4, 25, 0},  // exactly 1.0 -> 0.0
        {4, 100, 0}, // 4.0 -> 0.0
        {4, 10, 4},  // 0.4
        {0, 100, 10}, {0, 50, 5}, {-1, 100, 10},
    };
    for (const Case& c : cases)
    {
        auto* s = new URibbonSlider(Rect(10, 10, 110, 30), USlider::kHorizontal, newValue(c.value), strip,
                                    c.repeat, nullptr);
        window->addView(s);
        window->updateNow(true);
        EXPECT_EQ(frameOfPixel(pixelOf(s, Point(60, 10))), c.frame) << c.repeat << " " << c.value;
        window->removeView(s);
        s->releaseRef();
    }
}

TEST_F(RibbonSliderTest, WithoutAnOverlayThereIsNoHandleButTheSliderGeometryHolds)
{
    UIntDefValue* v = newValue(0);
    auto* s =
        new URibbonSlider(Rect(10, 10, 110, 30), USlider::kHorizontal | USlider::kJump, v, strip, 0, nullptr);
    window->addView(s);
    EXPECT_EQ(s->getHandleSize(), 16);
    {
        RecordingPort port(s);
        s->drawHandle(port, Rect(0, 0, 16, 20), false);
        EXPECT_TRUE(port.pieces.empty());
    }
    // Jump: the handle's centre to the click, over a track of 100 - 16.
    click(s, Point(50, 10));
    // 43 / 84 is 0.512 and the value moves in hundredths, so the tolerance covers one step.
    EXPECT_NEAR(v->getNormalized(), (50.0 - 7) / 84, 0.011);

    UDIBitmap* overlay = solidBitmap(16, 20, 0x00FF00);
    objects.push_back(overlay);
    auto* small =
        new URibbonSlider(Rect(10, 40, 110, 60), USlider::kHorizontalSmall, newValue(0), strip, 0, overlay);
    window->addView(small);
    EXPECT_EQ(small->getHandleSize(), 10);
    RecordingPort port(small);
    small->drawHandle(port, Rect(30, 0, 40, 20), false);
    ASSERT_EQ(port.pieces.size(), 1u);
    // The small style has a 10 pixel handle, but the overlay keeps its own width of 16: from the
    // handle's left edge at 30 to 46.
    EXPECT_EQ(port.pieces[0].dst, Rect(30, 0, 46, 20));
    EXPECT_EQ(port.modes[0], UBitmap::kPlain);
}

TEST_F(RibbonSliderTest, AnEmptyStripDrawsNothing)
{
    UDIBitmap* empty = new UDIBitmap(UPoint(0, 0), 24);
    objects.push_back(empty);
    auto* none = new UFilmStrip(empty, 0, 0, 100, 0);
    objects.push_back(none);
    auto* s = new URibbonSlider(Rect(10, 10, 110, 30), USlider::kHorizontal, newValue(40), none, 3, nullptr);
    window->addView(s);
    RecordingPort port(s);
    s->drawTrack(port, Rect(0, 0, 100, 20), false);
    EXPECT_TRUE(port.pieces.empty());
    window->updateNow(true);
}

TEST_F(RibbonSliderTest, CopiesHoldTheirOwnReferences)
{
    UDIBitmap* overlay = solidBitmap(16, 20, 0x00FF00);
    objects.push_back(overlay);
    auto* s = new URibbonSlider(Rect(10, 10, 110, 30), int16(0x8008), newValue(0), strip, 4, overlay);
    window->addView(s);
    // The style is widened with its sign.
    EXPECT_EQ(s->getStyle(), int32(0xFFFF8008));
    // Counted once the slider is built, so the differences below come from the copy alone.
    const int32 stripRefs = strip->getRefCount(), overlayRefs = overlay->getRefCount();
    auto* copy = static_cast<URibbonSlider*>(s->clone());
    EXPECT_EQ(strip->getRefCount(), stripRefs + 1);
    EXPECT_EQ(overlay->getRefCount(), overlayRefs + 1);
    EXPECT_EQ(copy->getRepeatCount(), 4);
    copy->releaseRef();
    EXPECT_EQ(strip->getRefCount(), stripRefs);
    EXPECT_EQ(overlay->getRefCount(), overlayRefs);
}

TEST_F(RibbonSliderTest, TheVolumeSliderJumpsToTheClickInEverySliderMode)
{
    for (int16 mode : {USlider::kModeJump, USlider::kModeTouch, USlider::kModeRamp, USlider::kModeRelative})
    {
        USlider::setSliderMode(mode);
        UIntDefValue* v = newValue(0);
        auto* s = new UVolumeSlider(Rect(10, 100, 110, 120), v);
        window->addView(s);
        EXPECT_EQ(s->getStyle(), 0x1098);
        EXPECT_EQ(s->getHandleSize(), 10);
        click(s, Point(70, 10));
        // The track is 100 - 10 = 90 pixels. Even with the handle's far edge on the click the
        // value would be 60 / 90, or 66, so 60 or less means there was no jump.
        EXPECT_GT(v->getValue(), 60) << mode;
        EXPECT_STREQ(s->className(), "UVolumeSlider");
        window->removeView(s);
        s->releaseRef();
    }
}

} // namespace ribbon_slider_test
