// The skinned controls side by side, compared with a reviewed picture: a
// tiled slider with its light strip, a split slider, a bitmap knob, a knob
// with a turned handle, an animated knob, a joy pad, a bitmap scale with its
// maximum and a bar scale.

#include "base/values/uvalue.h"
#include "gui/controls/ubarscale.h"
#include "gui/controls/ubitmapknob.h"
#include "gui/controls/ubitmapscale.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ujoypad.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include "bitmapcontrols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmap_looks_test
{

// Where a painted picture is see-through, as a skin's pictures are around
// round handles.
constexpr uint32 kClear = 0x1000000;

// A picture painted pixel by pixel (0xRRGGBB, or kClear).
UDIBitmap* painted(int32 w, int32 h, const std::function<uint32(int32, int32)>& colour,
                   bool withAlpha = false)
{
    // Pictures with see-through parts need the 32-bit form; the others are 24 bits deep.
    auto* b = new UDIBitmap(UPoint(w, h), withAlpha ? 32 : 24);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            const uint32 c = colour(x, y);
            uint8* p = b->getPixel(x, y);
            // kClear lies one bit above the largest 0xRRGGBB value, so no real colour, not even
            // white, is mistaken for it. Clear pixels get zero in all four bytes, alpha first.
            const bool clear = c == kClear;
            p[0] = clear ? 0 : 255;
            p[1] = clear ? 0 : uint8(c >> 16);
            p[2] = clear ? 0 : uint8(c >> 8);
            p[3] = clear ? 0 : uint8(c);
        }
    b->pixelsModified();
    return b;
}

// Picks the inside colour within a circle that stops one pixel short of the square's edge. For
// size 40 the centre is 19.5 and the radius 19: pixel (0, 19) is about 19.5 away and lies outside,
// pixel (1, 19) about 18.5 away and lies inside.
uint32 disc(int32 x, int32 y, int32 size, uint32 inside, uint32 outside)
{
    const double c = (size - 1) / 2.0;
    return std::hypot(x - c, y - c) <= size / 2.0 - 1 ? inside : outside;
}

// The drawing callback handed to the bar scale: part 1 is filled green, any other part dark.
void barProc(int32 part, UBarScale*, UDrawPort& port, const URect& r)
{
    port.setBrush(UBrush(UColor(uint32(part == 1 ? 0x30C040 : 0x203020))));
    port.fillRect(r);
}

TEST(BitmapLooks, SkinnedControlsMatchTheReviewedPicture)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, 300, 200), u"looks");
    window->show();
    std::vector<CmObject*> owned;
    // Records each object for one release at the end and returns it with its own type, so it can
    // wrap a new expression in place. The controls and the window are not kept this way.
    auto keep = [&](auto* o)
    {
        owned.push_back(o);
        return o;
    };
    // Each call makes a separate value object, so no two controls move together. The setting is
    // part of the picture: changing a number here changes what is compared.
    auto value = [&](int32 start)
    {
        auto* v = keep(new UIntDefValue(0, 100, 0));
        v->setValue(start);
        return v;
    };

    // Sliders.
    UBitmap* track =
        keep(painted(60, 20, [](int32, int32 y) { return y >= 9 && y <= 10 ? 0x909090u : 0x303030u; }));
    // A light block with a one-pixel dark frame and a two-pixel line down its middle, at columns 5
    // and 6 of 12. Both sliders share it.
    UBitmap* handle = keep(painted(12, 20,
                                   [](int32 x, int32 y) {
                                       return x == 0 || x == 11 || y == 0 || y == 19 ? 0x404040u
                                              : x == 5 || x == 6                     ? 0x202020u
                                                                                     : 0xD0D0D0u;
                                   }));
    auto* tiled =
        new UBitmapSlider(Rect(10, 10, 190, 30),
                          USlider::kHorizontal | UBitmapSlider::kTiled | UBitmapSlider::kLightstripLinear,
                          value(60), handle, track, UPoint(0, 0));
    tiled->setLightstripColor(UColor(uint32(0xE08020)));
    window->addView(tiled);
    // Two looks stacked in one picture, dark in rows 0 to 19 and bright in rows 20 to 39, each the
    // 180 by 20 size of the split slider.
    UBitmap* states = keep(painted(180, 40, [](int32, int32 y) { return y < 20 ? 0x102040u : 0x40C0E0u; }));
    window->addView(new UBitmapSlider(Rect(10, 40, 190, 60), USlider::kHorizontal | UBitmapSlider::kSplit,
                                      value(35), handle, states, UPoint(0, 0)));

    // Knobs.
    UBitmap* knobBack =
        keep(painted(40, 40, [](int32 x, int32 y) { return disc(x, y, 40, 0x505860, 0x202020); }));
    // Painted with alpha, because the corners around the disc have to let the knob's background
    // through.
    UBitmap* dot = keep(painted(
        10, 10, [](int32 x, int32 y) { return disc(x, y, 10, 0xF0D020, kClear); }, true));
    window->addView(new UBitmapKnob(Rect(10, 70, 50, 110), 0, value(75), dot, knobBack, UPoint(0, 0)));
    // A red bar on columns 18 to 21, from row 4 down to the middle. The picture is as large as the
    // knob and the bar is centred on 19.5, so it turns about the knob's centre.
    UBitmap* arrow = keep(painted(
        40, 40,
        [](int32 x, int32 y) { return x >= 18 && x <= 21 && y >= 4 && y <= 20 ? 0xF04030u : 0xFFFFFFu; }));
    window->addView(new UBitmapKnob(Rect(60, 70, 100, 110), UKnob::kRotateHandle, value(25), arrow, knobBack,
                                    UPoint(0, 0)));
    UBitmap* frames = keep(painted(40, 40 * 31,
                                   [](int32 x, int32 y)
                                   {
                                       const int32 frame = y / 40, fy = y % 40;
                                       // The pointer sweeps 1.5 pi over the frames. With y running
                                       // down, frame 0 at 0.75 pi points to the lower left, frame
                                       // 15 at 1.5 pi straight up, and frame 30 at 2.25 pi to the
                                       // lower right.
                                       const double angle =
                                           (frame / 30.0) * 1.5 * std::numbers::pi + 0.75 * std::numbers::pi;
                                       const double dx = x - 19.5, dy = fy - 19.5;
                                       // Turns the pixel's offset into distances along and across
                                       // the pointer, which makes the pointer a plain box test: 4
                                       // to 17 pixels out, less than 1.6 to either side.
                                       const double along = dx * std::cos(angle) + dy * std::sin(angle);
                                       const double across = -dx * std::sin(angle) + dy * std::cos(angle);
                                       if (along > 4 && along < 17 && std::abs(across) < 1.6)
                                           return 0xFFFFFFu;
                                       return disc(x, fy, 40, 0x3050A0, 0x202020);
                                   }));
    auto* strip = keep(new UFilmStrip(frames, 31, 0, 100, 0));
    window->addView(new UAnimatedKnob(Rect(110, 70, 150, 110), 0, value(50), strip));

    // Joy pad.
    UBitmap* grid = keep(
        painted(80, 80, [](int32 x, int32 y) { return x % 10 == 0 || y % 10 == 0 ? 0x3A3A3Au : 0x181818u; }));
    UBitmap* puck = keep(painted(
        12, 12, [](int32 x, int32 y) { return disc(x, y, 12, 0xE02020, kClear); }, true));
    // The pad takes two values, 30 and 70; they differ so that swapped axes would show in the
    // picture.
    window->addView(
        new UBitmapJoyPad(Rect(200, 10, 280, 90), value(30), value(70), puck, grid, UPoint(0, 0), 0));

    // Scales.
    UBitmap* lit = keep(painted(
        150, 10,
        [](int32 x, int32) { return (uint32(x * 255 / 150) << 16) | (uint32(255 - x * 255 / 150) << 8); }));
    // Each fifth column is darker, which marks gaps that line up with the segment size of 5 set
    // below.
    UBitmap* unlit =
        keep(painted(150, 10, [](int32 x, int32) { return x % 5 == 4 ? 0x101010u : 0x303030u; }));
    // The lit picture fades from pure green at column 0 to almost pure red at column 149, where
    // red is 149 * 255 / 150 = 253 and green 2.
    auto* scale =
        new UBitmapScale(Rect(10, 130, 160, 140), value(60), value(80), 0, lit, unlit, UPoint(0, 0));
    // Segments of 5 divide the 150 pixels into 30 whole ones.
    scale->setSegmentSize(5);
    window->addView(scale);
    window->addView(new UBarScale(Rect(10, 150, 160, 160), 0, &barProc, value(40), value(70)));

    // Paints at once, so that the back buffer holds the controls before it is copied out.
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    // Returns a description of what differs, and an empty string when the pictures agree.
    const std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "bitmapcontrols");
    EXPECT_TRUE(problem.empty()) << problem;

    // The window goes first, while the display is still set and the pictures and values its
    // controls use still exist. The test's own references follow, and the display is taken out
    // last.
    window->hide();
    window->releaseRef();
    for (CmObject* o : owned)
        o->releaseRef();
    UPlatformDisplay::set(nullptr);
}

} // namespace bitmap_looks_test
