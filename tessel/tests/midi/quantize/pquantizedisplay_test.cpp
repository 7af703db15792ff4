// The quantize display in a window of the headless display: the cells and
// bars a quantize shows, the grid lines, the magnetic band and the
// non-quantize zone read from the window's pixels, and a grid whose points
// do not advance.

#include "midi/quantize/pquantizedisplay.h"

#include "gui/graphics/ucolor.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace QuantizeDisplayTests
{

using Veltraxon::Point;
using Veltraxon::Rect;
using ControlTesting::kPaper;

// Alpha is forced to full because the tests compare these palette colours with pixels read back
// from the window.
uint32 standard(int index)
{
    return 0xFF000000u | UColor::getStandardRGB(index);
}
constexpr uint32 kZoneRed = 0xFF000000u | (198u << 16) | (28u << 8) | 104u;

// A pattern of `bars` bars in 3/4 with no points of its own: its grid is
// then every quarter.
MQuantizePattern* threeFour(int32 bars)
{
    auto* pattern = new MQuantizePattern;
    pattern->setNumerator(3);
    pattern->setDenominator(4);
    pattern->setNumBars(bars);
    // Three quarters of 480 ticks make 1440 a bar, so two bars give 2880.
    pattern->setPatternLength(1440.0 * bars);
    return pattern;
}

// Keeps the views and quantizes a test shows so that TearDown can release them, and puts back the
// non-quantize setting, which lives in the shared PMidiSetup and would otherwise leak into later
// tests.
class QuantizeDisplayTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        saved = PMidiSetup::instance()->getQuantizeOptions().nonQuantize;
        // The zone starts switched off, so that the cell tests read lines and paper; the band test
        // sets its own value per case.
        PMidiSetup::instance()->getQuantizeOptions().nonQuantize = 0;
    }
    void TearDown() override
    {
        PMidiSetup::instance()->getQuantizeOptions().nonQuantize = saved;
        for (auto* view : views)
        {
            // The window has to let go of a view before the fixture drops its own reference. The
            // quantizes follow after the views that show them.
            window->removeView(view);
            view->releaseRef();
        }
        for (auto* made : quantizes)
            made->releaseRef();
        ControlWindowTest::TearDown();
    }
    // Takes over the caller's reference to the quantize and draws the view at once, so settings
    // that change the picture, such as nonQuantize, have to be made before the call.
    PQuantizeDisplay* shown(MMidiQuantize* quantize)
    {
        quantizes.push_back(quantize);
        auto* view = new PQuantizeDisplay(Rect(0, 0, kWidth, kHeight), quantize);
        window->addView(view);
        views.push_back(view);
        drawOnPaper(view);
        return view;
    }
    // Grid lines start one pixel right of the cell lines: in two bars of 3/4 the quarter at 480
    // ticks gives 300 * 480 / 2880 + 1 = 51, while the beat line of the same tick is at 50.
    static int32 gridLineX(double ticks, double shownTicks) { return static_cast<int32>(kWidth * ticks / shownTicks + 1); }

    static constexpr int32 kWidth = 300;
    static constexpr int32 kHeight = 100;
    std::vector<PQuantizeDisplay*> views;
    std::vector<MMidiQuantize*> quantizes;
    int32 saved = 0;
};

TEST(QuantizeDisplayLayout, CellsAndBarsFollowTheQuantize)
{
    struct Case
    {
        const char* name;
        MMidiQuantize* quantize;
        bool drawn;
        int32 numerator, denominator, bars;
        double ticksPerBar;
        bool gridLines;
    };
    auto* empty = threeFour(2);
    // Just the length is cleared, so the expected 1440 ticks per bar must come from the meter and
    // not from the pattern length.
    empty->setPatternLength(0.0);
    auto* noBeats = threeFour(2);
    noBeats->setNumerator(0);
    const Case cases[] = {
        {"grid", new MGridQuantize, true, 4, 4, 1, 1920.0, true},
        {"two bars of 3/4", threeFour(2), true, 3, 4, 2, 1440.0, true},
        {"twenty bars show fifteen", threeFour(20), true, 3, 4, 15, 1440.0, true},
        {"length 0 has no grid lines", empty, true, 3, 4, 2, 1440.0, false},
        {"numerator 0 draws nothing", noBeats, false, 0, 0, 0, 0.0, false},
    };
    for (const Case& c : cases)
    {
        PQuantizeDisplay::Layout layout;
        EXPECT_EQ(PQuantizeDisplay::layoutOf(c.quantize, layout), c.drawn) << c.name;
        if (c.drawn)
        {
            EXPECT_EQ(layout.numerator, c.numerator) << c.name;
            EXPECT_EQ(layout.denominator, c.denominator) << c.name;
            EXPECT_EQ(layout.bars, c.bars) << c.name;
            EXPECT_DOUBLE_EQ(layout.ticksPerBar, c.ticksPerBar) << c.name;
            EXPECT_EQ(layout.gridLines, c.gridLines) << c.name;
        }
        c.quantize->releaseRef();
    }
    PQuantizeDisplay::Layout none;
    EXPECT_FALSE(PQuantizeDisplay::layoutOf(nullptr, none));
}

// A grid whose points stand still after the third.
class StuckQuantize : public MMidiQuantize
{
public:
    // Indexes 0, 1 and 2 give 0, 100 and 200, and later ones repeat 200. A loop that merely waited
    // for a point beyond the bar's end at 1920 would not finish.
    double getGridPosition(int32 index) const override { return index < 3 ? index * 100.0 : 200.0; }
    void getDescription(Veltraxon::String&) const override {}
    CmObject* clone() const override { return new StuckQuantize(*this); }
};

TEST(QuantizeDisplayGrid, APointThatDoesNotAdvanceEndsTheGrid)
{
    auto* stuck = new StuckQuantize;
    std::vector<double> points;
    PQuantizeDisplay::gridPoints(stuck, 1920.0, points);
    EXPECT_EQ(points, (std::vector<double>{0.0, 100.0, 200.0}));
    stuck->releaseRef();

    auto* grid = new MGridQuantize;
    grid->setGrid(4);
    // The vector still holds the three points of the first call; a count of 16 shows that
    // gridPoints replaces them. Points 120 ticks apart run from 0 to 15 * 120 = 1800.
    PQuantizeDisplay::gridPoints(grid, 1920.0, points);
    ASSERT_EQ(points.size(), 16u) << "sixteenths up to the bar's end, not at it";
    EXPECT_DOUBLE_EQ(points.back(), 1800.0);
    grid->releaseRef();
}

TEST_F(QuantizeDisplayTest, APatternOfTwoBarsInThreeFourDrawsItsCells)
{
    auto* view = shown(threeFour(2));
    // 24 cells of 12.5 pixels: bars at cells 0 and 12 full height, beats
    // from half the height, other cells a quarter-height line.
    const float cell = kWidth / 24.0f;
    for (int32 index = 1; index < 24; ++index)
    {
        const int32 x = static_cast<int32>(index * cell);
        const bool bar = index % 12 == 0, beat = index % 4 == 0;
        // At y 25 just the full-height bar lines are met, so the colour has to be there for cell
        // 12 and absent for the rest. At y 96 lines of the three kinds are met, and bars and beats
        // share a colour.
        EXPECT_EQ(pixelOf(view, Point(x, kHeight / 4)) == standard(PQuantizeDisplay::kBarLineColor), bar) << index;
        if (beat)
            EXPECT_EQ(pixelOf(view, Point(x, kHeight - 4)), standard(PQuantizeDisplay::kBarLineColor)) << index;
        else
            EXPECT_EQ(pixelOf(view, Point(x, kHeight - 4)), standard(PQuantizeDisplay::kCellLineColor)) << index;
    }
    // A beat number beside each beat line, nothing beside the other cells.
    for (int32 index = 0; index < 24; index += 2)
    {
        // The strip from x + 1 to x + 11 lies past the cell's own line and short of the next one,
        // 12.5 pixels on.
        const int32 x = static_cast<int32>(index * cell);
        const bool beat = index % 4 == 0;
        EXPECT_EQ(inkIn(view, Rect(x + 1, 3, x + 11, 22)).isEmpty(), !beat) << index;
    }
    // Grid lines every quarter, 2 pixels from half the height down.
    for (int32 quarter = 0; quarter < 6; ++quarter)
    {
        const int32 x = gridLineX(quarter * 480.0, 2880.0);
        // Quarter 3 lies at 1440 ticks, which gives pixels 151 and 152. The read at y 48 shows
        // that the line does not reach above half the height.
        EXPECT_EQ(pixelOf(view, Point(x, kHeight / 2 + 1)), standard(PQuantizeDisplay::kGridLineColor)) << quarter;
        EXPECT_EQ(pixelOf(view, Point(x + 1, kHeight - 4)), standard(PQuantizeDisplay::kGridLineColor)) << quarter;
        EXPECT_NE(pixelOf(view, Point(x, kHeight / 2 - 2)), standard(PQuantizeDisplay::kGridLineColor)) << quarter;
    }
}

TEST_F(QuantizeDisplayTest, CellsOfAGridAndOfFifteenShownBars)
{
    // A grid: one 4/4 bar of 16 cells of 18.75 pixels.
    auto* grid = shown(new MGridQuantize);
    for (int32 index = 1; index < 16; ++index)
    {
        const int32 x = static_cast<int32>(index * (kWidth / 16.0f));
        const uint32 expected = standard(index % 4 == 0 ? PQuantizeDisplay::kBarLineColor : PQuantizeDisplay::kCellLineColor);
        EXPECT_EQ(pixelOf(grid, Point(x, kHeight - 4)), expected) << index;
    }
    // Twenty bars of 3/4 show fifteen: a bar line every 20 pixels, cells too
    // narrow for beat lines or numbers.
    auto* many = shown(threeFour(20));
    for (int32 bar = 1; bar < 15; ++bar)
        EXPECT_EQ(pixelOf(many, Point(bar * 20, kHeight / 4)), standard(PQuantizeDisplay::kBarLineColor)) << bar;
    // Fifteen bars of 12 cells leave 20 / 12, about 1.7 pixels, a cell. The area lies left of the
    // bar line at 20, where the first bar's beat numbers would show.
    EXPECT_TRUE(inkIn(many, Rect(3, 3, 19, kHeight / 2 - 1)).isEmpty());
}

TEST_F(QuantizeDisplayTest, BandsAroundTheGridPoints)
{
    // A sixteenth grid (120 ticks, 18.75 pixels) with a magnetic area of a quarter step: r = 30.
    struct Case
    {
        const char* name;
        bool pattern;
        int32 nonQuantize;
        uint32 nearPoint; // 20 ticks beyond a point, above the grid lines, below the beat numbers
        uint32 pastRange; // 50 ticks beyond it, between two bands
    };
    const uint32 band = standard(PQuantizeDisplay::kBandColor);
    // The zone shows once it reaches further than r: 20 stays inside 30 and leaves the band
    // visible, while 100 covers the middle between two points and hides the band near a point as
    // well.
    const Case cases[] = {
        {"magnetic band only", false, 0, band, kPaper},
        {"zone inside the magnetic band", false, 20, band, kPaper},
        {"zone beyond the magnetic band", false, 100, kZoneRed, kZoneRed},
        {"a pattern's zone counts r as 0", true, 30, kZoneRed, kPaper},
        {"a pattern has no magnetic band", true, 0, kPaper, kPaper},
    };
    for (const Case& c : cases)
    {
        PMidiSetup::instance()->getQuantizeOptions().nonQuantize = c.nonQuantize;
        MMidiQuantize* quantize = nullptr;
        double shownTicks = 1920.0, point = 480.0;
        if (c.pattern)
        {
            quantize = threeFour(1);
            shownTicks = 1440.0;
        }
        else
        {
            auto* grid = new MGridQuantize;
            grid->setGrid(4);
            // The band around 480 therefore covers 450 to 510 and the next one starts at 570,
            // which leaves 530 between them.
            grid->setMaxDiff(0.25);
            quantize = grid;
        }
        auto* view = shown(quantize);
        const auto x = [&](double ticks) { return static_cast<int32>(kWidth * ticks / shownTicks); };
        EXPECT_EQ(pixelOf(view, Point(x(point + 20.0), 35)), c.nearPoint) << c.name;
        EXPECT_EQ(pixelOf(view, Point(x(point - 20.0), 35)), c.nearPoint) << c.name;
        if (!c.pattern) EXPECT_EQ(pixelOf(view, Point(x(point + 50.0), 35)), c.pastRange) << c.name;
    }
}

// Counts the invalidations a view asks for.
class CountingDisplay : public PQuantizeDisplay
{
public:
    using PQuantizeDisplay::PQuantizeDisplay;
    CountingDisplay(const CountingDisplay& other) = default;
    // The copy has to be a CountingDisplay for the test's static_cast to be valid. It takes the
    // count along, so the test clears both counts before it looks.
    CmObject* clone() const override { return new CountingDisplay(*this); }
    bool invalidRect(const Rect& r) override
    {
        ++invalidations;
        return PQuantizeDisplay::invalidRect(r);
    }
    int32 invalidations = 0;
};

TEST_F(QuantizeDisplayTest, AChangeOfTheQuantizeRedrawsEachDisplayOfIt)
{
    auto* grid = new MGridQuantize;
    auto* other = new MGridQuantize;
    auto* view = new CountingDisplay(Rect(0, 0, kWidth, kHeight), grid);
    window->addView(view);
    // A copy follows the same quantize and is told itself, not through the original.
    auto* copy = static_cast<CountingDisplay*>(view->clone());
    window->addView(copy);
    EXPECT_EQ(copy->getQuantize(), grid);

    // Adding the views may have invalidated them already, so counting starts here. The checks ask
    // for at least one, as the number per change is not fixed.
    view->invalidations = copy->invalidations = 0;
    grid->changed(1);
    EXPECT_GE(view->invalidations, 1);
    EXPECT_GE(copy->invalidations, 1);

    // The switch has to end the copy's link to the first quantize and begin one to the second. The
    // counts are cleared afterwards because the switch itself may redraw.
    copy->setQuantize(other);
    view->invalidations = copy->invalidations = 0;
    grid->changed(1);
    EXPECT_GE(view->invalidations, 1);
    EXPECT_EQ(copy->invalidations, 0) << "the copy shows another quantize now";
    other->changed(1);
    EXPECT_GE(copy->invalidations, 1);

    for (PQuantizeDisplay* made : {static_cast<PQuantizeDisplay*>(view), static_cast<PQuantizeDisplay*>(copy)})
    {
        // These views were not made through shown(), so TearDown does not know them. They go
        // before the quantizes they follow.
        window->removeView(made);
        made->releaseRef();
    }
    grid->releaseRef();
    other->releaseRef();
}

} // namespace QuantizeDisplayTests
