/*
 * Paints a flat switch from two derived states, lit and shown, and the rollover and no-draw style
 * bits. Drawing goes from back to front: background, frame, icon, title, focus mark. A rollover
 * button paints no background of its own while idle, which is why redraws go through the window.
 */
#include "gui/controls/utransparentbutton.h"

#include "base/values/uvalue.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

CM_IMPLEMENT_CLASS(UTransparentButton, USwitchBase, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kColorTitle = 20;
constexpr int32 kColorDisabledTitle = 21;
constexpr int32 kTitleFont = 2;

} // namespace

UTransparentButton::UTransparentButton(const Rect& frame, UBitmap* bitmap, int32 style)
    : USwitchBase(frame, bitmap, style)
{
}

UTransparentButton::UTransparentButton(const Rect& frame, const char16* text, int32 style)
    : USwitchBase(frame, nullptr, style)
{
    setTitle(text);
}

UTransparentButton::UTransparentButton(const Rect& frame, UValue* value, UBitmap* bitmap, int32 style,
                                       const char16* text)
    : USwitchBase(frame, value, bitmap, style)
{
    if (text) setTitle(text);
}

bool UTransparentButton::isLit()
{
    UValue* v = getValue();
    // With a range of 0 to 1, a value of 1 is lit; a value of 0 is lit only while the press state
    // is 1.
    return v->getValue() > v->getMin() || getPressState() == 1;
}

bool UTransparentButton::isShown()
{
    // A press state above zero is enough by itself. In multiple mode a lit button that is neither
    // held nor hovered is not shown, so as a rollover it gets the frame but no fill.
    return getPressState() > 0 || (isLit() && getMode() != kMultiple);
}

bool UTransparentButton::draw(const Rect&)
{
    const bool rollover = (style & kRollover) != 0, noDraw = (style & kNoDraw) != 0;
    const bool lit = isLit(), shown = isShown(), titled = !title.isEmpty();
    // No-draw without rollover paints nothing at all; with rollover it stays blank until the
    // button is shown or lit.
    if (noDraw && !rollover) return true;
    if (noDraw && rollover && !shown && !lit) return true;

    UScheme& scheme = *UScheme::getDefault();
    UDrawPort port(this);
    const Rect local(0, 0, getWidth(), getHeight());
    if (!noDraw || titled)
    {
        if (!rollover)
        {
            port.setBrush(scheme.getBrush(0));
            port.fillRect(local);
        }
        else if (shown)
        {
            UColor color;
            if (!scheme.findColor("rolloverButton", color)) color = UColor(5);
            port.setBrush(UBrush(color));
            port.fillRect(local);
        }
    }
    if (!rollover || shown || lit)
        scheme.drawButtonFrame(&port, URect(0, 0, getWidth() - 1, getHeight() - 1), lit);

    const bool enabled = getValue()->isEnabled();
    int32 textStart = 0;
    if (bitmap)
    {
        Rect b(0, 0, bitmap->getWidth(), bitmap->getHeight());
        if (titled)
        {
            b.centerVertically(local);
            b.offset(kIconInset, 0);
            // The title starts after the icon plus one more inset: a 16 pixel icon sits at 3 to
            // 19, so the text begins at 22. It is taken before the lit shift below, so the title
            // does not move with the icon.
            textStart = b.right + kIconInset;
        }
        else
            b.center(local);
        if (lit && (!rollover || noDraw)) b.offset(1, 1);
        port.drawBitmap(bitmap, Point(b.left, b.top), enabled ? UBitmap::kKeyWhite : UBitmap::kDisabledTint);
    }
    if (titled)
    {
        UFont font(scheme.getFont(kTitleFont));
        font.setMode(0);
        font.setColor(scheme.getColor(enabled ? kColorTitle : kColorDisabledTitle));
        port.setFont(font);
        port.drawString(title.text16(), Rect(textStart, 0, getWidth() - textStart, getHeight()),
                        bitmap ? 1 : 0, 0);
    }
    if (isFocusView()) drawFocus(true);
    return true;
}

bool UTransparentButton::redrawRect(const Rect& r)
{
    // A hidden button invalidates nothing and reports false. Otherwise the area is marked, and the
    // window is updated at once unless drawing is deferred.
    if (!isVisible()) return false;
    invalidRect(r);
    if (!isDeferredDrawing())
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}
