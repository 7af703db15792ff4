/*
 * Checks brushes, pens and shadows as values: their defaults, copying, comparison and storage.
 * Binary tests write to a memory stream, rewind it and read into a fresh object, while attribute
 * tests go through a key and value set. Brushes share a reference-counted pattern, and shadows
 * keep a platform colour that must follow their own colour.
 */
#include "gui/graphics/upen.h"

#include "base/archive/fattributes.h"
#include "frame/tests/gui/guitesting.h"

#include <gtest/gtest.h>

namespace
{

TEST(UBrushTest, DefaultsAndCopyRules)
{
    UBrush brush;
    EXPECT_EQ(brush.color.getRGB(), 0xFFFFFFu);
    EXPECT_EQ(brush.style, 1);
    EXPECT_EQ(brush.alpha, 1.0f);
    UPen pen;
    EXPECT_EQ(pen.color.getRGB(), 0u);
    EXPECT_EQ(pen.width, 1);

    brush.alpha = 0.5f;
    brush.antialias = true;
    // Copy construction and assignment differ: the constructor starts with alpha 1 and no
    // antialiasing, while the assignment below carries both over.
    UBrush copied(brush);
    EXPECT_EQ(copied.alpha, 1.0f);
    EXPECT_FALSE(copied.antialias);
    UBrush assigned;
    assigned = brush;
    EXPECT_EQ(assigned.alpha, 0.5f);
    EXPECT_TRUE(assigned.antialias);
}

TEST(UBrushTest, PatternsAreSharedAndNotCompared)
{
    auto* pattern = new CmObject;
    {
        UBrush a(pattern);
        // The count runs 1 from new, 2 with a, 3 with c, 2 after c drops the pattern and 3 once b
        // is assigned. The end of the block destroys a and b, which leaves 1.
        EXPECT_EQ(pattern->getRefCount(), 2);
        EXPECT_EQ(a.color.getRGB(), 0u);
        UBrush b(UColor::kBlack);
        // The two are equal although only a has a pattern; alpha does take part, as the last check
        // in this block shows.
        EXPECT_TRUE(a == b);
        UBrush c(a);
        EXPECT_EQ(pattern->getRefCount(), 3);
        c.setPattern(nullptr);
        EXPECT_EQ(pattern->getRefCount(), 2);
        b = a;
        EXPECT_EQ(pattern->getRefCount(), 3);
        b.alpha = 0.25f;
        EXPECT_FALSE(a == b);
    }
    EXPECT_EQ(pattern->getRefCount(), 1);
    pattern->release();
}

TEST(UBrushTest, AntialiasIsReadOnlyFromArchivesAfterVersionOne)
{
    UBrush brush(UColor::kRed);
    brush.antialias = true;
    brush.alpha = 0.75f;
    brush.mode = 2;
    FMemoryStream stream;
    {
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(brush.writeBinary(out));
    }
    // The record is 16 bytes long whatever the reader's version is.
    EXPECT_EQ(stream.getSize(), 6 + 2 + 2 + 4 + 2);
    for (int32 version : {1, 2})
    {
        // The same bytes are read twice. As version 1 the flag is ignored and stays false; as
        // version 2 it comes back true.
        stream.rewind();
        GuiTesting::TestArchive in(&stream, false, version);
        UBrush back;
        ASSERT_TRUE(back.readBinary(in));
        EXPECT_EQ(back.color.getRGB(), 0xFF0000u);
        EXPECT_EQ(back.mode, 2);
        EXPECT_EQ(back.alpha, 0.75f);
        EXPECT_EQ(back.antialias, version > 1) << version;
    }
    EXPECT_EQ(UBrush::classRecord.getVersion(), 2);

    FAttributes attributes;
    brush.storeAttributes(attributes);
    UBrush restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_TRUE(restored == brush);
    FAttributes partial;
    partial.setInt("Mode", 2);
    UBrush kept(UColor::kBlue);
    // Attributes that are missing leave their members alone, so the brush stays blue while its
    // mode changes.
    kept.restoreAttributes(partial);
    EXPECT_EQ(kept.mode, 2);
    EXPECT_EQ(kept.color.getRGB(), 0x0000FFu);
}

TEST(UPenTest, BinaryFormRoundTrips)
{
    UPen pen(UColor::kGreen);
    pen.width = 3;
    pen.style = 1;
    pen.alpha = 0.5f;
    pen.antialias = true;
    FMemoryStream stream;
    {
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(pen.writeBinary(out));
    }
    stream.rewind();
    GuiTesting::TestArchive in(&stream, false);
    UPen back;
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.color, pen.color);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.style, 1);
    EXPECT_TRUE(back.antialias);
    // Once the archive is in error, reading must report failure.
    in.setError(FArchive::kBadData);
    EXPECT_FALSE(back.readBinary(in));
}

TEST(UShadowTest, DefaultsAndAPlatformColourThatFollowsTheColour)
{
    UShadow shadow;
    EXPECT_EQ(shadow.getOffset(), UPoint(1, 1));
    EXPECT_EQ(shadow.getColor().getRGB(), 0u);
    EXPECT_FLOAT_EQ(shadow.getAlpha(), 0.333f);
    EXPECT_EQ(shadow.getBlurFactor(), 0.0f);
    // The alpha is a float widened to double, so it is compared with 0.333f and not with 0.333.
    EXPECT_DOUBLE_EQ(shadow.getPlatformColor().alpha, 0.333f);

    FAttributes attributes;
    UShadow red(UPoint(2, 3), UColor(UColor::kRed), 4.0f, 0.5f);
    red.storeAttributes(attributes);
    // Restoring has to refresh the platform colour as well, or the shadow would still draw in its
    // former black.
    shadow.restoreAttributes(attributes);
    EXPECT_TRUE(shadow == red);
    EXPECT_DOUBLE_EQ(shadow.getPlatformColor().red, 0xFF00 / 65536.0); // draws in its new colour
    EXPECT_DOUBLE_EQ(shadow.getPlatformColor().alpha, 0.5);

    UShadow assigned;
    assigned = red;
    EXPECT_EQ(assigned.getPlatformColor(), red.getPlatformColor());
    UShadow copy(red);
    EXPECT_TRUE(copy == red);
    // Changing a single coordinate from 3 to 4 is enough to make the copy differ.
    copy.setOffset(UPoint(2, 4));
    EXPECT_FALSE(copy == red);

    FMemoryStream stream;
    {
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(red.writeBinary(out));
    }
    stream.rewind();
    GuiTesting::TestArchive in(&stream, false);
    UShadow back;
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_TRUE(back == red);
    EXPECT_EQ(back.getPlatformColor(), red.getPlatformColor());
}

} // namespace
