/*
 * Paints theme elements and buttons onto a small off-screen surface and judges them by their
 * pixels. Most tests compare two paintings, or look at the pixels around the rectangle, so they do
 * not depend on exact colours. Each painting gets a new canvas, so nothing is left over from the
 * one before. Fixed answers such as metrics, the system font and the pulse curve are checked by
 * value. The last test covers the silent theme and swaps the current theme, which is shared by the
 * whole process, so it has to put the old one back.
 */
#include "platform/theme/theme.h"

#include "platform/graphics/cairocontext.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <memory>

using namespace Platform;

namespace
{

// A white page of 60 x 40 pixels with a drawing context on it. The surface is created and filled
// before the context is made on it.
struct ThemeCanvas
{
    ThemeCanvas()
    {
        surface.create(60, 40);
        surface.fill(0xFFFFFFFF);
        context = std::make_unique<CairoContext>(surface);
    }
    uint32_t pixel(int x, int y)
    {
        // Drawing is synchronised before each read, so that the surface holds what the context has
        // painted so far.
        context->synchronize();
        // The mask drops the alpha byte, so opaque white reads as 0xFFFFFF.
        return surface.getPixel(x, y) & 0xFFFFFF;
    }
    bool blank()
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                if (pixel(x, y) != 0xFFFFFF) return false;
        return true;
    }
    // Declared before the context: members are destroyed in reverse order, so the context goes
    // while its surface still exists.
    Surface surface;
    std::unique_ptr<CairoContext> context;
};

TEST(Theme, ThePainterAnswersItsFixedMetricsColoursAndFont)
{
    const Theme& theme = Theme::current();
    int value = 0;
    ASSERT_TRUE(theme.getMetric(Theme::kMetricScrollBarWidth, value));
    EXPECT_EQ(value, 15);
    ASSERT_TRUE(theme.getMetric(Theme::kMetricLargeTabHeight, value));
    EXPECT_EQ(value, 23);
    // A metric number the theme does not know is refused.
    EXPECT_FALSE(theme.getMetric(3, value));
    uint32_t rgb = 0;
    EXPECT_TRUE(theme.getHighlightColor(rgb));
    // Every brush and text colour the schemes ask for has a colour.
    for (int brush : {1, 7, 10, 15, 19, 26, 29, 32, 33, 34, 35, 49, 54})
        EXPECT_TRUE(theme.getBrushColor(brush, rgb)) << brush;
    for (int text : {1, 2, 22})
        EXPECT_TRUE(theme.getTextColor(text, rgb)) << text;
    // Numbers outside the lists above get no colour.
    EXPECT_FALSE(theme.getBrushColor(2, rgb));
    EXPECT_FALSE(theme.getTextColor(3, rgb));
    std::string face;
    int size = 0;
    ASSERT_TRUE(theme.getSystemFont(face, size));
    EXPECT_EQ(face, "DejaVu Sans");
    EXPECT_EQ(size, 13);
}

TEST(Theme, EveryElementDrawsInsideItsRectangleAndLeavesTheStateAlone)
{
    // Walks the enumeration by number, so it relies on consecutive values from ListFrame to
    // DisclosureExpanded. An element added after the last one needs a new end here.
    for (int e = int(ThemeElement::ListFrame); e <= int(ThemeElement::DisclosureExpanded); ++e)
    {
        SCOPED_TRACE(e);
        ThemeCanvas canvas;
        // Red is set before the element is drawn; the fill at the end shows whether it is still in
        // force.
        canvas.context->setFillColor(1, 0, 0, 1);
        EXPECT_TRUE(Theme::current().drawElement(*canvas.context, ThemeElement(e), 10, 10, 40, 20));
        EXPECT_FALSE(canvas.blank());
        // The rectangle covers columns 10 to 49 and rows 10 to 29, so rows 9 and 30 and columns 9
        // and 50 are the nearest ones outside it.
        for (int x = 0; x < 60; ++x)
        {
            EXPECT_EQ(canvas.pixel(x, 9), 0xFFFFFFu);
            EXPECT_EQ(canvas.pixel(x, 30), 0xFFFFFFu);
        }
        for (int y = 0; y < 40; ++y)
        {
            EXPECT_EQ(canvas.pixel(9, y), 0xFFFFFFu);
            EXPECT_EQ(canvas.pixel(50, y), 0xFFFFFFu);
        }
        // The caller's fill colour is back.
        canvas.context->fillRect(0, 0, 1, 1);
        EXPECT_EQ(canvas.pixel(0, 0), 0xFF0000u);
    }
}

TEST(Theme, ScrollBarArrowsPointTheirWayAndShowWhenPressed)
{
    auto paint = [](ThemeElement element)
    {
        ThemeCanvas canvas;
        Theme::current().drawElement(*canvas.context, element, 10, 10, 15, 15);
        // Just the 15 x 15 box, row by row, so two results can be compared as whole images.
        std::vector<uint32_t> pixels;
        for (int y = 10; y < 25; ++y)
            for (int x = 10; x < 25; ++x)
                pixels.push_back(canvas.pixel(x, y));
        return pixels;
    };
    const ThemeElement arrows[] = {ThemeElement::ScrollBarArrowUp, ThemeElement::ScrollBarArrowDown,
                                   ThemeElement::ScrollBarArrowLeft, ThemeElement::ScrollBarArrowRight};
    // Two arrows that looked the same would fail here, whichever directions they stand for.
    for (ThemeElement a : arrows)
        for (ThemeElement b : arrows)
        {
            if (a == b) continue;
            EXPECT_NE(paint(a), paint(b)) << int(a) << " " << int(b);
        }
    EXPECT_NE(paint(ThemeElement::ScrollBarArrowUp), paint(ThemeElement::ScrollBarArrowUpPressed));
    EXPECT_NE(paint(ThemeElement::ScrollBarThumb), paint(ThemeElement::ScrollBarThumbPressed));
    EXPECT_NE(paint(ThemeElement::HeaderCell), paint(ThemeElement::HeaderCellPressed));
    // A marker points up for ascending and down for descending: its first
    // dark row is narrower than its last, or wider.
    auto pointsUp = [](ThemeElement element)
    {
        ThemeCanvas canvas;
        Theme::current().drawElement(*canvas.context, element, 10, 10, 16, 16);
        std::vector<int> widths;
        for (int y = 10; y < 26; ++y)
        {
            // Counts the pixels in the row that are not white; rows without any are left out of
            // the widths.
            int dark = 0;
            for (int x = 10; x < 26; ++x)
                if (canvas.pixel(x, y) != 0xFFFFFFu) ++dark;
            if (dark > 0) widths.push_back(dark);
        }
        // The size is tested first, because front and back need a vector that is not empty.
        return widths.size() >= 2 && widths.front() < widths.back();
    };
    EXPECT_TRUE(pointsUp(ThemeElement::SortMarkerAscending));
    EXPECT_FALSE(pointsUp(ThemeElement::SortMarkerDescending));
    EXPECT_NE(paint(ThemeElement::SortMarkerAscending), paint(ThemeElement::SortMarkerDescending));
}

TEST(Theme, TheDisclosureTrianglePointsRightCollapsedAndDownExpandedOnAWhiteHalo)
{
    // A grey ground, because a white halo could not be seen on the white page.
    constexpr uint32_t kGround = 0x808080;
    struct Case
    {
        ThemeElement element;
        // Offsets from the top left corner of the box, which is drawn at 10,10.
        std::vector<std::pair<int, int>> dark, ground;
    };
    // Points of the 9 x 9 box: the mark's middle, the corner the other
    // direction would fill, and the box's far corners.
    const Case cases[] = {
        {ThemeElement::DisclosureCollapsed, {{3, 4}, {4, 4}, {2, 6}}, {{6, 2}, {8, 0}, {8, 8}, {0, 0}}},
        {ThemeElement::DisclosureExpanded, {{4, 3}, {6, 2}}, {{2, 6}, {0, 8}, {8, 8}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.element));
        ThemeCanvas canvas;
        // Replaces the white page before anything is drawn.
        canvas.surface.fill(0xFF000000 | kGround);
        ASSERT_TRUE(Theme::current().drawElement(*canvas.context, c.element, 10, 10, 9, 9));
        // The mark must be clearly darker than the ground: its lowest byte stays below 0x60, while
        // the ground has 0x80 and the halo 0xFF.
        for (auto [x, y] : c.dark)
            EXPECT_LT(canvas.pixel(10 + x, 10 + y) & 0xFF, 0x60u) << x << "," << y;
        // The exact ground colour: not even a blended edge may reach these points.
        for (auto [x, y] : c.ground)
            EXPECT_EQ(canvas.pixel(10 + x, 10 + y), kGround) << x << "," << y;
        // The halo: the shape's edge inside the box is white where the mark
        // does not reach.
        EXPECT_EQ(canvas.pixel(11, 11), 0xFFFFFFu);
        // Antialiased: the slanted edges leave pixels between the ground and
        // white, and between white and the mark.
        std::vector<uint32_t> shades;
        for (int y = 10; y < 19; ++y)
            for (int x = 10; x < 19; ++x)
                if (std::find(shades.begin(), shades.end(), canvas.pixel(x, y)) == shades.end())
                    shades.push_back(canvas.pixel(x, y));
        // Flat painting would give three shades at most: ground, white and mark. More than four
        // means that at least two blended ones are there.
        EXPECT_GT(shades.size(), 4u);
        // Nothing outside the box.
        for (int x = 0; x < 60; ++x)
        {
            // The box covers 10 to 18 both ways, so 9 and 19 are the nearest lines outside it.
            EXPECT_EQ(canvas.pixel(x, 9), kGround);
            EXPECT_EQ(canvas.pixel(x, 19), kGround);
        }
        for (int y = 0; y < 40; ++y)
        {
            EXPECT_EQ(canvas.pixel(9, y), kGround);
            EXPECT_EQ(canvas.pixel(19, y), kGround);
        }
    }
}

TEST(Theme, ButtonsDrawInsideTheirRectangleInTheirKindStateAndValue)
{
    int value = 0;
    struct Metric
    {
        int metric, value;
    };
    for (const Metric& m :
         {Metric{Theme::kMetricPushButtonHeight, 20}, Metric{Theme::kMetricSmallPushButtonHeight, 17},
          Metric{Theme::kMetricCheckBoxWidth, 14}, Metric{Theme::kMetricCheckBoxHeight, 14},
          Metric{Theme::kMetricRadioButtonWidth, 14}})
    {
        ASSERT_TRUE(Theme::current().getMetric(m.metric, value)) << m.metric;
        EXPECT_EQ(value, m.value) << m.metric;
    }
    // The rows of the painted button, top to bottom, where it is not paper.
    auto paint = [](const ThemeButton& button, int& top, int& bottom)
    {
        ThemeCanvas canvas;
        EXPECT_TRUE(Theme::current().drawButton(*canvas.context, button, 10, 10, 40, 24));
        std::vector<uint32_t> pixels;
        // Start values beyond both ends, so the first painted pixel replaces them. If nothing is
        // painted, they stay 40 and 0, and the height comes out as -40.
        top = 40;
        bottom = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
            {
                const uint32_t p = canvas.pixel(x, y);
                pixels.push_back(p);
                if (p == 0xFFFFFF) continue;
                // The rectangle is 40 x 24 from 10,10, so its last column is 49 and its last row
                // 33.
                EXPECT_TRUE(x >= 10 && x < 50 && y >= 10 && y < 34) << x << "," << y;
                top = std::min(top, y);
                // One past the last painted row, so that bottom - top is the height.
                bottom = std::max(bottom, y + 1);
            }
        return pixels;
    };
    int top = 0, bottom = 0;
    ThemeButton push;
    const auto plain = paint(push, top, bottom);
    // A button as constructed fills the whole height it is given, although the metric names 20.
    EXPECT_EQ(bottom - top, 24);
    push.kind = ThemeButtonKind::SmallPushButton;
    paint(push, top, bottom);
    // (24 - 17) / 2 is 3 in whole pixels, so the button starts at 10 + 3 = 13 and ends at 13 + 17
    // = 30.
    EXPECT_EQ(top, 13); // 17 high, centred
    EXPECT_EQ(bottom, 30);
    push.kind = ThemeButtonKind::MiniPushButton;
    paint(push, top, bottom);
    EXPECT_LT(bottom - top, 17);
    push.kind = ThemeButtonKind::PushButton;
    push.state = ThemeButtonState::Pressed;
    EXPECT_NE(paint(push, top, bottom), plain);
    push.state = ThemeButtonState::Inactive;
    EXPECT_NE(paint(push, top, bottom), plain);

    for (ThemeButtonKind kind : {ThemeButtonKind::CheckBox, ThemeButtonKind::RadioButton})
    {
        SCOPED_TRACE(int(kind));
        ThemeButton box;
        box.kind = kind;
        const auto off = paint(box, top, bottom);
        box.on = true;
        const auto on = paint(box, top, bottom);
        EXPECT_NE(on, off);
        box.focused = true;
        EXPECT_NE(paint(box, top, bottom), on);
        // Focus is taken away again, so the next difference from `on` comes from the inactive
        // state alone.
        box.focused = false;
        box.state = ThemeButtonState::Inactive;
        EXPECT_NE(paint(box, top, bottom), on);
    }
}

TEST(Theme, TheDefaultButtonPulsesWithTheSecondsSinceItsStart)
{
    // The level is 0 at the start and before it, rises to 1 after half a period and is back at 0
    // after a whole one, then repeats.
    EXPECT_DOUBLE_EQ(Theme::pulseLevel(0), 0);
    EXPECT_DOUBLE_EQ(Theme::pulseLevel(-1), 0);
    // Compared with a small tolerance, since floating-point results may be off by rounding.
    EXPECT_NEAR(Theme::pulseLevel(Theme::kPulseSeconds / 2), 1, 1e-9);
    EXPECT_NEAR(Theme::pulseLevel(Theme::kPulseSeconds), 0, 1e-9);
    EXPECT_NEAR(Theme::pulseLevel(0.3), Theme::pulseLevel(0.3 + Theme::kPulseSeconds), 1e-9);
    auto paint = [](bool isDefault, double seconds, ThemeButtonState state)
    {
        ThemeCanvas canvas;
        ThemeButton button;
        button.isDefault = isDefault;
        button.pulseSeconds = seconds;
        button.state = state;
        Theme::current().drawButton(*canvas.context, button, 10, 10, 40, 20);
        // One pixel in the middle of the 40 x 20 rectangle stands for the button's colour.
        return canvas.pixel(30, 20);
    };
    EXPECT_NE(paint(true, 0.1, ThemeButtonState::Active), paint(true, 0.6, ThemeButtonState::Active));
    // The same seconds give the same colour: the look follows the value passed in, not a clock.
    EXPECT_EQ(paint(true, 0.6, ThemeButtonState::Active), paint(true, 0.6, ThemeButtonState::Active));
    // A button that is not the default ignores the seconds.
    EXPECT_EQ(paint(false, 0.1, ThemeButtonState::Active), paint(false, 0.6, ThemeButtonState::Active));
    // Pressed or inactive, the default look gives way.
    EXPECT_EQ(paint(true, 0.6, ThemeButtonState::Pressed), paint(false, 0.6, ThemeButtonState::Pressed));
    EXPECT_EQ(paint(true, 0.6, ThemeButtonState::Inactive), paint(false, 0.6, ThemeButtonState::Inactive));
}

TEST(Theme, TheSilentThemeAnswersAndDrawsNothing)
{
    const Theme& silent = Theme::silent();
    int value = 0;
    uint32_t rgb = 0;
    std::string face;
    EXPECT_FALSE(silent.getMetric(Theme::kMetricScrollBarWidth, value));
    EXPECT_FALSE(silent.getBrushColor(Theme::kBrushDialogBackground, rgb));
    EXPECT_FALSE(silent.getTextColor(Theme::kTextDialogActive, rgb));
    EXPECT_FALSE(silent.getHighlightColor(rgb));
    // `value` serves as the font size here, since the call must fail anyway.
    EXPECT_FALSE(silent.getSystemFont(face, value));
    ThemeCanvas canvas;
    // The rectangle is the whole canvas, so a mark anywhere on it would be found by blank() below.
    EXPECT_FALSE(silent.drawElement(*canvas.context, ThemeElement::GroupBox, 0, 0, 60, 40));
    EXPECT_FALSE(silent.drawButton(*canvas.context, ThemeButton(), 0, 0, 60, 40));
    EXPECT_TRUE(canvas.blank());

    // setCurrent answers the theme that was in force before. The check that follows is an EXPECT,
    // so the test goes on and restores that theme even when the check fails.
    const Theme* before = Theme::setCurrent(&silent);
    EXPECT_EQ(&Theme::current(), &silent);
    Theme::setCurrent(before);
    EXPECT_NE(&Theme::current(), &silent);
}

} // namespace
