/*
 * Checks how UScale turns cell numbers into pixel positions and back, and how its zoom is tied to
 * a zoom value that a control can move. Cells without a tab take the default size, 20 here, and a
 * tab gives one cell a size of its own. The zoom link runs both ways: setZoom moves the value, and
 * a changed value notifies the scale, at once or when deferred notices are flushed. The last test
 * takes UZoomValue alone and checks how its position maps to a factor.
 */
#include "gui/views/uscale.h"

#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A tab's index is the cell that starts where the tab ends, so tab (2, 50) widens cell 1: cell 2
// starts at 20 + 50 = 70 and cell 5 at 70 + 3 x 20 = 130. With tabs (1, 5) and (3, 7), cell 3
// starts at 5 + 20 + 7 = 32.
TEST(Scale, CellsStartAfterTheDefaultSizesAndTheTabsBeforeThem)
{
    struct Case
    {
        const char* what;
        std::vector<UTab> tabs;
        int32 cell, start;
    };
    const Case cases[] = {
        {"no tabs: cell 3", {}, 3, 60},
        {"no tabs: cell 0", {}, 0, 0},
        {"tab (2, 50): cell 1", {{2, 50}}, 1, 20},
        {"tab (2, 50): cell 2", {{2, 50}}, 2, 70},
        {"tab (2, 50): cell 5", {{2, 50}}, 5, 130},
        {"tabs (1, 5) and (3, 7)", {{1, 5}, {3, 7}}, 3, 32},
    };
    for (const Case& c : cases)
    {
        UScale scale(1, 0, 1);
        for (const UTab& tab : c.tabs)
            scale.insertTab(tab.index, tab.size);
        int32 start = -1;
        EXPECT_TRUE(scale.getPosition(c.cell, start)) << c.what;
        EXPECT_EQ(start, c.start) << c.what;
    }
}

// The inverse lookup. With the tab, cell 1 covers 20 to 69, and 95 lies 25 past the last tab, one
// default cell further, so cell 3. The result is false past the last tab, yet the cell is still
// filled in.
TEST(Scale, ThePositionsCellAndWhetherItLiesWithinTheTabs)
{
    struct Case
    {
        const char* what;
        bool withTab;
        int32 position, cell;
        bool within;
    };
    const Case cases[] = {
        {"no tabs: 59", false, 59, 2, false},       {"no tabs: 60", false, 60, 3, false},
        {"tab: 19 is cell 0", true, 19, 0, true},   {"tab: 69 is the tab's cell", true, 69, 1, true},
        {"tab: 70 is past it", true, 70, 2, false}, {"tab: 95 a default cell further", true, 95, 3, false},
    };
    for (const Case& c : cases)
    {
        UScale scale(1, 0, 1);
        if (c.withTab) scale.insertTab(2, 50);
        int32 cell = -1;
        EXPECT_EQ(scale.getIndex(c.position, cell), c.within) << c.what;
        EXPECT_EQ(cell, c.cell) << c.what;
    }
}

TEST(Scale, InsertingATabOnAnExistingOneResizesItAndOtherwiseShiftsTheLaterOnes)
{
    UScale resized(1, 0, 1);
    resized.insertTab(2, 30);
    resized.insertTab(5, 40);
    resized.insertTab(2, 60);
    ASSERT_EQ(resized.getTabCount(), 2);
    EXPECT_EQ(resized.getTab(0).index, 2);
    EXPECT_EQ(resized.getTab(0).size, 60);
    EXPECT_EQ(resized.getTab(1).index, 5);

    UScale shifted(1, 0, 1);
    shifted.insertTab(2, 30);
    shifted.insertTab(5, 40);
    // No tab has index 3 yet, so this counts as a new cell, and the later tab moves from 5 to 6.
    shifted.insertTab(3, 10);
    ASSERT_EQ(shifted.getTabCount(), 3);
    EXPECT_EQ(shifted.getTab(1).index, 3);
    EXPECT_EQ(shifted.getTab(2).index, 6);

    // Removing a cell closes the gap again.
    shifted.removeCell(3);
    ASSERT_EQ(shifted.getTabCount(), 2);
    EXPECT_EQ(shifted.getTab(1).index, 5);
}

TEST(Scale, TheZoomStaysInItsRangeAndPositionsTheZoomValue)
{
    UScale scale(1, 0.5, 4);
    scale.setZoomRange(2, 1); // refused
    EXPECT_EQ(scale.getMinZoom(), 0.5);
    EXPECT_EQ(scale.getMaxZoom(), 4);
    scale.setZoom(9);
    EXPECT_EQ(scale.getZoom(), 4);
    EXPECT_FLOAT_EQ(scale.getZoomValue()->getNormalized(), 1.0f);
    scale.setZoom(0.1);
    EXPECT_EQ(scale.getZoom(), 0.5);
    EXPECT_EQ(scale.getZoomValue()->getValue(), 0);

    // The zoom value moved by a control sets the zoom.
    scale.getZoomValue()->setImmediateNotify(true);
    // The position counts squared: 5000 of 10000 gives a quarter of the range, 0.5 + 3.5 x 0.25 =
    // 1.375.
    scale.getZoomValue()->setValue(5000);
    EXPECT_NEAR(scale.getZoom(), 0.5 + 3.5 * 0.25, 1e-9);
}

TEST(Scale, SetZoomKeepsItsOwnZoomAndNotTheValuesQuantisedOne)
{
    // The value's steps cannot hold every zoom; its notice must not replace it.
    for (bool immediate : {true, false})
    {
        int32 kept = 0;
        for (int32 i = 1; i <= 1000; ++i)
        {
            UScale scale(1, 0, 1);
            scale.getZoomValue()->setImmediateNotify(immediate);
            const double wanted = i / 1000.0;
            scale.setZoom(wanted);
            // Delivers the notice still queued when immediate is false; without it that round
            // would end before the value could answer the scale.
            FDependencies::instance()->flushDeferred();
            // Compared exactly. A zoom of 0.5 goes to position 7071, which maps back to
            // 0.49999041, so a zoom taken from the value would fail here.
            if (scale.getZoom() == wanted) ++kept;
        }
        EXPECT_EQ(kept, 1000) << immediate;
    }
}

TEST(Scale, AZeroZoomOrCellSizeDividesNothing)
{
    UScale scale(0, 0, 1);
    scale.setFlags(UScale::kZoomed);
    EXPECT_EQ(scale.getZoom(), 0);
    EXPECT_EQ(scale.fromPixels(100), 0);
    EXPECT_EQ(scale.fromPixels(100.0), 0.0);
    int32 cell = -1;
    scale.getIndex(100, cell);
    EXPECT_EQ(cell, 0);

    UScale flat(1, 0, 1);
    flat.setCellSize(0);
    flat.getIndex(100, cell);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(flat.toPixels(7), 7);
}

TEST(Scale, ZoomedSizesAndAnEqualCopyThatSharesTheZoomValue)
{
    UScale scale(2, 1, 4);
    scale.setFlags(UScale::kZoomed);
    scale.insertTab(1, 15);
    EXPECT_EQ(scale.getCellSize(), 40);
    // The argument counts tabs in their order and is not a cell index; tab 0 is the one inserted
    // at index 1.
    EXPECT_EQ(scale.getTabSize(0), 30);
    int32 start = 0;
    scale.getPosition(2, start);
    EXPECT_EQ(start, (15 + 20) * 2);

    UIntValue* shared = scale.getZoomValue();
    const int32 before = shared->getRefCount();
    auto* copy = new UScale(scale);
    EXPECT_EQ(copy->getZoomValue(), shared);
    EXPECT_EQ(shared->getRefCount(), before + 1);
    EXPECT_TRUE(copy->isEqual(&scale));
    copy->insertTab(3, 1);
    EXPECT_FALSE(copy->isEqual(&scale));
    copy->releaseRef();
    EXPECT_EQ(shared->getRefCount(), before);
}

TEST(ZoomValue, ThePositionMapsQuadraticallyToTheFactor)
{
    const struct
    {
        int32 position;
        double factor;
    } cases[] = {{0, 1.0}, {5000, 4.5}, {10000, 15.0}, {2500, 1.875}};
    for (const auto& c : cases)
    {
        UZoomValue value(1.0, 15);
        // Setting a value to what it already holds may count as no change, so position 0 is
        // reached from 1.
        value.setValue(c.position == 0 ? 1 : 0); // away first, so the position is a change
        value.setValue(c.position);
        EXPECT_NEAR(value.getFactor(), c.factor, 1e-9) << c.position;
    }
    UZoomValue ranged(1.0, 15);
    ranged.setValue(10000);
    ranged.setFactorRange(1, 30);
    EXPECT_EQ(ranged.getFactor(), 15);
    // The factor stays exactly 15 while the position is worked out anew: sqrt(14 / 29) x 10000,
    // cut to 6948. That position alone would give about 14.9997.
    EXPECT_EQ(ranged.getValue(), int32(std::sqrt(14.0 / 29.0) * 10000.0f));
    ranged.setFactorRange(5, 5); // refused
    EXPECT_EQ(ranged.getMaxFactor(), 30);
}

} // namespace
