/*
 * Shows a length or range of ticks as a filled bar with a ruler and lets the mouse set it. Mode
 * and signature give a span, which becomes the maximum of the end value and the optional start
 * value; drawing turns normalized values into pixels, and dragging turns pixels back into
 * normalized values. A new mode comes either from setRange or from the menu's own value, whose
 * changes arrive in update. Both paths end in takeSpan, so the maxima and the picture change
 * together.
 */
#include "midi/views/pbarrange.h"

#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kBarRangeTicksPerQuarter = 480;
// The order matches modes 0 to 3, since the index of a text is the mode the menu sets.
constexpr const char16* kBarRangeModeKeys[] = {u"1/4 Bar", u"Bar", u"2 Bars", u"4 Bars"};

// The four menu texts, translated once for the program.
const char16* const* barRangeModeTexts()
{
    static const char16* texts[5] = {};
    // A failed translation falls back to its key, so the first entry is non-null after one pass
    // and the texts keep the language of that first call. The fifth entry stays null.
    if (!texts[0])
    {
        UTranslator* translator = UTranslator::global();
        for (int32 i = 0; i < 4; ++i)
        {
            const char16* text = translator ? translator->translate(kBarRangeModeKeys[i]) : nullptr;
            texts[i] = text ? text : kBarRangeModeKeys[i];
        }
    }
    return texts;
}

UScheme* barRangeScheme()
{
    return UScheme::current() ? UScheme::current() : UScheme::getDefault();
}

// A position in the bar: the normalized value over the width, in single
// precision, truncated to a whole pixel.
int32 barRangeOffset(float normalized, int32 width)
{
    return static_cast<int32>(normalized * static_cast<float>(width));
}

void barRangeSetMaximum(UValue* value, int32 span)
{
    if (value) value->setMax(span);
}

} // namespace

PBarRange::PBarRange(const URect& frame, int32 styleFlags, UValue* endValue, int32 mode, UValue* startValue)
    : UControl(frame, nullptr, endValue), styleFlags(styleFlags), mode(mode), startValue(startValue)
{
    setUp();
}

// The menu value is left null for addModeMenu to create, while the label width is taken over so
// the texts need no measuring again.
PBarRange::PBarRange(const PBarRange& other)
    : UControl(other), rangeColor(other.rangeColor), backgroundColor(other.backgroundColor),
      styleFlags(other.styleFlags), mode(other.mode), labelWidth(other.labelWidth), startValue(other.startValue),
      numerator(other.numerator), denominator(other.denominator)
{
    URect size;
    updateSizeRect(size);
    if (styleFlags & kModeMenu) addModeMenu();
}

PBarRange::~PBarRange()
{
    if (modeValue)
    {
        // The value can outlive the control if something else holds it, so its link back here is
        // cut before the reference goes.
        modeValue->setFormatter(nullptr, 0, false);
        modeValue->releaseRef();
    }
}

int32 PBarRange::spanOf(int32 mode, int32 numerator, int32 denominator)
{
    switch (mode)
    {
    case kQuarterBar:
        return kBarRangeTicksPerQuarter;
    case kBar:
        return 4 * kBarRangeTicksPerQuarter;
    case kTwoBars:
        return 8 * kBarRangeTicksPerQuarter;
    case kFourBars:
        return 16 * kBarRangeTicksPerQuarter;
    case kSignatureBar:
        // Multiplying first keeps the division exact for common signatures: 6/8 gives 6 * 1920 / 8
        // = 1440 ticks, 4/4 gives 1920. A denominator of 0 or less gives 0.
        return denominator > 0 ? numerator * 4 * kBarRangeTicksPerQuarter / denominator : 0;
    default:
        return 0;
    }
}

void PBarRange::setUp()
{
    backgroundColor = UColor(UColor::kGray20);
    rangeColor = UColor(UColor::kBlue);
    setMin(0);
    setMax(getSpan());
    barRangeSetMaximum(startValue, getSpan());
    URect size;
    updateSizeRect(size);
    if (!(styleFlags & kModeMenu)) return;
    const char16* const* texts = barRangeModeTexts();
    UFont font = barRangeScheme()->getFont(UScheme::kSmallLabelFont);
    // The widest text plus 6 pixels decides, but the width starts at 40 and so cannot fall below
    // it.
    for (int32 i = 0; i < 4; ++i)
        labelWidth = std::max(labelWidth, font.getStringWidth(texts[i]) + 6);
    addModeMenu();
}

void PBarRange::addModeMenu()
{
    if (modeValue)
    {
        modeValue->setFormatter(nullptr, 0, false);
        modeValue->releaseRef();
    }
    modeValue = new UStringListValue(barRangeModeTexts());
    modeValue->setValue(mode);
    modeValue->setFormatter(this, kMenuTag, false);
    const int32 width = getWidth();
    addView(new UOptionMenu(URect(width - labelWidth, 0, width, getHeight()), modeValue, 0));
}

void PBarRange::takeSpan()
{
    const int32 span = getSpan();
    barRangeSetMaximum(getValue(), span);
    barRangeSetMaximum(startValue, span);
    redrawRect(getBarArea());
}

void PBarRange::setRange(int32 newMode, int32 newNumerator, int32 newDenominator)
{
    // A new signature counts as well as a new mode: mode 4 spans its bar.
    if (newMode == mode && newNumerator == numerator && newDenominator == denominator) return;
    // The members are set before the menu value, so a change it reports finds an equal mode in
    // update and takeSpan runs once, from here.
    mode = newMode;
    numerator = newNumerator;
    denominator = newDenominator;
    if (modeValue && mode >= 0 && mode < 4 && modeValue->getValue() != mode) modeValue->setValue(mode);
    takeSpan();
}

void PBarRange::setBackgroundColor(int32 standardColour)
{
    backgroundColor = UColor(static_cast<int>(standardColour));
}

void PBarRange::setRangeColor(int32 standardColour)
{
    rangeColor = UColor(static_cast<int>(standardColour));
}

URect PBarRange::getBarArea() const
{
    URect area(0, 0, getWidth(), getHeight());
    if (styleFlags & kModeMenu) area.right = std::max(area.left, area.right - labelWidth);
    return area;
}

void PBarRange::update(CmObject* sender, int32 message)
{
    if (modeValue && sender == static_cast<CmObject*>(modeValue))
    {
        if (message == UValue::kChanged && modeValue->getValue() != mode)
        {
            mode = modeValue->getValue();
            takeSpan();
        }
        // Messages of the menu value end here and do not reach the base class.
        return;
    }
    UControl::update(sender, message);
}

bool PBarRange::redrawRect(const Rect&)
{
    if (!isVisible()) return true;
    const URect area = getBarArea();
    {
        // The port goes out of scope with this block, before the area is presented.
        UDrawPort port(this);
        drawBar(port, area, getValue(), startValue, numerator, denominator, rangeColor, backgroundColor);
    }
    presentDrawnArea(area);
    return true;
}

URect& PBarRange::updateSizeRect(URect& out)
{
    const URect& f = getFrameRect();
    const int32 inset = (styleFlags & kFramed) ? 2 : 0;
    contentRect = URect(inset, inset, f.getWidth() - inset, f.getHeight() - inset);
    out = contentRect;
    return out;
}

bool PBarRange::drawBackground(const Rect&)
{
    if (!(styleFlags & kFramed)) return true;
    UDrawPort port(this);
    barRangeScheme()->drawElement(&port, URect(-2, -2, getWidth() + 2, getHeight() + 2), 8, nullptr);
    return true;
}

bool PBarRange::draw(const Rect& update)
{
    UControl::draw(update);
    UDrawPort port(this);
    drawBar(port, getBarArea(), getValue(), startValue, numerator, denominator, rangeColor, backgroundColor);
    return true;
}

void PBarRange::drawRange(const URect& rect, UDrawPort& port, UValue* endValue, UValue* startValue,
                          int32 numerator, int32 denominator)
{
    const int32 bar = spanOf(kSignatureBar, numerator, denominator);
    // This changes the caller's values, not just the picture.
    barRangeSetMaximum(endValue, bar);
    barRangeSetMaximum(startValue, bar);
    drawBar(port, rect, endValue, startValue, numerator, denominator, UColor(UColor::kBlue),
            UColor(UColor::kGray20));
}

void PBarRange::drawBar(UDrawPort& port, const URect& area, UValue* endValue, UValue* startValue,
                        int32 numerator, int32 denominator, const UColor& range, const UColor& background)
{
    const int32 L = area.left;
    const int32 w = area.getWidth();
    if (w <= 0 || area.getHeight() <= 0) return;
    const bool enabled = endValue && endValue->isEnabled();
    const int32 e = L + (endValue ? barRangeOffset(endValue->getNormalized(), w) : 0);
    port.setBrush(UBrush(background));
    // Without a start value the fill begins at the left edge, so background is needed right of the
    // end alone; with one, the part before the start shows it too.
    port.fillRect(startValue ? Rect(area) : Rect(e, area.top, area.right, area.bottom));
    const int32 s = L + (startValue ? barRangeOffset(startValue->getNormalized(), w) : 0);
    port.setBrush(UBrush(enabled ? range : UColor(UColor::kGray50)));
    if (e > s) port.fillRect(Rect(s, area.top, e, area.bottom));
    const UColor outline(enabled ? UColor::kBlack : UColor::kGray70);
    port.setPen(UPen(outline));
    port.drawRect(area);

    // The ruler has numerator times denominator steps, halved until at most 24 remain. Halving d
    // alongside keeps the major lines on the beats: 6/8 goes from 48 and 8 to 24 and 4, which
    // still marks six groups.
    int32 n = numerator * denominator;
    int32 d = denominator;
    while (n > 24)
    {
        n /= 2;
        d /= 2;
    }
    if (n <= 1) return;
    const float step = static_cast<float>(w) / static_cast<float>(n);
    for (int32 i = 1; i < n; ++i)
    {
        // Each position is computed from i rather than summed, so truncation does not build up:
        // with width 100 and 16 steps, i = 4 gives 25.
        const int32 x = L + static_cast<int32>(static_cast<float>(i) * step);
        const bool major = d > 0 && i % d == 0;
        port.setBrush(UBrush(!enabled ? outline : major ? UColor(UColor::kBlack) : UColor(UColor::kGray70)));
        port.fillRect(Rect(x, area.top + 1, x + 1, area.bottom - 1));
    }
}

bool PBarRange::onMouseDown(const Point& where)
{
    UValue* endValue = getValue();
    if (!endValue || !endValue->isEnabled()) return true;
    const URect area = getBarArea();
    if (where.x >= area.right) return UControl::onMouseDown(where);
    ControlTracking::Hold hold(this);
    const int32 w = std::max(1, area.getWidth());
    auto normalizedAt = [&](int32 x) { return static_cast<float>(std::clamp(x - area.left, 0, w)) / w; };
    const int32 first = std::clamp(where.x - area.left, 0, w);
    // Both values jump to the click, so a new range starts out empty with the click as its anchor.
    if (startValue) startValue->setNormalized(normalizedAt(where.x));
    endValue->setNormalized(normalizedAt(where.x));
    redrawRect(area);
    while (ControlTracking::mouseStillDown())
    {
        ControlTracking::idleStep();
        const int32 x = std::clamp(ControlTracking::mouseIn(this).x - area.left, 0, w);
        // Left of the anchor the start moves, elsewhere the end: pressed at 50 of 200, a drag to
        // 100 gives an end of 0.5 and one to 20 a start of 0.1. Without a start value the end
        // follows the mouse both ways.
        if (x >= first || !startValue)
        {
            endValue->setNormalized(static_cast<float>(x) / w);
        }
        else
        {
            startValue->setNormalized(static_cast<float>(x) / w);
            // The bar's picture follows the start too.
            endValue->changed(UValue::kChanged);
        }
        redrawRect(area);
    }
    return true;
}
