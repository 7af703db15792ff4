// The cross-hair cursor: its global settings and their keys, its line areas,
// its pixels on an image surface (mask band, line, vertical only), the repair
// of the line that stays on a move, the update suppression of invalidate, the
// mover view and the mask-width control's value.

#include "gui/editing/ucrosshaircursor.h"

#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/graphics/ucolor.h"

#include "../views/scrolltesting.h"
#include "crosshairtesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using CrossHairTesting::CrossHairViewer;
using CrossHairTesting::kSentinel;
using CrossHairTesting::SettingsScope;
using CrossHairTesting::ViewPixels;

constexpr uint32 kCrossHairMask = 0x00FF00;
constexpr uint32 kCrossHairLine = 0xFF0000;

class CrossHairCursorTest : public ScrollTesting::ScrollFixture
{
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
        s.maskColor = kCrossHairMask;
        s.lineColor = kCrossHairLine;
        s.lineStyle = 0; // solid, so every pixel of the line shows
        s.maskWidth = 2;
        viewer = new CrossHairViewer(Veltraxon::Rect(0, 0, 200, 120));
        window->addView(viewer);
    }
    void TearDown() override
    {
        window->removeView(viewer);
        viewer->releaseRef();
        ScrollFixture::TearDown();
    }
    UCrossHairCursor* showAt(int32 x, int32 y, bool verticalOnly = false)
    {
        viewer->showCrossHair(Veltraxon::Point(x, y), nullptr, verticalOnly, true);
        return viewer->getCrossHairCursor();
    }

    SettingsScope scope;
    CrossHairViewer* viewer = nullptr;
};

TEST(CrossHairSettings, DefaultsAndTheirKeys)
{
    const UCrossHairCursor::Settings defaults;
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.maskWidth, 2);
    EXPECT_EQ(defaults.maskColor, 0xFFFFFFu);
    EXPECT_EQ(defaults.lineColor, 0u);
    EXPECT_EQ(defaults.lineStyle, 2);
    EXPECT_STREQ(UCrossHairCursor::kPreferenceGroup, "UCrossHairCursor");
    EXPECT_STREQ(UCrossHairCursor::kShowKey, "Show Cursor");
    EXPECT_STREQ(UCrossHairCursor::kMaskWidthKey, "Mask Width");
    EXPECT_STREQ(UCrossHairCursor::kMaskColorKey, "Mask Color");
    EXPECT_STREQ(UCrossHairCursor::kLineColorKey, "Line Color");
    EXPECT_STREQ(UCrossHairCursor::kLineStyleKey, "Line Style");
    SettingsScope scope;
    EXPECT_FALSE(UCrossHairCursor::isEnabled());
    UCrossHairCursor::setEnabled(true);
    EXPECT_TRUE(UCrossHairCursor::isEnabled());
}

TEST(CrossHairSettings, SavedAsIntegersAndLoadedKeyByKey)
{
    SettingsScope scope;
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(UCrossHairCursor::kPreferenceGroup);
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    s = UCrossHairCursor::Settings();
    s.enabled = true;
    s.maskWidth = 3;
    s.maskColor = 0x123456;
    UCrossHairCursor::saveSettings();
    FDefaults* group = pool->getDefaults(UCrossHairCursor::kPreferenceGroup, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt(UCrossHairCursor::kShowKey), 1);
    EXPECT_EQ(group->getInt(UCrossHairCursor::kMaskWidthKey), 3);
    EXPECT_EQ(group->getInt(UCrossHairCursor::kMaskColorKey), 0x123456);
    EXPECT_EQ(group->getInt(UCrossHairCursor::kLineStyleKey), 2);
    // Loading replaces what the group has and keeps what it lacks.
    s = UCrossHairCursor::Settings();
    s.lineColor = 0xABCDEF;
    pool->removeDefaults(UCrossHairCursor::kPreferenceGroup);
    pool->getDefaults(UCrossHairCursor::kPreferenceGroup, 0, true)->setInt(UCrossHairCursor::kShowKey, 5);
    UCrossHairCursor::loadSettings();
    EXPECT_TRUE(s.enabled) << "any value but 0 is on";
    EXPECT_EQ(s.lineColor, 0xABCDEFu) << "a missing key keeps the setting";
    EXPECT_EQ(s.maskWidth, 2);
    pool->removeDefaults(UCrossHairCursor::kPreferenceGroup);
}

TEST_F(CrossHairCursorTest, TheLineAreasCarryTheirMasks)
{
    UCrossHairCursor* cursor = showAt(100, 50);
    URect rects[2];
    cursor->getLineRects(rects);
    EXPECT_EQ(rects[1], URect(98, 0, 104, 120)) << "vertical: x - w to x + 2w";
    EXPECT_EQ(rects[0], URect(0, 48, 200, 54)) << "horizontal: y - w to y + 2w";
    viewer->hideCrossHair(true);
    cursor = showAt(100, 50, true);
    cursor->getLineRects(rects);
    EXPECT_TRUE(rects[0].isEmpty()) << "vertical only";
    EXPECT_EQ(rects[1], URect(98, 0, 104, 120));
}

TEST_F(CrossHairCursorTest, TheMaskBandIsTwiceTheWidthLessOneAroundTheLine)
{
    for (int32 w : {1, 2, 3})
    {
        SCOPED_TRACE(w);
        UCrossHairCursor::settings().maskWidth = w;
        ViewPixels pixels(viewer);
        showAt(100, 50);
        for (int32 dx = -w - 1; dx <= w + 1; ++dx)
        {
            const uint32 expected =
                dx == 0 ? kCrossHairLine : (std::abs(dx) < w ? kCrossHairMask : kSentinel);
            EXPECT_EQ(pixels.at(100 + dx, 10), expected) << "vertical, dx " << dx;
            EXPECT_EQ(pixels.at(150, 50 + dx), expected) << "horizontal, dy " << dx;
        }
        EXPECT_EQ(pixels.at(10, 10), kSentinel);
        viewer->hideCrossHair(true);
    }
}

TEST_F(CrossHairCursorTest, VerticalOnlyDrawsNoHorizontalLine)
{
    ViewPixels pixels(viewer);
    showAt(100, 50, true);
    EXPECT_EQ(pixels.at(100, 10), kCrossHairLine);
    EXPECT_EQ(pixels.at(150, 50), kSentinel);
    EXPECT_EQ(pixels.at(150, 49), kSentinel);
}

TEST_F(CrossHairCursorTest, AHorizontalMoveRepairsTheKeptLineOnlyWhereTheStripCrossedIt)
{
    ViewPixels pixels(viewer);
    UCrossHairCursor* cursor = showAt(100, 50);
    viewer->onlyRepairs = true;
    pixels.fill(kSentinel);
    viewer->invalidated.clear();
    cursor->moveTo(Veltraxon::Point(110, 50));
    // Only the two vertical strips were invalidated, never the horizontal line.
    ASSERT_EQ(viewer->invalidated.size(), 2u);
    EXPECT_EQ(viewer->invalidated[0], URect(98, 0, 104, 120)) << "the old strip";
    EXPECT_EQ(viewer->invalidated[1], URect(108, 0, 114, 120)) << "the new strip";
    // The repair runs from 97 down to 96 to 105 up to 106 (even bounds).
    EXPECT_EQ(pixels.at(95, 50), kSentinel);
    EXPECT_EQ(pixels.at(96, 50), kCrossHairLine);
    EXPECT_EQ(pixels.at(105, 50), kCrossHairLine);
    EXPECT_EQ(pixels.at(106, 50), kSentinel);
    EXPECT_EQ(pixels.at(100, 49), kCrossHairMask);
    EXPECT_EQ(pixels.at(100, 51), kCrossHairMask);
    EXPECT_EQ(pixels.at(100, 52), kSentinel);
    EXPECT_EQ(pixels.at(50, 50), kSentinel) << "the rest of the line is left alone";
    EXPECT_EQ(pixels.at(100, 10), kSentinel) << "the moving line is not repaired";
    EXPECT_EQ(cursor->getPosition(), UPoint(110, 50));
    EXPECT_TRUE(cursor->isShown());
}

TEST_F(CrossHairCursorTest, AVerticalMoveRepairsTheKeptVerticalLine)
{
    ViewPixels pixels(viewer);
    UCrossHairCursor* cursor = showAt(100, 51);
    viewer->onlyRepairs = true;
    pixels.fill(kSentinel);
    viewer->invalidated.clear();
    cursor->moveTo(Veltraxon::Point(100, 70));
    ASSERT_EQ(viewer->invalidated.size(), 2u);
    EXPECT_EQ(viewer->invalidated[0], URect(0, 49, 200, 55));
    // From 48 to 56: 49 - 1 is already even, 55 + 1 too.
    EXPECT_EQ(pixels.at(100, 47), kSentinel);
    EXPECT_EQ(pixels.at(100, 48), kCrossHairLine);
    EXPECT_EQ(pixels.at(100, 55), kCrossHairLine);
    EXPECT_EQ(pixels.at(100, 56), kSentinel);
    EXPECT_EQ(pixels.at(99, 50), kCrossHairMask);
    EXPECT_EQ(pixels.at(100, 20), kSentinel);
}

TEST_F(CrossHairCursorTest, ADiagonalMoveRedrawsBothLinesAndAStillOneNothing)
{
    UCrossHairCursor* cursor = showAt(100, 50);
    viewer->invalidated.clear();
    cursor->moveTo(Veltraxon::Point(100, 50));
    EXPECT_TRUE(viewer->invalidated.empty()) << "no move";
    cursor->moveTo(Veltraxon::Point(120, 60));
    EXPECT_EQ(viewer->invalidated.size(), 4u) << "both old and both new lines";
    viewer->hideCrossHair(true);
}

TEST_F(CrossHairCursorTest, InvalidateBitFourLeavesTheWindowToUpdateLater)
{
    UCrossHairCursor* cursor = showAt(100, 50);
    struct Case
    {
        int32 mode;
        size_t invalidated;
        bool drawnAtOnce;
    };
    const Case cases[] = {
        {0, 2, true},
        {UCrossHairCursor::kNoUpdate, 2, false},
        {UCrossHairCursor::kSkipHorizontal, 1, true},
        {UCrossHairCursor::kSkipVertical | UCrossHairCursor::kNoUpdate, 1, false},
        {UCrossHairCursor::kSkipHorizontal | UCrossHairCursor::kSkipVertical, 0, false},
    };
    for (const Case& c : cases)
    {
        window->updateNow(true);
        viewer->draws.clear();
        viewer->invalidated.clear();
        cursor->invalidate(c.mode);
        EXPECT_EQ(viewer->invalidated.size(), c.invalidated) << c.mode;
        EXPECT_EQ(!viewer->draws.empty(), c.drawnAtOnce) << c.mode;
    }
    // Hiding leaves its erasing to the next update.
    window->updateNow(true);
    viewer->draws.clear();
    cursor->hide();
    EXPECT_TRUE(viewer->draws.empty());
    EXPECT_FALSE(cursor->isShown());
}

TEST_F(CrossHairCursorTest, TheCursorTakesTheSettingsOnlyWhenItIsMade)
{
    UCrossHairCursor::settings().maskWidth = 3;
    UCrossHairCursor::settings().lineStyle = 1;
    UCrossHairCursor* cursor = showAt(100, 50);
    EXPECT_EQ(cursor->getMaskWidth(), 3);
    EXPECT_EQ(cursor->getPen().style, 1);
    EXPECT_EQ(cursor->getPen().getColor().getRGB(), kCrossHairLine);
    EXPECT_EQ(cursor->getBrush().color.getRGB(), kCrossHairMask);
    UCrossHairCursor::settings().maskWidth = 1;
    EXPECT_EQ(cursor->getMaskWidth(), 3) << "a changed setting applies to cursors made afterwards";
}

TEST_F(CrossHairCursorTest, TheMoverViewFollowsTheMouse)
{
    auto* view = new UCrossHairView(Veltraxon::Rect(0, 0, 100, 100));
    window->addView(view);
    UCrossHairCursor* cursor = view->getCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->getView(), view);
    EXPECT_FALSE(cursor->isShown());
    EXPECT_TRUE(view->onMouseEnter(Veltraxon::Point(10, 20)));
    EXPECT_TRUE(cursor->isShown());
    EXPECT_EQ(cursor->getPosition(), UPoint(10, 20));
    EXPECT_TRUE(view->onMouseMove(Veltraxon::Point(30, 40)));
    EXPECT_EQ(cursor->getPosition(), UPoint(30, 40));
    EXPECT_TRUE(view->onMouseLeave(Veltraxon::Point(30, 40)));
    EXPECT_FALSE(cursor->isShown());
    window->removeView(view);
    view->releaseRef();
}

TEST(CrossHairCursor, TouchingLinesOverlapAndAnEmptyOneNever)
{
    const URect lines[2] = {URect(0, 50, 200, 51), URect(100, 0, 101, 200)};
    struct Case
    {
        URect area;
        bool overlaps;
    } cases[] = {{URect(101, 10, 120, 20), true}, // the second line's right edge only
                 {URect(102, 10, 120, 20), false},
                 {URect(10, 40, 20, 50), true},
                 {URect(10, 10, 20, 20), false}};
    for (const Case& c : cases)
        EXPECT_EQ(UCrossHairCursor::linesOverlap(lines, c.area), c.overlaps)
            << c.area.left << "," << c.area.top;
    const URect verticalOnly[2] = {URect(), URect(100, 0, 101, 200)};
    EXPECT_FALSE(UCrossHairCursor::linesOverlap(verticalOnly, URect(0, 0, 10, 10)));
}

TEST(CrossHairWidthValue, ShowsPixelsAndReadsThemBack)
{
    CCursorWidthValue value;
    EXPECT_EQ(value.getMin(), 1);
    EXPECT_EQ(value.getMax(), 3);
    for (int32 v : {1, 2, 3})
    {
        value.setValue(v);
        Veltraxon::String text;
        value.toString(text);
        EXPECT_EQ(std::u16string(text.text16()), std::u16string(1, char16(u'0' + 2 * v - 1))) << v;
    }
    struct Case
    {
        const char16* text;
        int32 value;
    };
    const Case cases[] = {{u"4", 2}, {u"0", 1}, {u"7", 3}, {u"x", 1}, {u"5", 3},
                          {u"1", 1}, {u"3", 2}, {u"", 1},  {u"2x", 1}};
    for (const Case& c : cases)
    {
        value.setValue(2);
        value.fromString(c.text);
        EXPECT_EQ(value.getValue(), c.value)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

} // namespace
