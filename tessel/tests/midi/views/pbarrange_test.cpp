// The bar range control in a window of the headless display: spans, the
// filled part and the ruler read from the window's pixels, the mode menu,
// and clicks and drags through the controls' scripted tracking loop.

#include "midi/views/pbarrange.h"

#include "base/notify/fdependencies.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/udrawport.h"

#include "barrangepictures.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace BarRangeTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

uint32 standard(int index)
{
    return 0xFF000000u | UColor::getStandardRGB(index);
}

class BarRangeTest : public ControlTesting::ControlWindowTest
{
protected:
    void TearDown() override
    {
        for (UValue* value : values)
            value->releaseRef();
        ControlWindowTest::TearDown();
    }
    UValue* ticks(int32 value, int32 maximum = 10000)
    {
        auto* made = new UIntValue(0, maximum);
        made->setValue(value);
        values.push_back(made);
        return made;
    }
    PBarRange* shown(const Rect& frame, int32 style, UValue* end, int32 mode, UValue* start = nullptr)
    {
        auto* bar = new PBarRange(frame, style, end, mode, start);
        window->addView(bar);
        return bar;
    }
    // The columns of the bar area's middle row that hold a ruler line, and
    // whether each is black.
    std::vector<std::pair<int32, bool>> rulerLines(UView* view, const URect& area)
    {
        std::vector<std::pair<int32, bool>> lines;
        const int32 y = (area.top + area.bottom) / 2;
        for (int32 x = area.left + 1; x < area.right - 1; ++x)
        {
            const uint32 p = pixelOf(view, Point(x, y));
            if (p == standard(UColor::kBlack) || p == standard(UColor::kGray70))
                lines.push_back({x, p == standard(UColor::kBlack)});
        }
        return lines;
    }
    std::vector<UValue*> values;
};

TEST(BarRangeSpan, EachModeSpansItsTicks)
{
    struct Case
    {
        int32 mode, numerator, denominator, span;
    };
    const Case cases[] = {
        {PBarRange::kQuarterBar, 4, 4, 480}, {PBarRange::kBar, 3, 4, 1920},        {PBarRange::kTwoBars, 4, 4, 3840},
        {PBarRange::kFourBars, 4, 4, 7680},  {PBarRange::kSignatureBar, 6, 8, 1440}, {PBarRange::kSignatureBar, 3, 4, 1440},
        {PBarRange::kSignatureBar, 7, 8, 1680}, {PBarRange::kSignatureBar, 5, 16, 600}, {PBarRange::kSignatureBar, 4, 0, 0},
        {7, 4, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PBarRange::spanOf(c.mode, c.numerator, c.denominator), c.span)
            << c.mode << " " << c.numerator << "/" << c.denominator;
}

// A bar over one bar of 4/4 bound to 960 ticks: the left half in the range
// colour, the right half in the background, the maximum now the span.
TEST_F(BarRangeTest, HalfABarFillsHalfTheBarArea)
{
    UValue* end = ticks(960);
    PBarRange* bar = shown(Rect(10, 10, 210, 30), 0, end, PBarRange::kBar);
    EXPECT_EQ(end->getMax(), 1920);
    EXPECT_EQ(end->getMin(), 0);
    drawOnPaper(bar);
    const URect area = bar->getBarArea();
    ASSERT_EQ(area.getWidth(), 200);
    const int32 y = 3; // clear of the ruler's major line at 100
    EXPECT_EQ(pixelOf(bar, Point(0, y)), standard(UColor::kBlack)) << "the outline";
    EXPECT_EQ(pixelOf(bar, Point(40, y)), standard(UColor::kBlue));
    EXPECT_EQ(pixelOf(bar, Point(99, y)), standard(UColor::kBlue));
    EXPECT_EQ(pixelOf(bar, Point(100, 0)), standard(UColor::kBlack)) << "outline over the fill";
    EXPECT_EQ(pixelOf(bar, Point(101, y)), standard(UColor::kGray20));
    EXPECT_EQ(pixelOf(bar, Point(160, y)), standard(UColor::kGray20));

    end->setEnabled(false);
    drawOnPaper(bar);
    EXPECT_EQ(pixelOf(bar, Point(40, y)), standard(UColor::kGray50)) << "disabled";
    EXPECT_EQ(pixelOf(bar, Point(0, y)), standard(UColor::kGray70));
}

// 4/4: 15 lines, every fourth black. 7/8 gives 56 subdivisions, halved to
// 28 and 14 with d going 8, 4, 2: 13 lines, every second black.
TEST_F(BarRangeTest, TheRulerSubdividesTheBarOfTheSignature)
{
    struct Case
    {
        int32 numerator, denominator;
        std::vector<bool> black;
    };
    const Case cases[] = {
        {4, 4, {false, false, false, true, false, false, false, true, false, false, false, true, false, false, false}},
        {7, 8, {false, true, false, true, false, true, false, true, false, true, false, true, false}},
        {3, 4, {false, false, false, true, false, false, false, true, false, false, false}},
    };
    UValue* end = ticks(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.numerator << "/" << c.denominator);
        window->getBackBuffer()->fill(ControlTesting::kPaper);
        const URect area(10, 10, 290, 40);
        {
            UDrawPort port(window);
            PBarRange::drawRange(area, port, end, nullptr, c.numerator, c.denominator);
        }
        EXPECT_EQ(end->getMax(), PBarRange::spanOf(PBarRange::kSignatureBar, c.numerator, c.denominator));
        const auto lines = rulerLines(window, area);
        std::vector<bool> black;
        for (const auto& [x, isBlack] : lines)
            black.push_back(isBlack);
        EXPECT_EQ(black, c.black);
        // Even spacing: the n-th line at L + trunc(i x w / n).
        const int32 n = static_cast<int32>(c.black.size()) + 1;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].first,
                      area.left + int32(float(i + 1) * (float(area.getWidth()) / float(n))));
    }
}

TEST_F(BarRangeTest, DrawRangeSetsBothMaximaToOneBarAndShowsTheRangeBetweenTheValues)
{
    UValue* start = ticks(360);
    UValue* end = ticks(1080);
    const URect area(0, 0, 240, 20);
    {
        UDrawPort port(window);
        PBarRange::drawRange(area, port, end, start, 3, 4);
    }
    EXPECT_EQ(start->getMax(), 1440);
    EXPECT_EQ(end->getMax(), 1440);
    // 360 / 1440 of 240 is 60, 1080 / 1440 is 180 (both on ruler lines).
    EXPECT_EQ(pixelOf(window, Point(59, 3)), standard(UColor::kGray20));
    EXPECT_EQ(pixelOf(window, Point(61, 3)), standard(UColor::kBlue));
    EXPECT_EQ(pixelOf(window, Point(179, 3)), standard(UColor::kBlue));
    EXPECT_EQ(pixelOf(window, Point(181, 3)), standard(UColor::kGray20));
}

// A click sets both values where it lands; dragging right of it moves the
// end only, left of it the start.
TEST_F(BarRangeTest, AClickSetsBothValuesAndADragMovesOneEdge)
{
    UValue* start = ticks(500);
    UValue* end = ticks(900);
    PBarRange* bar = shown(Rect(10, 10, 202, 30), 0, end, PBarRange::kBar, start);
    struct Case
    {
        int32 click;
        std::vector<int32> drag;
        int32 start, end;
    };
    // 192 pixels over 1920 ticks: 10 ticks a pixel.
    const Case cases[] = {
        {0, {48, 96}, 0, 960},      // from the left edge to the right: the end only
        {96, {144, 48}, 480, 1440}, // right, then left of the click: the start moves, the end stays
        {96, {250}, 960, 1920},     // past the right edge: clamped
        {-20, {}, 0, 0},            // left of the bar: clamped to its edge
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "click at " << c.click);
        timeline.passes = 0;
        pointerAt(bar, Point(c.click, 10));
        controller().setMouseButtons(1);
        timeline.step = [&](int pass)
        {
            if (pass <= int(c.drag.size())) pointerAt(bar, Point(c.drag[size_t(pass - 1)], 10));
            if (pass >= int(c.drag.size()) + 1) controller().setMouseButtons(0);
        };
        EXPECT_TRUE(bar->onMouseDown(Point(c.click, 10)));
        EXPECT_EQ(start->getValue(), c.start);
        EXPECT_EQ(end->getValue(), c.end);
    }
}

TEST_F(BarRangeTest, WithoutAStartValueADragLeftOfTheClickMovesTheEnd)
{
    UValue* end = ticks(0);
    PBarRange* bar = shown(Rect(10, 10, 202, 30), 0, end, PBarRange::kBar);
    timeline.passes = 0;
    pointerAt(bar, Point(96, 10));
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        if (pass == 1) pointerAt(bar, Point(48, 10));
        if (pass >= 2) controller().setMouseButtons(0);
    };
    bar->onMouseDown(Point(96, 10));
    EXPECT_EQ(end->getValue(), 480);

    end->setEnabled(false);
    bar->onMouseDown(Point(150, 10));
    EXPECT_EQ(end->getValue(), 480) << "a disabled value takes no click";
}

// Style 9: a frame with its margin and the mode menu at the right; the bar
// area is narrower by the menu's width, and a choice in the menu sets the
// span.
TEST_F(BarRangeTest, TheModeMenuNarrowsTheBarAndChangesTheSpan)
{
    UValue* end = ticks(120);
    PBarRange* bar = shown(Rect(10, 10, 250, 32), PBarRange::kFramed | PBarRange::kModeMenu, end, PBarRange::kBar);
    EXPECT_EQ(bar->getWidth(), 236) << "2 pixels inside the frame";
    EXPECT_GE(bar->getLabelWidth(), PBarRange::kMinimumLabelWidth);
    EXPECT_EQ(bar->getBarArea().getWidth(), 236 - bar->getLabelWidth());
    ASSERT_EQ(bar->countSubViews(), 1);
    UView* menu = bar->getSubView(0);
    ASSERT_TRUE(menu->isA("UOptionMenu"));
    EXPECT_EQ(menu->getFrameRect().left, 236 - bar->getLabelWidth());
    EXPECT_EQ(menu->getFrameRect().getWidth(), bar->getLabelWidth());
    UStringListValue* modes = bar->getModeValue();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->count(), 4);
    EXPECT_EQ(modes->getValue(), PBarRange::kBar);

    modes->setValue(PBarRange::kFourBars);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(bar->getMode(), PBarRange::kFourBars);
    EXPECT_EQ(end->getMax(), 7680);

    PBarRange* plain = shown(Rect(10, 40, 250, 60), 0, ticks(0), PBarRange::kBar);
    EXPECT_EQ(plain->countSubViews(), 0);
    EXPECT_EQ(plain->getBarArea().getWidth(), 240);
}

// A new signature with the same mode is taken too: mode 4 spans its bar.
TEST_F(BarRangeTest, SetRangeTakesANewSignatureInTheSameMode)
{
    UValue* start = ticks(0);
    UValue* end = ticks(0);
    PBarRange* bar = shown(Rect(10, 10, 210, 30), 0, end, PBarRange::kSignatureBar, start);
    EXPECT_EQ(end->getMax(), 1920) << "4/4 at first";
    bar->setRange(PBarRange::kSignatureBar, 7, 8);
    EXPECT_EQ(end->getMax(), 1680);
    EXPECT_EQ(start->getMax(), 1680);
    bar->setRange(PBarRange::kQuarterBar, 7, 8);
    EXPECT_EQ(end->getMax(), 480);
}

// The bar against references another program paints from the drawing rules
// (python3-pil); imagemagick's `compare -metric AE` counts what differs. The
// test fails without either tool.
TEST_F(BarRangeTest, TheBarIsWhatTheDrawingRulesPaint)
{
    QuivraTesting::TempFolder temp("barrangepictures");
    ASSERT_FALSE(temp.path.empty());
    struct Case
    {
        int32 mode, numerator, denominator;
        int32 end, start; // ticks; a start below 0 for none
        bool enabled;
        Rect frame;
    };
    const Case cases[] = {
        {PBarRange::kBar, 4, 4, 960, -1, true, Rect(10, 10, 250, 34)},
        {PBarRange::kSignatureBar, 3, 4, 1080, 360, true, Rect(10, 10, 250, 30)},
        {PBarRange::kSignatureBar, 7, 8, 420, -1, true, Rect(10, 10, 290, 30)},
        {PBarRange::kBar, 4, 4, 480, -1, false, Rect(10, 10, 210, 26)},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        UValue* end = ticks(c.end);
        UValue* start = c.start >= 0 ? ticks(c.start) : nullptr;
        auto* bar = new PBarRange(c.frame, 0, end, c.mode, start);
        window->addView(bar);
        bar->setRange(c.mode, c.numerator, c.denominator);
        end->setValue(c.end);
        if (start) start->setValue(c.start);
        end->setEnabled(c.enabled);
        drawOnPaper(bar);
        const int32 W = bar->getWidth(), H = bar->getHeight();
        std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int32 y = 0; y < H; ++y)
            for (int32 x = 0; x < W; ++x)
            {
                const uint32 p = pixelOf(bar, Point(x, y));
                bytes += char((p >> 16) & 0xFF);
                bytes += char((p >> 8) & 0xFF);
                bytes += char(p & 0xFF);
            }
        const std::string stem = "bar" + std::to_string(index++);
        const std::string ours = temp.at(stem + "-ours.ppm"), theirs = temp.at(stem + "-theirs.png");
        ASSERT_TRUE(QuivraTesting::writeFile(ours, bytes));
        const double span = bar->getSpan();
        ASSERT_EQ(BarRangePictures::paintReference(temp.path, W, H, c.end / span, start ? c.start / span : -1.0,
                                                   c.numerator, c.denominator, c.enabled, theirs),
                  "");
        std::string why;
        EXPECT_EQ(KeyboardPictures::differingPixels(ours, theirs, why), 0) << stem << ": " << why;
        if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
        {
            std::string output;
            QuivraTesting::runCommand("cp '" + ours + "' '" + theirs + "' '" + keep + "/' 2>&1", output);
        }
        window->removeView(bar);
        bar->releaseRef();
    }
}

} // namespace BarRangeTests
