#include "gui/controls/ujoypad.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CM_IMPLEMENT_CLASS(UJoyPad, UControl, 0);
CM_IMPLEMENT_CLASS(UBitmapJoyPad, UJoyPad, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

FInitializer registerJoyPad([] { UJoyPad::registerCreator(); }, "UJoyPad");

// A position from a float product; one that is no number gives none.
int32 joypadTruncated(float f)
{
    if (!std::isfinite(f)) return 0;
    return static_cast<int32>(std::trunc(f));
}

// Whether a press on the handle becomes a drag: false when the button is
// released first, or when the pointer rests until the release; true once the
// pointer has moved and the drag delay has passed since the press.
bool pressBecomesDrag(UView* view, const Point& press)
{
    const int64 pressed = UController::getSystemTime();
    bool moved = false;
    while (ControlTracking::mouseStillDown())
    {
        const Point now = ControlTracking::mouseIn(view);
        if (!(now == press)) moved = true;
        if (moved && UController::getSystemTime() - pressed >= UJoyPad::kDragDelay) return true;
        ControlTracking::idleStep();
    }
    return false;
}

} // namespace

// ------------------------------------------------------------ construction

UJoyPad::UJoyPad(const Rect& frame, UValue* x, UValue* y, int32 newStyle)
    : UControl(frame, nullptr, nullptr), style(newStyle)
{
    if (x)
    {
        xValue = x;
        follow(x);
        lastX = positionX();
    }
    if (y)
    {
        yValue = y;
        follow(y);
        lastY = positionY();
    }
    valuesEnabled = (!x || x->isEnabled()) && (!y || y->isEnabled());
    resetLayout();
}

UJoyPad::UJoyPad() = default;

UJoyPad::UJoyPad(const UJoyPad& other)
    : UControl(other), style(other.style), handleSize(other.handleSize), homeX(other.homeX),
      homeY(other.homeY), lastX(other.lastX), lastY(other.lastY), xValue(other.xValue), yValue(other.yValue),
      valuesEnabled(other.valuesEnabled)
{
    if (xValue) follow(xValue);
    if (yValue) follow(yValue);
}

UJoyPad::~UJoyPad()
{
    forget(xValue);
    forget(yValue);
}

void UJoyPad::follow(UValue* value)
{
    value->addDependent(this);
}

void UJoyPad::forget(UValue*& value)
{
    if (!value) return;
    UValue* old = value;
    value = nullptr;
    // The pad may follow the same value on both axes.
    if (old != xValue && old != yValue) old->removeDependent(this);
}

void UJoyPad::resetLayout()
{
    handleSize = 16;
    URect r;
    updateSizeRect(r);
    setWantsFocus(true);
}

URect& UJoyPad::updateSizeRect(URect& out)
{
    const int32 b = (style & kBorder) ? 2 : 0;
    const URect& f = getFrameRect();
    contentRect = URect(b, b, f.getWidth() - b, f.getHeight() - b);
    out = contentRect;
    return out;
}

// ------------------------------------------------------------- geometry

bool UJoyPad::isXReversed() const
{
    return xValue && (xValue->getKind() & UValue::kReversed) && !(style & kNotUseXReversed);
}

bool UJoyPad::isYReversed() const
{
    return yValue && (yValue->getKind() & UValue::kReversed) && !(style & kNotUseYReversed);
}

float UJoyPad::positionX() const
{
    if (!xValue) return 0;
    const float n = xValue->getNormalized();
    return isXReversed() ? 1.0f - n : n;
}

float UJoyPad::positionY() const
{
    if (!yValue) return 0;
    const float n = yValue->getNormalized();
    return isYReversed() ? 1.0f - n : n;
}

bool UJoyPad::bothDisabled() const
{
    return xValue && yValue && !xValue->isEnabled() && !yValue->isEnabled();
}

bool UJoyPad::bothEnabled() const
{
    return xValue && yValue && xValue->isEnabled() && yValue->isEnabled();
}

void UJoyPad::getHandleRect(Rect& out, float x, float y)
{
    const int32 s = handleSize;
    // Inside the size rectangle, so a bordered pad keeps the handle off its
    // frame.
    const int32 left = contentRect.left + joypadTruncated(static_cast<float>(padWidth() - s) * x);
    const int32 top = contentRect.top + joypadTruncated(static_cast<float>(padHeight() - s) * y);
    out = Rect(left, top, left + s + 1, top + s + 1);
}

// ----------------------------------------------------------------- values

void UJoyPad::update(CmObject* subject, int32 message)
{
    UControl::update(subject, message);
    if (!subject || (subject != xValue && subject != yValue)) return;
    if (message == UValue::kDestroyed)
    {
        if (subject == xValue) forget(xValue);
        if (subject == yValue) forget(yValue);
        return;
    }
    const URect& f = getFrameRect();
    redrawRect(Rect(0, 0, f.getWidth(), f.getHeight()));
}

bool UJoyPad::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UControl::notify(message);
    const int32 modifiers = UController::instance().getModifiers();
    int64 axis = message.getInt("Axis");
    if (axis == 0) axis = (modifiers & UController::kCommand) ? 2 : 1;
    if (axis != 2) axis = 1;
    const double step =
        double(message.getInt("Distance")) * ((modifiers & UController::kShift) ? 0.002 : 0.01);
    UValue* v = axis == 2 ? yValue : xValue;
    if (!v || !v->isEnabled()) return true;
    const double n = v->getNormalized();
    const double next = std::clamp(axis == 2 ? n - step : n + step, 0.0, 1.0);
    v->beginEdit();
    v->setNormalized(static_cast<float>(next));
    v->update();
    v->endEdit();
    return true;
}

// -------------------------------------------------------------- drawing

bool UJoyPad::drawBackground(const Rect&)
{
    if (!(style & kBorder)) return true;
    UDrawPort port(this);
    const URect& f = getFrameRect();
    const URect all(0, 0, f.getWidth(), f.getHeight());
    if (UBrush* brush = getBackgroundBrush()) port.setBrush(*brush);
    port.fillRect(all);
    UScheme::getDefault()->drawElement(&port, all, 8, nullptr);
    return true;
}

bool UJoyPad::draw(const Rect& update)
{
    UDrawPort port(this);
    drawPadBackground(port, update, false);
    if (xValue && yValue)
    {
        const float x = positionX(), y = positionY();
        Rect handle;
        getHandleRect(handle, x, y);
        drawHandle(port, handle, false);
        lastX = x;
        lastY = y;
        valuesEnabled = bothEnabled();
    }
    return true;
}

void UJoyPad::drawPadBackground(UDrawPort& port, const Rect& r, bool force)
{
    if ((style & kTransparent) && !force) return;
    if (UBrush* brush = getBackgroundBrush()) port.setBrush(*brush);
    port.fillRect(r);
}

void UJoyPad::drawHandle(UDrawPort& port, const Rect& handle, bool)
{
    UScheme* scheme = UScheme::getDefault();
    port.setBrush(scheme->getBrush(0));
    Rect inner = handle;
    inner.inset(1);
    port.fillRect(inner);
    scheme->drawElement(&port, URect(inner), 4, nullptr);
}

bool UJoyPad::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    if (style & kTransparent)
    {
        invalidRect(r);
        if (UWindow* window = getWindow()) window->updateNow(false);
        return true;
    }
    const float x = positionX(), y = positionY();
    Rect now, old;
    getHandleRect(now, x, y);
    getHandleRect(old, lastX, lastY);
    if (now == old && bothEnabled() == valuesEnabled) return true;
    if (!(now == old))
    {
        // On a shown window the two rectangles go through the window, which
        // draws and presents them at once, also inside the drag's loop.
        if (UWindow* window = isAttached() ? getWindow() : nullptr)
        {
            invalidRect(old);
            invalidRect(now);
            window->updateNow(false);
            return true;
        }
        UDrawPort port(this);
        drawPadBackground(port, old, true);
        drawHandle(port, now, true);
        lastX = x;
        lastY = y;
    }
    return true;
}

// ---------------------------------------------------------------- input

bool UJoyPad::onMouseDown(const Point& where)
{
    if (bothDisabled()) return true;
    UController& controller = UController::instance();
    if (controller.getModifiers() & UController::kCommand)
    {
        auto home = [](UValue* v, float n)
        {
            if (!v || !v->isEnabled() || v->getNormalized() == n) return;
            v->beginEdit();
            v->setNormalizedValue(n, true);
            v->endEdit();
        };
        home(xValue, homeX);
        home(yValue, homeY);
        return true;
    }
    // The loops run the idle processing, which may close the window and
    // release the pad and its values.
    ControlTracking::Hold holdPad(this);
    ControlTracking::Hold holdX(xValue);
    ControlTracking::Hold holdY(yValue);
    Point grab(handleSize / 2, handleSize / 2);
    Rect handle;
    getHandleRect(handle, positionX(), positionY());
    if (handle.pointInside(where))
    {
        if (!pressBecomesDrag(this, where)) return true;
        grab = Point(where.x - handle.left, where.y - handle.top);
    }
    drag(where, grab);
    return true;
}

void UJoyPad::drag(const Point& press, Point grab)
{
    UController& controller = UController::instance();
    UValue* x = xValue;
    UValue* y = yValue;
    const int32 s = handleSize;
    const int32 xMin = x ? x->getMin() : 0, xMax = x ? x->getMax() : 0;
    const int32 yMin = y ? y->getMin() : 0, yMax = y ? y->getMax() : 0;
    // A pad no larger than its handle has no travel: the values stay.
    const int32 xTravel = padWidth() - s, yTravel = padHeight() - s;
    const float kx = xTravel > 0 ? static_cast<float>(xMax - xMin) / static_cast<float>(xTravel) : 0.0f;
    const float ky = yTravel > 0 ? static_cast<float>(yMax - yMin) / static_cast<float>(yTravel) : 0.0f;
    const bool xReversed = isXReversed(), yReversed = isYReversed();
    const int32 x0 = x ? x->getValue() : 0, y0 = y ? y->getValue() : 0;
    Point anchor = press;
    float bx = static_cast<float>(x0), by = static_cast<float>(y0);
    float sentX = bx, sentY = by;
    const bool editX = x && x->isEnabled(), editY = y && y->isEnabled();
    if (editX) x->beginEdit();
    if (editY) y->beginEdit();

    Point p = press;
    int32 modifiers = controller.getModifiers();
    for (;;)
    {
        float nx, ny;
        if (modifiers == UController::kShift)
        {
            nx = bx + kx * static_cast<float>(p.x - anchor.x) * (xReversed ? -0.1f : 0.1f);
            ny = by + ky * static_cast<float>(p.y - anchor.y) * (yReversed ? -0.1f : 0.1f);
        }
        else
        {
            const float dx = static_cast<float>(p.x - grab.x - contentRect.left) * kx;
            const float dy = static_cast<float>(p.y - grab.y - contentRect.top) * ky;
            nx = xReversed ? static_cast<float>(xMax) - dx : dx + static_cast<float>(xMin);
            ny = yReversed ? static_cast<float>(yMax) - dy : dy + static_cast<float>(yMin);
            anchor = p;
            bx = nx;
            by = ny;
        }
        nx = std::clamp(nx, static_cast<float>(std::min(xMin, xMax)),
                        static_cast<float>(std::max(xMin, xMax)));
        ny = std::clamp(ny, static_cast<float>(std::min(yMin, yMax)),
                        static_cast<float>(std::max(yMin, yMax)));
        if (modifiers == UController::kOption) ny = static_cast<float>(y0);
        if (modifiers == (UController::kShift | UController::kOption)) nx = static_cast<float>(x0);
        if (nx != sentX)
        {
            if (x && x->isEnabled()) x->setValueAndUpdate(joypadTruncated(nx));
            sentX = nx;
        }
        if (ny != sentY)
        {
            if (y && y->isEnabled()) y->setValueAndUpdate(joypadTruncated(ny));
            sentY = ny;
        }
        ControlTracking::idleStep();
        if (!ControlTracking::mouseStillDown()) break;
        p = ControlTracking::mouseIn(this);
        modifiers = controller.getModifiers();
    }
    if (x && x->isEnabled()) x->endEdit();
    if (y && y->isEnabled()) y->endEdit();
}

// ------------------------------------------------------------- creation

void UJoyPad::registerCreator()
{
    UIWizard::replaceControlClass("UJoyPad", &UJoyPad::createFromDescription);
}

int32 UJoyPad::styleFromText(const char8* text)
{
    int32 bits = 0;
    if (!text) return bits;
    if (std::strstr(text, "border")) bits |= kBorder;
    if (std::strstr(text, "transparent")) bits |= kTransparent;
    if (std::strstr(text, "notUseXReversed")) bits |= kNotUseXReversed;
    if (std::strstr(text, "notUseYReversed")) bits |= kNotUseYReversed;
    return bits;
}

UView* UJoyPad::createFromDescription(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    auto valueNamed = [&](const char* key) -> UValue*
    {
        const char8* name = node->getAttribute(key);
        return name && controller ? controller->getValue(name) : nullptr;
    };
    UValue* x = valueNamed("xvalue");
    UValue* y = valueNamed("yvalue");
    const int32 bits = styleFromText(node->getAttribute("style"));
    UBitmap* background = UBitmap::getBitmap(node->getAttribute("background"));
    UBitmap* handle = UBitmap::getBitmap(node->getAttribute("handle"));
    UPoint offset(0, 0);
    if (const char8* text = node->getAttribute("offset"))
    {
        int ox = 0, oy = 0;
        if (std::sscanf(text, "%d,%d", &ox, &oy) == 2) offset = UPoint(ox, oy);
    }
    if (!background && !handle) return new UJoyPad(node->getRect(), x, y, bits);
    return new UBitmapJoyPad(node->getRect(), x, y, handle, background, offset, bits);
}

// ------------------------------------------------------------ bitmap pad

UBitmapJoyPad::UBitmapJoyPad(const Rect& frame, UValue* x, UValue* y, UBitmap* handle, UBitmap* background,
                             const UPoint& offset, int32 newStyle)
    : UJoyPad(frame, x, y, newStyle), backgroundBitmap(background), handleBitmap(handle),
      backgroundOffset(offset)
{
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (handleBitmap)
    {
        handleBitmap->addRef();
        handleSize = std::max(handleBitmap->getWidth(), handleBitmap->getHeight());
    }
}

UBitmapJoyPad::UBitmapJoyPad() = default;

UBitmapJoyPad::UBitmapJoyPad(const UBitmapJoyPad& other)
    : UJoyPad(other), backgroundBitmap(other.backgroundBitmap), handleBitmap(other.handleBitmap),
      backgroundOffset(other.backgroundOffset)
{
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (handleBitmap) handleBitmap->addRef();
}

UBitmapJoyPad::~UBitmapJoyPad()
{
    if (backgroundBitmap) backgroundBitmap->releaseRef();
    if (handleBitmap) handleBitmap->releaseRef();
}

void UBitmapJoyPad::drawPadBackground(UDrawPort& port, const Rect& r, bool force)
{
    if (!backgroundBitmap)
    {
        UJoyPad::drawPadBackground(port, r, force);
        return;
    }
    if ((style & kTransparent) && !force) return;
    Rect src = r;
    src.offset(backgroundOffset.x, backgroundOffset.y);
    port.drawBitmapRect(backgroundBitmap, src, r, UBitmap::kPlain);
}

void UBitmapJoyPad::drawHandle(UDrawPort& port, const Rect& handle, bool)
{
    if (!handleBitmap) return;
    port.drawBitmap(handleBitmap, Point(handle.left, handle.top), bothDisabled() ? UBitmap::kDisabled : 256);
}
