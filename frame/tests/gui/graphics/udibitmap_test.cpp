/*
 * Checks the pixel bitmap by writing known colours and reading back single pixels after keying,
 * tinting, scaling, rotating, measuring and copying. A 32-bit pixel is given as one number with
 * alpha in the top byte, and rows are padded, so pixels are mostly reached through helpers.
 * Scaling and rotating fill a target from a separate source and treat the uncovered part
 * differently: scaling clears it, rotation leaves it. Bitmaps made with new start with one
 * reference, which the test releases.
 */
#include "gui/graphics/udibitmap.h"

#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "platform/imageio/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace BitmapTesting;

namespace
{

// Makes a 32-bit bitmap with the same colour in each pixel. The caller owns it and must release
// it.
UDIBitmap* filled(int32 w, int32 h, uint32 argb)
{
    auto* bitmap = new UDIBitmap(UPoint(w, h), 32);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
            setPixel(*bitmap, x, y, argb);
    return bitmap;
}

TEST(DIBitmap, RowsAreMultiplesOf64Bytes)
{
    // A row takes 4 bytes per pixel, rounded up to the next multiple of 64. Width 16 fills 64
    // bytes exactly, width 17 needs 68 and gets 128, and width 100 needs 400 and gets 448.
    struct Case
    {
        int32 width, stride;
    } cases[] = {{1, 64}, {16, 64}, {17, 128}, {100, 448}};
    for (const Case& c : cases)
    {
        UDIBitmap bitmap(UPoint(c.width, 2), 32);
        EXPECT_EQ(bitmap.getRowBytes(), c.stride) << c.width;
    }
}

TEST(DIBitmap, ADefaultBitmapGetsItsBufferAtTheFirstAskAndItsImageAtTheSecond)
{
    UDIBitmap bitmap;
    EXPECT_EQ(bitmap.getDepth(), 32);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    // The order of these calls matters. getPixels only reports the buffer; this first getBits
    // makes it but still returns null, and the second one below returns the image.
    EXPECT_EQ(bitmap.getBits(), nullptr);
    ASSERT_NE(bitmap.getPixels(), nullptr);
    EXPECT_EQ(pixelOf(bitmap, 0, 0), 0u);
    EXPECT_NE(bitmap.getBits(), nullptr);
}

TEST(DIBitmap, AKeyColourClearsExactlyTheKeyPixelsOfAMadeBitmap)
{
    // The key is 10, 20, 30, which is 0x0A141E in the pixels below. The middle pixel differs by
    // one step of blue, so it has to survive.
    const UColor key(uint16(10 << 8), uint16(20 << 8), uint16(30 << 8));
    UDIBitmap made(UPoint(3, 1), 32);
    setPixel(made, 0, 0, 0xFF0A141E);
    // The low alpha is there on purpose: setting a key makes the remaining pixels opaque, and 0x40
    // has to become 0xFF.
    setPixel(made, 1, 0, 0x400A141F);
    setPixel(made, 2, 0, 0xFF0A141E);
    made.setKeyColor(key);
    EXPECT_EQ(pixelOf(made, 0, 0), 0u);
    EXPECT_EQ(pixelOf(made, 1, 0), 0xFF0A141Fu); // opaque again, premultiplied by 255
    EXPECT_EQ(pixelOf(made, 2, 0), 0u);

    // Read from a file (opacity -1): the buffer stays, the image keys out.
    UDIBitmap read;
    Platform::Image picture;
    picture.allocate(2, 1);
    picture.setPixel(0, 0, 0xFF0A141E);
    picture.setPixel(1, 0, 0xFF0A141F);
    ASSERT_TRUE(read.setFromImage(picture));
    // For this bitmap the key takes effect only when it is drawn. The stored pixel stays as read,
    // and the canvas shows the gap.
    read.setKeyColor(key);
    EXPECT_EQ(pixelOf(read, 0, 0), 0xFF0A141Eu);
    Canvas canvas(2, 1);
    canvas->drawBitmap(&read, Veltraxon::Point(0, 0), 4);
    EXPECT_EQ(canvas.at(0, 0), 0u);
    EXPECT_EQ(canvas.at(1, 0), 0xFF0A141Fu);
}

TEST(DIBitmap, ColorizeBlendsTowardsTheTintAtThePixelsLuminance)
{
    // The tint is pure red. White and black keep their luminance at either end of the range, so it
    // cannot show on them.
    const UColor red(uint16(0xFF00), uint16(0), uint16(0));
    struct Case
    {
        int percent;
        uint32 before, after;
    } cases[] = {
        {0, 0xFF102030, 0xFF102030},   {0, 0xFF102000, 0xFF102001},
        {101, 0xFF102000, 0xFF102001}, {100, 0xFF808080, 0xFFFF3B3B}, // red clamps and hands its excess on
        {100, 0xFFFFFFFF, 0xFFFFFFFF}, {100, 0xFF000000, 0xFF000001},
    };
    for (const Case& c : cases)
    {
        UDIBitmap* bitmap = filled(1, 1, c.before);
        bitmap->colorize(red, c.percent);
        EXPECT_EQ(pixelOf(*bitmap, 0, 0), c.after) << c.percent << " " << std::hex << c.before;
        bitmap->release();
    }
}

TEST(DIBitmap, ScalingKeepsTheAspectAndClearsTheMargins)
{
    UDIBitmap* source = filled(100, 50, 0xFF204060);
    // The target starts out white and opaque, so margins that were not cleared would stand out.
    UDIBitmap* target = filled(50, 50, 0xFFFFFFFF);
    target->scaleFrom(source, false, nullptr);
    for (int32 y = 0; y < 50; ++y)
    {
        // The source shrinks by half to 50 by 25 and is centred, which places it from 12.5 to
        // 37.5. Rows 13 to 36 are the ones that lie wholly inside.
        bool inside = y >= 13 && y <= 36;
        if (inside)
            EXPECT_EQ(pixelOf(*target, 25, y), 0xFF204060u) << y;
        else
            EXPECT_EQ(pixelOf(*target, 25, y) >> 24, 0u) << y; // transparent; the colour is not drawn
        // The picture takes the full width, so the first and last columns agree in each row,
        // whether picture or margin.
        EXPECT_EQ(pixelOf(*target, 0, y), pixelOf(*target, 49, y)) << y;
    }

    // Into a bitmap of at most half the size, smooth scaling halves first:
    // every source pixel counts, so one-pixel stripes average to grey.
    UDIBitmap* stripes = new UDIBitmap(UPoint(8, 8), 32);
    for (int32 y = 0; y < 8; ++y)
        for (int32 x = 0; x < 8; ++x)
            setPixel(*stripes, x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    UDIBitmap* small = new UDIBitmap(UPoint(2, 2), 32);
    small->scaleFrom(stripes, true, nullptr);
    uint8 grey = small->getPixel(0, 1)[1]; // an equal-size last pass fills from row 1
    // Picking single source pixels would give 0 or 255. The range leaves room for rounding around
    // the true average of about 127.
    EXPECT_GT(grey, 100);
    EXPECT_LT(grey, 160);

    UDIBitmap* thin = filled(1, 10, 0xFF123456);
    thin->scaleFrom(source, false, nullptr);
    EXPECT_EQ(pixelOf(*thin, 0, 5), 0xFF123456u); // one pixel wide: untouched
    for (UDIBitmap* b : {source, target, stripes, small, thin})
        b->release();
}

TEST(DIBitmap, RotationMapsPixelsAndKeepsTheUnmapped)
{
    UDIBitmap* source = new UDIBitmap(UPoint(2, 3), 32);
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 2; ++x)
            setPixel(*source, x, y, 0xFF000000 | uint32(x << 8) | uint32(y));
    // The quarter turns swap the sides, so a 2 by 3 source needs a 3 by 2 target. Each source
    // pixel holds x in its second-lowest byte and y in its lowest, so 0xFF000100 can only be (1,
    // 0).
    struct Turn
    {
        void (UDIBitmap::*rotate)(UDIBitmap*);
        int32 w, h, x, y; // where source (1, 0) lands
    } turns[] = {{&UDIBitmap::rotateLeftFrom, 3, 2, 0, 0},
                 {&UDIBitmap::rotateHalfFrom, 2, 3, 0, 2},
                 {&UDIBitmap::rotateRightFrom, 3, 2, 2, 1}};
    for (const Turn& t : turns)
    {
        UDIBitmap turned(UPoint(t.w, t.h), 32);
        (turned.*t.rotate)(source);
        EXPECT_EQ(pixelOf(turned, t.x, t.y), 0xFF000100u) << t.w << t.x << t.y;
    }

    // A target larger than the source shows both the centring and the rim. Each source pixel moves
    // by (1, 1), so (1, 2) lands at (2, 3), and uncovered pixels keep the old colour.
    UDIBitmap* centred = filled(4, 5, 0xFFABCDEF);
    centred->rotateFrom(source, 0.0f);
    EXPECT_EQ(pixelOf(*centred, 1, 1), 0xFF000000u); // source (0, 0) at (2 - 1, 2 - 1)
    EXPECT_EQ(pixelOf(*centred, 2, 3), 0xFF000102u);
    EXPECT_EQ(pixelOf(*centred, 3, 0), 0xFFABCDEFu);
    EXPECT_EQ(pixelOf(*centred, 3, 4), 0xFFABCDEFu);
    centred->release();
    source->release();
}

TEST(DIBitmap, RotationReadsAndWritesEachBitmapInItsOwnLayout)
{
    // Source pixel (1, 0) of a 2 x 1 picture lands at (1, 0) of a 2 x 1 target.
    struct Case
    {
        int sourceDepth, targetDepth;
        uint8 expected[4]; // the target's bytes at (1, 0)
    } cases[] = {
        {32, 32, {0x80, 0x11, 0x22, 0x33}},
        {32, 24, {0x11, 0x22, 0x33, 0xEE}}, // the colour, without its alpha
        {24, 32, {0xFF, 0x11, 0x22, 0x33}}, // opaque
        {24, 24, {0x11, 0x22, 0x33, 0xEE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sourceDepth) + " to " + std::to_string(c.targetDepth));
        UDIBitmap source(UPoint(2, 1), 32), target(UPoint(2, 1), 32);
        for (UDIBitmap* b : {&source, &target})
            b->setDepth(b == &source ? c.sourceDepth : c.targetDepth);
        // The fill shows which bytes were left alone. In a 24-bit target, pixel 1 takes bytes 3 to
        // 5, so byte 6 must still be 0xEE.
        std::memset(target.getPixels(), 0xEE, size_t(target.getRowBytes()));
        const uint8 argb[4] = {0x80, 0x11, 0x22, 0x33};
        // A 24-bit pixel is the same colour without the leading alpha byte, so its copy starts one
        // byte into the array.
        const int bytes = c.sourceDepth / 8;
        for (int32 x = 0; x < 2; ++x)
            std::memcpy(source.getPixels() + x * bytes, bytes == 4 ? argb : argb + 1, size_t(bytes));
        target.rotateFrom(&source, 0.0f);
        const uint8* at = target.getPixels() + c.targetDepth / 8;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(at[i], c.expected[i]) << i;
    }

    // An 8-bit layout takes nothing from a colour one.
    UDIBitmap colour(UPoint(2, 1), 32), grey(UPoint(2, 1), 32);
    grey.setDepth(8);
    // The byte checked below keeps this value, which shows that the rotation wrote nothing to the
    // 8-bit bitmap.
    std::memset(grey.getPixels(), 0x5A, size_t(grey.getRowBytes()));
    std::memset(colour.getPixels(), 0xFF, size_t(colour.getRowBytes()));
    grey.rotateFrom(&colour, 0.0f);
    EXPECT_EQ(grey.getPixels()[1], 0x5A);
}

TEST(DIBitmap, AnOpacityKeepsTheModeOfTheDrawing)
{
    // White and grey pixels at opacity 255: mode 3 keys the white out for
    // this drawing as it does on every bitmap; mode 4 draws both.
    struct Case
    {
        int16 mode;
        uint32 whiteLands, greyLands;
    } cases[] = {{UBitmap::kKeyWhite, 0xFF0000FF, 0xFF808080}, {UBitmap::kPlain, 0xFFFFFFFF, 0xFF808080}};
    for (const Case& c : cases)
    {
        UDIBitmap* picture = filled(2, 1, 0xFFFFFFFF);
        setPixel(*picture, 1, 0, 0xFF808080);
        // The case under test needs a bitmap with an opacity set, so this is confirmed before
        // drawing.
        ASSERT_EQ(picture->getOpacity(), 255);
        Canvas canvas(2, 1);
        // The blue ground tells a keyed-out pixel from a drawn one, as neither white nor grey
        // could be mistaken for it.
        canvas->setBrush(UBrush(UColor::fromRgb(0x0000FF)));
        canvas->fillRect(URect(0, 0, 2, 1));
        canvas->drawBitmap(picture, Veltraxon::Point(0, 0), c.mode);
        EXPECT_EQ(canvas.at(0, 0), c.whiteLands) << c.mode;
        EXPECT_EQ(canvas.at(1, 0), c.greyLands) << c.mode;
        EXPECT_EQ(picture->getKeyColor(), nullptr) << "the white key lasts one drawing";
        picture->release();
    }
}

TEST(DIBitmap, HasPixelsSaysWhetherTheBufferIsThereWithoutMakingIt)
{
    UDIBitmap empty;
    EXPECT_FALSE(empty.hasPixels());
    EXPECT_EQ(empty.getPixels(), nullptr) << "asking made no buffer";
    UDIBitmap* made = filled(2, 2, 0xFF000000);
    EXPECT_TRUE(made->hasPixels());
    // Bitmaps that show another's pixels answer for them.
    UDelegatedBitmap over(made);
    EXPECT_TRUE(over.hasPixels());
    // The getPixels call above returned null and made no buffer either, so there is still nothing
    // to report through the delegate.
    UDelegatedBitmap overNothing(&empty);
    EXPECT_FALSE(overNothing.hasPixels());
    made->release();
}

TEST(DIBitmap, OpaqueBoundsCountAlphaAboveTheCutoff)
{
    UDIBitmap bitmap(UPoint(10, 10), 32);
    // The three pixels have alpha 128, 255 and 127. The first and last lie just on either side of
    // half, so thresholds near 2 separate them.
    setPixel(bitmap, 2, 3, 0x80000000);
    setPixel(bitmap, 6, 7, 0xFF000000);
    setPixel(bitmap, 8, 8, 0x7F000000);
    struct Case
    {
        // The cutoff is 255 divided by the threshold. At 2 it is 127, so alpha 127 does not count
        // and the bounds end after (6, 7). At 3 it is 85, so (8, 8) counts as well. Right and
        // bottom lie one past the last pixel.
        float threshold;
        URect expected;
    } cases[] = {{2.0f, URect(2, 3, 7, 8)},   {1.0f, URect(0, 0, 10, 10)}, {0.0f, URect(0, 0, 10, 10)},
                 {0.9f, URect(0, 0, 10, 10)}, {1.5f, URect(0, 0, 10, 10)}, // 170: one pixel, one column
                 {3.0f, URect(2, 3, 9, 9)}};
    for (const Case& c : cases)
    {
        // The rectangle is both input and result. It is reset for each case, and it stays as given
        // when no usable bounds are found.
        URect r(0, 0, 10, 10);
        bitmap.getOpaqueBounds(r, c.threshold);
        EXPECT_EQ(r, c.expected) << c.threshold;
    }
}

TEST(DIBitmap, CopiesAreClippedAndRowCopiesStayInsideBothBuffers)
{
    UDIBitmap* source = filled(20, 3, 0xFF112233);
    EXPECT_EQ(source->copyRect(URect(30, 0, 40, 2)), nullptr);
    // Only the part inside the 20 by 3 source is copied: columns 18 and 19, rows 1 and 2.
    auto* part = static_cast<UDIBitmap*>(source->copyRect(URect(18, 1, 25, 5)));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getWidth(), 2);
    EXPECT_EQ(part->getHeight(), 2);
    part->release();

    // A rectangle wider and taller than the target, and one narrower than
    // its row: nothing is written outside either.
    UDIBitmap* target = filled(10, 2, 0xFF000000);
    target->drawBitmapInto(source, URect(0, 0, 20, 3), URect(0, 0, 20, 3), 4);
    EXPECT_EQ(pixelOf(*target, 9, 1), 0xFF112233u);
    // A white marker just beyond the five columns copied next. A copy that wrote whole rows would
    // overwrite it.
    setPixel(*target, 7, 0, 0xFFFFFFFF);
    target->drawBitmapInto(source, URect(0, 0, 5, 2), URect(0, 0, 5, 2), 4);
    EXPECT_EQ(pixelOf(*target, 7, 0), 0xFFFFFFFFu);
    target->release();
    source->release();
}

} // namespace
