// The scheme's standard elements: the theme's frames, group boxes, buttons
// and tabs, and the elements the scheme draws with its own pens and brushes.
#include "gui/schemes/uscheme.h"

#include "base/object/fseam.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uphysicaldrawdevice.h"
#include "gui/views/uwindow.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/theme/theme.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Empty until setControlMaker is called. The constinit keeps the null a compile-time value, so a
// maker installed from another static initialiser can't be overwritten later by this one.
constinit std::atomic<UScheme::ControlMaker> schemeControlMaker{nullptr};
} // namespace

QUIVRA_SEAM(schemeControlMakerSeam, "UScheme::setControlMaker", "frame_gui");

using Platform::ThemeElement;
using Veltraxon::Point;

namespace
{

void move(UDrawPort* port, int32 x, int32 y)
{
    port->moveTo(Point(x, y));
}

void line(UDrawPort* port, int32 x, int32 y)
{
    port->lineTo(Point(x, y));
}

// Sizes are not checked: a rectangle narrower or lower than twice the amount comes out with its
// edges crossed, so callers pass one that is large enough.
URect inset(const URect& r, int32 by)
{
    return URect(r.left + by, r.top + by, r.right - by, r.bottom - by);
}

// Turns the scheme's element codes into theme elements. The output is written only when the result
// is true. Codes 1, 6, 9 and 10 of drawElement have no entry, because their drawing methods pass
// on another code (0 for 1, 4 for 9, 5 for 10) or name the theme element directly (6).
bool themeElementOf(int32 code, ThemeElement& out)
{
    switch (code)
    {
    case 0:
        out = ThemeElement::ListFrame;
        return true;
    case 7:
        out = ThemeElement::ListFrameInactive;
        return true;
    case 8:
        out = ThemeElement::TextFieldFrame;
        return true;
    // Both group boxes get the same theme look; they differ only in the geometry that drawGroupBox
    // and drawInsetGroupBox work out for a title.
    case 2:
    case 3:
        out = ThemeElement::GroupBox;
        return true;
    case 4:
        out = ThemeElement::BevelButton;
        return true;
    case 5:
        out = ThemeElement::BevelButtonOn;
        return true;
    case 11:
        out = ThemeElement::TabPaneNorth;
        return true;
    case 12:
        out = ThemeElement::TabPaneSouth;
        return true;
    case 13:
        out = ThemeElement::TabFrontNorth;
        return true;
    case 14:
        out = ThemeElement::TabNorth;
        return true;
    case 15:
        out = ThemeElement::TabFrontSouth;
        return true;
    case 16:
        out = ThemeElement::TabSouth;
        return true;
    case 17:
        out = ThemeElement::Separator;
        return true;
    default:
        return false;
    }
}

// Draws straight into the device's graphics context, not through the port's own drawing calls. The
// port's transform and clip therefore have to be applied by hand here. A missing port, device or
// context means nothing is drawn.
void paintThemeElement(UDrawPort* port, const URect& rect, ThemeElement element)
{
    if (!port) return;
    // A copy, since the transform changes the rectangle in place and the caller's must stay in
    // port coordinates.
    Veltraxon::Rect r = rect;
    port->getTransform().transform(r);
    UPhysicalDrawDevice* device = port->getDevice();
    // The order matters: the clip is applied before the context is fetched and drawn into, and a
    // false result from applyClip ends the drawing.
    if (!device || !device->applyClip() || !device->getContext()) return;
    // Width and height are taken from the transformed edges, so they follow whatever the transform
    // did to the rectangle.
    Platform::Theme::current().drawElement(*device->getContext(), element, r.left, r.top, r.right - r.left,
                                           r.bottom - r.top);
}

} // namespace

void UScheme::drawThemeElement(UDrawPort* port, const URect& rect, int32 code)
{
    // Left unset on purpose: it is read only after themeElementOf has returned true. An unknown
    // code draws nothing.
    ThemeElement element;
    if (themeElementOf(code, element)) paintThemeElement(port, rect, element);
}

void UScheme::drawDisclosureTriangle(UDrawPort* port, const URect& box, bool expanded)
{
    paintThemeElement(port, box, expanded ? ThemeElement::DisclosureExpanded : ThemeElement::DisclosureCollapsed);
}

void UScheme::drawHeaderBackground(UDrawPort* port, const URect& rect, int32 state)
{
    // Only state 1 is the pressed look; every other value gives the normal cell.
    paintThemeElement(port, rect, state == 1 ? ThemeElement::HeaderCellPressed : ThemeElement::HeaderCell);
}

// Draws the title clipped to its cell, so a long one can't run into the neighbouring cell, then
// puts the port's clip back.
void UScheme::drawHeaderTitle(UDrawPort* port, const URect& rect, const char16* text)
{
    if (!port || !text || !*text || rect.isEmpty()) return;
    Veltraxon::Rect clip;
    port->getClipRect(clip);
    Veltraxon::Rect cell = rect;
    // The cell is held within the present clip, so setting it below can't open up an area the
    // caller had closed off. The early return comes before the clip is changed and has nothing to
    // restore.
    cell.bound(clip);
    if (cell.isEmpty()) return;
    port->setClipRect(cell);
    // The text is laid out in the full rectangle, not in the clipped cell. A cell that is partly
    // hidden at its left then shows a cut title instead of one that slides along.
    port->drawString(text, rect, UDrawDevice::kAlignLeft, getMetric(0));
    port->setClipRect(clip);
}

void UScheme::drawSortMarker(UDrawPort* port, const URect& rect, bool descending)
{
    paintThemeElement(port, rect, descending ? ThemeElement::SortMarkerDescending : ThemeElement::SortMarkerAscending);
}

void UScheme::drawFrame(UDrawPort* port, const URect& rect, int32 style, int32)
{
    // This 7 is a frame style, not the element code 7 that themeElementOf maps to the inactive
    // list frame. Other styles draw nothing, and the last argument is ignored.
    if (style == 7) paintThemeElement(port, rect, ThemeElement::CheckBox);
}

UView* UScheme::createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                              UValue* value) const
{
    // Loaded once into a local, so the test and the call see the same pointer even if another
    // thread swaps the maker in between. With no maker installed the result is null, which callers
    // must expect.
    const ControlMaker maker = schemeControlMaker.load();
    return maker ? maker(kind, rect, title, style, value) : nullptr;
}

// Returns the maker that was installed before, so a caller can put it back later. Passing null
// removes the present one, and createControl then returns null again.
UScheme::ControlMaker UScheme::setControlMaker(ControlMaker maker)
{
    schemeControlMakerSeam.setInstalled(maker != nullptr);
    return schemeControlMaker.exchange(maker);
}

UView* UScheme::makeControl(int32 kind, const URect& rect, UValue* value, const char16* title) const
{
    // The title and value change places between the two signatures, and the style is fixed at 0.
    return createControl(kind, rect, title, 0, value);
}

// Dispatches an element code to its drawing method. The result is true for every code, even one
// that falls to the default case and draws nothing, so it can't be used to tell whether a code is
// known. The port must not be null for the plain shapes or for a group box with a title, as these
// use it directly.
bool UScheme::drawElement(UDrawPort* port, const URect& rect, int32 element, const char16* text)
{
    switch (element)
    {
    case kElementFrameRect:
        // This shape and the two below set no pen or brush; they use what the caller has left in
        // the port.
        port->drawRect(rect);
        break;
    case kElementRoundRect:
        port->fillRoundRect(rect, 15);
        break;
    case kElementFillRect:
        port->fillRect(rect);
        break;
    case 0:
        drawListFrame(port, rect, false);
        break;
    case 1:
        // The flag is ignored by drawListFrame, so codes 0 and 1 look the same.
        drawListFrame(port, rect, true);
        break;
    case 2:
        drawGroupBox(port, rect, text);
        break;
    case 3:
        drawInsetGroupBox(port, rect, text);
        break;
    case 4:
        drawBevelButton(port, rect, text);
        break;
    case 5:
        drawBevelButtonOn(port, rect, text, false);
        break;
    case 6:
        drawBevelButtonOn(port, rect, text, true);
        break;
    case 7:
        drawInactiveListFrame(port, rect);
        break;
    case 8:
        drawTextFieldFrame(port, rect);
        break;
    case 9:
        drawButtonFace(port, rect);
        break;
    case 10:
        drawButtonFacePressed(port, rect);
        break;
    case 11:
        drawTabPane(port, rect, true);
        break;
    case 12:
        drawTabPane(port, rect, false);
        break;
    case 13:
        drawTab(port, rect, true, false);
        break;
    case 14:
        drawTab(port, rect, false, false);
        break;
    case 15:
        drawBottomTab(port, rect, true, false);
        break;
    case 16:
        drawBottomTab(port, rect, false, false);
        break;
    case 17:
        drawSeparator(port, rect);
        break;
    default:
        break;
    }
    return true;
}

// Theme elements.

void UScheme::drawListFrame(UDrawPort* port, const URect& rect, bool)
{
    // The theme gets a rectangle 2 smaller on each side: (0, 0, 100, 20) is passed on as (2, 2,
    // 98, 18). The other two field frames do the same, so the three line up when given equal
    // rectangles.
    drawThemeElement(port, inset(rect, 2), 0);
}

void UScheme::drawInactiveListFrame(UDrawPort* port, const URect& rect)
{
    drawThemeElement(port, inset(rect, 2), 7);
}

void UScheme::drawTextFieldFrame(UDrawPort* port, const URect& rect)
{
    drawThemeElement(port, inset(rect, 2), 8);
}

void UScheme::drawBevelButton(UDrawPort* port, const URect& rect, const char16*)
{
    // The title is not drawn here; a caller that wants one draws it over the button.
    drawThemeElement(port, rect, 4);
}

// The lit look names its theme element directly because themeElementOf has no code for it. The
// title is ignored, as in drawBevelButton.
void UScheme::drawBevelButtonOn(UDrawPort* port, const URect& rect, const char16*, bool lit)
{
    // A lit on/off switch (element 6) has the theme's lit look; the pressed
    // look alone was hard to tell from the switch's off look.
    if (lit)
        paintThemeElement(port, rect, ThemeElement::BevelButtonLit);
    else
        drawThemeElement(port, rect, 5);
}

void UScheme::drawButtonFace(UDrawPort* port, const URect& rect)
{
    // Shares the look of the bevel button, and the pressed face below shares that of the button
    // that is on, so a change to codes 4 or 5 shows in both.
    drawThemeElement(port, rect, 4);
}

void UScheme::drawButtonFacePressed(UDrawPort* port, const URect& rect)
{
    drawThemeElement(port, rect, 5);
}

void UScheme::drawTabPane(UDrawPort* port, const URect& rect, bool north)
{
    drawThemeElement(port, rect, north ? 11 : 12);
}

void UScheme::drawTab(UDrawPort* port, const URect& rect, bool front, bool)
{
    drawThemeElement(port, rect, front ? 13 : 14);
}

void UScheme::drawBottomTab(UDrawPort* port, const URect& rect, bool front, bool)
{
    drawThemeElement(port, rect, front ? 15 : 16);
}

void UScheme::drawSeparator(UDrawPort* port, const URect& rect)
{
    drawThemeElement(port, rect, 17);
}

// Group boxes with a title plate. The plate stands at the box's own top (a
// box lower in the port keeps its title), and the box's top edge runs
// through the plate's middle.

namespace
{

// Draws the plate and its title over a box that is already painted. The caller must have set the
// label font, since the text is drawn with the port's font and the plate was measured with it. The
// clip is put back and the shadow removed at the end, but the brush stays changed.
void paintPlate(UScheme& scheme, UDrawPort* port, const URect& plate, const char16* text)
{
    const int32 margin = scheme.getMetric(UScheme::kMargin);
    UShadow shadow(UPoint(2, 2), UColor(UColor::kBlack), 1.5f, 0.333f);
    // The port is given the address of a local, so the shadow has to be taken off again before
    // this method returns.
    port->setShadow(&shadow);

    UColor color;
    UView* view = port->getView();
    UWindow* window = view ? view->getWindow() : nullptr;
    uint32_t rgb = 0;
    // The theme's colour is used only if the window has this attribute bit and the theme supplies
    // the colour; rgb is read only then. A port without a view or window takes the other branch.
    if (window && (window->getAttributes() & 0x40000) &&
        Platform::Theme::current().getBrushColor(Platform::Theme::kBrushMovableModalBackground, rgb))
        color = UColor::fromRgb(rgb);
    else
    {
        // The view's own background comes first and the scheme's window colour is the fallback.
        // Either is lightened so the plate stands out; the theme's colour above is used unchanged.
        UBrush* background = view ? view->getBackgroundBrush() : nullptr;
        color = background ? background->getColor() : scheme.getColor(UScheme::kWindowBack);
        color.scaleLightness(1.5f);
    }
    UBrush brush(color);
    // Slightly see-through, so a trace of the box's top edge shows behind the title.
    brush.alpha = 0.9f;
    port->setBrush(brush);
    // The shadow is rendered through a layer the size of the clip: narrowed
    // to the plate and its shadow, a box costs its own size, not the window's.
    Veltraxon::Rect clip;
    port->getClipRect(clip);
    // The room is larger at the right and bottom because the shadow is offset that way by 2. A
    // plate of (10, 10, 60, 26) gives (6, 6, 68, 34), which is then held within the old clip.
    Veltraxon::Rect near(plate.left - 4, plate.top - 4, plate.right + 8, plate.bottom + 8);
    near.bound(clip);
    port->setClipRect(near);
    port->fillRect(plate);
    // Taken off before the text, which would otherwise cast a shadow too.
    port->setShadow(nullptr);
    port->setClipRect(clip);
    port->drawString(text, plate, 0, margin / 2);
}

} // namespace

// Measures the title first, because the plate's height decides where the box starts, then draws
// the box and last the plate over its edge. A null text gives a plain box in the full rectangle;
// an empty one still gets a small plate.
void UScheme::drawGroupBox(UDrawPort* port, const URect& rect, const char16* text)
{
    URect r = rect;
    URect plate;
    if (text)
    {
        const int32 m = getMetric(kMargin);
        port->setFont(getFont(kLabelFont));
        Veltraxon::Rect size;
        port->getStringRect(text, size);
        // With a margin of 8 and a text of 40 by 12 in a box at (0, 0), the plate is (8, 0, 56,
        // 16) and the box's top moves down to 8, the plate's middle. The plate is one margin wider
        // than the text, which paintPlate uses for its inset of half a margin.
        plate = URect(r.left + m, r.top, r.left + 2 * m + size.getWidth(), r.top + size.getHeight() + 4);
        r.top += plate.getHeight() / 2;
    }
    drawThemeElement(port, r, 2);
    if (text) paintPlate(*this, port, plate, text);
}

// Works as drawGroupBox does, with a tighter plate and a slightly shifted box. Without a title the
// two draw the same thing.
void UScheme::drawInsetGroupBox(UDrawPort* port, const URect& rect, const char16* text)
{
    URect r = rect;
    URect plate;
    if (text)
    {
        const int32 m = getMetric(kMargin);
        port->setFont(getFont(kLabelFont));
        Veltraxon::Rect size;
        port->getStringRect(text, size);
        // No extra 4 in height here. With a margin of 8 and a text of 40 by 12 at (0, 0), the
        // plate is (8, 0, 56, 12) and the box starts at (1, 7).
        plate = URect(r.left + m, r.top, r.left + 2 * m + size.getWidth(), r.top + size.getHeight());
        r.top += plate.getHeight() / 2 + 1;
        r.left += 1;
    }
    drawThemeElement(port, r, 3);
    if (text) paintPlate(*this, port, plate, text);
}

// Two-colour edges.

void UScheme::drawButtonFrame(UDrawPort* port, const URect& rect, bool pressed)
{
    // The lower and right edges are drawn at the rectangle's right and bottom coordinates
    // themselves, one further out than in drawFrameLines. Callers have to leave room for that.
    const int32 L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    port->setPen(getPen(pressed ? kButtonBottom : kButtonTop2));
    move(port, L, B - 1);
    line(port, L, T);
    line(port, pressed ? R : R - 1, T);
    // Pressing swaps the two pens, which turns the light around and makes the button look sunken.
    port->setPen(getPen(pressed ? kButtonTop2 : kButtonBottom));
    move(port, L, B);
    line(port, R, B);
    line(port, R, T);
}

void UScheme::drawFrameLines(UDrawPort* port, const URect& rect, bool raised)
{
    // Right and bottom are pulled in by 1 so the lines stay inside: a rectangle of (0, 0, 10, 10)
    // is framed on coordinates 0 to 9.
    const int32 L = rect.left, T = rect.top, R = rect.right - 1, B = rect.bottom - 1;
    port->setPen(getPen(raised ? kFrameTop : kFrameBottom));
    move(port, L, B);
    line(port, L, T);
    line(port, R - 1, T);
    port->setPen(getPen(raised ? kFrameBottom : kFrameTop));
    // Starts one to the right so that the lower left corner keeps the first pen's colour.
    move(port, L + 1, B);
    line(port, R, B);
    line(port, R, T);
}

void UScheme::drawRaisedFrame(UDrawPort* port, const URect& rect, int32)
{
    drawFrameLines(port, rect, true);
}

void UScheme::drawDataField(UDrawPort* port, const URect& rect, bool sidesOnly)
{
    const int32 L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // The fill comes first because the edges lie inside the same rectangle and would be painted
    // over.
    port->setBrush(getBrush(kWindowBack));
    port->fillRect(rect);
    // With sidesOnly the top and bottom edges are left out and only the left and right ones are
    // drawn.
    if (!sidesOnly)
    {
        port->setPen(getPen(kDataFieldBottom));
        move(port, L, B - 2);
        line(port, L, T);
        line(port, R, T);
        port->setPen(getPen(kDataFieldTop));
        move(port, L, B - 1);
        line(port, R - 1, B - 1);
        line(port, R - 1, T + 1);
    }
    else
    {
        port->setPen(getPen(kDataFieldBottom));
        move(port, L, T);
        line(port, L, B - 1);
        port->setPen(getPen(kDataFieldTop));
        move(port, R - 1, B - 2);
        line(port, R - 1, T + 1);
    }
}

void UScheme::drawLabel(UDrawPort* port, const URect& rect, const char16* text)
{
    port->drawString(text, rect, UDrawDevice::kAlignLeft, 5);
}

// Progress bars. The split lies at the fraction of the rectangle's width
// from its left, the fraction capped at 1, so a bar never leaves its
// rectangle.

void UScheme::drawProgressBar(UDrawPort* port, const URect& rect, float fraction, const char16* text,
                              const UBrush& bar, const UFont& font)
{
    // A negative fraction stands for no bar at all: the area is cleared to the window's colour and
    // the text is left out too.
    if (fraction < 0)
    {
        port->setBrush(getBrush(kWindowBack));
        port->fillRect(rect);
        return;
    }
    // From left 10 to right 110, a fraction of 0.25 splits at 35 and one of 1.7 at 110. The
    // product is cut down to a whole number, so the bar reaches the right edge only at 1. Both
    // fills meet at x without overlapping.
    const int32 x = rect.left + int32(std::min(fraction, 1.0f) * float(rect.right - rect.left));
    port->setBrush(getBrush(kDataFieldBack));
    port->fillRect(URect(x, rect.top, rect.right, rect.bottom));
    port->setBrush(bar);
    port->fillRect(URect(rect.left, rect.top, x, rect.bottom));
    if (text)
    {
        port->setFont(font);
        port->drawString(text, rect, 0, 0);
    }
}

void UScheme::drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text)
{
    // A local copy, so the colour and mode set below don't change the scheme's own data font.
    UFont font(getFont(kDataFont));
    font.setColor(getColor(kDataFieldFore));
    font.setMode(0);
    port->setFont(font);
    drawProgressBar(port, rect, fraction, text, UBrush(UColor(UColor::kBlue)), font);
}

// Glyphs.

void UScheme::drawTriangle(UDrawPort* port, const URect& rect, bool pointsDown)
{
    const int32 x = rect.left + 1, y = rect.top + 1;
    if (!pointsDown)
    {
        port->setPen(getPen(kFrameBottom));
        move(port, x, y + 6), line(port, x + 4, y - 1);
        move(port, x, y + 5), line(port, x + 3, y);
        port->setPen(getPen(kFrameTop));
        move(port, x + 7, y + 6), line(port, x + 4, y);
        move(port, x + 8, y + 7), line(port, x + 5, y + 1);
        move(port, x, y + 6), line(port, x + 7, y + 6);
    }
    else
    {
        port->setPen(getPen(kFrameBottom));
        move(port, x, y), line(port, x + 4, y + 7);
        move(port, x, y + 1), line(port, x + 3, y + 6);
        port->setPen(getPen(kFrameTop));
        move(port, x + 7, y), line(port, x + 4, y + 6);
        move(port, x + 8, y - 1), line(port, x + 5, y + 5);
        // The flat side is at the top here and takes the same pen as the left slope; in the upward
        // triangle it is at the bottom and takes the right slope's pen.
        port->setPen(getPen(kFrameBottom));
        move(port, x, y), line(port, x + 7, y);
    }
}

void UScheme::drawCheckMark(UDrawPort* port, const URect& rect, const UColor& color)
{
    drawSmallCheckMark(port, rect, color);
}

void UScheme::drawSmallCheckMark(UDrawPort* port, const URect& rect, const UColor& color)
{
    port->setPen(UPen(color));
    // Centres a mark 7 wide. In (0, 0, 14, 20) x0 is 3 and y0 is 6, so the first stroke runs (3,
    // 8), (5, 10), (10, 5).
    const int32 x0 = rect.left + (rect.right - rect.left - 7) / 2;
    const int32 y0 = rect.top + (rect.bottom - rect.top - 7) / 2;
    // Three copies, each one lower than the last, give the mark its thickness with a thin pen.
    for (int32 i = 0; i < 3; ++i)
    {
        move(port, x0, y0 + 2 + i);
        line(port, x0 + 2, y0 + 4 + i);
        line(port, x0 + 7, y0 - 1 + i);
    }
}

// Fits the cross into the largest centred square, so the arms stay at 45 degrees in a rectangle of
// any shape.
void UScheme::drawCross(UDrawPort* port, const URect& rect, const UColor& color)
{
    UPen pen(color);
    pen.setWidth(2);
    pen.antialias = true;
    port->setPen(pen);
    URect r = rect;
    const int32 w = rect.getWidth(), h = rect.getHeight();
    if (w > h)
    {
        r.left = rect.left + (w - h) / 2;
        r.right = r.left + h;
    }
    else if (h > w)
    {
        r.top = rect.top + (h - w) / 2;
        r.bottom = r.top + w;
    }
    // Rounds the side down to an even number so both arms cross on a whole coordinate. A rectangle
    // of (0, 0, 20, 11) becomes the square (4, 0, 15, 11), then (4, 0, 14, 10), with the crossing
    // at (9, 5).
    r.right = r.left + (r.getWidth() / 2) * 2;
    r.bottom = r.top + (r.getHeight() / 2) * 2;
    move(port, r.left, r.top);
    line(port, r.right, r.bottom);
    move(port, r.right, r.top);
    line(port, r.left, r.bottom);
}

void UScheme::drawCheckBox(UDrawPort* port, const URect& rect, bool checked, const UColor& mark, int32 size)
{
    // Centres a box of the given size. With size 13 in (0, 0, 20, 20) the box is (3, 3, 16, 16),
    // and the cross runs from (6, 6) to (12, 12) after the inset and the rounding in drawCross.
    const int32 dx = (rect.right - rect.left - size) / 2, dy = (rect.bottom - rect.top - size) / 2;
    URect s(rect.left + dx, rect.top + dy, rect.left + dx + size, rect.top + dy + size);
    port->setPenColor(UColor::kGray90);
    port->setBrush(getBrush(kListBack));
    port->fillRect(s);
    port->drawRect(s);
    if (checked) drawCross(port, inset(s, 3), mark);
}

void UScheme::drawCheckBoxFrame(UDrawPort& port, const URect& rect)
{
    // Same colours as drawCheckBox, but the rectangle is used as it is, with no centring and no
    // mark.
    port.setPenColor(UColor::kGray90);
    port.setBrush(getBrush(kListBack));
    port.fillRect(rect);
    port.drawRect(rect);
}

void UScheme::drawCheckMark(UDrawPort& port, const URect& rect)
{
    drawCheckMark(&port, rect, getColor(kDataFieldFore));
}

// Menu items.

namespace
{

// An item with a submenu shows no key text even if it has one. Measuring and drawing both ask
// here, so width is reserved exactly when the text is drawn.
bool hasKeyText(const UMenuItemLook& item)
{
    return !item.hasSubMenu && item.keyText && item.keyText[0];
}

} // namespace

// Gives the size drawMenuItem needs, so its numbers must change together with the offsets there. A
// title of 60 by 12 without icon or key text gives 78 by 16; a key text 20 wide makes it 108.
void UScheme::measureMenuItem(const UMenuItemLook& item, UPoint& size)
{
    if (item.isSeparator())
    {
        size = UPoint(1, 5);
        return;
    }
    UFont font(getFont(kLabelFont));
    Veltraxon::Rect r;
    font.getStringRect(item.title ? item.title : u"", r);
    int32 w = r.getWidth(), h = r.getHeight();
    if (hasKeyText(item)) w += font.getStringWidth(item.keyText) + 10;
    // Matches the inset of 2 on each side in drawMenuItem.
    w += 4;
    h += 4;
    if (!item.icon)
        w += 14;
    else
    {
        w += item.icon->getWidth() + 4;
        // A tall icon can raise the item, but a low one never makes it lower than its title needs.
        h = std::max(h, item.icon->getHeight() + 4);
    }
    size = UPoint(w, h);
}

void UScheme::drawMenuItem(const UMenuItemLook& item, UDrawPort* port, const URect& rect, int32 flags)
{
    // A disabled item is never highlighted. It isn't greyed by that flag either; the grey text has
    // a flag of its own.
    const bool selected = (flags & kItemSelected) && !(flags & kItemDisabled);
    port->setBrush(getBrush(selected ? kSelect : kMenuBack));
    port->fillRect(rect);
    if (item.isSeparator())
    {
        port->setPenColor(UColor::kGray50);
        const int32 y = rect.top + (rect.bottom - rect.top) / 2;
        move(port, rect.left, y);
        line(port, rect.right, y);
        return;
    }
    URect tr = inset(rect, 2);
    UFont font(getFont(kLabelFont));
    // White wins over grey, as grey text would be hard to read on the highlight.
    if (selected)
        font.setColor(UColor(UColor::kWhite));
    else if (flags & kItemGrey)
        font.setColor(UColor(UColor::kGray50));
    if (flags & kItemBold) font.setStyle(UFont::kBold);
    port->setFont(font);
    if (!item.icon)
    {
        // The column of the check mark.
        if (flags & kItemChecked)
            drawCheckMark(port, URect(rect.left, rect.top + 2, rect.left + 14, rect.bottom + 2),
                          font.getColor());
        // Moved whether or not the item is checked, so the titles of both kinds line up. The 14 is
        // the one measureMenuItem adds.
        tr.left += 14;
    }
    else
    {
        const int32 iw = item.icon->getWidth();
        if (selected)
        {
            // Behind the icon of a selected item the menu's own background comes back, with an
            // edge around it. For an icon 16 wide the patch covers 20 columns and the right edge
            // lies on the last, L + 19. It has to be painted before the bitmap, which lies on top.
            const int32 L = rect.left, T = rect.top, pr = L + iw + 3, pb = rect.bottom - 1;
            port->setBrush(getBrush(kMenuBack));
            port->fillRect(URect(L, T, L + iw + 4, rect.bottom + 1));
            port->setPen(getPen(kFrameTop));
            move(port, L, pb), line(port, L, T), line(port, pr - 1, T);
            port->setPen(getPen(kFrameBottom));
            move(port, L + 1, pb), line(port, pr, pb), line(port, pr, T + 1);
        }
        port->drawBitmap(item.icon, Point(tr.left, tr.top), 4);
        // Icons narrower than 15 share one text column; wider ones push the title along. A width
        // of 10 moves it by 16, one of 20 by 22.
        tr.left += iw < 15 ? 16 : iw + 2;
    }
    port->drawString(item.title, tr, UDrawDevice::kAlignLeft, 0);
    // Uses the same rectangle as the title, aligned right; the two stay apart only through the 10
    // that measureMenuItem adds between them.
    if (hasKeyText(item)) port->drawString(item.keyText, tr, UDrawDevice::kAlignRight, 0);
}
