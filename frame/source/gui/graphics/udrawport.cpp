/*
 * Binds a view to a physical device and forwards drawing to it, mapping positions through one
 * translation and scale. The view constructors pick the device and the translation, then begin()
 * saves the device's state and clip and works out the base clip that setClipRect() stays within.
 * prepare() and unprepare() shift the same transform and recompute the base clip from the clip
 * saved at the start. The destructor copies an adopted offscreen to its target, puts clip and
 * state back and gives up the device. A port without a device draws nothing.
 */
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/windows/udesktop.h"

#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/views/uwindow.h"

namespace
{

// The device's window, if it has one.
UWindow* windowOf(UPhysicalDrawDevice* device)
{
    return device && device->getView() ? device->getView()->getWindow() : nullptr;
}

// A drawn text for the program's draw record, with its window's title.
void noteDrawnText(UView* view, const char16* text)
{
    // isOn() is asked before the line is put together, so a run without a record spends no time
    // converting strings.
    if (!text || !*text || !UDrawRecord::isOn()) return;
    UWindow* window = view ? view->getWindow() : nullptr;
    UDrawRecord::note("text\t" + (window ? utf8Of(window->getTitle()) : std::string()) + "\t" +
                      utf8Of(Veltraxon::String(text)));
}

} // namespace

// Takes over the reference in found: it is kept until the destructor releases it, or released here
// when the class test fails. Null passes through and leaves the port without a device.
void UDrawPort::takeDevice(UDrawDevice* found)
{
    // Views hand out physical devices only; anything else is not ours to use.
    if (found && !found->isA("UPhysicalDrawDevice"))
    {
        found->releaseRef();
        found = nullptr;
    }
    device = static_cast<UPhysicalDrawDevice*>(found);
}

UDrawPort::UDrawPort(UView* forView) : view(forView)
{
    if (!view) return;
    Veltraxon::Point origin;
    takeDevice(view->getDrawDevice(origin));
    // begin() uses the device unchecked, so it must not be reached without one.
    if (!device) return;
    UWindow* deviceWindow = windowOf(device);
    // On an offscreen the view's origin within its window is used, in place of the origin that
    // getDrawDevice() filled in.
    if (device->isTypeOf("UOffscreen"))
    {
        Veltraxon::Point windowOrigin;
        view->getWindowOrigin(windowOrigin);
        transform.translate(UPoint(windowOrigin));
    }
    else if (deviceWindow && deviceWindow != view->getWindow() &&
             deviceWindow->isTypeOf("UTransparentWindow"))
    {
        // Here positions count from the origin of the overlaid view's parent. With the view at
        // (50, 40) and that parent at (20, 10), the port shifts by (30, 30).
        Veltraxon::Point windowOrigin, overlaid;
        view->getWindowOrigin(windowOrigin);
        UView* attachedTo = deviceWindow->getOverlaidView();
        if (attachedTo && attachedTo->getParent()) attachedTo->getParent()->getWindowOrigin(overlaid);
        transform.translate(UPoint(windowOrigin.x - overlaid.x, windowOrigin.y - overlaid.y));
    }
    else
        transform.translate(UPoint(origin));
    begin();
}

// The destructor reads area again to copy the offscreen, so it must outlive the port. Adoption
// needs an offscreen, an area and isUsable() together; otherwise adoptedOffscreen stays false and
// nothing is copied at the end.
UDrawPort::UDrawPort(UView* forView, UOffscreen* offscreen, const Veltraxon::Rect* offscreenArea, int16 mode)
    : view(forView), area(offscreenArea), copyMode(mode)
{
    Veltraxon::Point windowOrigin;
    if (view) view->getWindowOrigin(windowOrigin);
    transform.translate(UPoint(windowOrigin));
    if (offscreen && area && offscreen->isUsable())
    {
        adoptedOffscreen = true;
        device = offscreen;
    }
    else
    {
        URect offscreenArea;
        if (offscreen)
        {
            // Read before the release, which may destroy the offscreen.
            offscreenArea = offscreen->getArea();
            offscreen->releaseRef();
        }
        Veltraxon::Point unused;
        takeDevice(view ? view->getDrawDevice(unused) : nullptr);
        // Must come before begin(), which takes the device's current clip as the outer limit of
        // the base clip.
        if (device && offscreen) device->setClipRect(offscreenArea);
    }
    if (device) begin();
}

// Does without begin(), as there is no view to ask for its visible part. The clip is the work
// area's size moved to the origin: (0, 25, 800, 600) becomes (0, 0, 800, 575). saveState() pairs
// with the restoreState() in the destructor.
UDrawPort::UDrawPort(UDesktop*) : view(nullptr)
{
    const URect workArea = UDesktop::getWorkArea();
    clip = URect(0, 0, workArea.getWidth(), workArea.getHeight());
    savedDeviceClip = clip;
    device = new UScreen(static_cast<UView*>(nullptr));
    device->saveState();
    device->setClipRect(toDevice(clip));
}

// Runs once device and transform are set. The base clip is the overlap of the view's visible part
// and the device's clip, both in port coordinates. With an offset of (30, 20), a device clip of
// (0, 0, 100, 80) becomes (-30, -20, 70, 60); a visible part of (0, 0, 200, 50) then gives (0, 0,
// 70, 50), set on the device as (30, 20, 100, 70). A port opened inside another reads the clip the
// outer one set and so stays within it.
void UDrawPort::begin()
{
    device->saveState();
    device->getClipRect(savedDeviceClip);
    URect visible;
    view->getVisibleRect(visible);
    Veltraxon::Rect deviceClip = savedDeviceClip;
    deviceClip.offset(-transform.offsetX, -transform.offsetY);
    Veltraxon::Rect base = visible;
    // Without an overlap the clip becomes a rectangle of no size, so nothing shows.
    if (!base.bound(deviceClip)) base = Veltraxon::Rect(base.left, base.top, base.left, base.top);
    clip = base;
    device->setClipRect(toDevice(clip));
}

// The device is released last, because an adopted offscreen is the source of the copy and the
// state calls still need it.
UDrawPort::~UDrawPort()
{
    if (!device) return;
    device->setClipRect(savedDeviceClip);
    if (UGraphicsStateCache* cache = device->getStateCache()) cache->reset();
    if (adoptedOffscreen)
    {
        // The copy goes to the device of the parent view, or to a new screen when the view is
        // itself a window without a parent. With no target the copy is skipped.
        UPhysicalDrawDevice* target = nullptr;
        Veltraxon::Point unused;
        if (view && view->getParent())
        {
            UDrawDevice* found = view->getParent()->getDrawDevice(unused);
            target = found && found->isA("UPhysicalDrawDevice") ? static_cast<UPhysicalDrawDevice*>(found)
                                                                : nullptr;
        }
        else if (view && view->isA("UWindow"))
            target = new UScreen(static_cast<UWindow*>(view), nullptr);
        if (target)
        {
            URect targetClip;
            target->getClipRect(targetClip);
            Veltraxon::Rect r = toDevice(clip);
            // The cast holds because adoptedOffscreen is set only where device was assigned from
            // an offscreen.
            auto* offscreen = static_cast<UOffscreen*>(device);
            if (!area)
            {
                target->setClipRect(r);
                target->applyClip();
                offscreen->copyTo(target, nullptr, copyMode);
            }
            else
            {
                // area is in port coordinates and passes through the same transform as the drawing
                // did.
                Veltraxon::Rect converted = toDevice(*area);
                offscreen->copyTo(target, &converted, copyMode);
            }
            target->setClipRect(targetClip);
            target->releaseRef();
        }
    }
    device->restoreState();
    device->releaseRef();
    device = nullptr;
}

Veltraxon::Point UDrawPort::toDevice(const Veltraxon::Point& p) const
{
    Veltraxon::Point out = p;
    transform.transform(out);
    return out;
}

Veltraxon::Rect UDrawPort::toDevice(const Veltraxon::Rect& r) const
{
    Veltraxon::Rect out = r;
    transform.transform(out);
    return out;
}

void UDrawPort::lineTo(const Veltraxon::Point& p)
{
    if (device) device->lineTo(toDevice(p));
}

void UDrawPort::moveTo(const Veltraxon::Point& p)
{
    if (device) device->moveTo(toDevice(p));
}

void UDrawPort::moveBy(const Veltraxon::Point& delta)
{
    if (!device) return;
    // A delta is a distance, so it is scaled but not translated: at scale 2, (3, 4) becomes (6,
    // 8).
    Veltraxon::Point d(transform.scaleX == 1 ? delta.x : delta.x * transform.scaleX,
                       transform.scaleY == 1 ? delta.y : delta.y * transform.scaleY);
    device->moveBy(d);
}

// count is the number of values, not of points or segments. With an offset of (10, 20), the four
// values 0, 0, 5, 5 become 10, 20, 15, 25. A caller that passes the same array again must refill
// it first, or the offset is added twice.
void UDrawPort::drawLines(int32* coords, int32 count)
{
    if (!device || !coords) return;
    for (int32 i = 0; i + 1 < count; i += 2)
    {
        Veltraxon::Point p = toDevice(Veltraxon::Point(coords[i], coords[i + 1]));
        coords[i] = p.x;
        coords[i + 1] = p.y;
    }
    device->drawLines(coords, count);
}

void UDrawPort::eraseRect(const Veltraxon::Rect& r)
{
    if (!device) return;
    UWindow* window = view ? view->getWindow() : nullptr;
    // Without a window the brush already set on the device is used.
    if (window) device->setBrush(*window->getBackgroundBrush());
    fillRect(r);
}

void UDrawPort::drawRect(const Veltraxon::Rect& r)
{
    if (device) device->drawRect(toDevice(r));
}

void UDrawPort::fillRect(const Veltraxon::Rect& r)
{
    if (device) device->fillRect(toDevice(r));
}

void UDrawPort::fillRoundRect(const Veltraxon::Rect& r, int32 radius)
{
    if (device) device->fillRoundRect(toDevice(r), radius);
}

void UDrawPort::invertRect(const Veltraxon::Rect& r)
{
    if (device) device->invertRect(toDevice(r));
}

void UDrawPort::drawOval(const Veltraxon::Rect& r)
{
    if (device) device->drawOval(toDevice(r));
}

void UDrawPort::fillOval(const Veltraxon::Rect& r)
{
    if (device) device->fillOval(toDevice(r));
}

namespace
{

// Works on a copy, so the caller's polygon keeps its port coordinates and can be drawn again.
// getCount() is used as a number of values, two to a point.
UPolygon converted(const UPolygon& polygon, const UTransform2D& transform)
{
    UPolygon copy(polygon);
    int32* points = copy.getPoints();
    for (int32 i = 0; i + 1 < copy.getCount(); i += 2)
    {
        Veltraxon::Point p(points[i], points[i + 1]);
        transform.transform(p);
        points[i] = p.x;
        points[i + 1] = p.y;
    }
    return copy;
}

} // namespace

void UDrawPort::drawPolygon(const UPolygon& polygon)
{
    if (device) device->drawPolygon(converted(polygon, transform));
}

void UDrawPort::fillPolygon(const UPolygon& polygon)
{
    if (device) device->fillPolygon(converted(polygon, transform));
}

void UDrawPort::drawPolyline(const UPolygon& polygon)
{
    if (device) device->drawPolyline(converted(polygon, transform));
}

void UDrawPort::setPen(const UPen& pen)
{
    if (device) device->setPen(pen);
}

void UDrawPort::setPenColor(int32 colorIndex)
{
    // Replaces the whole pen with one made from the colour alone, so other settings of the earlier
    // pen do not carry over.
    if (device) device->setPen(UPen(colorIndex));
}

UPen& UDrawPort::getPen()
{
    return device ? device->getPen() : nullPen;
}

void UDrawPort::setBrush(const UBrush& brush)
{
    if (device) device->setBrush(brush);
}

void UDrawPort::setFillColor(int32 colorIndex)
{
    if (device) device->setBrush(UBrush(colorIndex));
}

UBrush& UDrawPort::getBrush()
{
    return device ? device->getBrush() : nullBrush;
}

// The scale is read at the time of the call: size 12 at a vertical scale of 2 reaches the device
// as 24, and a later scale() does not resize it.
void UDrawPort::setFont(const UFont& font)
{
    if (!device) return;
    UFont copy(font);
    if (transform.scaleY != 1) copy.setSize(copy.getSize() * transform.scaleY);
    device->setFont(copy);
}

UFont& UDrawPort::getFont()
{
    return device ? device->getFont() : nullFont;
}

void UDrawPort::drawString(const char16* text, const Veltraxon::Rect& r, int32 alignFlags, int32 inset)
{
    noteDrawnText(view, text);
    if (device) device->drawString(text, toDevice(r), alignFlags, inset);
}

void UDrawPort::drawStringAt(const char16* text, const Veltraxon::Point& baseline)
{
    noteDrawnText(view, text);
    if (device) device->drawStringAt(text, toDevice(baseline));
}

void UDrawPort::drawChar(char16 c, const Veltraxon::Point& baseline)
{
    if (device) device->drawChar(c, toDevice(baseline));
}

int32 UDrawPort::getStringWidth(const char16* text)
{
    return device ? device->getStringWidth(text) : 0;
}

// Without a device, out is left as the caller passed it.
void UDrawPort::getStringRect(const char16* text, Veltraxon::Rect& out)
{
    if (device) device->getStringRect(text, out);
}

void UDrawPort::getFontMetrics(TextMetrics& out)
{
    if (device) device->getFontMetrics(out);
}

void UDrawPort::drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode)
{
    if (device) device->drawBitmap(bitmap, toDevice(at), mode);
}

void UDrawPort::drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                               int32 mode)
{
    // src is a part of the bitmap and not a place on the device, so only dst is converted.
    if (device) device->drawBitmapRect(bitmap, src, toDevice(dst), mode);
}

void UDrawPort::scrollRect(const Veltraxon::Rect& r, const Veltraxon::Point& delta)
{
    if (device) device->scrollRect(toDevice(r), delta);
}

void UDrawPort::drawBitmapAlpha(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                                uint8 alpha, int32 mode)
{
    if (device) device->drawBitmapAlpha(bitmap, src, toDevice(dst), alpha, mode);
}

void UDrawPort::strokePath(UDrawPath& path, bool build)
{
    if (!device) return;
    // The path keeps port coordinates and maps them when it adds its outline, so it needs the
    // current transform before each use.
    path.transform = transform;
    device->strokePath(path, build);
}

void UDrawPort::fillPath(UDrawPath& path, bool build)
{
    if (!device) return;
    path.transform = transform;
    device->fillPath(path, build);
}

void UDrawPort::applyPath(UDrawPath& path)
{
    if (!device) return;
    path.transform = transform;
    device->applyPath(path);
}

void UDrawPort::setShadow(const UShadow* shadow)
{
    if (device) device->setShadow(shadow);
}

// Narrows against the base clip, not the clip set last, so a later call can widen again. With a
// base of (0, 0, 70, 50), (10, 10, 90, 30) gives (10, 10, 70, 30), and (0, 0, 200, 200) then
// brings back the full base.
void UDrawPort::setClipRect(const Veltraxon::Rect& r)
{
    if (!device) return;
    Veltraxon::Rect narrowed = r;
    if (!narrowed.bound(clip))
        narrowed = Veltraxon::Rect(narrowed.left, narrowed.top, narrowed.left, narrowed.top);
    device->setClipRect(toDevice(narrowed));
}

void UDrawPort::getClipRect(Veltraxon::Rect& out)
{
    if (!device) return;
    device->getClipRect(out);
    transform.inverseRect(out);
}

void UDrawPort::scale(const UPoint& factor)
{
    transform.scale(factor);
}

// Calling it twice has no further effect, since prepared guards the shift. A content rectangle
// starting at (0, 40) moves the transform by (0, -40).
void UDrawPort::prepare()
{
    if (prepared || !view) return;
    prepared = true;
    const URect& content = view->getSizeRect();
    transform.translate(UPoint(-content.left, -content.top));
    Veltraxon::Point o;
    view->windowToFrame(o);
    URect visible;
    view->getVisibleFrame(visible);
    // Starts from the clip saved in begin(), not from the current base, so switching back and
    // forth does not shrink it step by step.
    Veltraxon::Rect deviceClip = savedDeviceClip;
    deviceClip.offset(o);
    Veltraxon::Rect base = visible;
    if (!base.bound(deviceClip)) base = Veltraxon::Rect(base.left, base.top, base.left, base.top);
    clip = base;
    // Goes through the port's own setClipRect(), which converts the rectangle and tolerates a
    // missing device.
    setClipRect(clip);
}

// Adds back what prepare() took off. The view's size rectangle is read afresh, so it must start at
// the same point as it did then, or the two shifts do not cancel.
void UDrawPort::unprepare()
{
    if (!prepared || !view) return;
    prepared = false;
    const URect& content = view->getSizeRect();
    transform.translate(UPoint(content.left, content.top));
    Veltraxon::Point o;
    view->fromWindowCoords(o);
    URect visible;
    view->getVisibleRect(visible);
    Veltraxon::Rect deviceClip = savedDeviceClip;
    deviceClip.offset(o);
    Veltraxon::Rect base = visible;
    if (!base.bound(deviceClip)) base = Veltraxon::Rect(base.left, base.top, base.left, base.top);
    clip = base;
    setClipRect(clip);
}
