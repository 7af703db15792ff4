#include "gui/controls/ubitmapslider.h"

#include "base/values/uvalue.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmap_slider_test
{

using namespace BitmapControlTesting;

constexpr int32 kH = USlider::kHorizontal;
constexpr int32 kV = USlider::kVertical;

class BitmapSliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"bitmap sliders");
        window->show();
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        for (UBitmap* b : bitmaps)
            b->releaseRef();
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    UBitmap* keep(UBitmap* b)
    {
        bitmaps.push_back(b);
        return b;
    }
    // A slider over a 0..100 value at `start`, in the window at (10, 10).
    UBitmapSlider* add(int32 style, int32 width, int32 height, UBitmap* handle, UBitmap* background,
                       int32 start = 0, UPoint offset = UPoint(0, 0))
    {
        if (value) value->releaseRef();
        value = new UIntDefValue(0, 100, 0);
        value->setImmediateNotify(true);
        value->setValue(start);
        auto* s = new UBitmapSlider(Rect(10, 10, 10 + width, 10 + height), style, value, handle, background,
                                    offset);
        window->addView(s);
        return s;
    }
    std::vector<Piece> trackPieces(UBitmapSlider* s, Rect update = Rect(0, 0, 1000, 1000),
                                   bool immediate = false)
    {
        RecordingPort port(s);
        s->drawTrack(port, update, immediate);
        return port.pieces;
    }
    uint32 pixelOf(UView* view, Point p)
    {
        Point w = p;
        view->toWindowCoords(w);
        return window->getBackBuffer()->getPixel(w.x, w.y) & 0xFFFFFF;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UIntDefValue* value = nullptr;
    std::vector<UBitmap*> bitmaps;
};

TEST_F(BitmapSliderTest, TiledTrackDrawsTwoCapsAndAMiddleCutAtTheLastCap)
{
    struct Case
    {
        const char* name;
        int32 style, width, height;
        std::vector<Piece> expected;
    };
    // Background 60 x 20 (or 20 x 60), handle 10 x 10: caps of 5 pixels.
    const std::vector<Case> cases = {
        {"narrower than the bitmap",
         kH,
         40,
         20,
         {{{0, 0, 5, 20}, {0, 0, 5, 20}},
          {{5, 0, 35, 20}, {5, 0, 35, 20}},
          {{55, 0, 60, 20}, {35, 0, 40, 20}}}},
        {"wider: copies of 50, the last one cut",
         kH,
         130,
         20,
         {{{0, 0, 5, 20}, {0, 0, 5, 20}},
          {{5, 0, 55, 20}, {5, 0, 55, 20}},
          {{5, 0, 55, 20}, {55, 0, 105, 20}},
          {{5, 0, 25, 20}, {105, 0, 125, 20}},
          {{55, 0, 60, 20}, {125, 0, 130, 20}}}},
        {"vertical",
         kV,
         20,
         80,
         {{{0, 0, 20, 5}, {0, 0, 20, 5}},
          {{0, 5, 20, 55}, {0, 5, 20, 55}},
          {{0, 5, 20, 25}, {0, 55, 20, 75}},
          {{0, 55, 20, 60}, {0, 75, 20, 80}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UBitmap* background =
            keep(c.style == kV ? solidBitmap(20, 60, 0x808080) : solidBitmap(60, 20, 0x808080));
        UBitmap* handle = keep(solidBitmap(10, 10, 0xFF0000));
        auto* s = add(c.style | UBitmapSlider::kTiled, c.width, c.height, handle, background);
        EXPECT_EQ(trackPieces(s), c.expected);
    }
}

TEST_F(BitmapSliderTest, TiledTrackWithoutMiddleDrawsOnlyTheCaps)
{
    // A bitmap exactly two caps wide has no middle to repeat.
    UBitmap* background = keep(solidBitmap(10, 20, 0x808080));
    UBitmap* handle = keep(solidBitmap(10, 10, 0xFF0000));
    auto* s = add(kH | UBitmapSlider::kTiled, 100, 20, handle, background);
    const std::vector<Piece> expected = {{{0, 0, 5, 20}, {0, 0, 5, 20}}, {{5, 0, 10, 20}, {95, 0, 100, 20}}};
    EXPECT_EQ(trackPieces(s), expected);
}

TEST_F(BitmapSliderTest, SplitTrackShowsFilledAndEmptyStatesAtTheHandle)
{
    struct Case
    {
        const char* name;
        int32 style, start;
        bool withHandle;
        std::vector<Piece> expected;
    };
    // Background 100 x 40: empty state rows 0..20, filled rows 20..40;
    // handle 10 wide, so pos = 90 n + 5.
    const int32 split = UBitmapSlider::kSplit;
    const std::vector<Case> cases = {
        {"n = 0: empty beyond the half handle",
         kH | split,
         0,
         true,
         {{{0, 20, 5, 40}, {0, 0, 5, 20}}, {{5, 0, 100, 20}, {5, 0, 100, 20}}}},
        {"n = 1: filled up to width - hw / 2",
         kH | split,
         100,
         true,
         {{{0, 20, 95, 40}, {0, 0, 95, 20}}, {{95, 0, 100, 20}, {95, 0, 100, 20}}}},
        {"n = 0 without a handle: the empty state alone",
         kH | split,
         0,
         false,
         {{{0, 0, 100, 20}, {0, 0, 100, 20}}}},
        {"reversed orientation: pos = width - pos",
         USlider::kHorizontalSmallReversed | split,
         25,
         true,
         {{{0, 20, 73, 40}, {0, 0, 73, 20}}, {{73, 0, 100, 20}, {73, 0, 100, 20}}}},
        {"split-reversed swaps the states",
         kH | split | UBitmapSlider::kSplitReversed,
         50,
         true,
         {{{0, 0, 50, 20}, {0, 0, 50, 20}}, {{50, 20, 100, 40}, {50, 0, 100, 20}}}},
        {"split-centered: filled from the centre to the handle, 3 pixels wider",
         kH | split | UBitmapSlider::kSplitCentered,
         75,
         true,
         {{{0, 0, 47, 20}, {0, 0, 47, 20}},
          {{75, 0, 100, 20}, {75, 0, 100, 20}},
          {{47, 20, 75, 40}, {47, 0, 75, 20}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UBitmap* background = keep(solidBitmap(100, 40, 0x808080));
        UBitmap* handle = c.withHandle ? keep(solidBitmap(10, 20, 0xFF0000)) : nullptr;
        auto* s = add(c.style, 100, 20, handle, background, c.start);
        EXPECT_EQ(trackPieces(s), c.expected);
    }
}

TEST_F(BitmapSliderTest, VerticalSplitFillsFromTheBottomFromTheRightHalf)
{
    // Background 40 x 100: empty left half, filled right half; handle 10
    // high, so pos = 90 - 90 n + 5.
    struct Case
    {
        int32 start;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {0, {{{0, 0, 20, 95}, {0, 0, 20, 95}}, {{20, 95, 40, 100}, {0, 95, 20, 100}}}},
        {100, {{{0, 0, 20, 5}, {0, 0, 20, 5}}, {{20, 5, 40, 100}, {0, 5, 20, 100}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        UBitmap* background = keep(solidBitmap(40, 100, 0x808080));
        UBitmap* handle = keep(solidBitmap(20, 10, 0xFF0000));
        auto* s = add(kV | UBitmapSlider::kSplit, 20, 100, handle, background, c.start);
        EXPECT_EQ(trackPieces(s), c.expected);
    }
}

TEST_F(BitmapSliderTest, PlainScaledAndSegmentedTracks)
{
    UBitmap* background = keep(solidBitmap(100, 40, 0x808080));
    UBitmap* handle = keep(solidBitmap(10, 20, 0xFF0000));

    // Plain: the update rectangle, moved by the offset into the bitmap.
    auto* plain = add(kH, 100, 20, handle, background, 0, UPoint(5, 3));
    EXPECT_EQ(trackPieces(plain, Rect(10, 0, 30, 20)),
              (std::vector<Piece>{{{15, 3, 35, 23}, {10, 0, 30, 20}}}));

    // Scaled: the whole bitmap over the whole view.
    auto* scaled = add(kH | UBitmapSlider::kScale, 120, 20, handle, background);
    EXPECT_EQ(trackPieces(scaled), (std::vector<Piece>{{{0, 0, 100, 40}, {0, 0, 120, 20}}}));

    // Segments: filled up to width x n, the empty state to the view's end.
    auto* segments = add(kH | UBitmapSlider::kSegments, 100, 20, handle, background, 25);
    EXPECT_EQ(trackPieces(segments),
              (std::vector<Piece>{{{0, 20, 25, 40}, {0, 0, 25, 20}}, {{25, 0, 100, 20}, {25, 0, 100, 20}}}));
}

TEST_F(BitmapSliderTest, WithoutABackgroundOnlyTheHandleShows)
{
    UBitmap* handle = keep(solidBitmap(10, 20, 0xFF0000));
    auto* s = add(kH, 100, 20, handle, nullptr, 50);
    EXPECT_TRUE(trackPieces(s).empty());
    window->updateNow(true);
    Rect r;
    s->calcHandleRect(r, s->getValue()->getNormalized(), nullptr);
    EXPECT_EQ(pixelOf(s, Point(r.left + 2, 5)), 0xFF0000u);
    // Beside the handle the window shows through.
    EXPECT_EQ(pixelOf(s, Point(2, 5)), pixelOf(window, Point(5, 150)));
}

TEST_F(BitmapSliderTest, ImmediateOnlyTrackBitIsClearedByTheConstructors)
{
    UBitmap* background = keep(solidBitmap(100, 20, 0x808080));
    auto* s = add(kH | UBitmapSlider::kImmediateTrackOnly, 100, 20, nullptr, background);
    EXPECT_EQ(s->getStyle() & UBitmapSlider::kImmediateTrackOnly, 0);
    EXPECT_EQ(trackPieces(s).size(), 1u);
}

TEST_F(BitmapSliderTest, LightstripRectangles)
{
    struct Case
    {
        const char* name;
        int32 style, width, height;
        bool withHandle;
        Rect handle, expected;
    };
    constexpr int32 lin = UBitmapSlider::kLightstripLinear;
    constexpr int32 max = UBitmapSlider::kLightstripLinearMax;
    constexpr int32 bi = UBitmapSlider::kLightstripBilinear;
    const std::vector<Case> cases = {
        {"linear: start to the handle", kH | lin, 100, 20, true, {40, 0, 50, 20}, {0, 2, 40, 18}},
        {"linear max: handle to the end", kH | max, 100, 20, true, {40, 0, 50, 20}, {50, 2, 100, 18}},
        {"bilinear right of the centre", kH | bi, 100, 20, true, {70, 0, 80, 20}, {50, 2, 70, 18}},
        {"bilinear left of the centre", kH | bi, 100, 20, true, {20, 0, 30, 20}, {30, 2, 50, 18}},
        {"bilinear at the centre is empty", kH | bi, 100, 20, true, {50, 0, 60, 20}, {50, 2, 50, 18}},
        {"bilinear without a handle bitmap counts 10",
         kH | bi,
         100,
         20,
         false,
         {20, 0, 21, 20},
         {30, 2, 50, 18}},
        {"at least 2 pixels high", kH | lin, 100, 3, true, {40, 0, 50, 3}, {0, 2, 40, 4}},
        {"vertical linear: below the handle", kV | lin, 20, 100, true, {0, 40, 20, 50}, {2, 50, 18, 100}},
        {"vertical linear max: above the handle", kV | max, 20, 100, true, {0, 40, 20, 50}, {2, 0, 18, 40}},
        {"vertical bilinear below the centre", kV | bi, 20, 100, true, {0, 70, 20, 80}, {2, 50, 18, 70}},
        {"vertical bilinear above the centre", kV | bi, 20, 100, true, {0, 20, 20, 30}, {2, 30, 18, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool vertical = c.style & kV;
        UBitmap* handle = c.withHandle
                              ? keep(vertical ? solidBitmap(20, 10, 0xFF0000) : solidBitmap(10, 20, 0xFF0000))
                              : nullptr;
        auto* s = add(c.style, c.width, c.height, handle, nullptr);
        Rect strip;
        s->calcLightstripRect(strip, c.handle);
        EXPECT_EQ(strip, c.expected) << rectText(strip);
    }
}

TEST_F(BitmapSliderTest, HandleFillsTheLightstripInItsColourUnlessItIsEmpty)
{
    UBitmap* handle = keep(solidBitmap(10, 20, 0xFF0000));
    auto* s = add(kH | UBitmapSlider::kLightstripBilinear, 100, 20, handle, nullptr);
    const UColor green(uint32(0x00FF00));
    s->setLightstripColor(green);
    {
        RecordingPort port(s);
        s->drawHandle(port, Rect(50, 0, 60, 20), false);
        EXPECT_TRUE(port.fills.empty());
        ASSERT_EQ(port.pieces.size(), 1u);
        EXPECT_EQ(port.pieces[0].dst, Rect(50, 0, 60, 20));
        EXPECT_EQ(port.bitmaps[0], handle);
    }
    {
        RecordingPort port(s);
        s->drawHandle(port, Rect(70, 0, 80, 20), false);
        ASSERT_EQ(port.fills.size(), 1u);
        EXPECT_EQ(port.fills[0], Rect(50, 2, 70, 18));
        EXPECT_TRUE(port.fillColours[0] == green);
    }
}

TEST_F(BitmapSliderTest, ShowValueSizesAHorizontalHandleToTheLongestText)
{
    // m = text + 12, handle = m + m mod 8.
    struct Size
    {
        int32 text, handle;
    };
    for (const Size& c : std::vector<Size>{{20, 32}, {21, 34}, {8, 24}, {0, 16}})
        EXPECT_EQ(UBitmapSlider::handleSizeForText(c.text), c.handle) << c.text;

    UBitmap* handle = keep(solidBitmap(20, 16, 0xFF0000));
    // "0" and "1000": the longer one counts, in the scheme's font 5.
    value = new UIntDefValue(0, 1000, 0);
    auto* shown = new UBitmapSlider(Rect(0, 0, 200, 16), kH | UBitmapSlider::kShowValue, value, handle,
                                    nullptr, UPoint(0, 0));
    window->addView(shown);
    UFont font = UScheme::getDefault()->getFont(5);
    const int32 wide = font.getStringWidth(u"1000");
    ASSERT_GT(wide, font.getStringWidth(u"0"));
    EXPECT_EQ(shown->getHandleSize(), UBitmapSlider::handleSizeForText(wide));

    // Other orientations keep the bitmap's length.
    auto* small = add(USlider::kHorizontalSmall | UBitmapSlider::kShowValue, 200, 16, handle, nullptr);
    EXPECT_EQ(small->getHandleSize(), 20);
    auto* vertical = add(kV | UBitmapSlider::kShowValue, 20, 100, handle, nullptr);
    EXPECT_EQ(vertical->getHandleSize(), 16);
    auto* none = add(kH, 200, 16, nullptr, nullptr);
    EXPECT_EQ(none->getHandleSize(), 1);
}

TEST_F(BitmapSliderTest, ShowValueStretchesTheHandleFromItsMiddleAndCentresTheText)
{
    UBitmap* handle = keep(solidBitmap(20, 16, 0xFF0000));
    UBitmap* background = keep(solidBitmap(30, 100, 0x808080));
    auto* s = add(kH | UBitmapSlider::kShowValue, 200, 16, handle, nullptr, 42);
    const UColor blue(uint32(0x0000FF));
    s->setLightstripColor(blue);
    {
        RecordingPort port(s);
        s->drawHandle(port, Rect(40, 0, 74, 16), false);
        const std::vector<Piece> expected = {{{0, 0, 17, 16}, {40, 0, 57, 16}},
                                             {{3, 0, 20, 16}, {57, 0, 74, 16}}};
        EXPECT_EQ(port.pieces, expected);
        ASSERT_EQ(port.strings.size(), 1u);
        EXPECT_TRUE(port.strings[0] == u"42");
        EXPECT_EQ(port.stringRects[0], Rect(40, 0, 74, 16));
        EXPECT_TRUE(port.stringColours[0] == blue);
    }
    // Vertical: the bitmap as it is, the text over the background's width.
    auto* v = add(kV | UBitmapSlider::kShowValue, 30, 100, handle, background, 7);
    RecordingPort port(v);
    v->drawHandle(port, Rect(0, 50, 30, 66), false);
    ASSERT_EQ(port.pieces.size(), 1u);
    EXPECT_EQ(port.pieces[0].dst, Rect(0, 50, 20, 66));
    ASSERT_EQ(port.strings.size(), 1u);
    EXPECT_TRUE(port.strings[0] == u"7");
    EXPECT_EQ(port.stringRects[0], Rect(0, 50, 30, 66));
}

TEST_F(BitmapSliderTest, TransparentPicturesAreRedrawnFromBehind)
{
    // A see-through track over the window: the slider's own partial redraw
    // would paint the track over the old handle and leave it showing.
    auto* track = new UDIBitmap(UPoint(100, 20), 32);
    for (int32 y = 0; y < 20; ++y)
        for (int32 x = 0; x < 100; ++x)
        {
            uint8* p = track->getPixel(x, y);
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    track->pixelsModified();
    keep(track);
    UBitmap* handle = keep(solidBitmap(10, 20, 0xFF0000));
    auto* s = add(kH, 100, 20, handle, track, 0);
    window->updateNow(true);
    ASSERT_EQ(pixelOf(s, Point(3, 5)), 0xFF0000u);
    const uint32 behind = pixelOf(window, Point(5, 150));

    value->setValue(100);
    window->updateNow(false);
    EXPECT_EQ(pixelOf(s, Point(3, 5)), behind);
    EXPECT_EQ(pixelOf(s, Point(95, 5)), 0xFF0000u);
}

TEST_F(BitmapSliderTest, CopiesHoldTheirOwnReferences)
{
    UBitmap* background = keep(solidBitmap(100, 20, 0x808080));
    UBitmap* handle = keep(solidBitmap(10, 20, 0xFF0000));
    auto* s = add(kH | UBitmapSlider::kTiled, 100, 20, handle, background, 0, UPoint(4, 2));
    s->setLightstripColor(UColor(uint32(0x123456)));
    const int32 before = background->getRefCount();
    auto* copy = static_cast<UBitmapSlider*>(s->clone());
    EXPECT_EQ(background->getRefCount(), before + 1);
    EXPECT_EQ(copy->getHandleBitmap(), handle);
    EXPECT_EQ(copy->getBackgroundOffset(), UPoint(4, 2));
    EXPECT_TRUE(copy->getLightstripColor() == UColor(uint32(0x123456)));
    EXPECT_EQ(copy->getHandleSize(), s->getHandleSize());
    copy->releaseRef();
    EXPECT_EQ(background->getRefCount(), before);
    EXPECT_STREQ(s->className(), "UBitmapSlider");
    EXPECT_TRUE(s->isA("USlider"));
}

} // namespace bitmap_slider_test
