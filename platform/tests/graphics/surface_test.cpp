/*
 * Checks the pixel memory beneath the drawing code: creating a Surface, moving blocks within it,
 * and converting it to and from images and byte buffers. Native words are 0xAARRGGBB with the
 * colour premultiplied by alpha, while buffers hold the bytes A, R, G, B, either straight or
 * premultiplied. The conversion tests therefore state both forms, and they compare exactly where
 * no rounding can lose information.
 */
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Platform;

namespace
{

TEST(SurfaceTest, StartsTransparentAndRefusesSizesOutsideTheLimits)
{
    Surface surface;
    EXPECT_FALSE(surface.isValid());
    EXPECT_EQ(surface.getPixel(0, 0), 0u);
    ASSERT_TRUE(surface.create(7, 3));
    EXPECT_EQ(surface.getWidth(), 7);
    // Seven pixels of four bytes need 28; a longer, padded row is allowed.
    EXPECT_GE(surface.getStride(), 28);
    EXPECT_EQ(surface.getPixel(6, 2), 0u);
    EXPECT_EQ(surface.getPixel(7, 0), 0u); // outside answers 0, never reads past the row

    EXPECT_FALSE(surface.create(0, 10));
    // A failed create does not keep the earlier 7 x 3 surface.
    EXPECT_FALSE(surface.isValid());
    EXPECT_FALSE(surface.create(Image::kMaxSide + 1, 1));
}

TEST(SurfaceTest, CreatesOverCallerMemoryOnlyWithAUsableStride)
{
    uint32_t pixels[4 * 2] = {};
    Surface surface;
    EXPECT_FALSE(surface.createOver(pixels, 4, 2, 8)); // too short for four pixels
    EXPECT_FALSE(surface.createOver(nullptr, 4, 2, 16));
    ASSERT_TRUE(surface.createOver(pixels, 4, 2, Surface::strideForWidth(4)));
    surface.fill(0xFF102030);
    // The last word of the caller's array has changed, so the surface draws into that memory and
    // not into a copy.
    EXPECT_EQ(pixels[7], 0xFF102030u);
}

// Pixels in both A, R, G, B forms and the native word they become.
TEST(SurfaceTest, ConvertsBetweenArgbBytesAndNativeWords)
{
    struct Row
    {
        uint8_t argb[4];
        bool premultiplied;
        uint32_t native;
    };
    const Row rows[] = {
        {{0xFF, 0x12, 0x80, 0xC8}, false, 0xFF1280C8}, {{0xFF, 0x12, 0x80, 0xC8}, true, 0xFF1280C8},
        {{0x80, 0xFF, 0x80, 0x00}, false, 0x80804000}, // 255 x 128 / 255 = 128, 128 x 128 / 255 = 64.25
        {{0x80, 0x80, 0x40, 0x00}, true, 0x80804000},  {{0x00, 0xFF, 0xFF, 0xFF}, false, 0x00000000},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(nativeFromArgb(row.argb[0], row.argb[1], row.argb[2], row.argb[3], row.premultiplied),
                  row.native);
        uint8_t back[4];
        argbFromNative(row.native, back, row.premultiplied);
        // Straight bytes with partial alpha lose precision in the native word, and at alpha 0 the
        // colour is gone altogether, so those rows are not compared byte for byte.
        if (row.argb[0] == 0xFF || row.premultiplied)
        {
            EXPECT_EQ(0, memcmp(back, row.argb, 4)) << std::hex << row.native;
        }
    }
    // Straight colour survives the round trip within rounding at half alpha.
    uint8_t back[4];
    // Undoing the alpha gives 128 x 255 / 128 = 255 for red and 64 x 255 / 128 = 127.5, rounded to
    // 0x80, for green.
    argbFromNative(0x80804000, back, false);
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_EQ(back[2], 0x80);

    const uint8_t line[8] = {0xFF, 1, 2, 3, 0x00, 9, 9, 9};
    uint32_t words[2];
    argbToNative(line, words, 2, false);
    EXPECT_EQ(words[0], 0xFF010203u);
    EXPECT_EQ(words[1], 0u);
    uint8_t bytes[8];
    nativeToArgb(words, bytes, 2, true);
    EXPECT_EQ(bytes[3], 3);
    // The blue 9 of the transparent pixel became 0 on the way in and does not come back.
    EXPECT_EQ(bytes[7], 0);
}

TEST(SurfaceTest, ImagesRoundTripThroughStraightBytes)
{
    Image image;
    ASSERT_TRUE(image.allocate(2, 2));
    image.setPixel(0, 0, 0xFF123456);
    image.setPixel(1, 1, 0x00000000);
    image.setPixel(1, 0, 0xFFFFFFFF);
    Surface surface;
    ASSERT_TRUE(surface.fromImage(image));
    EXPECT_EQ(surface.getPixel(0, 0), 0xFF123456u);
    Image back;
    ASSERT_TRUE(surface.toImage(back));
    // Both compared pixels are opaque, where straight and premultiplied colour are the same, so
    // equality is exact.
    EXPECT_EQ(back.getPixel(0, 0), 0xFF123456u);
    EXPECT_EQ(back.getPixel(1, 0), 0xFFFFFFFFu);
}

// Each pixel holds its own coordinates, so a moved block shows where it came from.
Surface numbered(int width, int height)
{
    Surface surface;
    surface.create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            surface.getRow(y)[x] = 0xFF000000u | uint32_t(x << 8) | uint32_t(y);
    surface.markDirty();
    return surface;
}

// The word numbered() puts at (x, y), with x in the green byte and y in the blue one: (3, 4) is
// 0xFF000304. Coordinates must stay below 256.
uint32_t at(int x, int y)
{
    return 0xFF000000u | uint32_t(x << 8) | uint32_t(y);
}

TEST(SurfaceTest, CopyAreaMovesOverlappingBlocksInEveryDirection)
{
    struct Move
    {
        int dx, dy;
    };
    // Each shift is smaller than the block of 4, so source and destination overlap. With {0, 3},
    // row 3 lands on row 6, which is itself still to be copied; a plain top-down copy would
    // destroy it first.
    for (Move move : {Move{0, 3}, Move{0, -3}, Move{2, 0}, Move{-2, 0}, Move{2, 2}, Move{-1, -2}})
    {
        Surface surface = numbered(10, 10);
        surface.copyArea({3, 3, 4, 4}, move.dx, move.dy);
        for (int y = 3; y < 7; ++y)
            for (int x = 3; x < 7; ++x)
                EXPECT_EQ(surface.getPixel(x + move.dx, y + move.dy), at(x, y))
                    << move.dx << "," << move.dy << " at " << x << "," << y;
        // Outside source and destination nothing changed.
        EXPECT_EQ(surface.getPixel(0, 0), at(0, 0));
        EXPECT_EQ(surface.getPixel(9, 9), at(9, 9));
    }
}

TEST(SurfaceTest, CopyAreaClipsAtTheEdges)
{
    Surface surface = numbered(6, 6);
    // The area is cut to columns 0 to 5, and after the shift by 4 just columns 0 and 1 still fit,
    // landing on 4 and 5.
    surface.copyArea({-10, -10, 100, 100}, 4, 0); // whole surface, most of it lands outside
    EXPECT_EQ(surface.getPixel(4, 1), at(0, 1));
    EXPECT_EQ(surface.getPixel(5, 5), at(1, 5));
    EXPECT_EQ(surface.getPixel(3, 1), at(3, 1)); // left behind
    surface.copyArea({0, 0, 6, 6}, 0, 100);      // everything off the surface: nothing moves
    EXPECT_EQ(surface.getPixel(3, 1), at(3, 1));
}

} // namespace

namespace
{

TEST(SurfaceBuffers, LoadAndStoreArgbBuffersWithKeysAndClamps)
{
    // Two rows of two pixels, 12 bytes apart (a padded stride).
    const uint8_t buffer[24] = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x40, 0x40, 0, 0, 0, 0,
                                0x40, 0x0A, 0x14, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Red, green and blue of the first pixel in the second row. Alpha is not part of the key, and
    // a match turns the whole word into 0.
    const uint8_t key[3] = {0x0A, 0x14, 0x1E};
    struct Case
    {
        const char* what;
        bool premultiplied, opaque, keyed;
        uint32_t expected[4];
    } cases[] = {
        // A colour above its alpha cannot be premultiplied: it is taken as the alpha.
        {"premultiplied", true, false, false, {0xFF102030, 0x80404040, 0x400A141E, 0}},
        {"straight", false, false, false, {0xFF102030, 0x80202020, 0x40030508, 0}},
        {"opaque", true, true, false, {0xFF102030, 0xFF404040, 0xFF0A141E, 0xFFFFFFFF}},
        {"keyed", true, false, true, {0xFF102030, 0x80404040, 0, 0}},
    };
    // In the straight case 0x40 at alpha 0x80 gives 64 x 128 / 255 = 32.1, so 0x20. In the opaque
    // case the alpha byte is ignored, and even the pixel with alpha 0 keeps its white.
    for (const Case& c : cases)
    {
        Platform::Surface surface;
        ASSERT_TRUE(surface.create(2, 2));
        surface.loadArgb(buffer, 12, c.premultiplied, c.opaque, c.keyed ? key : nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(surface.getPixel(i % 2, i / 2), c.expected[i]) << c.what << " " << i;
    }

    Platform::Surface surface;
    ASSERT_TRUE(surface.create(2, 2));
    surface.loadArgb(buffer, 12, true);
    uint8_t out[16];
    // The filler 0xEE shows which output bytes were left alone.
    std::memset(out, 0xEE, sizeof out);
    // The pixel inside has alpha 0 and overwrites the start of the buffer. The places of its right
    // and lower neighbours, at bytes 4 and 8, keep the filler.
    surface.storeArgb(Platform::PixelRect{1, 1, 2, 2}, out, 8); // only (1, 1) lies inside
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ(out[8], 0xEE);
    surface.storeArgb(Platform::PixelRect{1, 0, 1, 1}, out, 8);
    // The bytes leave premultiplied, just as the native word holds them.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x80, 0x40, 0x40, 0x40}));
}

} // namespace
