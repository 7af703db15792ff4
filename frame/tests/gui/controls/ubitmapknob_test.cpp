/*
 * Checks which bitmap pieces the knobs draw and where, in two ways. Single drawing steps are
 * called with a RecordingPort, whose logged source and destination rectangles are compared;
 * elsewhere the window is updated and pixels are read from its back buffer. Bitmaps and strips go
 * through keep(), which holds them until the window has been released, while the fixture has one
 * current value that newValue() replaces.
 */
#include "gui/controls/ubitmapknob.h"

#include "base/values/uvalue.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmap_knob_test
{

using namespace BitmapControlTesting;

constexpr float kPi = std::numbers::pi_v<float>;

class BitmapKnobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 200, 200), u"bitmap knobs");
        window->show();
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        // Released after the window, so the bitmaps outlast the fixture's hold on the views that
        // draw them.
        for (CmObject* o : objects)
            o->releaseRef();
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // Takes over the reference the caller got from creation and hands the same pointer back, so an
    // allocation can be wrapped in place. The caller must not release it again.
    template <typename T>
    T* keep(T* o)
    {
        objects.push_back(o);
        return o;
    }
    // Drops the fixture's reference to the previous value, so a pointer from an earlier call
    // should not be used after this one.
    UIntDefValue* newValue(int32 start)
    {
        if (value) value->releaseRef();
        value = new UIntDefValue(0, 100, 0);
        value->setImmediateNotify(true);
        value->setValue(start);
        return value;
    }
    UBitmapKnob* add(int16 style, UBitmap* handle, UBitmap* background, int32 start = 0,
                     UPoint offset = UPoint(0, 0))
    {
        auto* k = new UBitmapKnob(Rect(20, 20, 60, 60), style, newValue(start), handle, background, offset);
        window->addView(k);
        return k;
    }
    uint32 pixelOf(UView* view, Point p)
    {
        // toWindowCoords changes its argument in place. The result keeps its top byte, so colour
        // comparisons mask it with 0xFFFFFF.
        Point w = p;
        view->toWindowCoords(w);
        return window->getBackBuffer()->getPixel(w.x, w.y);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UIntDefValue* value = nullptr;
    std::vector<CmObject*> objects;
};

TEST_F(BitmapKnobTest, WithoutAHandleBitmapTheBackgroundAndThePlainLineShow)
{
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));
    auto* k = add(0, nullptr, background, 50, UPoint(7, 9));
    // Without a handle bitmap the radius is simply half of the 40 pixel frame.
    EXPECT_EQ(k->getRadius(), 20);
    RecordingPort port(k);
    k->drawKnobBackground(port, false);
    Point handle;
    k->getHandlePosition(handle);
    k->drawHandle(port, handle, false);
    // Both steps ran on this port, yet there is one piece: the background. The handle shows up
    // only as lines.
    ASSERT_EQ(port.pieces.size(), 1u);
    // The offset picks the part of the larger bitmap to show: from (7, 9), 40 pixels each way, to
    // (47, 49).
    EXPECT_EQ(port.pieces[0], (Piece{{7, 9, 47, 49}, {0, 0, 40, 40}}));
    EXPECT_EQ(port.modes[0], UBitmap::kPlain);
    EXPECT_GT(port.lines, 0);
}

TEST_F(BitmapKnobTest, AHandleBitmapRunsInsideTheFrameAndIsErasedWithAPixelToSpare)
{
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));
    UBitmap* handle = keep(solidBitmap(10, 8, 0xFF0000));
    auto* k = add(0, handle, background, 30, UPoint(3, 4));
    // Half the frame less half the handle's width: 20 - 5 = 15. Half its height, 4, would have
    // given 16.
    EXPECT_EQ(k->getRadius(), 15);

    // Before any handle is drawn the whole background is the erasure.
    {
        RecordingPort port(k);
        k->eraseHandle(port, false);
        EXPECT_EQ(port.pieces, (std::vector<Piece>{{{3, 4, 43, 44}, {0, 0, 40, 40}}}));
    }
    {
        RecordingPort port(k);
        // Drawing also stores the position, and the next eraseHandle works from it, whichever port
        // it is given.
        k->drawHandle(port, Point(12, 7), false);
        EXPECT_EQ(port.pieces, (std::vector<Piece>{{{0, 0, 10, 8}, {12, 7, 22, 15}}}));
        EXPECT_EQ(port.modes[0], UBitmap::kKeyWhite);
        EXPECT_EQ(k->getDrawnHandlePosition(), Point(12, 7));
    }
    RecordingPort port(k);
    k->eraseHandle(port, false);
    // The handle covered (12, 7) to (22, 15). One more pixel to the right and below gives (23,
    // 16), and adding the offset (3, 4) gives the source (15, 11) to (26, 20).
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{{15, 11, 26, 20}, {12, 7, 23, 16}}}));
}

TEST_F(BitmapKnobTest, AKnobAttachedToItsParentsBottomDrawsNoBackgroundUnlessForced)
{
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));
    UBitmap* handle = keep(solidBitmap(10, 10, 0xFF0000));
    auto* k = add(0, handle, background, 50);
    k->setAttachment(UView::kAttachBottom);
    RecordingPort port(k);
    k->drawKnobBackground(port, false);
    // Erasing means repainting background, so without force it is left out as well.
    k->eraseHandle(port, false);
    EXPECT_TRUE(port.pieces.empty());
    k->drawKnobBackground(port, true);
    EXPECT_EQ(port.pieces.size(), 1u);

    // The view's own drawing leaves the background to the parent.
    window->updateNow(true);
    // This point near the bottom edge must stay clear of the handle at value 50, because after
    // detaching the same pixel has to show the background colour.
    EXPECT_NE(pixelOf(k, Point(20, 38)) & 0xFFFFFF, 0x404040u);
    k->setAttachment(0);
    k->invalidate();
    window->updateNow(true);
    EXPECT_EQ(pixelOf(k, Point(20, 38)) & 0xFFFFFF, 0x404040u);
}

// The pixels of a buffer, with their alpha.
std::vector<uint32> pixelsOf(UDIBitmap* b)
{
    std::vector<uint32> out;
    for (int32 y = 0; y < b->getHeight(); ++y)
        for (int32 x = 0; x < b->getWidth(); ++x)
        {
            // Each pixel is four bytes with alpha first; they are copied whole, row by row from
            // the top, so that two buffers can be compared as lists.
            uint32 p;
            std::memcpy(&p, b->getPixel(x, y), 4);
            out.push_back(p);
        }
    return out;
}

TEST_F(BitmapKnobTest, RotateHandleTurnsTheHandleByTheValuesAngleWithWhiteTransparent)
{
    // An arrow-like handle: white with a black bar from the centre upwards.
    auto* handle = keep(solidBitmap(15, 15, 0xFFFFFF));
    // The bar fills x 6..8 and y 1..7 of a 15 x 15 bitmap whose middle pixel is (7, 7). Byte 0,
    // the alpha, is left as it was.
    for (int32 y = 1; y < 8; ++y)
        for (int32 x = 6; x < 9; ++x)
        {
            uint8* p = handle->getPixel(x, y);
            p[1] = p[2] = p[3] = 0;
        }
    // The pixels were changed through raw pointers, so the bitmap has to be told before it is
    // used.
    handle->pixelsModified();
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));

    struct Case
    {
        int32 value;
        float angle;
    };
    UBitmapKnob* k = nullptr;
    // The angle starts at 5/4 pi and grows by 3/2 pi over the range, so 50 gives 5/4 + 3/4 = 2 pi.
    // 50 has to stay last, because the checks after the loop look at the last knob's buffer.
    for (const Case& c : std::vector<Case>{{0, 5 * kPi / 4}, {100, 11 * kPi / 4}, {50, 2 * kPi}})
    {
        SCOPED_TRACE(c.value);
        k = add(UKnob::kRotateHandle, handle, background, c.value);
        EXPECT_NEAR(k->handleAngle(), c.angle, 1e-5f);
        ASSERT_NE(k->getRotationBuffer(), nullptr);

        RecordingPort port(k);
        k->drawHandle(port, Point(5, 6), false);
        ASSERT_EQ(port.bitmaps.size(), 1u);
        EXPECT_EQ(port.bitmaps[0], k->getRotationBuffer());
        EXPECT_EQ(port.modes[0], UBitmap::kKeyWhite);
        EXPECT_EQ(port.pieces[0].dst, Rect(5, 6, 20, 21));

        // Rebuilds the expected buffer with the bitmap's own operations. The white fill comes
        // before the rotation, so what the turned handle leaves uncovered is white, and the key
        // colour comes last to make the white transparent.
        UDIBitmap expected(UPoint(15, 15), 24);
        expected.fill(UColor(UColor::kWhite));
        expected.rotateFrom(handle, c.angle);
        expected.setKeyColor(UColor(UColor::kWhite));
        EXPECT_EQ(pixelsOf(k->getRotationBuffer()), pixelsOf(&expected));
    }
    // Half way round is a whole turn: the bar points up again, the white
    // around it is transparent.
    UDIBitmap* buffer = k->getRotationBuffer();
    // (7, 3) lies inside the bar and is opaque black; (2, 12) lies outside it and has alpha 0.
    EXPECT_EQ(buffer->getPixel(7, 3)[0], 255);
    EXPECT_EQ(buffer->getPixel(7, 3)[1], 0);
    EXPECT_EQ(buffer->getPixel(2, 12)[0], 0);
}

TEST_F(BitmapKnobTest, ShowValuePrintsTheValueInWhiteOverTheKnob)
{
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));
    auto* k = add(UKnob::kShowValue, nullptr, background, 64);
    RecordingPort port(k);
    k->drawHandle(port, Point(0, 0), false);
    ASSERT_EQ(port.strings.size(), 1u);
    EXPECT_TRUE(port.strings[0] == u"64");
    // The text area is the 40 x 40 frame moved in by two pixels at the left and one at the top.
    EXPECT_EQ(port.stringRects[0], Rect(2, 1, 40, 40));
    EXPECT_EQ(port.alignments[0], 0);
    EXPECT_TRUE(port.stringColours[0] == UColor(UColor::kWhite));
}

TEST_F(BitmapKnobTest, CopiesShareTheBitmapsWithReferencesAndABufferOfTheirOwn)
{
    UBitmap* background = keep(solidBitmap(60, 60, 0x404040));
    UBitmap* handle = keep(solidBitmap(10, 10, 0xFF0000));
    auto* k = add(UKnob::kRotateHandle, handle, background, 30, UPoint(2, 2));
    // Counted after the knob exists, so its own share is already included and any difference comes
    // from the copy.
    const int32 backgroundRefs = background->getRefCount();
    const int32 handleRefs = handle->getRefCount();
    auto* copy = static_cast<UBitmapKnob*>(k->clone());
    EXPECT_EQ(background->getRefCount(), backgroundRefs + 1);
    // The handle is the skin's to keep.
    EXPECT_EQ(handle->getRefCount(), handleRefs);
    ASSERT_NE(copy->getRotationBuffer(), nullptr);
    EXPECT_NE(copy->getRotationBuffer(), k->getRotationBuffer());
    EXPECT_EQ(copy->getRadius(), k->getRadius());
    // The copy never joined the window, so the test gives up the reference itself; the
    // background's count must then fall back.
    copy->releaseRef();
    EXPECT_EQ(background->getRefCount(), backgroundRefs);
    EXPECT_EQ(handle->getRefCount(), handleRefs);
}

TEST_F(BitmapKnobTest, AnAnimatedKnobShowsTheFrameTheValuePicks)
{
    UDIBitmap* source = keep(indexedStrip(40, 40, 31));
    auto* strip = keep(new UFilmStrip(source, 31, 0, 100, 0));
    // newValue() also sets the fixture's `value`, which the loop below changes to step through the
    // frames.
    auto* k = new UAnimatedKnob(Rect(20, 20, 60, 60), 0, newValue(0), strip);
    window->addView(k);
    EXPECT_EQ(k->getRadius(), 20);
    struct Case
    {
        int32 value, frame;
    };
    // The position in the range is rounded to the nearest of frames 0..30: 1 gives 0.3 and so
    // frame 0, 2 gives 0.6 and so frame 1.
    for (const Case& c : std::vector<Case>{{50, 15}, {100, 30}, {0, 0}, {1, 0}, {2, 1}})
    {
        value->setValue(c.value);
        window->updateNow(true);
        EXPECT_EQ(frameOfPixel(pixelOf(k, Point(20, 20))), c.frame) << c.value;
    }
    EXPECT_STREQ(k->className(), "UAnimatedKnob");
}

TEST_F(BitmapKnobTest, AnAnimatedKnobOverAnEmptyStripDrawsNothing)
{
    UBitmap* empty = keep(new UDIBitmap(UPoint(0, 0), 24));
    // A strip of no frames over a 0 x 0 bitmap: value 50 has nothing to pick, and neither the
    // direct call nor the window update may fail on it.
    auto* strip = keep(new UFilmStrip(empty, 0, 0, 100, 0));
    auto* k = new UAnimatedKnob(Rect(20, 20, 60, 60), 0, newValue(50), strip);
    window->addView(k);
    RecordingPort port(k);
    k->drawHandle(port, Point(3, 3), false);
    EXPECT_TRUE(port.pieces.empty());
    window->updateNow(true);
}

} // namespace bitmap_knob_test
