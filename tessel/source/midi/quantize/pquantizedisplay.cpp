/*
 * Paints a quantize against a time ruler. draw() asks layoutOf() for the signature, bars and ticks
 * per bar, rules the cells from them, then lays bands and lines on the positions gridPoints()
 * collects. Ruler and grid both scale the full view width to the shown bars, so they line up. The
 * preset pointer is the only state this class keeps between calls: update() and setQuantize()
 * merely invalidate the view, and the next draw() works everything out again.
 */
#include "midi/quantize/pquantizedisplay.h"

#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

#include <algorithm>
#include <cstdio>

using Veltraxon::Point;
using Veltraxon::Rect;

PQuantizeDisplay::PQuantizeDisplay(const Rect& frame, MMidiQuantize* shown) : UView(frame), quantize(shown, this) {}

PQuantizeDisplay::PQuantizeDisplay(const PQuantizeDisplay& other) : UView(other), quantize(other.quantize)
{
    // The member is copied from the other view's pointer, so this view is made its owner in a
    // second step.
    quantize.setOwner(this);
}

PQuantizeDisplay::~PQuantizeDisplay() = default;

void PQuantizeDisplay::setQuantize(MMidiQuantize* newQuantize)
{
    if (newQuantize == quantize.get()) return;
    quantize.setObject(newQuantize);
    invalidate();
}

void PQuantizeDisplay::update(CmObject* sender, int32 message)
{
    // The sender may be the quantize itself or the preset pointer; either way the picture is out
    // of date.
    if (sender == quantize.get() || sender == &quantize)
    {
        invalidate();
        return;
    }
    UView::update(sender, message);
}

bool PQuantizeDisplay::layoutOf(const MMidiQuantize* shown, Layout& out)
{
    out = Layout();
    if (!shown) return false;
    if (const auto* pattern = dynamic_cast<const MQuantizePattern*>(shown))
    {
        out.numerator = pattern->getNumerator();
        out.denominator = pattern->getDenominator();
        // A pattern length below 1 only turns the grid lines off, and the rulers are still drawn.
        // A numerator or denominator below 1 ends the layout before the division below.
        out.gridLines = pattern->getPatternLength() >= 1.0 && out.numerator >= 1 && out.denominator >= 1;
        if (out.numerator < 1 || out.denominator < 1) return false;
    }
    out.bars = std::clamp(shown->getNumBars(), 1, kMaxBars);
    // A 6/8 pattern gives 6 * 480 * 4 / 8 = 1440 ticks, the default 4/4 gives 1920.
    out.ticksPerBar = out.numerator * 480.0 * 4.0 / out.denominator;
    return true;
}

void PQuantizeDisplay::gridPoints(const MMidiQuantize* shown, double end, std::vector<double>& out)
{
    out.clear();
    if (!shown) return;
    for (int32 index = 0;; ++index)
    {
        const double position = shown->getGridPosition(index);
        if (!(position < end)) break; // also ends on NaN
        if (!out.empty() && !(position > out.back())) break;
        out.push_back(position);
    }
}

bool PQuantizeDisplay::draw(const Rect&)
{
    MMidiQuantize* shown = quantize.get();
    if (!shown) return true;
    UDrawPort port(this);
    const int32 width = getWidth(), height = getHeight();
    URect area(0, 0, width, height);
    if (UScheme* scheme = UScheme::getDefault()) scheme->drawFrame(&port, area, 1, 0);
    area.inset(2, 2);

    Layout layout;
    if (!layoutOf(shown, layout)) return true;
    // The denominator also sets how finely a beat is divided: 3/4 has 4 cells to the beat and 12
    // to the bar.
    const int32 cellsPerBeat = layout.denominator;
    const int32 cellsPerBar = layout.denominator * layout.numerator;
    const int32 cells = layout.bars * cellsPerBar;
    const float cellWidth = static_cast<float>(width) / static_cast<float>(cells);

    // Rulers.
    UFont font;
    if (UScheme* scheme = UScheme::getDefault()) font = UFont(scheme->getFont(3), cellWidth > 8.0f ? 11 : 9);
    port.setFont(font);
    for (int32 cell = 0; cell < cells; ++cell)
    {
        const int32 x = static_cast<int32>(static_cast<float>(cell) * cellWidth);
        if (cell % cellsPerBar == 0)
        {
            port.setFillColor(kBarLineColor);
            port.fillRect(Rect(x, 0, x + 1, height));
        }
        else if (cell % cellsPerBeat == 0)
        {
            // Bar lines are drawn at any zoom, but beat lines and numbers need cells wider than 3
            // pixels and the finest lines more than 8.
            if (cellWidth <= 3.0f) continue;
            port.setFillColor(kBarLineColor);
            port.fillRect(Rect(x, height / 2, x + 1, height));
        }
        else if (cellWidth > 8.0f)
        {
            port.setFillColor(kCellLineColor);
            port.fillRect(Rect(x, height * 3 / 4, x + 1, height));
        }
        if (cell % cellsPerBeat == 0 && cellWidth > 3.0f)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%d", (cell % cellsPerBar) / cellsPerBeat + 1);
            char16 wide[16] = {};
            for (int32 i = 0; text[i] && i < 15; ++i)
                wide[i] = static_cast<char16>(text[i]);
            port.setPenColor(kTextColor);
            port.drawStringAt(wide, Point(x + 2, area.top + 11));
        }
    }

    const double shownTicks = layout.ticksPerBar * layout.bars;
    const auto pixel = [&](double ticks) { return static_cast<int32>(width * ticks / shownTicks); };
    // Clips to the framed area and keeps a band at least one pixel wide. With 320 pixels for 1920
    // ticks, a point at 480 with half 60 covers pixels 70 to 90.
    const auto band = [&](double at, double half, const UColor& colour) {
        port.setBrush(UBrush(colour));
        const int32 left = std::max(area.left, pixel(at - half));
        const int32 right = std::min(area.right, std::max(pixel(at + half), left + 1));
        port.fillRect(Rect(left, area.top, right, area.bottom));
    };

    std::vector<double> points;
    if (layout.gridLines) gridPoints(shown, shownTicks, points);

    double range = 0.0;
    if (const auto* grid = dynamic_cast<const MGridQuantize*>(shown))
    {
        range = grid->getMagneticRange();
        // The magnetic range is shown in the first bar only, the non-quantize zone below at each
        // point.
        if (range > 0.0)
            for (double at : points)
                if (at < layout.ticksPerBar) band(at, range, UColor(kBandColor));
    }
    const int32 nonQuantize = PMidiSetup::instance()->getQuantizeOptions().nonQuantize;
    // A zone wider than the magnetic range gets its own colour. Without a grid quantize the range
    // is 0, so a positive zone has that colour too.
    const UColor zone = nonQuantize > range ? UColor::fromRgb(0xC61C68) : UColor(kBandColor);
    for (double at : points)
    {
        if (nonQuantize > 0) band(at, nonQuantize, zone);
        // Starts one pixel to the right of the ruler position, so a bar line at pixel 0 stays
        // visible beside the grid line on pixels 1 and 2.
        const int32 x = static_cast<int32>(width * at / shownTicks + 1);
        port.setFillColor(kGridLineColor);
        port.fillRect(Rect(x, height / 2, x + 2, height));
    }
    return true;
}
