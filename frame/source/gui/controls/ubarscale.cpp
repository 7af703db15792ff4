/*
 * Splits the view into rectangles according to a level between 0 and 1 and passes each one to the
 * creator's procedure, which does the painting. Both levels come from virtual methods, so a
 * subclass can replace their source without touching draw. The second value is followed as a
 * dependent: the constructors register, update reacts to its messages and the destructor
 * unregisters. A change ends in redrawRect, which either marks the area for later or gets it drawn
 * at once.
 */
#include "gui/controls/ubarscale.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"

#include <cmath>

CM_IMPLEMENT_CLASS(UBarScale, UControl, 0);

using Veltraxon::Rect;

namespace
{

int32 truncated(float f)
{
    // NaN and infinity become 0 because casting them to an integer is undefined.
    if (!std::isfinite(f)) return 0;
    return static_cast<int32>(std::trunc(f));
}

} // namespace

UBarScale::UBarScale(const Rect& frame, int32 newStyle, DrawProc proc, UValue* value, UValue* maximum)
    : UControl(frame, nullptr, value), maximumValue(maximum), style(newStyle), drawProc(proc)
{
    if (maximumValue) maximumValue->addDependent(this);
}

UBarScale::UBarScale() = default;

UBarScale::UBarScale(const UBarScale& other)
    : UControl(other), maximumValue(other.maximumValue), style(other.style), drawProc(other.drawProc)
{
    // The copy follows the same maximum and needs its own registration, since its destructor
    // removes one for itself.
    if (maximumValue) maximumValue->addDependent(this);
}

UBarScale::~UBarScale()
{
    if (maximumValue) maximumValue->removeDependent(this);
    maximumValue = nullptr;
}

float UBarScale::getLevel()
{
    UValue* v = getValue();
    return v ? v->getNormalized() : 0.0f;
}

float UBarScale::getMaximumLevel()
{
    return maximumValue ? maximumValue->getNormalized() : 0.0f;
}

void UBarScale::paint(UDrawPort& port, int32 part, const Rect& r)
{
    // A default-constructed scale has no procedure and so paints nothing.
    if (drawProc) drawProc(part, this, port, URect(r));
}

bool UBarScale::draw(const Rect&)
{
    UDrawPort port(this);
    const int32 W = getWidth(), H = getHeight();
    const float w = static_cast<float>(W), h = static_cast<float>(H);
    const bool vertical = (style & kVertical) != 0;
    float level = getLevel();
    if (style & kCentred)
    {
        UValue* v = getValue();
        // Kind 4 exactly: the reversed kind, not any kind with that bit.
        if (v && v->getKind() == 4) level = 1.0f - level;
        // The lit part grows from the middle by the distance of the level from 0.5. With a height
        // of 100 and a level of 0.75, mid is 50 and d is 0.25, so lit covers rows 25 to 50 and the
        // rest is 0 to 25 and 50 to 100.
        const float d = level - 0.5f;
        Rect lit, first, second;
        if (vertical)
        {
            const int32 mid = truncated(0.5f * h);
            lit = Rect(0, mid, W, mid);
            if (d >= 0)
                lit.top = truncated(static_cast<float>(mid) - d * h);
            else
                lit.bottom = truncated(static_cast<float>(mid) - d * h);
            first = Rect(0, 0, W, lit.top);
            second = Rect(0, lit.bottom, W, H);
        }
        else
        {
            const int32 mid = truncated(0.5f * w);
            lit = Rect(mid, 0, mid, H);
            // Here a positive d grows to the right: width 100 and level 0.25 give d = -0.25 and a
            // lit part from 25 to 50.
            if (d >= 0)
                lit.right = truncated(static_cast<float>(mid) + d * w);
            else
                lit.left = truncated(static_cast<float>(mid) + d * w);
            first = Rect(0, 0, lit.left, H);
            second = Rect(lit.right, 0, W, H);
        }
        // At exactly 0.5 lit is empty and only the two rests are painted. This branch returns
        // without a marker for the maximum.
        if (!lit.isEmpty()) paint(port, kPartLit, lit);
        if (!first.isEmpty()) paint(port, kPartRest, first);
        if (!second.isEmpty()) paint(port, kPartRest, second);
        return true;
    }
    // A vertical bar fills from the bottom, hence the subtraction: height 200 and level 0.25 light
    // rows 150 to 200. The rest is then taken from the edge of lit, so the two meet without gap or
    // overlap.
    const Rect lit = vertical ? Rect(0, truncated(h - h * level), W, H) : Rect(0, 0, truncated(w * level), H);
    if (!lit.isEmpty()) paint(port, kPartLit, lit);
    const Rect rest = vertical ? Rect(0, 0, W, lit.top) : Rect(lit.right, 0, W, H);
    if (!rest.isEmpty()) paint(port, kPartRest, rest);
    if (maximumValue)
    {
        // Painted last so that it lies over both parts. With a height of 200 and m = 0.5 the
        // marker takes rows 100 to 102; on a horizontal bar of width 200 it takes columns 98 to
        // 100.
        const float m = getMaximumLevel();
        if (m > 0)
        {
            if (vertical)
            {
                const int32 top = truncated(h - h * m);
                paint(port, kPartLit, Rect(0, top, W, top + kMarkerThickness));
            }
            else
            {
                const int32 right = truncated(w * m);
                paint(port, kPartLit, Rect(right - kMarkerThickness, 0, right, H));
            }
        }
    }
    return true;
}

bool UBarScale::drawBackground(const Rect&)
{
    UDrawPort port(this);
    const URect& f = getFrameRect();
    paint(port, kPartBackground, Rect(0, 0, f.getWidth(), f.getHeight()));
    return true;
}

bool UBarScale::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    // On a shown window the area goes through the window, which draws and
    // presents it at once; a bar left in its buffer would not show.
    if (UWindow* window = isAttached() ? getWindow() : nullptr)
    {
        invalidRect(r);
        window->updateNow(false);
        return true;
    }
    return draw(r);
}

void UBarScale::update(CmObject* subject, int32 message)
{
    // The base runs first for every message, because the control's own value reports through this
    // method too.
    UControl::update(subject, message);
    if (!subject || subject != maximumValue) return;
    if (message == UValue::kChanged)
        redrawRect(Rect(0, 0, getWidth(), getHeight()));
    else if (message == UValue::kDestroyed)
    {
        // The pointer must be cleared here, or the destructor and the next draw would use a value
        // that is gone.
        maximumValue->removeDependent(this);
        maximumValue = nullptr;
    }
}

bool UBarScale::notify(FMessage& message)
{
    // Answered before the control base sees it, as the base would step the value.
    if (message.isMessage("Wheel")) return true;
    return UControl::notify(message);
}
