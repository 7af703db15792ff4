/*
 * Checks the colour tables: the general palette with a reference count per entry, the RGB palette
 * that maps each colour to itself, and the DIB palette over a plain entry array. The tests cover
 * lookups out of range, the changed flag and the independence of a clone.
 */
#include "gui/graphics/upalette.h"

#include <gtest/gtest.h>

namespace
{

TEST(UPaletteTest, NewTablesAreWhiteButEntryOne)
{
    UPalette palette;
    EXPECT_EQ(palette.getCount(), 256);
    EXPECT_EQ(palette.getColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(palette.getColor(1), 0u);
    EXPECT_EQ(palette.getColor(999), 0u);
    EXPECT_EQ(palette.getUsedCount(), 0);
    EXPECT_TRUE(palette.isChanged());
    UPalette none(0);
    // An empty table has no index to return, so the search answers -1 and a read gives 0.
    EXPECT_EQ(none.indexOf(0), -1);
    EXPECT_EQ(none.getColor(0), 0u);
}

TEST(UPaletteTest, AllocationAndReleaseCountReferences)
{
    UPalette palette;
    palette.setChanged(false);
    // The 0 returned here is also a valid index, so only the used count shows that nothing was
    // allocated.
    EXPECT_EQ(palette.allocateColor(0x123456), 0); // absent: nothing retained
    EXPECT_EQ(palette.getUsedCount(), 0);
    // Colour 0 sits in entry 1 of a new table, hence index 1.
    EXPECT_EQ(palette.allocateColor(0), 1);
    EXPECT_EQ(palette.getRefCount(1), 1);
    EXPECT_EQ(palette.release(uint32(5)), 0); // already 0: nothing changes
    EXPECT_FALSE(palette.isChanged());
    EXPECT_EQ(palette.releaseColor(0), 0);
    EXPECT_TRUE(palette.isChanged()); // the release that reaches 0

    palette.setChanged(false);
    EXPECT_EQ(palette.setColor(0xABCDEF, 7), 1);
    EXPECT_TRUE(palette.isChanged());
    EXPECT_EQ(palette.indexOf(0xABCDEF), 7);
    // Sets the count outright to 5 instead of adding to the 1 left by setColor().
    palette.setColorAndCount(0xABCDEF, 7, 5);
    EXPECT_EQ(palette.getRefCount(7), 5);
    EXPECT_EQ(palette.retain(300), 0);

    auto* copy = static_cast<UPalette*>(palette.clone());
    // With an index release() lowers the count of an entry, here from 5 to 4; without one, as
    // below, it gives up the palette object itself.
    copy->release(uint32(7));
    EXPECT_EQ(copy->getRefCount(7), 4);
    EXPECT_EQ(palette.getRefCount(7), 5);
    copy->release();
}

TEST(UPaletteTest, RgbPaletteIsTheIdentity)
{
    URgbPalette rgb;
    EXPECT_EQ(rgb.getCount(), 16777216);
    EXPECT_EQ(rgb.getColor(0x123456), 0x123456u);
    EXPECT_EQ(rgb.allocateColor(0xABCDEF), 0xABCDEF);
    EXPECT_EQ(rgb.release(uint32(3)), 1);
}

TEST(UPaletteTest, DibPaletteHoldsItsEntries)
{
    UDibPalette dib(4);
    dib.getEntries()[2] = 0x00FF8000;
    EXPECT_EQ(dib.getColor(2), 0x00FF8000u);
    EXPECT_EQ(dib.getColor(4), 0u);
    // The cast wraps -1 to the largest uint32, which the upper range check has to catch.
    EXPECT_EQ(dib.getColor(uint32(-1)), 0u);
    UColor c;
    EXPECT_TRUE(dib.getColorInto(2, c));
    EXPECT_EQ(c.getRGB(), 0xFF8000u);
    EXPECT_FALSE(dib.getColorInto(-1, c));
    EXPECT_EQ(dib.indexOf(0x00FF8000), 2);
    EXPECT_EQ(dib.allocateColor(0), -1);
    UDibPalette empty(0);
    EXPECT_EQ(empty.indexOf(0), -1);
    EXPECT_EQ(empty.getEntries(), nullptr);
}

} // namespace
