/*
 * Checks UBitmapDisplay, which shows one frame of a strip, and UBitmapScale, which uncovers a lit
 * bitmap over an unlit one in whole segments. Geometry is queried directly, the picture is read
 * back from the window's back buffer, and CountingScale shows whether a redraw reached draw() at
 * all. Mouse input is simulated: press() calls onMouseDown, and during its tracking the Timeline,
 * registered as an idle client, runs a step that can move the pointer and finally lets go of the
 * button. The controller is a shared instance, so the fixture resets its buttons, modifiers and
 * clock around each test.
 */
#include "gui/controls/ubitmapdisplay.h"
#include "gui/controls/ubitmapscale.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"
#include "controltracking.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmap_scale_test
{

using namespace BitmapControlTesting;
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

constexpr uint32 kLit = 0xFF0000;
constexpr uint32 kUnlit = 0x0000FF;

// A string list without entries: its range runs 0..-1.
class EmptyListValue : public UIntDefValue
{
public:
    EmptyListValue() : UIntDefValue(0, 0, 0) {}
    // The number of entries, max - min + 1, then comes to 0, while the base class is still built
    // with an ordinary 0..0 range.
    int32 getMax() const override { return -1; }
};

// Counts its drawing passes.
class CountingScale : public UBitmapScale
{
public:
    using UBitmapScale::UBitmapScale;
    bool draw(const Rect& r) override
    {
        // Counted before forwarding, so a redraw that the scale drops before it calls draw()
        // leaves the count alone.
        ++draws;
        return UBitmapScale::draw(r);
    }
    int draws = 0;
};

class BitmapScaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 300), u"bitmap scales");
        window->show();
        // The fake time is set before the clock is installed, so the controller never reads a
        // value left by another test.
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
    }
    void TearDown() override
    {
        // The timeline is a member of the fixture and must be off the controller's list before it
        // is destroyed.
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        // Puts back the clock that SetUp replaced, since the controller outlives this test.
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        for (CmObject* o : objects)
            o->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }
    template <typename T>
    T* keep(T* o)
    {
        objects.push_back(o);
        return o;
    }
    // Each call makes an independent value held until TearDown, so a level and a maximum can exist
    // side by side. Notification is made immediate, so later changes reach the views without an
    // explicit window update.
    UIntDefValue* newValue(int32 min, int32 max, int32 start)
    {
        auto* v = keep(new UIntDefValue(min, max, min));
        v->setImmediateNotify(true);
        v->setValue(start);
        return v;
    }
    // The point is a copy, so converting it in place does not affect the caller. The top byte is
    // masked off, and colours can be compared directly.
    uint32 pixelOf(UView* view, Point p)
    {
        view->toWindowCoords(p);
        return window->getBackBuffer()->getPixel(p.x, p.y) & 0xFFFFFF;
    }
    // A scale with a lit bitmap of `w` x `h` over a background twice as big.
    CountingScale* addScale(int32 style, int32 w, int32 h, UValue* value, UValue* maximum = nullptr,
                            int32 segment = 1)
    {
        UBitmap* lit = keep(solidBitmap(w, h, kLit));
        // The double size leaves room for the offset (3, 3): a 100 x 10 frame reads up to (103,
        // 13) of a 200 x 20 bitmap.
        UBitmap* background = keep(solidBitmap(2 * w, 2 * h, kUnlit));
        auto* scale = new CountingScale(Rect(10, 10, 10 + w, 10 + h), value, maximum, style, lit, background,
                                        UPoint(3, 3));
        scale->setSegmentSize(segment);
        window->addView(scale);
        return scale;
    }
    // Clicks at `at`, keeps the button down for `passes` idle passes and returns once tracking has
    // ended. The optional script runs in each pass with its number and may move the pointer or
    // change the modifiers.
    void press(UView* view, Point at, int passes, const std::function<void(int)>& script = nullptr)
    {
        timeline.passes = 0;
        pointerAt(view, at);
        controller().setMouseButtons(1);
        // The script runs before the button is let go, so it still sees the last pass. Without the
        // release, tracking would have no end.
        timeline.step = [=](int pass)
        {
            if (script) script(pass);
            if (pass >= passes) controller().setMouseButtons(0);
        };
        view->onMouseDown(at);
        // A view that ignores the click returns without any pass, and then the button is still
        // down here.
        controller().setMouseButtons(0);
        // Drops the step, whose script may refer to local variables of the calling test.
        timeline.step = nullptr;
    }
    void pointerAt(UView* view, Point p)
    {
        // The controller works with global positions, while tests give points relative to the
        // view.
        Point g = view->localToGlobal(p);
        controller().setMousePosition(g.x, g.y);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    std::vector<CmObject*> objects;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

// ------------------------------------------------------------ display

TEST_F(BitmapScaleTest, TheDisplayShowsTheFrameOfTheValue)
{
    UBitmap* strip = keep(indexedStrip(10, 10, 10));
    UIntDefValue* v = newValue(0, 9, 3);
    auto* display = new UBitmapDisplay(Rect(20, 20, 30, 30), v, strip, 0);
    window->addView(display);
    // Frames are stacked downwards, 10 pixels each, so value 3 starts at 3 * 10 = 30.
    EXPECT_EQ(display->frameSource(), Rect(0, 30, 10, 40));
    window->updateNow(true);
    // The first and the last row are both sampled, to show that the whole view comes from one
    // frame.
    EXPECT_EQ(frameOfPixel(pixelOf(display, Point(5, 0))), 3);
    EXPECT_EQ(frameOfPixel(pixelOf(display, Point(5, 9))), 3);
    v->setValue(7);
    // No window update comes before this: the change of value alone must have redrawn the view.
    EXPECT_EQ(frameOfPixel(pixelOf(display, Point(5, 5))), 7);

    // A range of one value always shows the strip's top.
    UIntDefValue* single = newValue(5, 5, 5);
    auto* fixed = new UBitmapDisplay(Rect(40, 20, 50, 30), single, strip, 0);
    window->addView(fixed);
    EXPECT_EQ(fixed->frameSource(), Rect(0, 0, 10, 10));

    // An empty list has no frame: nothing is drawn, nothing divides by 0.
    auto* list = keep(new EmptyListValue);
    auto* none = new UBitmapDisplay(Rect(60, 20, 70, 30), list, strip, 0);
    window->addView(none);
    EXPECT_TRUE(none->frameSource().isEmpty());
    window->updateNow(true);
    EXPECT_FALSE(display->isValueEditable());
}

TEST_F(BitmapScaleTest, ADisabledDisplayHidesOrDimsItsFrameByStyle)
{
    UBitmap* strip = keep(indexedStrip(10, 10, 10));
    struct Case
    {
        int32 style;
        const char* look;
    };
    for (const Case& c : std::vector<Case>{{UBitmapDisplay::kInactiveNoDraw, "hidden"},
                                           {UBitmapDisplay::kInactiveDimmed, "dimmed"},
                                           {0, "plain"}})
    {
        SCOPED_TRACE(c.look);
        UIntDefValue* v = newValue(0, 9, 4);
        auto* d = new UBitmapDisplay(Rect(20, 20, 30, 30), v, strip, c.style);
        window->addView(d);
        window->updateNow(true);
        const uint32 frame = pixelOf(d, Point(5, 5));
        ASSERT_EQ(frameOfPixel(frame), 4);
        // A spot far from the display gives the window's plain background, which is what a hidden
        // frame must leave visible.
        const uint32 behind = pixelOf(window, Point(250, 250));
        v->setEnabled(false);
        window->updateNow(false);
        const uint32 shown = pixelOf(d, Point(5, 5));
        if (c.style == UBitmapDisplay::kInactiveNoDraw)
            EXPECT_EQ(shown, behind);
        else if (c.style == UBitmapDisplay::kInactiveDimmed)
        {
            // Dimmed must differ from both the full frame and the bare background; otherwise it
            // could not be told from plain or hidden.
            EXPECT_NE(shown, frame);
            EXPECT_NE(shown, behind);
        }
        else
            EXPECT_EQ(shown, frame);
        // Each style uses the same place in the window, so the old display goes before the next
        // one is added. Removing it leaves a reference that the test has to release.
        window->removeView(d);
        d->releaseRef();
    }
}

// -------------------------------------------------------------- scale

TEST_F(BitmapScaleTest, LitPartsInWholeSegments)
{
    struct Case
    {
        const char* name;
        int32 style, level, segment;
        // The edge where the lit part stops: its right end when horizontal, its top when vertical,
        // where 100 therefore means nothing is lit. Level 1000 with segments of 3 fits 33 of them,
        // 99 pixels, so the top is 1; level 500 with segments of 4 fits 12, 48 pixels, so the top
        // is 52.
        int32 extent;
        std::vector<std::pair<Point, uint32>> pixels;
    };
    constexpr int32 V = UBitmapScale::kVertical;
    const std::vector<Case> cases = {
        {"horizontal 0.5, segment 4: 50 rounds to 48", 0, 500, 4, 48, {{{47, 5}, kLit}, {{48, 5}, kUnlit}}},
        {"horizontal 0", 0, 0, 4, 0, {{{0, 5}, kUnlit}}},
        {"vertical 0: nothing lit", V, 0, 3, 100, {{{5, 99}, kUnlit}}},
        {"vertical 1: whole segments from the bottom", V, 1000, 3, 1, {{{5, 0}, kUnlit}, {{5, 1}, kLit}}},
        {"vertical 0.5", V, 500, 4, 52, {{{5, 51}, kUnlit}, {{5, 52}, kLit}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The long side, 100 pixels, follows the direction of the scale, so the same levels give
        // comparable lengths.
        const bool vertical = c.style & V;
        CountingScale* scale = addScale(c.style, vertical ? 10 : 100, vertical ? 100 : 10,
                                        newValue(0, 1000, c.level), nullptr, c.segment);
        EXPECT_EQ(scale->getLitExtent(), c.extent);
        window->updateNow(true);
        // Most rows sample one pixel on each side of the edge, so an extent that is off by one
        // shows up.
        for (const auto& [p, colour] : c.pixels)
            EXPECT_EQ(pixelOf(scale, p), colour) << p.x << ", " << p.y;
        window->removeView(scale);
        scale->releaseRef();
    }
}

TEST_F(BitmapScaleTest, MaximumMarker)
{
    struct Case
    {
        const char* name;
        int32 style, maximum, segment;
        Rect expected;
    };
    // 500 is 50 pixels, rounded down to 48 with segments of 4, and the marker is the segment from
    // there to 52. At 1000 it would start at 100, past the last pixel, so no width remains.
    // Vertically the 48 are counted from the bottom, giving a top of 52 and a marker down to 56.
    const std::vector<Case> cases = {
        {"0.5: one segment", 0, 500, 4, {48, 0, 52, 10}},
        {"1.0: empty at the end", 0, 1000, 4, {100, 0, 100, 10}},
        {"0: none", 0, 0, 4, {}},
        {"vertical 0.5", UBitmapScale::kVertical, 500, 4, {0, 52, 10, 56}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool vertical = c.style & UBitmapScale::kVertical;
        CountingScale* scale = addScale(c.style, vertical ? 10 : 100, vertical ? 100 : 10,
                                        newValue(0, 1000, 0), newValue(0, 1000, c.maximum), c.segment);
        const Rect marker = scale->maximumMarker();
        if (c.expected.isEmpty())
            EXPECT_TRUE(marker.isEmpty()) << rectText(marker);
        else
            EXPECT_EQ(marker, c.expected) << rectText(marker);
        window->removeView(scale);
        scale->releaseRef();
    }
    // Drawn from the lit bitmap over the unlit rest.
    CountingScale* scale = addScale(0, 100, 10, newValue(0, 1000, 0), newValue(0, 1000, 500), 4);
    window->updateNow(true);
    EXPECT_EQ(pixelOf(scale, Point(47, 5)), kUnlit);
    EXPECT_EQ(pixelOf(scale, Point(50, 5)), kLit);
    // The right edge of a rectangle is exclusive: 48..52 lights pixels 48 to 51, so 52 is unlit
    // again.
    EXPECT_EQ(pixelOf(scale, Point(52, 5)), kUnlit);
}

TEST_F(BitmapScaleTest, AnUnchangedScaleWithAMaximumIsNotRedrawn)
{
    UIntDefValue* level = newValue(0, 1000, 300);
    UIntDefValue* maximum = newValue(0, 1000, 600);
    CountingScale* scale = addScale(0, 100, 10, level, maximum, 4);
    window->updateNow(true);
    const int before = scale->draws;
    ASSERT_GT(before, 0);
    // Nothing has changed since the last drawing, so the scale skips the pass even though a redraw
    // is requested.
    scale->redrawRect(Rect(0, 0, 100, 10));
    EXPECT_EQ(scale->draws, before);
    // A change inside the same segment leaves the picture as it is.
    level->setValue(301);
    // 300 and 301 both come to 30 pixels and round down to the same 28, so the edge does not move.
    EXPECT_EQ(scale->draws, before);
    level->setValue(400);
    // 400 moves the edge from 28 to 40, and below, 700 moves the marker from 60 to 68; each change
    // costs exactly one pass.
    EXPECT_EQ(scale->draws, before + 1);
    maximum->setValue(700);
    EXPECT_EQ(scale->draws, before + 2);

    // Without a maximum every redraw draws.
    CountingScale* plain = addScale(0, 100, 10, newValue(0, 1000, 300));
    window->updateNow(true);
    const int plainBefore = plain->draws;
    plain->redrawRect(Rect(0, 0, 100, 10));
    EXPECT_EQ(plain->draws, plainBefore + 1);
}

TEST_F(BitmapScaleTest, ADestroyedMaximumIsForgotten)
{
    // Not passed to keep(), because the test itself drops the last reference while the scale is
    // still in use.
    auto* maximum = new UIntDefValue(0, 1000, 0);
    maximum->setValue(500);
    CountingScale* scale = addScale(0, 100, 10, newValue(0, 1000, 0), maximum, 4);
    maximum->releaseRef();
    EXPECT_EQ(scale->getMaximumValue(), nullptr);
    EXPECT_TRUE(scale->maximumMarker().isEmpty());
    // Drawing has to work with the maximum gone.
    window->updateNow(true);
}

TEST_F(BitmapScaleTest, ManipulateSetsTheValueFromTheMouse)
{
    UIntDefValue* v = newValue(0, 10, 0);
    CountingScale* scale = addScale(UBitmapScale::kManipulate, 100, 10, v);
    EXPECT_TRUE(scale->isValueEditable());
    std::vector<int32> seen;
    // The script notes the value before it moves the pointer, so the first entry comes from the
    // click itself: 44 of 100 pixels gives 4. Moving to 46 during the drag gives 5.
    press(scale, Point(44, 5), 4,
          [&](int pass)
          {
              seen.push_back(v->getValue());
              if (pass == 1) pointerAt(scale, Point(46, 5));
          });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 4);
    EXPECT_EQ(v->getValue(), 5);

    // Shift pressed only after the click: a tenth of the way from there.
    v->setValue(0);
    press(scale, Point(0, 5), 4,
          [&](int pass)
          {
              // Shift arrives together with the move, after the press at 0 has become the starting
              // point. The 100 pixels then count as 10, which is 1 in the range 0..10; at full
              // speed it would be 10.
              if (pass == 1)
              {
                  controller().setModifiers(UController::kShift);
                  pointerAt(scale, Point(100, 5));
              }
          });
    // The modifiers stay set in the controller until cleared and would affect what follows.
    controller().setModifiers(0);
    EXPECT_EQ(v->getValue(), 1);

    // Vertical: from the bottom up; a reversed kind from the top down.
    struct Row
    {
        // The expected raw value for a height in the view: y 75 is a quarter of the way up from
        // the bottom, giving 2 in 0..10.
        int32 kind, y, raw;
    };
    CountingScale* vertical =
        addScale(UBitmapScale::kVertical | UBitmapScale::kManipulate, 10, 100, newValue(0, 10, 0));
    for (const Row& r : std::vector<Row>{
             {0, 0, 10}, {0, 75, 2}, {0, 99, 0}, {UValue::kReversed, 0, 0}, {UValue::kReversed, 99, 10}})
    {
        // The direction is taken from the value's kind, so one scale can serve all the rows.
        vertical->getValue()->setKind(r.kind);
        EXPECT_EQ(vertical->rawValueAt(Point(5, r.y)), r.raw) << r.kind << " " << r.y;
    }
}

TEST_F(BitmapScaleTest, APlainScaleAndTheWheelLeaveTheValue)
{
    UIntDefValue* v = newValue(0, 10, 3);
    CountingScale* scale = addScale(0, 100, 10, v);
    EXPECT_FALSE(scale->isValueEditable());
    // The scale is not editable, so the click at 80 must not move the value from 3 towards 8.
    press(scale, Point(80, 5), 3);
    EXPECT_EQ(v->getValue(), 3);
    CountingScale* manipulated = addScale(UBitmapScale::kManipulate, 100, 10, v);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 3);
    // As with the click on the plain scale, the value stays put, but here the scale is editable
    // and reports the message as handled.
    EXPECT_TRUE(manipulated->notify(wheel));
    EXPECT_EQ(v->getValue(), 3);
    // A disabled value ignores the click.
    v->setEnabled(false);
    press(manipulated, Point(80, 5), 3);
    EXPECT_EQ(v->getValue(), 3);
}

TEST_F(BitmapScaleTest, CopiesCountTheirBitmapsAndFollowTheMaximum)
{
    UIntDefValue* maximum = newValue(0, 1000, 500);
    CountingScale* scale = addScale(0, 100, 10, newValue(0, 1000, 0), maximum, 4);
    // The qualified call bypasses virtual dispatch and runs UBitmapScale's own clone, whatever the
    // counting subclass inherits or overrides.
    auto* copy = static_cast<UBitmapScale*>(scale->UBitmapScale::clone());
    EXPECT_EQ(copy->getMaximumValue(), maximum);
    EXPECT_EQ(copy->getSegmentSize(), 4);
    // The marker is worked out from the copied segment size and the shared maximum, so it matches
    // the original's.
    EXPECT_EQ(copy->maximumMarker(), Rect(48, 0, 52, 10));
    // The copy was never added to the window, so this reference is the test's to drop.
    copy->releaseRef();
    EXPECT_STREQ(scale->UBitmapScale::className(), "UBitmapScale");
}

} // namespace bitmap_scale_test
