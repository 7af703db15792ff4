/*
 * Supplies the program's look for controls, frames, headers and progress bars on top of UScheme.
 * Metrics are set once at construction, while loadResources fetches the header font, sort arrows
 * and selection colour from the skin. The window background is looked up anew at every request
 * through shared static objects, and other colours and brushes come from the base class. Controls
 * are built from skin bitmaps, falling back to the base class where a needed set of scroll bar
 * bitmaps is unusable.
 */
#include "app/scheme/ptesselscheme.h"

#include "gui/controls/ubitmapscrollbar.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/ucheckbox.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/skin/uskincolor.h"
#include "gui/text/ubitmapfont.h"

CM_IMPLEMENT_CLASS(PTesselScheme, UScheme, 0);

namespace
{

// A value's position is the index passed to setMetric, so entries must not be reordered. Too few
// values would compile and leave the remaining metrics at zero.
constexpr int32 kTesselSchemeMetrics[UScheme::kMetricCount] = {8, 36, 82, 20, 80, 2, 12, 14,
                                                               18, 18, 2, 2, 23, 50, 3, 16};
constexpr int32 kTesselSchemeFrame2 = 9;
constexpr int32 kTesselSchemeFrameTop2 = 10;
constexpr int32 kTesselSchemeFrameBottom2 = 11;
constexpr int32 kTesselSchemeLabelColor = 20;
constexpr int32 kTesselSchemeText = 26;
constexpr int32 kTesselSchemeListFore = 29;
// Bitmap drawing modes: the sort arrows and the header glyphs.
constexpr int32 kTesselSchemeArrowMode = 3;
constexpr int32 kTesselSchemeGlyphMode = 4;
constexpr const char* kTesselSchemeHeaderFontName = "bfAZLCD67ltgray";

// The theme colour keeps its last value while "themeColor" is missing.
UColor& tesselSchemeThemeColor()
{
    static UColor color;
    return color;
}

UBrush& tesselSchemeThemeBrush()
{
    static UBrush brush;
    return brush;
}

// Looks the colour up on each call and returns a reference to the one shared object. A reference
// kept by a caller stays valid, but its value can change with a later call.
const UColor& tesselSchemeRefreshThemeColor()
{
    UColor& color = tesselSchemeThemeColor();
    UColor found;
    if (UScheme::current() && UScheme::current()->findColor("themeColor", found)) color = found;
    return color;
}

const USkinColor& tesselSchemeProgressColor()
{
    static USkinColor color("progressBar", UColor::kBlue);
    return color;
}

void tesselSchemeMove(UDrawPort* port, int32 x, int32 y)
{
    port->moveTo(Veltraxon::Point(x, y));
}

void tesselSchemeLine(UDrawPort* port, int32 x, int32 y)
{
    port->lineTo(Veltraxon::Point(x, y));
}

template <class Resource>
void tesselSchemeHold(Resource*& slot, Resource* resource)
{
    if (resource == slot) return;
    if (resource) resource->retain();
    if (slot) slot->releaseRef();
    slot = resource;
}

UBitmapFont* tesselSchemeFont(const char* name)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description ? description->getBitmapFont(name) : nullptr;
}

} // namespace

UBitmapCollection& PTesselScheme::getScrollBarBitmaps()
{
    // Built on first use and kept to exit, so controls can hold its address. Scroll bars and
    // sliders share this one set.
    static USkinBitmapCollection collection("bcScrollbars");
    return collection;
}

UBitmapCollection& PTesselScheme::getTextButtonBitmaps()
{
    static USkinBitmapCollection collection("bcTextButtons");
    return collection;
}

PTesselScheme::PTesselScheme()
{
    for (int32 i = 0; i < kMetricCount; ++i)
        setMetric(i, kTesselSchemeMetrics[i]);
    loadResources();
}

// The font and the two arrows go through tesselSchemeHold because this object's destructor
// releases them; copying the bare pointers would release them once too often.
PTesselScheme::PTesselScheme(const PTesselScheme& other)
    : UScheme(other), ISkinDependent(other), objectSelectColor(other.objectSelectColor)
{
    tesselSchemeHold(headerFont, other.headerFont);
    tesselSchemeHold(sortArrowIncreasing, other.sortArrowIncreasing);
    tesselSchemeHold(sortArrowDecreasing, other.sortArrowDecreasing);
}

PTesselScheme::~PTesselScheme()
{
    // The casts are needed: the template deduces its type from both arguments, and a bare nullptr
    // gives it none.
    tesselSchemeHold(headerFont, static_cast<UBitmapFont*>(nullptr));
    tesselSchemeHold(sortArrowIncreasing, static_cast<UBitmap*>(nullptr));
    tesselSchemeHold(sortArrowDecreasing, static_cast<UBitmap*>(nullptr));
}

void PTesselScheme::loadResources()
{
    UIDescription* description = UGuiDescription::getDescription();
    UColor color;
    // A skin without this colour leaves the previous one in place. The font and the arrows below
    // differ: a failed lookup empties their slots, and the drawing methods then skip them.
    if (description && description->getColor("objectSelectColor", color)) objectSelectColor = color;
    tesselSchemeHold(headerFont, tesselSchemeFont(kTesselSchemeHeaderFontName));
    tesselSchemeHold(sortArrowIncreasing, UGuiDescription::getBitmap("bmSortArrowInc"));
    tesselSchemeHold(sortArrowDecreasing, UGuiDescription::getBitmap("bmSortArrowDec"));
}

const UColor& PTesselScheme::getColor(int32 index) const
{
    // Only the window background bypasses the base class's table, so a changed theme colour shows
    // at the next request without a call to updateColors.
    if (index == kWindowBack) return tesselSchemeRefreshThemeColor();
    return UScheme::getColor(index);
}

const UBrush& PTesselScheme::getBrush(int32 index) const
{
    if (index != kWindowBack) return UScheme::getBrush(index);
    // The shared brush is recoloured on each request, so it matches what getColor returns for the
    // same index.
    UBrush& brush = tesselSchemeThemeBrush();
    brush.setColor(tesselSchemeRefreshThemeColor());
    return brush;
}

UView* PTesselScheme::createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                                    UValue* value) const
{
    // A case that cannot use its bitmaps breaks out of the switch and ends in the base class's
    // control below.
    switch (kind)
    {
    case kTextButton:
    {
        URect moved = rect;
        // The button sits 4 pixels lower than the rectangle asked for, with its size unchanged.
        moved.offset(0, 4);
        UBitmapCollection& bitmaps = getTextButtonBitmaps();
        // An invalid collection is passed as null, so unlike the scroll bar this button is still
        // created.
        return new UBmpTextButton(moved, title, value, bitmaps.isValid() ? &bitmaps : nullptr,
                                  tesselSchemeFont("bfAZLCD67ltgray"), tesselSchemeFont("bfAZLCD67ltgray"),
                                  tesselSchemeFont("bfAZLCD67black50"));
    }
    case kCheckBox:
        return new UBitmapCheckBox(rect, value, title, UGuiDescription::getBitmap("bmCheckBox"));
    case kRadioButton:
        return new UBitmapRadioButton(rect, value, title, UGuiDescription::getBitmap("bmRadioButton"));
    case kScrollBar:
    {
        UBitmapCollection& bitmaps = getScrollBarBitmaps();
        // With fewer than 12 bitmaps the standard scroll bar is made instead.
        if (!bitmaps.isValid() || bitmaps.count() < 12) break;
        return new UBitmapScrollBar(rect, &bitmaps, style | 14, value, false, getMetric(kScrollBarWidth), 4);
    }
    case kSlider:
    {
        UBitmapCollection& bitmaps = getScrollBarBitmaps();
        if (!bitmaps.isValid()) break;
        URect frame = rect;
        // Any of the three lowest style bits makes the slider vertical. Its thickness is then set
        // to the scroll bar's width, whatever the rectangle says, and the length is kept.
        const bool vertical = (style & 7) != 0;
        if (vertical)
            frame.right = frame.left + getMetric(kScrollBarWidth);
        else
            frame.bottom = frame.top + getMetric(kScrollBarWidth);
        const int32 sliderStyle = (style | UBitmapSlider::kTiled) & ~0x200;
        // The slider's images come from the scroll bar set: 16 and 18 when vertical, 17 and 19
        // when horizontal.
        return new UBitmapSlider(frame, sliderStyle, value, bitmaps.at(vertical ? 16 : 17),
                                 bitmaps.at(vertical ? 18 : 19), UPoint(0, 0));
    }
    default:
        break;
    }
    return UScheme::createControl(kind, rect, title, style, value);
}

// Draws two nested rings, each as an upper-left stroke followed by a lower-right one. With corner
// set, the lower right leaves out a square as wide as a scroll bar.
void PTesselScheme::drawCornerFrame(UDrawPort* port, const URect& rect, bool corner)
{
    if (!port) return;
    // Lines are drawn on the pixels themselves, so the last column and row are one less than the
    // rectangle's right and bottom.
    int32 L = rect.left, T = rect.top, R = rect.right - 1, B = rect.bottom - 1;
    const int32 s = getMetric(kScrollBarWidth);
    // The lower-right edge; the outer ring runs one pixel past the top.
    auto lowerRight = [&](int32 endY) {
        // Runs from the lower left to the right edge and then up to endY. For a rectangle of 0, 0,
        // 100, 80 and a width of 16, the corner path goes from (0, 79) to (83, 79), up to (83,
        // 63), across to (99, 63) and on upwards.
        tesselSchemeMove(port, L, B);
        if (corner)
        {
            tesselSchemeLine(port, R - s, B);
            tesselSchemeLine(port, R - s, B - s);
            tesselSchemeLine(port, R, B - s);
        }
        else
            tesselSchemeLine(port, R, B);
        tesselSchemeLine(port, R, endY);
    };
    port->setPen(getPen(kTesselSchemeFrameBottom2));
    tesselSchemeMove(port, L, B - 1);
    tesselSchemeLine(port, L, T);
    tesselSchemeLine(port, R, T);
    port->setPen(getPen(kTesselSchemeFrameTop2));
    lowerRight(T - 1);
    // The lambda captures these four by reference, so moving them inwards here makes its second
    // call draw the inner ring.
    ++L, ++T, --R, --B;
    port->setPen(getPen(kTesselSchemeFrame2));
    tesselSchemeMove(port, L, B - 1);
    tesselSchemeLine(port, L, T);
    tesselSchemeLine(port, R, T);
    port->setPen(getPen(kTesselSchemeFrameBottom2));
    lowerRight(T);
}

void PTesselScheme::drawFrameLines(UDrawPort* port, const URect& rect, bool raised)
{
    // Raised frames keep the base class's look; sunken ones get the double ring without the corner
    // cut.
    if (raised)
        UScheme::drawFrameLines(port, rect, raised);
    else
        drawCornerFrame(port, rect, false);
}

void PTesselScheme::drawSeparator(UDrawPort* port, const URect& rect)
{
    if (!port) return;
    port->setFillColor(UColor::kBlack);
    port->fillRect(URect(rect.left + 6, rect.top, rect.right - 6, rect.bottom));
}

void PTesselScheme::drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text)
{
    // A copy is changed, so the scheme's own data font keeps its colour and mode.
    UFont font(getFont(kDataFont));
    font.setColor(getColor(kDataFieldFore));
    font.setMode(0);
    port->setFont(font);
    drawProgressBar(port, rect, fraction, text, UBrush(static_cast<const UColor&>(tesselSchemeProgressColor())),
                    font);
}

void PTesselScheme::drawHeaderBackground(UDrawPort* port, const URect& rect, int32)
{
    if (!port) return;
    port->setFillColor(UColor::kBlack);
    port->fillRect(rect);
    port->setBrush(UBrush(objectSelectColor));
    // A 2-pixel line in the selection colour: with the bottom at 20 it covers 17 to 19, which
    // leaves the last row and the last column black.
    port->fillRect(URect(rect.left, rect.bottom - 3, rect.right - 1, rect.bottom - 1));
}

void PTesselScheme::drawHeaderTitle(UDrawPort* port, const URect& rect, const char16* text)
{
    // Without the skin's header font no title is drawn; there is no fallback font.
    if (!port || !headerFont || !text) return;
    URect moved = rect;
    moved.offset(0, 1);
    headerFont->drawText(text, *port, moved, UBitmapFont::kLeft | UBitmapFont::kTop, 4, kTesselSchemeGlyphMode);
}

void PTesselScheme::drawSortMarker(UDrawPort* port, const URect& rect, bool descending)
{
    UBitmap* arrow = descending ? sortArrowDecreasing : sortArrowIncreasing;
    if (!port || !arrow) return;
    port->drawBitmap(arrow, Veltraxon::Point(rect.left, rect.top), kTesselSchemeArrowMode);
}

bool PTesselScheme::updateColors()
{
    // The base class goes first, so that the colours it updates are the ones getColor hands out in
    // the loop below.
    UScheme::updateColors();
    static constexpr struct
    {
        int32 font;
        int32 slot; // -1: the standard colour "gray10"
    } kTesselSchemeFontColors[] = {{0, kTesselSchemeText},      {1, kTesselSchemeLabelColor},
                                   {2, -1},                      {3, kTesselSchemeLabelColor},
                                   {4, kDataFieldFore},          {5, kDataFieldFore},
                                   {6, kDataFieldFore},          {7, kTesselSchemeText},
                                   {8, kTesselSchemeText},       {9, kTesselSchemeListFore}};
    // Each font is copied, recoloured and stored again under its index, which keeps its other
    // properties. Font 2 has slot -1 and takes the fixed gray; font 0, for example, takes the
    // colour of slot 26.
    for (const auto& entry : kTesselSchemeFontColors)
    {
        UFont font(getFont(entry.font));
        font.setColor(entry.slot < 0 ? UColor(UColor::kGray10) : getColor(entry.slot));
        setFont(entry.font, font);
    }
    return true;
}

bool PTesselScheme::updateFonts()
{
    // The base class's result is not passed on; the answer is true in every case.
    UScheme::updateFonts();
    return true;
}
